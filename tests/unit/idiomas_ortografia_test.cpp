/*
 * Runs a table of locale name lists through idiomas_ortografia and compares the spelling languages
 * it returns, order included.
 */
#include <gtest/gtest.h>

#include "app/idiomas_ortografia.h"

namespace quadrel {
namespace {

TEST(SpellingLanguages, BrazilianPortugueseFirstThenTheLocalesLanguagesOnce) {
    using L = std::vector<std::string>;
    struct Case {
        L locale;
        L esperado;
    };
    // In the en_US row, the name with a charset folds into en_US, the bare en is dropped because a
    // regional form is there, and C is no language, which leaves pt_BR and en_US.
    const Case cases[] = {
        {{"C"}, {"pt_BR"}},
        {{"pt_BR.UTF-8", "pt_BR", "pt.UTF-8", "pt", "C"}, {"pt_BR"}},
        {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"pt_BR", "en_US"}},
        {{"de_DE.UTF-8@euro", "de_DE@euro", "de_DE", "de", "C"}, {"pt_BR", "de_DE"}},
        // LANGUAGE=es:en_GB names a bare language the locale has no region for.
        {{"es", "en_GB.UTF-8", "en_GB", "en", "POSIX"}, {"pt_BR", "es", "en_GB"}},
        {{"pt_PT.UTF-8", "pt_PT", "pt", "C"}, {"pt_BR", "pt_PT"}},
        {{}, {"pt_BR"}},
    };
    for (const auto& c : cases) EXPECT_EQ(idiomas_ortografia(c.locale), c.esperado) << ::testing::PrintToString(c.locale);
}

}  // namespace
}  // namespace quadrel
