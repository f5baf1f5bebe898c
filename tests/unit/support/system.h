// What a test may need to know of the system it runs on.
#pragma once

namespace quadrel::testing {

// True under Wine, whose system libraries, WinHTTP among them, differ from
// Windows' own in places: a test of such a place says so and is skipped
// there, not changed to fit.
bool running_under_wine();

// The system's name as update manifests spell it: "linux", "windows".
const char* system_name();

}  // namespace quadrel::testing
