#include <cstdlib>

#include "support/environment.h"

namespace quadrel::testing {

void set_environment(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void unset_environment(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace quadrel::testing
