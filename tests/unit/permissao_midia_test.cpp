#include <gtest/gtest.h>

#include "bridge/permissao_midia.h"

namespace quadrel {
namespace {

const char* SERVICO = "https://app.example.com";

PermissoesMidia permissoes() { return PermissoesMidia({SERVICO, "http://localhost:3001"}); }

TEST(MediaPermission, OnlyTheServiceAndDevelopmentOriginsMayAsk) {
    struct Case {
        const char* endereco;
        DecisaoMidia esperada;
    };
    const Case cases[] = {
        {"https://app.example.com/", DecisaoMidia::Perguntar},
        {"https://APP.example.com:443/room/abc?x=1", DecisaoMidia::Perguntar},
        {"http://localhost:3001/room/abc", DecisaoMidia::Perguntar},
        {"http://app.example.com/", DecisaoMidia::Negar},  // same host, plain HTTP
        {"https://app.example.com:8443/", DecisaoMidia::Negar},
        {"https://app.example.com.evil.example/", DecisaoMidia::Negar},
        {"http://localhost:3002/", DecisaoMidia::Negar},
        {"https://localhost:3001/", DecisaoMidia::Negar},
        {"http://127.0.0.1:3001/", DecisaoMidia::Negar},
        {"http://localhost:3001.evil.example/", DecisaoMidia::Negar},
        {"quadrel://localhost/index.html", DecisaoMidia::Negar},  // the boot page has no calls
        {"about:blank", DecisaoMidia::Negar},
        {"", DecisaoMidia::Negar},
    };
    for (const auto& c : cases)
        EXPECT_EQ(permissoes().consultar({c.endereco, true, true}), c.esperada) << c.endereco;
    EXPECT_EQ(permissoes().consultar({"https://app.example.com/", false, false}), DecisaoMidia::Negar)
        << "a request for no device at all";
}

TEST(MediaPermission, AnswersHoldPerOriginAndDeviceForTheRun) {
    PermissoesMidia p = permissoes();
    p.lembrar({"https://app.example.com/room/a", true, false}, true);
    p.lembrar({"http://localhost:3001/", false, true}, false);
    p.lembrar({"http://localhost:3002/", true, true}, true);  // may not ask: not remembered

    EXPECT_EQ(p.consultar({"https://app.example.com/room/b", true, false}), DecisaoMidia::Permitir);
    EXPECT_EQ(p.consultar({"https://app.example.com/", false, true}), DecisaoMidia::Perguntar);
    EXPECT_EQ(p.consultar({"https://app.example.com/", true, true}), DecisaoMidia::Perguntar);
    EXPECT_TRUE(p.algum_permitido("https://app.example.com/other"));

    EXPECT_EQ(p.consultar({"http://localhost:3001/", false, true}), DecisaoMidia::Negar);
    EXPECT_EQ(p.consultar({"http://localhost:3001/", true, true}), DecisaoMidia::Negar)
        << "a refused microphone stays refused when asked for with the camera";
    EXPECT_EQ(p.consultar({"http://localhost:3001/", true, false}), DecisaoMidia::Perguntar);
    EXPECT_FALSE(p.algum_permitido("http://localhost:3001/"));

    EXPECT_EQ(p.consultar({"http://localhost:3002/", true, true}), DecisaoMidia::Negar);
    EXPECT_FALSE(p.algum_permitido("http://localhost:3002/"));
}

TEST(MediaPermission, TheQuestionNamesTheOriginAndTheDevices) {
    EXPECT_EQ(PermissoesMidia::pergunta({"https://app.example.com/room/a?b", true, false}),
              "Permitir que https://app.example.com use a câmera?");
    EXPECT_EQ(PermissoesMidia::pergunta({"http://localhost:3001/", false, true}),
              "Permitir que http://localhost:3001 use o microfone?");
    EXPECT_EQ(PermissoesMidia::pergunta({"http://localhost:3001/", true, true}),
              "Permitir que http://localhost:3001 use a câmera e o microfone?");
}

}  // namespace
}  // namespace quadrel
