// The host's update client fetching and verifying one package: the manifest
// is read first (not timed), then the package is downloaded and its minisign
// signature checked, as the update task does before it installs.
//
// Usage: update_download MANIFEST_URL PUBLIC_KEY_FILE
// Prints: wall seconds of download + verification, CPU seconds, package bytes.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <sodium.h>

#include "update/atualizador.h"

namespace {

double cpu_seconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MANIFEST_URL PUBLIC_KEY_FILE\n", argv[0]);
        return 2;
    }
    if (sodium_init() < 0) return 2;
    std::ifstream key_file(argv[2], std::ios::binary);
    std::string key((std::istreambuf_iterator<char>(key_file)), std::istreambuf_iterator<char>());
    std::string key_base64(sodium_base64_ENCODED_LEN(key.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(key_base64.data(), key_base64.size(), reinterpret_cast<const unsigned char*>(key.data()),
                      key.size(), sodium_base64_VARIANT_ORIGINAL);
    key_base64.resize(key_base64.size() - 1);

    quadrel::Configuracao configuracao;
    configuracao.versao = "0.1.11";
    configuracao.enderecos_atualizacao = {argv[1]};
    configuracao.chave_publica_atualizacao = key_base64;
    auto atualizador = quadrel::Atualizador::criar(configuracao);
    if (!atualizador) {
        std::fprintf(stderr, "client: %s\n", atualizador.mensagem().c_str());
        return 1;
    }
    auto oferta = atualizador.valor().verificar();
    if (!oferta || !oferta.valor()) {
        std::fprintf(stderr, "check: %s\n", oferta ? "no newer version offered" : oferta.mensagem().c_str());
        return 1;
    }

    std::uint64_t received = 0;
    const double cpu_before = cpu_seconds();
    const auto started = std::chrono::steady_clock::now();
    auto pacote = atualizador.valor().baixar(*oferta.valor(), [&](std::uint64_t size, std::optional<std::uint64_t>) {
        received += size;
    });
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
    const double cpu = cpu_seconds() - cpu_before;
    if (!pacote) {
        std::fprintf(stderr, "download: %s\n", pacote.mensagem().c_str());
        return 1;
    }
    std::printf("%.6f %.6f %zu\n", wall.count(), cpu, pacote.valor().size());
    return received == pacote.valor().size() ? 0 : 1;
}
