// One backup_write of content the target already holds, timed around the
// call alone: the content is read and, for a binary write, Base64-encoded
// before the clock starts, as the page would hand it over.
//
// Usage: backup_unchanged ROOT REL SOURCE text|binary
// Prints: wall seconds, CPU seconds of this process, the answer (false = unchanged).
#include <sodium.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "backup/backup_commands.h"

namespace {

double cpu_seconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s ROOT REL SOURCE text|binary\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[4];
    if (sodium_init() < 0 || (mode != "text" && mode != "binary")) return 2;
    std::ifstream in(argv[3], std::ios::binary | std::ios::ate);
    std::string content(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    if (!in || !in.read(content.data(), static_cast<std::streamsize>(content.size()))) {
        std::perror(argv[3]);
        return 1;
    }
    std::string data;
    if (mode == "binary") {
        data.resize(sodium_base64_ENCODED_LEN(content.size(), sodium_base64_VARIANT_ORIGINAL));
        sodium_bin2base64(data.data(), data.size(), reinterpret_cast<const unsigned char*>(content.data()),
                          content.size(), sodium_base64_VARIANT_ORIGINAL);
        data.resize(data.size() - 1);  // the terminating NUL
        std::string().swap(content);
    } else {
        data.swap(content);
    }

    // ROOT stands for the folder the user picked; remembered before the clock starts.
    quadrel::backup::PastasEscolhidas picked("");
    picked.lembrar(argv[1]);
    const double cpu_before = cpu_seconds();
    const auto started = std::chrono::steady_clock::now();
    auto written = quadrel::backup_write(picked, argv[1], argv[2], data, mode == "binary");
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
    const double cpu = cpu_seconds() - cpu_before;
    if (!written) {
        std::fprintf(stderr, "backup_write: %s\n", written.mensagem().c_str());
        return 1;
    }
    std::printf("%.6f %.6f %s\n", wall.count(), cpu, written.valor() ? "true" : "false");
    return 0;
}
