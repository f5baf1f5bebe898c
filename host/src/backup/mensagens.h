// The host's own answers of the backup commands. The page matches on these
// exact sentences, so they never change wording.
#pragma once

namespace quadrel::backup {

inline constexpr const char* PASTA_NAO_ENCONTRADA = "Pasta de backup não encontrada.";
inline constexpr const char* CAMINHO_INVALIDO = "Caminho inválido no backup.";
inline constexpr const char* ARQUIVO_INVALIDO = "Arquivo inválido.";

}  // namespace quadrel::backup
