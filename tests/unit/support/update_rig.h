// What the update tests share: a key pair made by minisign, a loopback update
// server, an application configured against both, and an "installed
// executable" in a folder of the test's own.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/app_fixture.h"
#include "support/minisign_tool.h"
#include "support/temp_folder.h"
#include "support/update_server.h"
#include "update/manifesto.h"
#include "update/verificar_atualizacoes.h"

namespace quadrel::testing {

inline constexpr const char* MANIFEST_PATH = "/desktop/latest.json";
inline const std::vector<std::uint8_t> OLD_PROGRAM = bytes_of("#!/bin/sh\necho old program\n");

struct SignedPackage {
    std::vector<std::uint8_t> bytes;
    std::string signature;  // Base64 of the .minisig file
};

inline std::string manifest_for(const std::string& version, const std::string& url, const std::string& signature) {
    nlohmann::json m = {{"version", version},
                        {"notes", "Correções"},
                        {"pub_date", "2024-05-01T12:00:00Z"},
                        {"platforms", {{std::string(alvo_desta_compilacao()), {{"url", url}, {"signature", signature}}}}}};
    return m.dump();
}

struct UpdateRig {
    TempFolder folder;
    MinisignKeys keys = MinisignKeys::generate(folder.path().string(), "update");
    UpdateServer server;
    AppFixture fx{[this](Configuracao& c) {
        c.chave_publica_atualizacao = keys.public_base64();
        c.enderecos_atualizacao = {server.url(MANIFEST_PATH)};
    }};
    std::string install_folder = folder / "bin";
    std::string executable = install_folder + "/orvalis-quadrel";
    // Where a Windows installation writes the installer.
    std::string installer_folder = folder / "installers";
    int packages_made = 0;

    UpdateRig() {
        std::filesystem::create_directory(install_folder);
        std::filesystem::create_directory(installer_folder);
        write_bytes(executable, OLD_PROGRAM);
        ::chmod(executable.c_str(), 0755);
    }

    // Where publish(version) serves the package, and the file name the
    // release tool would have signed it as.
    static std::string package_name(const std::string& version) { return "quadrel-" + version; }
    static std::string package_path(const std::string& version) { return "/desktop/packages/" + package_name(version); }
    std::string package_url(const std::string& version) const { return server.url(package_path(version)); }
    // The trusted comment the release tool writes for that package.
    static std::string release_comment(const std::string& version) {
        return "version:" + version + " file:" + package_name(version);
    }

    // Signed with any trusted comment: what a publisher's mistake or a
    // hostile service would hand out.
    SignedPackage sign_as(const std::vector<std::uint8_t>& bytes, const std::string& trusted_comment,
                          SignatureFormat format = SignatureFormat::Prehashed) {
        const std::string file = folder / ("package-" + std::to_string(++packages_made));
        write_bytes(file, bytes);
        return {bytes, sign_file(keys, file, format, trusted_comment)};
    }
    // Signed as the release tool signs the package of that version.
    SignedPackage make_package(const std::vector<std::uint8_t>& bytes,
                               SignatureFormat format = SignatureFormat::Prehashed,
                               const std::string& version = "0.1.12") {
        return sign_as(bytes, release_comment(version), format);
    }
    static std::vector<std::uint8_t> pattern(std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        return bytes;
    }
    SignedPackage make_package(std::size_t size, const std::string& version = "0.1.12") {
        return make_package(pattern(size), SignatureFormat::Prehashed, version);
    }

    // The manifest offers version; the server hands out served_bytes, which
    // a test may make differ from what was signed.
    void publish(const std::string& version, const SignedPackage& package, Delivery delivery = {},
                 std::optional<std::vector<std::uint8_t>> served_bytes = std::nullopt) {
        const std::string path = package_path(version);
        server.serve(path, served_bytes.value_or(package.bytes), std::move(delivery));
        server.serve(MANIFEST_PATH, manifest_for(version, server.url(path), package.signature));
    }

    OpcoesAtualizador options() const {
        OpcoesAtualizador o;
        o.caminho_executavel = executable;
        o.pasta_instalador = installer_folder;
        return o;
    }

    // The probe only leaves a mark in the log; the waits between passes run
    // at once, and after `passes` background passes the task ends. on_wait
    // runs before each pass, with the pass's number from 1.
    DependenciasVerificacao dependencies(int passes, std::function<void(int)> on_wait = {}) {
        auto log = fx.platform->log;
        auto waits = std::make_shared<int>(0);
        return {
            .iniciar_sondagem = [log] { log->add("probe"); },
            .esperar =
                [waits, passes, on_wait](std::chrono::milliseconds) {
                    if (++*waits > passes) return false;
                    if (on_wait) on_wait(*waits);
                    return true;
                },
            .opcoes = options(),
        };
    }

    // Before the server writes piece i, the client must have reported i
    // pieces to the page: no two pieces can reach the client as one.
    Delivery paced(std::vector<std::size_t> pieces) {
        auto log = fx.platform->log;
        return {std::move(pieces), true, [log](std::size_t piece) {
                    return log->wait_until(
                        [piece](const std::vector<std::string>& entries) {
                            std::size_t progress = 0;
                            for (const auto& e : entries)
                                if (e.find("window.progressoAtualizacao(") != std::string::npos) ++progress;
                            return progress >= piece;
                        },
                        std::chrono::seconds(20));
                }};
    }
};

// The update task's start-up phase alone, in a rig of its own.
class StartUpPhase : public ::testing::Test {
protected:
    void run_start_up_only() {
        verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, rig.dependencies(0));
    }
    void expect_nothing_installed() {
        EXPECT_EQ(read_bytes(rig.executable), OLD_PROGRAM);
        EXPECT_EQ(names_in(rig.install_folder), std::vector<std::string>{"orvalis-quadrel"});
        EXPECT_TRUE(names_in(rig.installer_folder).empty());
        EXPECT_FALSE(rig.fx.app->pronta().ocupada());
    }

    UpdateRig rig;
};

inline std::string script(const std::string& text) { return "main: evaluate_script " + text; }
inline std::string shown(const std::string& version) {
    return script("window.mostrarAtualizacao && window.mostrarAtualizacao(\"" + version + "\")");
}
inline std::string progress(int percent) {
    return script("window.progressoAtualizacao && window.progressoAtualizacao(" + std::to_string(percent) + ")");
}
inline std::string progress_failed() {
    return script("window.progressoAtualizacao && window.progressoAtualizacao(-1)");
}
inline std::string ready(const std::string& version) {
    return script("window.OrvalisUpdate && window.OrvalisUpdate.pronta(\"" + version + "\")");
}

}  // namespace quadrel::testing
