// The generated application context: the configuration and permission
// documents and the compressed boot page, compiled into the executable.
#pragma once

#include <cstddef>
#include <string_view>

namespace quadrel {

struct ContextoGerado {
    std::string_view configuracao_json;
    std::string_view permissoes_json;
    const unsigned char* pagina_inicial_br;
    std::size_t pagina_inicial_br_tamanho;
};

const ContextoGerado& contexto_gerado();

}  // namespace quadrel
