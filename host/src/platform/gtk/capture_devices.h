// Whether the web engine shows pages simulated cameras and microphones
// instead of the machine's. Only a test build of the program says yes: it
// links host/src/variants/simulated_capture_devices.cpp, whose definition
// then takes the place of the one in this library's archive.
#pragma once

namespace quadrel::gtk {

bool simulated_capture_devices();

}  // namespace quadrel::gtk
