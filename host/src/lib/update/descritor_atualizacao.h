// What a check found: the offered version and where and how to fetch it.
#pragma once

#include <string>

namespace quadrel {

struct DescritorAtualizacao {
    std::string versao;      // as the manifest writes it, build metadata included
    std::string url;         // http or https
    std::string assinatura;  // Base64 of the minisign signature file
};

}  // namespace quadrel
