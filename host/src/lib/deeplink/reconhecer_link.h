// Which launch arguments carry a link of the program's own scheme: the rule
// the desktop's handler follows when it starts the program with a link, also
// applied to the arguments a second launch hands over.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quadrel {

// A link only when the list holds exactly one argument after the program
// path and it is an absolute URL of one of the schemes (compared in lower
// case). The text comes back with its scheme in lower case, the rest as
// written, so "ORVALIS://room/abc" reaches the router as "orvalis://room/abc".
std::optional<std::string> reconhecer_link(const std::vector<std::string>& argumentos,
                                           const std::vector<std::string>& esquemas);

}  // namespace quadrel
