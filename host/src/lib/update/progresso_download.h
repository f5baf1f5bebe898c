// The boot page's progress during the start-up download: one call per
// received piece once the size is known, the integer percentage.
#pragma once

#include <cstdint>
#include <optional>

#include "app/aplicacao.h"

namespace quadrel {

class ProgressoDownload {
public:
    explicit ProgressoDownload(const Aplicacao& app) : app_(app) {}

    void ao_receber(std::uint64_t tamanho, std::optional<std::uint64_t> declarado);

private:
    const Aplicacao& app_;
    std::uint64_t total_ = 0;
    std::uint64_t recebidos_ = 0;
};

}  // namespace quadrel
