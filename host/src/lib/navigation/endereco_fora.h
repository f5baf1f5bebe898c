// What of an address may be handed to the desktop's handler: web and mail
// links only, bounded in length, and of a mail link only what a message
// needs. Another program acts on whatever it is given (a mail client that
// reads "attach" attaches the file named), so everything else stays here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quadrel {

// The longest address handed outside, in bytes, after a mail link is
// rebuilt. Beyond any real link a message carries; far below what a command
// line or a handler may choke on.
inline constexpr std::size_t LIMITE_ENDERECO_FORA = 8192;

// The text to hand to the desktop: an http or https address as it came, a
// mailto link rebuilt from its address and its subject, body, cc and bcc
// (each percent-encoded again; every other field dropped). nullopt for any
// other scheme, a malformed mail link or an address that is too long.
std::optional<std::string> endereco_para_fora(std::string_view url);

}  // namespace quadrel
