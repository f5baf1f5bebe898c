/*
 * Each download starts by reserving an empty file, and the path of that file is what the two
 * ending calls take the user's message from. Failure before a reservation and failure after one
 * meet in the same notification.
 */
#include "downloads/tratar_download.h"

#include "downloads/arquivo_livre.h"
#include "downloads/reserva.h"
#include "util/pasta_gravavel.h"

namespace quadrel {
namespace {

// With no separator the whole text is the name; an empty path gives an empty name, for which
// avisar_falha has its own wording.
std::string nome_de(const std::string& caminho) {
    auto barra = caminho.rfind(SEPARADOR_DE_PASTA);
    return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

void avisar_falha(const AppHandle& app, const std::string& nome) {
    const std::string corpo = nome.empty() ? "Não foi possível baixar o arquivo."
                                           : "Não foi possível baixar “" + nome + "”.";
    // Told and forgotten: nobody waits for the service's answer.
    app->plataforma().show_notification(std::string(TITULO_DOWNLOAD_FALHOU), corpo, {});
}

}  // namespace

std::optional<std::string> destino_download(const AppHandle& app, const std::string& nome_sugerido) {
    auto caminho = reservar_arquivo(app->plataforma().download_folder(), nome_sugerido);
    // There is no path to cut a name from here, so the cleaned suggestion is shown.
    if (!caminho) avisar_falha(app, nome_seguro(nome_sugerido));
    return caminho;
}

void download_concluido(const AppHandle& app, const std::string& caminho) {
    app->plataforma().show_notification(std::string(TITULO_DOWNLOAD_CONCLUIDO),
                                        "“" + nome_de(caminho) + "” foi salvo em " + pasta_de(caminho) + ".", {});
}

void download_falhou(const AppHandle& app, const std::string& caminho) {
    // The reserved name is given back, unless something was written to it.
    devolver_reserva(caminho);
    // Only the path's text is used, so this works after the file is gone.
    avisar_falha(app, nome_de(caminho));
}

}  // namespace quadrel
