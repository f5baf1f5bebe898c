// The update task's two phases as the page and the service see them: which
// hooks are called in which order, when the probe starts, and which requests
// reach the update server (what an installation does on each system:
// verificar_atualizacoes_posix_test.cpp, windows/update_task_windows_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "support/loopback_socket.h"
#include "support/update_rig.h"
#include "update/verificar_atualizacoes.h"

namespace quadrel::testing {
namespace {

using Log = std::vector<std::string>;

// A loopback port that refuses connections: bound but not listening, and
// held for the test so nothing else can take it meanwhile.
class RefusingPort {
public:
    RefusingPort() : socket_(loopback::bind_only(port_)) {}
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    ~RefusingPort() { loopback::close(socket_); }
    int port() const { return port_; }

private:
    int port_ = 0;
    loopback::Socket socket_;
};

class StartUp : public StartUpPhase {};

TEST_F(StartUp, NoNewerVersionStartsTheProbeAtOnceWithoutAnyHook) {
    for (const char* offered : {"0.1.11", "0.1.10", "0.1.11+build.9", "0.1.11-rc.1", "0.0.99"}) {
        SCOPED_TRACE(offered);
        rig.fx.platform->log->clear();
        rig.publish(offered, rig.make_package(100));
        run_start_up_only();
        EXPECT_EQ(rig.fx.log(), Log{"probe"});
        EXPECT_EQ(rig.server.requests(std::string("/desktop/packages/quadrel-") + offered), 0);
        expect_nothing_installed();
    }
}

TEST_F(StartUp, ACheckThatCannotConnectStartsTheProbe) {
    RefusingPort nothing_listening;
    AppFixture fx([&](Configuracao& c) {
        c.chave_publica_atualizacao = rig.keys.public_base64();
        c.enderecos_atualizacao = {"http://127.0.0.1:" + std::to_string(nothing_listening.port()) + MANIFEST_PATH};
    });
    auto log = fx.platform->log;
    DependenciasVerificacao deps = rig.dependencies(0);
    deps.iniciar_sondagem = [log] { log->add("probe"); };
    verificar_atualizacoes(fx.app, INTERVALO_ATUALIZACAO, deps);
    EXPECT_EQ(fx.log(), Log{"probe"});
}

TEST_F(StartUp, ACheckThatHangsEndsAtItsLimitAndStartsTheProbe) {
    rig.server.hold(MANIFEST_PATH);
    DependenciasVerificacao deps = rig.dependencies(0);
    deps.opcoes.manifesto.total = std::chrono::milliseconds(300);
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, deps);
    EXPECT_EQ(rig.fx.log(), Log{"probe"});
    EXPECT_EQ(rig.server.wait_for_requests(MANIFEST_PATH, 1, std::chrono::seconds(10)), 1);
}

TEST_F(StartUp, ABadSignatureShowsProgressThenTheFailureThenStartsTheProbe) {
    SignedPackage package = rig.make_package(1000);
    auto tampered = package.bytes;
    tampered[500] ^= 0x10;
    rig.publish("0.1.12", package, rig.paced({400, 400, 200}), tampered);
    run_start_up_only();
    EXPECT_EQ(rig.fx.log(),
              (Log{shown("0.1.12"), progress(40), progress(80), progress(100), progress_failed(), "probe"}));
    expect_nothing_installed();
}

TEST_F(StartUp, AFailedDownloadReportsTheFailureAndStartsTheProbe) {
    // The manifest names a package the server does not have: its 404 page
    // must not count as progress either.
    SignedPackage package = rig.make_package(1000);
    rig.server.serve(MANIFEST_PATH, manifest_for("0.1.12", rig.server.url("/desktop/packages/missing"),
                                                 package.signature));
    run_start_up_only();
    EXPECT_EQ(rig.fx.log(), (Log{shown("0.1.12"), progress_failed(), "probe"}));
    expect_nothing_installed();
}

// The service goes away after 400 of 1000 declared bytes: it closes the
// connection, or it stops sending without closing (a machine that vanished),
// which only the package's speed limit notices.
struct Disappearance {
    const char* name;
    bool closes;
};
constexpr Disappearance DISAPPEARANCES[] = {{"connection closed", true}, {"silent", false}};

// Delivers the first piece, then disappears; a silent server holds the
// connection until released, so it never outlives the test.
struct VanishingServer {
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);

    Delivery delivery(const Disappearance& how) const {
        auto flag = released;
        const bool closes = how.closes;
        return {{400, 600}, true, [flag, closes](std::size_t) {
                    for (int i = 0; !closes && !*flag && i < 3000; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    return false;
                }};
    }
    ~VanishingServer() { *released = true; }
};

DependenciasVerificacao quick_to_give_up(DependenciasVerificacao deps) {
    for (LimitesTransferencia* l : {&deps.opcoes.pacote, &deps.opcoes.pacote_na_partida}) {
        l->bytes_por_segundo_minimo = 1024;
        l->tempo_abaixo_do_minimo = std::chrono::seconds(1);
    }
    return deps;
}

TEST_F(StartUp, AServiceThatDisappearsMidDownloadReportsTheFailureThenStartsTheProbe) {
    for (const Disappearance& how : DISAPPEARANCES) {
        SCOPED_TRACE(how.name);
        rig.fx.platform->log->clear();
        VanishingServer server;
        rig.publish("0.1.12", rig.make_package(1000), server.delivery(how));
        verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, quick_to_give_up(rig.dependencies(0)));
        EXPECT_EQ(rig.fx.log(), (Log{shown("0.1.12"), progress(40), progress_failed(), "probe"}));
        expect_nothing_installed();
    }
}

// A package that never stalls but would take longer than the start-up
// download may: the user is let on to the service, and the background pass,
// with its own longer limit, fetches the same package later.
TEST_F(StartUp, APackageTooSlowForTheStartUpIsLeftToTheBackgroundPass) {
    SignedPackage package = rig.make_package(1000);
    // Twenty pieces a tenth of a second apart: two seconds at the least.
    const std::vector<std::size_t> pieces(20, 50);
    Delivery trickle{pieces, true, [](std::size_t) {
                         std::this_thread::sleep_for(std::chrono::milliseconds(100));
                         return true;
                     }};
    rig.publish("0.1.12", package, trickle);
    DependenciasVerificacao deps = rig.dependencies(1);
    deps.opcoes.pacote_na_partida.total = std::chrono::milliseconds(500);
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, deps);

    const Log log = rig.fx.log();
    ASSERT_GE(log.size(), 4u) << ::testing::PrintToString(log);
    EXPECT_EQ(log.front(), shown("0.1.12"));
    EXPECT_EQ(Log(log.end() - 3, log.end()), (Log{progress_failed(), "probe", ready("0.1.12")}));
    EXPECT_EQ(std::count(log.begin(), log.end(), progress(100)), 0) << "the start-up download was given up";
    auto kept = rig.fx.app->pronta().tomar();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->pacote, package.bytes);
    EXPECT_EQ(read_bytes(rig.executable), OLD_PROGRAM);
}

class Background : public ::testing::Test {
protected:
    UpdateRig rig;
};

TEST_F(Background, AServiceThatDisappearsMidDownloadLeavesProntaEmptyAndSaysNothing) {
    for (const Disappearance& how : DISAPPEARANCES) {
        SCOPED_TRACE(how.name);
        rig.fx.platform->log->clear();
        rig.publish("0.1.11", rig.make_package(100));
        VanishingServer server;
        auto deps = quick_to_give_up(rig.dependencies(1, [&](int) {
            rig.publish("0.1.12", rig.make_package(1000), server.delivery(how));
        }));
        verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, deps);
        EXPECT_EQ(rig.fx.log(), Log{"probe"});
        EXPECT_FALSE(rig.fx.app->pronta().ocupada());
        EXPECT_EQ(read_bytes(rig.executable), OLD_PROGRAM);
        EXPECT_EQ(names_in(rig.install_folder), Log{"orvalis-quadrel"});
    }
}

TEST_F(Background, ANewerVersionIsDownloadedSilentlyKeptInProntaAndAnnouncedOnce) {
    rig.publish("0.1.11", rig.make_package(100));
    SignedPackage package = rig.make_package(5000);
    // Published only after the start-up check, so that one finds nothing.
    auto deps = rig.dependencies(2, [&](int pass) {
        if (pass == 1) rig.publish("0.1.12", package, Delivery{{1000, 4000}, true, {}});
    });
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, deps);

    // The second pass finds Pronta full: no request, no hook.
    EXPECT_EQ(rig.fx.log(), (Log{"probe", ready("0.1.12")}));
    EXPECT_EQ(rig.server.requests(MANIFEST_PATH), 2);
    EXPECT_EQ(rig.server.requests("/desktop/packages/quadrel-0.1.12"), 1);
    auto kept = rig.fx.app->pronta().tomar();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->descritor.versao, "0.1.12");
    EXPECT_EQ(kept->pacote, package.bytes);
    EXPECT_EQ(read_bytes(rig.executable), OLD_PROGRAM);
}

TEST_F(Background, AVersionThatDidNotTakeIsNeitherDownloadedNorAnnouncedAgain) {
    rig.fx.app->reter_versao("0.1.12");
    rig.publish("0.1.12", rig.make_package(800));
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, rig.dependencies(3));
    EXPECT_EQ(rig.fx.log(), Log{"probe"});
    EXPECT_EQ(rig.server.requests(MANIFEST_PATH), 4);
    EXPECT_EQ(rig.server.requests("/desktop/packages/quadrel-0.1.12"), 0);
    EXPECT_FALSE(rig.fx.app->pronta().ocupada());
}

TEST_F(Background, PassesMakeNoRequestWhileProntaHoldsAnUpdateAndResumeOnceItIsTaken) {
    rig.fx.app->pronta().substituir({{"0.1.12", "http://127.0.0.1:1/unused", "unused"}, {1, 2, 3}});
    rig.publish("0.1.11", rig.make_package(100));
    SignedPackage newer = rig.make_package(300, "0.1.13");
    auto deps = rig.dependencies(3, [&](int pass) {
        if (pass == 1) rig.publish("0.1.13", newer);
        if (pass == 3) {
            EXPECT_EQ(rig.server.requests(MANIFEST_PATH), 1) << "only the start-up check so far";
            rig.fx.app->pronta().tomar();
        }
    });
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, deps);

    EXPECT_EQ(rig.fx.log(), (Log{"probe", ready("0.1.13")}));
    EXPECT_EQ(rig.server.requests(MANIFEST_PATH), 2);
    auto kept = rig.fx.app->pronta().tomar();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->descritor.versao, "0.1.13");
}

TEST_F(Background, AFailedPassIsSilentLeavesProntaEmptyAndTheNextPassTriesAgain) {
    rig.publish("0.1.11", rig.make_package(100));
    SignedPackage package = rig.make_package(700);
    auto tampered = package.bytes;
    tampered[0] ^= 0x80;
    auto deps = rig.dependencies(2, [&](int pass) {
        if (pass == 1) rig.publish("0.1.12", package, {}, tampered);
        if (pass == 2) {
            EXPECT_FALSE(rig.fx.app->pronta().ocupada());
            rig.publish("0.1.12", package);
        }
    });
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, deps);

    EXPECT_EQ(rig.fx.log(), (Log{"probe", ready("0.1.12")}));
    EXPECT_EQ(rig.server.requests("/desktop/packages/quadrel-0.1.12"), 2);
    EXPECT_TRUE(rig.fx.app->pronta().ocupada());
}

TEST_F(Background, TheTaskWaitsTheIntervalItIsGivenBeforeEveryPass) {
    rig.publish("0.1.11", rig.make_package(100));
    std::vector<std::chrono::milliseconds> waits;
    DependenciasVerificacao deps = rig.dependencies(0);
    deps.esperar = [&](std::chrono::milliseconds interval) {
        waits.push_back(interval);
        // The start-up phase ended before the first wait began.
        EXPECT_EQ(rig.fx.log(), Log{"probe"});
        return waits.size() < 3;
    };
    verificar_atualizacoes(rig.fx.app, std::chrono::milliseconds(1234), deps);
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(1234))));
    EXPECT_EQ(rig.server.requests(MANIFEST_PATH), 3);
}

}  // namespace
}  // namespace quadrel::testing
