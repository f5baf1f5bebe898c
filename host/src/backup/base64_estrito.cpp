#include "backup/base64_estrito.h"

#include <array>
#include <cstdint>

namespace quadrel::backup {
namespace {

constexpr std::uint8_t FORA = 0xff;

// Value of each standard-alphabet character; FORA for every other byte,
// padding included. Valid values leave bit 7 clear, FORA sets it.
constexpr std::array<std::uint8_t, 256> VALORES = [] {
    std::array<std::uint8_t, 256> tabela{};
    tabela.fill(FORA);
    constexpr char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i) tabela[static_cast<unsigned char>(alfabeto[i])] = i;
    return tabela;
}();

}  // namespace

std::size_t tamanho_decodificado(std::string_view texto) {
    const std::size_t n = texto.size();
    if (n < 4) return 0;
    const std::size_t padding = texto[n - 1] != '=' ? 0 : texto[n - 2] != '=' ? 1 : 2;
    return n / 4 * 3 - padding;
}

// A table decoder rather than the constant-time one of the crypto library:
// a backup file is no key, and the constant-time decoder made an unchanged
// 256 MiB binary backup cost ten times a plain comparison of the files.
std::optional<std::size_t> decodificar_pedaco(std::string_view pedaco, bool ultimo, unsigned char* saida) {
    const std::size_t n = pedaco.size();
    if (n % 4 != 0) return std::nullopt;
    if (n == 0) return std::size_t{0};
    const auto* p = reinterpret_cast<const unsigned char*>(pedaco.data());
    unsigned char* const inicio = saida;
    const std::size_t grupos = n / 4;

    // Every group but the last holds four alphabet characters. Bad ones are
    // gathered in one mask and judged after the loop, which keeps it short.
    std::uint32_t ruins = 0;
    for (std::size_t g = 0; g + 1 < grupos; ++g, p += 4, saida += 3) {
        const std::uint32_t a = VALORES[p[0]], b = VALORES[p[1]], c = VALORES[p[2]], d = VALORES[p[3]];
        ruins |= a | b | c | d;
        const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
        saida[0] = static_cast<unsigned char>(v >> 16);
        saida[1] = static_cast<unsigned char>(v >> 8);
        saida[2] = static_cast<unsigned char>(v);
    }
    if (ruins & 0x80) return std::nullopt;

    // The text's last group carries the padding; the bits it leaves over
    // must be zero. The last group of another piece is a plain one.
    const std::size_t padding = !ultimo || p[3] != '=' ? 0 : p[2] != '=' ? 1 : 2;
    const std::uint32_t a = VALORES[p[0]], b = VALORES[p[1]];
    if ((a | b) & 0x80) return std::nullopt;
    if (padding == 2) {
        if ((b & 0x0f) != 0) return std::nullopt;
        saida[0] = static_cast<unsigned char>(a << 2 | b >> 4);
        return static_cast<std::size_t>(saida + 1 - inicio);
    }
    const std::uint32_t c = VALORES[p[2]];
    if (c & 0x80) return std::nullopt;
    if (padding == 1) {
        if ((c & 0x03) != 0) return std::nullopt;
        const std::uint32_t v = a << 18 | b << 12 | c << 6;
        saida[0] = static_cast<unsigned char>(v >> 16);
        saida[1] = static_cast<unsigned char>(v >> 8);
        return static_cast<std::size_t>(saida + 2 - inicio);
    }
    const std::uint32_t d = VALORES[p[3]];
    if (d & 0x80) return std::nullopt;
    const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
    saida[0] = static_cast<unsigned char>(v >> 16);
    saida[1] = static_cast<unsigned char>(v >> 8);
    saida[2] = static_cast<unsigned char>(v);
    return static_cast<std::size_t>(saida + 3 - inicio);
}

std::optional<std::string> decodificar_base64(std::string_view texto) {
    if (texto.size() % 4 != 0) return std::nullopt;
    std::string bytes(tamanho_decodificado(texto), '\0');
    auto escritos = decodificar_pedaco(texto, true, reinterpret_cast<unsigned char*>(bytes.data()));
    if (!escritos || *escritos != bytes.size()) return std::nullopt;
    return bytes;
}

}  // namespace quadrel::backup
