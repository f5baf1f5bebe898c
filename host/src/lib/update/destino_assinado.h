// What a package was signed for. A signature proves that the release key
// signed these bytes, not that they are the version the manifest announces:
// an older package, genuinely signed, would otherwise install over a newer
// program. The release tool (tools/release/make-release.py) writes the
// package's version and file name into the trusted comment, which the global
// signature covers, so the host holds the manifest to them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "update/descritor_atualizacao.h"
#include "update/versao_semantica.h"

namespace quadrel {

// The trusted comment the release tool writes: "version:VERSION file:NAME".
std::string comentario_do_lancamento(std::string_view versao, std::string_view arquivo);

// The file name the release tool put at the end of the package's address:
// the last segment of its path, percent escapes decoded. nullopt when the
// address is not a URL or its path ends in "/".
std::optional<std::string> nome_do_pacote(std::string_view url);

// Succeeds only when the comment is exactly the release tool's for the
// descriptor's version and the file name in its address, and that version
// is newer than the running one. Checked with the signature, at every
// verification; a failure is a refusal like a signature that does not verify.
Status conferir_destino_assinado(std::string_view comentario_confiavel, const DescritorAtualizacao& descritor,
                                 const VersaoSemantica& versao_atual);

}  // namespace quadrel
