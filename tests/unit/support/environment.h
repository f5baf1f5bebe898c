// Setting and removing environment variables in a test, where both the C
// runtime and the system read them (environment_posix.cpp, environment_win32.cpp).
#pragma once

#include <string>

namespace quadrel::testing {

void set_environment(const std::string& name, const std::string& value);
void unset_environment(const std::string& name);

}  // namespace quadrel::testing
