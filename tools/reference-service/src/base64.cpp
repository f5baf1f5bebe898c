/*
 * Converts between raw bytes and padded Base64 text through one alphabet string: the encoder
 * indexes it, the decoder searches it.
 */
#include "base64.hpp"

#include <algorithm>
#include <cstdint>

namespace quadrel_refsvc {
namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k)
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // n input bytes yield n + 1 digits and '=' fills the rest: the single byte 0x41 gives group
    // 0x410000, digits 16 and 16, so "QQ==".
    for (std::size_t k = 0; k < 4; ++k)
      out += k <= n ? kBase64Alphabet[(group >> (18 - 6 * k)) & 0x3f] : '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  std::uint32_t group = 0;
  int bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=') {
      // Padding may fill only the last one or two places: "QQ==" passes, "Q===" does not.
      if (text.size() - i > 2 || text.find_first_not_of('=', i) != std::string_view::npos)
        return std::nullopt;
      break;
    }
    const std::size_t value = kBase64Alphabet.find(text[i]);
    if (value == std::string_view::npos) return std::nullopt;
    // Bits already written out may fall off the top; at most 6 pending bits carry over to the next
    // digit.
    group = (group << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((group >> bits) & 0xff);
    }
  }
  return out;
}

}  // namespace quadrel_refsvc
