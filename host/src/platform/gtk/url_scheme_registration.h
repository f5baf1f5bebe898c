// Making the program the desktop's handler of its link schemes: a desktop
// entry that declares x-scheme-handler/<scheme> and runs the executable with
// the link as its only argument, made the default in the user's
// mimeapps.list. Renewed at every start, so a moved executable keeps
// receiving links.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace quadrel::gtk {

// The desktop entry's id: the application identifier, so that windows,
// notifications and the link handler are one application to the desktop.
inline constexpr std::string_view URL_HANDLER_DESKTOP_ID = "com.orvalis.quadrel.desktop";

// $XDG_DATA_HOME/applications/<id> and $XDG_CONFIG_HOME/mimeapps.list.
std::string url_handler_entry_path(const std::string& data_home);
std::string mimeapps_list_path(const std::string& config_home);

// "x-scheme-handler/<scheme>" with the scheme in lower case; empty when the
// text is not a URL scheme (a letter, then letters, digits, "+", "-", ".").
std::string scheme_handler_type(std::string_view scheme);

// The desktop entry's content. Types as scheme_handler_type gives them.
std::string url_handler_entry(const std::string& executable, const std::vector<std::string>& types);

// The mimeapps.list text with our entry as the default of each type under
// [Default Applications]. Every other line, comments and groups included,
// comes back as it was; an older default for the same type is replaced.
std::string with_default_handlers(std::string_view mimeapps, const std::vector<std::string>& types);

// Writes both files; a file whose content would not change is left alone.
// Errors carry the file system's own text; nothing is written when a
// scheme is invalid or the user's mimeapps.list cannot be read.
Status register_url_scheme_handler(const std::string& data_home, const std::string& config_home,
                                   const std::string& executable, const std::vector<std::string>& schemes);

// For the package manager's copy, whose link handler is the package's own
// entry (same id, in the system's applications folder): deletes the entry in
// the user's folder, which would hide the package's, when it is one this
// program wrote for a copy that is gone, or for the packaged executable
// itself (as versions before this rule did). Only an entry that is, byte for
// byte, what url_handler_entry writes for the program its Exec names goes:
// an entry the user edited, or one of a per-user copy that still exists and
// renews it, stays. mimeapps.list is left as it is: its default names the
// id, which the package's entry then answers. Sets *removed when it deleted.
Status remove_stale_user_entry(const std::string& data_home, const std::string& packaged_executable,
                               const std::vector<std::string>& schemes, bool* removed = nullptr);

}  // namespace quadrel::gtk
