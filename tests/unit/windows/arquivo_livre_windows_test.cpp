// A download's safe name under Windows' own rules, and the file a reserved
// name really gets in a real folder.
#include <gtest/gtest.h>

#include "downloads/arquivo_livre.h"
#include "support/temp_folder.h"

namespace quadrel::testing {
namespace {

TEST(ArquivoLivreWindows, NamesWindowsWouldReadOtherwiseAreChanged) {
    const std::pair<std::string, std::string> cases[] = {
        // Devices, in any case, with or without an extension.
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"Com1.log", "_Com1.log"},
        {"lpt9", "_lpt9"},
        {"AUX .tar.gz", "_AUX .tar.gz"},
        {"conout$", "_conout$"},
        {"COM\xc2\xb9.txt", "_COM\xc2\xb9.txt"},
        // Not devices.
        {"console.txt", "console.txt"},
        {"COM10", "COM10"},
        {"LPT", "LPT"},
        {"meu CON.txt", "meu CON.txt"},
        // Trailing dots and spaces, which Windows would drop.
        {"relatorio.pdf.", "relatorio.pdf"},
        {"nota . . ", "nota"},
        {"nul. ", "_nul"},
        // Characters Windows refuses: streams, drives, wildcards, redirections.
        {"a.txt:stream", "a.txt_stream"},
        {"C:relatorio.pdf", "C_relatorio.pdf"},
        {"x<y>z|\"w\"?*.txt", "x_y_z__w___.txt"},
        {"ação.pdf", "ação.pdf"},
        {"?", "_"},
    };
    for (const auto& [suggested, expected] : cases) EXPECT_EQ(nome_seguro(suggested), expected) << suggested;
    // A name cut short loses the dot it may end in.
    EXPECT_EQ(nome_seguro(std::string(199, 'a') + ".pdf"), std::string(199, 'a'));
}

TEST(ArquivoLivreWindows, AReservedNameGetsAFileOfItsOwn) {
    TempFolder folder;
    for (const char* suggested : {"CON", "nul.txt", "relatorio.pdf. "}) {
        auto path = reservar_arquivo(folder.path().string(), suggested);
        ASSERT_TRUE(path) << suggested;
        EXPECT_TRUE(std::filesystem::is_regular_file(*path)) << *path;
    }
    EXPECT_EQ(names_in(folder.path().string()), (std::vector<std::string>{"_CON", "_nul.txt", "relatorio.pdf"}));
}

}  // namespace
}  // namespace quadrel::testing
