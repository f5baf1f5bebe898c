// The update manifest: which version is offered and, for this build's
// target, where its package is and how it is signed.
#pragma once

#include <string_view>

#include "platform/result.h"
#include "update/descritor_atualizacao.h"

namespace quadrel {

// The manifest's key for this build: operating system, "-", architecture.
std::string_view alvo_desta_compilacao();

// Reads {"version", "notes", "pub_date", "platforms": {alvo: {"url",
// "signature"}}} or the single-target form with "url" and "signature" at the
// top. The version must be a semantic version, the URL http or https, and the
// signature a readable minisign signature; "notes" and "pub_date" are only
// checked for type. Whether the version is newer is the caller's question.
Result<DescritorAtualizacao> ler_manifesto(std::string_view json, std::string_view alvo);

}  // namespace quadrel
