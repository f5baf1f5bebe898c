// Holding a download's file name in the folder, and giving it back.
#pragma once

#include <string>

namespace quadrel {

enum class Reserva { Feita, Ocupada, Falhou };

// Creates "caminho" as a new empty file; Ocupada when anything, even a
// dangling link, already has the name. Nothing is ever written through a link.
Reserva reservar_nome(const std::string& caminho);

// Removes "caminho" when it is still the empty file a reservation made.
void devolver_reserva(const std::string& caminho);

// What joins a folder and a name in a path the user is shown.
extern const char SEPARADOR_DE_PASTA;

}  // namespace quadrel
