#include "support/system.h"

namespace quadrel::testing {

bool running_under_wine() { return false; }

}  // namespace quadrel::testing
