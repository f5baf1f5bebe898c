// The two strict Base64 decoders: the backup's "data" when "binary" is true,
// and the update key and signature texts. Both accept only canonical padded
// standard Base64, so whatever either accepts is exactly the encoding of
// what it returns, they agree with each other, and every encoding of the
// input bytes reads back as those bytes.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backup/base64_estrito.h"
#include "fuzz_support.h"
#include "update/base64.h"

namespace {

using quadrel::fuzz::exigir;

std::string codificar(const std::uint8_t* bytes, std::size_t tamanho) {
    std::string texto(sodium_base64_ENCODED_LEN(tamanho, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(texto.data(), texto.size(), bytes, tamanho, sodium_base64_VARIANT_ORIGINAL);
    texto.resize(texto.size() - 1);  // the terminating NUL
    return texto;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string texto(reinterpret_cast<const char*>(dados), tamanho);

    const auto do_backup = quadrel::backup::decodificar_base64(texto);
    const auto da_atualizacao = quadrel::decodificar_base64(texto);
    exigir(do_backup.has_value() == da_atualizacao.has_value(), "the decoders disagree on acceptance");
    if (do_backup) {
        exigir(std::string(da_atualizacao->begin(), da_atualizacao->end()) == *do_backup,
               "the decoders disagree on the bytes");
        exigir(codificar(reinterpret_cast<const std::uint8_t*>(do_backup->data()), do_backup->size()) == texto,
               "accepted a text that is not the canonical encoding of its bytes");
    }

    const std::string codificado = codificar(dados, tamanho);
    const auto ida_e_volta = quadrel::backup::decodificar_base64(codificado);
    exigir(ida_e_volta && *ida_e_volta == texto, "the backup decoder refused or changed a canonical encoding");
    const auto ida_e_volta_atualizacao = quadrel::decodificar_base64(codificado);
    exigir(ida_e_volta_atualizacao &&
               std::vector<std::uint8_t>(dados, dados + tamanho) == *ida_e_volta_atualizacao,
           "the update decoder refused or changed a canonical encoding");
    return 0;
}
