// backup_pick_folder and backup_open_folder: the two commands that only
// hand the folder to the desktop.
#include "backup/backup_commands.h"
#include "backup/mensagens.h"
#include "backup/pasta_backup.h"

namespace quadrel {

std::optional<std::string> backup_pick_folder(platform::Platform& plataforma) {
    return plataforma.pick_folder("Pasta do backup local");
}

Status backup_open_folder(platform::Platform& plataforma, const std::string& root) {
    if (!backup::pasta_existente(root)) return Erro{backup::PASTA_NAO_ENCONTRADA};
    return plataforma.open_folder(root);
}

}  // namespace quadrel
