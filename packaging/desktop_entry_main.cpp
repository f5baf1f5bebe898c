// Writes the desktop entry that the Debian package installs. It is the very
// text the program renews in the user's applications folder at every start
// (url_handler_entry), for the installed executable's path and the link
// schemes of the compiled-in configuration: the two files cannot disagree.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/configuracao.h"
#include "app/contexto.h"
#include "platform/gtk/url_scheme_registration.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " <installed executable path> <output file>\n";
        return 2;
    }
    auto configuracao = quadrel::ler_configuracao(quadrel::contexto_gerado().configuracao_json);
    if (!configuracao) {
        std::cerr << configuracao.mensagem() << "\n";
        return 1;
    }
    std::vector<std::string> types;
    for (const auto& scheme : configuracao.valor().esquemas_link) {
        std::string type = quadrel::gtk::scheme_handler_type(scheme);
        if (type.empty()) {
            std::cerr << "invalid link scheme in the configuration: " << scheme << "\n";
            return 1;
        }
        types.push_back(type);
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << quadrel::gtk::url_handler_entry(argv[1], types);
    out.close();
    if (!out) {
        std::cerr << "could not write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
