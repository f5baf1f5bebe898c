// Test build only: a machine without a camera (a test display) still lets a
// page's getUserMedia reach the permission question, with the engine's
// simulated devices.
#include "platform/gtk/capture_devices.h"

namespace quadrel::gtk {

bool simulated_capture_devices() { return true; }

}  // namespace quadrel::gtk
