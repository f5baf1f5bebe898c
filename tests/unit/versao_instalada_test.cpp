// The new start after an installation compares the version it was installed
// as with its own; a difference holds that version back for the run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/app_fixture.h"
#include "support/environment.h"
#include "update/versao_instalada.h"

namespace quadrel::testing {
namespace {

TEST(InstalledVersion, TheVariableIsTakenOnceAndLeavesTheEnvironment) {
    set_environment(VARIAVEL_VERSAO_INSTALADA, "9.9.9");
    EXPECT_EQ(tomar_versao_instalada(), std::optional<std::string>("9.9.9"));
    EXPECT_EQ(std::getenv(VARIAVEL_VERSAO_INSTALADA), nullptr) << "nothing this run starts may inherit it";
    EXPECT_EQ(tomar_versao_instalada(), std::nullopt);
}

TEST(InstalledVersion, OnlyAVersionOtherThanTheProgramsOwnIsHeldBackAndSaidOnce) {
    struct Case {
        std::optional<std::string> installed;
        bool held;
    };
    AppFixture probe;
    const std::string own = probe.app->configuracao().versao;
    const std::vector<Case> cases = {
        {std::nullopt, false},      // an ordinary start
        {own, false},               // the installation took
        {own + "+build.7", false},  // build metadata names the same version
        {"", false},
        {"9.9.9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed.value_or("(none)"));
        AppFixture fx;
        conferir_versao_instalada(*fx.app, c.installed);
        EXPECT_EQ(fx.app->versao_retida().has_value(), c.held);
        EXPECT_EQ(fx.stderr_lines.size(), c.held ? 1u : 0u);
        if (!c.held) continue;
        EXPECT_TRUE(versao_retida(*fx.app, "9.9.9"));
        EXPECT_FALSE(versao_retida(*fx.app, "9.9.10"));
        EXPECT_NE(fx.stderr_lines[0].find("9.9.9"), std::string::npos) << fx.stderr_lines[0];
        EXPECT_NE(fx.stderr_lines[0].find(own), std::string::npos) << fx.stderr_lines[0];
    }
}

}  // namespace
}  // namespace quadrel::testing
