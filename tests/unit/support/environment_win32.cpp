#include <windows.h>

#include <cstdlib>

#include "support/environment.h"

namespace quadrel::testing {

// The C runtime keeps a copy of its own beside the process's block.
void set_environment(const std::string& name, const std::string& value) {
    ::_putenv_s(name.c_str(), value.c_str());
    ::SetEnvironmentVariableA(name.c_str(), value.c_str());
}
void unset_environment(const std::string& name) {
    ::_putenv_s(name.c_str(), "");
    ::SetEnvironmentVariableA(name.c_str(), nullptr);
}

}  // namespace quadrel::testing
