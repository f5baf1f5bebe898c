// A new folder of a name no other test run holds, under the system's
// temporary folder; created here, so two runs never share one.
#pragma once

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace quadrel::testing {

inline std::filesystem::path criar_pasta_unica(const std::string& prefixo) {
    static thread_local std::mt19937_64 gerador{std::random_device{}()};
    const auto base = std::filesystem::temp_directory_path();
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        char sufixo[17];
        std::snprintf(sufixo, sizeof sufixo, "%016llx", static_cast<unsigned long long>(gerador()));
        auto caminho = base / (prefixo + sufixo);
        // create_directory is false, not an error, when the name is taken.
        if (std::filesystem::create_directory(caminho)) return caminho;
    }
    throw std::runtime_error("no unique temporary folder under " + base.string());
}

}  // namespace quadrel::testing
