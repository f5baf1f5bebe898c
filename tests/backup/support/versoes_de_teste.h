// The two large contents the crash test alternates, made the same way by the
// writer child and by the test that checks what the child left.
#pragma once

#include <cstddef>
#include <string>

namespace quadrel::testing {

// Different lengths and a pattern that differs at every position, so a mix
// or a truncated copy of one is never equal to either.
inline std::string versao_grande(int qual) {
    const std::size_t tamanho = qual == 0 ? (4u << 20) : (3u << 20) + 12345;
    std::string bytes(tamanho, '\0');
    for (std::size_t i = 0; i < tamanho; ++i)
        bytes[i] = static_cast<char>(qual == 0 ? (i * 7 + 1) % 251 : 255 - (i * 13) % 241);
    return bytes;
}

inline std::string versao_final() { return "escrita final depois das quedas\n"; }

}  // namespace quadrel::testing
