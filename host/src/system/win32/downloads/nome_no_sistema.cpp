#include "downloads/nome_no_sistema.h"

#include "util/nomes_windows.h"

namespace quadrel {

// A refused character becomes "_", so the words it parted stay apart; a
// device name keeps its text behind a "_".
std::string nome_no_sistema(std::string nome) {
    for (char& c : nome)
        if (caractere_recusado_windows(c)) c = '_';
    while (!nome.empty() && (nome.back() == '.' || nome.back() == ' ')) nome.pop_back();
    if (!nome.empty() && nome_de_dispositivo_windows(nome)) nome = "_" + nome;
    return nome;
}

}  // namespace quadrel
