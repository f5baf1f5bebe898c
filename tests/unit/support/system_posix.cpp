/*
 * Fixed answers for Linux; nothing is examined at run time.
 */
#include "support/system.h"

namespace quadrel::testing {

bool running_under_wine() { return false; }

const char* system_name() { return "linux"; }

}  // namespace quadrel::testing
