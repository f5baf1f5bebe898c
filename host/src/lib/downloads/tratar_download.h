// Downloads of the main window's page: where each goes, and what the user is
// told once it is over.
#pragma once

#include <optional>
#include <string>

#include "app/aplicacao.h"

namespace quadrel {

inline constexpr std::string_view TITULO_DOWNLOAD_CONCLUIDO = "Download concluído";
inline constexpr std::string_view TITULO_DOWNLOAD_FALHOU = "Download não concluído";

// Main thread only. A reserved file in the download folder; nullopt when
// none could be made (the user is told).
std::optional<std::string> destino_download(const AppHandle& app, const std::string& nome_sugerido);
void download_concluido(const AppHandle& app, const std::string& caminho);
// caminho is empty when the download failed before it had a file.
void download_falhou(const AppHandle& app, const std::string& caminho);

}  // namespace quadrel
