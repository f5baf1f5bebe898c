// The languages text fields are checked in: Brazilian Portuguese, the
// application's own language, first, then the user's locale languages.
#pragma once

#include <string>
#include <vector>

namespace quadrel {

inline constexpr const char* IDIOMA_PRINCIPAL = "pt_BR";

// nomes_locale: the locale's language names in order of preference, as the
// C library spells them ("pt_BR.UTF-8", "en_US@euro", "en", "C"). Gives
// dictionary names ("pt_BR", "en_US") without repeats; a bare language is
// left out when one of its regional forms is already there.
std::vector<std::string> idiomas_ortografia(const std::vector<std::string>& nomes_locale);

}  // namespace quadrel
