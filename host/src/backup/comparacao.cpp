#include "backup/comparacao.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "backup/abertura_comparacao.h"
#include "backup/base64_estrito.h"
#include "util/descritor.h"

namespace quadrel::backup {

namespace {

// Reads up to n bytes; fewer only at the end of the file. -1 on an error.
ssize_t ler_tudo(int fd, char* destino, std::size_t n) {
    std::size_t lidos = 0;
    while (lidos < n) {
        ssize_t r = ::read(fd, destino + lidos, n - lidos);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        lidos += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(lidos);
}

}  // namespace

ComparacaoBase64 conteudo_igual_base64(int pasta, const std::string& nome, std::string_view texto) {
    if (texto.size() % 4 != 0) return ComparacaoBase64::Invalido;
    Descritor arquivo = abrir_com_tamanho(pasta, nome, tamanho_decodificado(texto));
    if (!arquivo.valido()) return ComparacaoBase64::Diferente;

    // Pieces of 1 MiB of text: 768 KiB of bytes, decoded and compared with
    // as much of the file in buffers that stay in the cache.
    constexpr std::size_t PEDACO_TEXTO = std::size_t{1} << 20;
    std::vector<unsigned char> decodificado(PEDACO_TEXTO / 4 * 3);
    std::vector<char> lido(decodificado.size() + 1);
    for (std::size_t inicio = 0; inicio < texto.size(); inicio += PEDACO_TEXTO) {
        const std::string_view pedaco = texto.substr(inicio, PEDACO_TEXTO);
        const bool ultimo = inicio + pedaco.size() == texto.size();
        auto n = decodificar_pedaco(pedaco, ultimo, decodificado.data());
        if (!n) return ComparacaoBase64::Invalido;
        // On the last piece, one byte more than expected shows a file that
        // grew since it was measured.
        const std::size_t pedir = ultimo ? *n + 1 : *n;
        if (ler_tudo(arquivo.get(), lido.data(), pedir) != static_cast<ssize_t>(*n) ||
            std::memcmp(lido.data(), decodificado.data(), *n) != 0)
            return ComparacaoBase64::Diferente;
    }
    if (texto.empty()) {
        char extra;
        if (ler_tudo(arquivo.get(), &extra, 1) != 0) return ComparacaoBase64::Diferente;
    }
    return ComparacaoBase64::Igual;
}

bool conteudo_igual(int pasta, const std::string& nome, std::string_view bytes) {
    Descritor arquivo = abrir_com_tamanho(pasta, nome, bytes.size());
    if (!arquivo.valido()) return false;

    // Compared a piece at a time rather than read whole: a large backup file
    // then costs no second copy of itself in memory.
    std::vector<char> pedaco(std::min<std::size_t>(bytes.size() + 1, std::size_t{1} << 20));
    std::size_t lidos = 0;
    for (;;) {
        ssize_t n = ::read(arquivo.get(), pedaco.data(), pedaco.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return lidos == bytes.size();
        const auto tamanho = static_cast<std::size_t>(n);
        if (tamanho > bytes.size() - lidos) return false;  // grew since fstat
        if (std::memcmp(pedaco.data(), bytes.data() + lidos, tamanho) != 0) return false;
        lidos += tamanho;
    }
}

}  // namespace quadrel::backup
