#include "backup/nome_permitido.h"

#include "util/nomes_windows.h"

namespace quadrel::backup {

bool nome_permitido(std::string_view nome) {
    for (char c : nome)
        if (caractere_recusado_windows(c)) return false;
    // Windows drops trailing dots and spaces: "a." and "a " are "a".
    if (nome.back() == '.' || nome.back() == ' ') return false;
    return !nome_de_dispositivo_windows(nome);
}

}  // namespace quadrel::backup
