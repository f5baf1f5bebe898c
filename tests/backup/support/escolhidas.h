// Folders that stand for ones the user picked in the backup dialog.
#pragma once

#include <initializer_list>
#include <string>

#include "backup/pastas_escolhidas.h"

namespace quadrel::testing {

// The folders this test's user picked in the dialog, kept for the test
// alone (no data folder: in memory, as a platform without one keeps them).
class Escolhidas : public backup::PastasEscolhidas {
public:
    Escolhidas(std::initializer_list<std::string> pastas) : PastasEscolhidas("") {
        for (const auto& pasta : pastas) lembrar(pasta);
    }
};

}  // namespace quadrel::testing
