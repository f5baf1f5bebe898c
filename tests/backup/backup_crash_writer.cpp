// The process the crash test kills: writes the two large versions in turn
// to one target, for ever, telling its parent after each completed write.
// With "final" it writes the small final version once and exits.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "backup/backup_commands.h"
#include "support/versoes_de_teste.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <root> <rel> alternar|final\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1], rel = argv[2], modo = argv[3];
    // The folder its parent made stands for one the user picked.
    quadrel::backup::PastasEscolhidas escolhidas("");
    escolhidas.lembrar(root);
    if (modo == "final") {
        auto r = quadrel::backup_write(escolhidas, root, rel, quadrel::testing::versao_final(), false);
        if (!r.ok()) std::fprintf(stderr, "%s\n", r.mensagem().c_str());
        return r.ok() ? 0 : 1;
    }
    const std::string versoes[2] = {quadrel::testing::versao_grande(0), quadrel::testing::versao_grande(1)};
    for (unsigned long volta = 0;; ++volta) {
        auto r = quadrel::backup_write(escolhidas, root, rel, versoes[volta % 2], false);
        if (!r.ok()) {
            std::fprintf(stderr, "%s\n", r.mensagem().c_str());
            return 1;
        }
        // One byte per finished write; the parent counts them.
        if (::write(STDOUT_FILENO, "w", 1) != 1) return 1;
    }
}
