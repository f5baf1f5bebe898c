/*
 * Turns start at logon on by writing one registry value, off by deleting it, and reads the state
 * from its presence alone.
 */
#include "platform/win32/autostart.h"

#include "platform/win32/registry.h"

namespace quadrel::win32 {

// Quoting keeps a path with spaces in one piece.
std::wstring autostart_command(const std::wstring& executable) { return quoted(executable) + L" --minimized"; }

Result<bool> autostart_present(const std::wstring& value_name) { return user_value_present(RUN_KEY, value_name); }

Status enable_autostart_value(const std::wstring& value_name, const std::wstring& executable) {
    // Refused before writing, so an existing value stays as it was.
    if (executable.empty()) return Erro{"Não foi possível localizar o executável do programa."};
    return write_user_text(RUN_KEY, value_name, autostart_command(executable));
}

Status disable_autostart_value(const std::wstring& value_name) { return delete_user_value(RUN_KEY, value_name); }

}  // namespace quadrel::win32
