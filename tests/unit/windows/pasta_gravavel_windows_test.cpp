// The folder of a Windows path, and whether the program may put files into a
// folder, asked by creating one that leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"
#include "util/pasta_gravavel.h"

namespace quadrel::testing {
namespace {

TEST(PastaGravavelWindows, FolderOfAPath) {
    const std::pair<std::string, std::string> casos[] = {
        {"C:\\Programas\\Quadrel\\quadrel.exe", "C:\\Programas\\Quadrel"},
        {"C:/Programas/quadrel.exe", "C:/Programas"},
        {"C:\\quadrel.exe", "C:\\"},
        {"\\\\servidor\\share\\q.exe", "\\\\servidor\\share"},
        {"quadrel.exe", "."},
    };
    for (const auto& [caminho, pasta] : casos) EXPECT_EQ(pasta_de(caminho), pasta) << caminho;
}

TEST(PastaGravavelWindows, AWritableFolderAndOneThatIsNot) {
    TempFolder folder;
    EXPECT_TRUE(pasta_gravavel(folder.path().string()));
    EXPECT_TRUE(pasta_gravavel(folder.path().string() + "\\"));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_FALSE(pasta_gravavel(folder / "nao-existe"));
    write_bytes(folder / "arquivo", bytes_of("x"));
    EXPECT_FALSE(pasta_gravavel(folder / "arquivo"));
}

}  // namespace
}  // namespace quadrel::testing
