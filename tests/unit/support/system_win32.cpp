#include <windows.h>

#include "support/system.h"

namespace quadrel::testing {

// Wine's ntdll names its version; Windows' has no such export.
bool running_under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

const char* system_name() { return "windows"; }

}  // namespace quadrel::testing
