// The program's entry point on Windows: the start-up itself is the host's
// (app/inicio.h), the same on every system; Win32 gives what it asks.
#include <windows.h>

#include "app/contexto.h"
#include "app/inicio.h"
#include "platform/win32/win32_shell.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // First of all: every library loaded from here on (winhttp.dll, delay-
    // loaded, and what the system loads on the program's behalf) comes from
    // the system folder, never from the program's folder, which a per-user
    // install leaves writable. The engine's loader is loaded by full path.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    quadrel::win32::Win32Startup startup;
    return quadrel::iniciar_programa(startup, quadrel::contexto_gerado());
}
