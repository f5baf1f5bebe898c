/*
 * A constant answer, settled when linking and not by a setting.
 */
#include "platform/gtk/capture_devices.h"

namespace quadrel::gtk {

bool simulated_capture_devices() { return false; }

}  // namespace quadrel::gtk
