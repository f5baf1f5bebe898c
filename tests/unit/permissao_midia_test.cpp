/*
 * Checks how requests for camera and microphone are decided, first by the rules alone and then
 * through a dialog. PermissoesMidia answers from the request's origin, its devices and the answers
 * remembered so far: allow, refuse or ask. PedidosMidia takes requests with a callback, settles
 * what the rules already decide, and puts the rest to the user one dialog at a time. In the second
 * half a recording window stands in for the real one, so a test sends requests, answers the open
 * dialog, and then compares the questions shown and the replies given, in order.
 */
#include <gtest/gtest.h>

#include "bridge/pedidos_midia.h"
#include "bridge/permissao_midia.h"
#include "support/recording_platform.h"

namespace quadrel {
namespace {

const char* SERVICO = "https://app.example.com";

// Builds a new object with nothing remembered on each call, so one test's answers can't leak into
// another. Just these two origins may ask.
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

// The two flags are camera, then microphone. Three answers are stored first, and the checks then
// show how they combine: all requested devices must be allowed to permit, one refused device
// refuses the whole request, and otherwise the user is asked.
TEST(MediaPermission, AnswersHoldPerOriginAndDeviceForTheRun) {
    PermissoesMidia p = permissoes();
    p.lembrar({"https://app.example.com/room/a", true, false}, true);
    p.lembrar({"http://localhost:3001/", false, true}, false);
    // A yes for an origin outside the list must have no effect; both checks at the end of this
    // test depend on that.
    p.lembrar({"http://localhost:3002/", true, true}, true);  // may not ask: not remembered

    EXPECT_EQ(p.consultar({"https://app.example.com/room/b", true, false}), DecisaoMidia::Permitir);
    EXPECT_EQ(p.consultar({"https://app.example.com/", false, true}), DecisaoMidia::Perguntar);
    // The camera is allowed but the microphone was never answered, so asking for both still needs
    // a question.
    EXPECT_EQ(p.consultar({"https://app.example.com/", true, true}), DecisaoMidia::Perguntar);
    EXPECT_TRUE(p.algum_permitido("https://app.example.com/other"));

    EXPECT_EQ(p.consultar({"http://localhost:3001/", false, true}), DecisaoMidia::Negar);
    EXPECT_EQ(p.consultar({"http://localhost:3001/", true, true}), DecisaoMidia::Negar)
        << "a refused microphone stays refused when asked for with the camera";
    EXPECT_EQ(p.consultar({"http://localhost:3001/", true, false}), DecisaoMidia::Perguntar);
    // This origin has an answer, but it is a refusal, and only an allowed device counts here.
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

// The requests of one window as its backend hands them over, asked over a
// recording window, and the answers each one got.
namespace pedidos {

using platform::Answer;
using platform::MediaRequest;

// One window with its request queue and a record of replies. Members are initialised in
// declaration order, so the log must stay above the window that uses it. The queue's callback
// captures this, so an instance must not be copied or moved.
struct Janela {
    std::shared_ptr<testing::CallLog> log = std::make_shared<testing::CallLog>();
    std::shared_ptr<testing::RecordingWindow> janela = std::make_shared<testing::RecordingWindow>("main", log);
    bool presente = true;
    // The window is fetched through a function instead of being handed over, so a test can make it
    // vanish later by clearing "presente".
    std::shared_ptr<PedidosMidia> pedidos = std::make_shared<PedidosMidia>(
        permissoes(), [this]() -> std::shared_ptr<platform::Window> { return presente ? janela : nullptr; });
    std::vector<std::string> respostas;  // "<name> <allowed>", in the order given

    // The reply is added when the callback runs, which may be during this call or only after the
    // dialog is answered. The list therefore shows the order of answers, not of requests.
    void pedir(const std::string& nome, MediaRequest pedido) {
        pedidos->receber(pedido, [this, nome](bool permitido) {
            respostas.push_back(nome + (permitido ? " sim" : " não"));
        });
    }
    std::vector<std::string> perguntas() {
        std::vector<std::string> feitas;
        // Keeps the entries that start with "main: ask " and cuts those ten characters, leaving
        // the dialog's title, question, note and two buttons joined by "|".
        for (const auto& e : log->snapshot())
            if (e.rfind("main: ask ", 0) == 0) feitas.push_back(e.substr(10));
        return feitas;
    }
};

// Without a page given, the request comes from the top page itself; a different page means a frame
// inside it.
MediaRequest pedido(const std::string& url, bool camera, bool microfone, const std::string& pagina = "") {
    MediaRequest p;
    p.url = url;
    p.page_url = pagina.empty() ? url : pagina;
    p.camera = camera;
    p.microphone = microfone;
    return p;
}

using Lista = std::vector<std::string>;

TEST(MediaRequests, AnOriginIsAskedOnceInTheDialogAndItsAnswerHoldsForTheRun) {
    Janela j;
    j.pedir("1", pedido("https://app.example.com/room/a", true, false));
    EXPECT_EQ(j.perguntas(), Lista{"Câmera e microfone|Permitir que https://app.example.com use a câmera?|"
                                   "A resposta vale até você sair do programa.|Negar|Permitir"});
    EXPECT_EQ(j.respostas, Lista{}) << "nothing is answered before the user is";
    j.janela->answer_question(Answer::Accepted);
    EXPECT_EQ(j.respostas, Lista{"1 sim"});

    j.pedir("2", pedido("https://app.example.com/room/b", true, false));
    EXPECT_EQ(j.respostas, (Lista{"1 sim", "2 sim"})) << "answered at once";
    EXPECT_EQ(j.perguntas().size(), 1u) << "without a second dialog";

    j.pedir("3", pedido("https://app.example.com/", false, true));
    ASSERT_EQ(j.perguntas().size(), 2u) << "another device is its own question";
    j.janela->answer_question(Answer::Refused);
    // Camera was allowed by the first answer and microphone refused by the second, so asking for
    // both is refused without a third dialog.
    j.pedir("4", pedido("https://app.example.com/", true, true));
    EXPECT_EQ(j.respostas, (Lista{"1 sim", "2 sim", "3 não", "4 não"}))
        << "a refused microphone stays refused, also beside an allowed camera";
    EXPECT_EQ(j.perguntas().size(), 2u);
}

TEST(MediaRequests, RequestsWaitBehindTheOpenDialogAndTheAnswerSettlesTheSameDevices) {
    Janela j;
    j.pedir("1", pedido("http://localhost:3001/", true, false));
    j.pedir("2", pedido("http://localhost:3001/", true, false));
    j.pedir("3", pedido("http://localhost:3001/", false, true));
    EXPECT_EQ(j.perguntas().size(), 1u) << "one dialog at a time";
    // This one answer settles two requests: the second wants the same device from the same origin,
    // so it is checked again and passes without a dialog. The third wants the microphone and opens
    // the next question.
    j.janela->answer_question(Answer::Accepted);
    EXPECT_EQ(j.respostas, (Lista{"1 sim", "2 sim"}));
    ASSERT_EQ(j.perguntas().size(), 2u);
    EXPECT_EQ(j.perguntas()[1], "Câmera e microfone|Permitir que http://localhost:3001 use o microfone?|"
                                "A resposta vale até você sair do programa.|Negar|Permitir");
    j.janela->answer_question(Answer::Accepted);
    EXPECT_EQ(j.respostas, (Lista{"1 sim", "2 sim", "3 sim"}));
}

TEST(MediaRequests, OtherOriginsFramesAndAFramingPageAreRefusedUnasked) {
    const struct {
        const char* caso;
        MediaRequest pedido;
    } casos[] = {
        {"another origin", pedido("https://evil.example/", true, true)},
        {"a frame of another origin in the application", pedido("http://localhost:3002/", true, false,
                                                                 "https://app.example.com/")},
        {"the application framed by another page", pedido("https://app.example.com/", true, false,
                                                           "https://evil.example/")},
        {"the boot page", pedido("quadrel://localhost/index.html", true, false)},
        {"no device at all", pedido("https://app.example.com/", false, false)},
    };
    // Each case gets its own window, so no earlier answer plays a part. The reply is already there
    // when the request returns, and no question was shown. Both the requesting address and the
    // page around it must pass.
    for (const auto& c : casos) {
        Janela j;
        j.pedir("x", c.pedido);
        EXPECT_EQ(j.respostas, Lista{"x não"}) << c.caso;
        EXPECT_EQ(j.perguntas(), Lista{}) << c.caso;
    }
}

TEST(MediaRequests, ADismissedDialogRefusesThatRequestOnlyAndAMissingWindowRefuses) {
    Janela j;
    j.pedir("1", pedido("https://app.example.com/", true, false));
    j.janela->answer_question(Answer::Dismissed);
    // The dismissal was not remembered, so the same request opens a second dialog instead of being
    // refused from memory.
    j.pedir("2", pedido("https://app.example.com/", true, false));
    EXPECT_EQ(j.respostas, Lista{"1 não"});
    EXPECT_EQ(j.perguntas().size(), 2u) << "asked again: closing the dialog is no answer";
    j.janela->answer_question(Answer::Accepted);
    EXPECT_EQ(j.respostas, (Lista{"1 não", "2 sim"}));

    j.presente = false;
    // Asks for the microphone on purpose: the camera was allowed just above, so a camera request
    // would be granted without needing a window.
    j.pedir("3", pedido("https://app.example.com/", false, true));
    EXPECT_EQ(j.respostas, (Lista{"1 não", "2 sim", "3 não"})) << "no window to ask over";
}

// A request for device names never opens a dialog: it is refused until its origin has been allowed
// some device, then granted. Had the first one opened a dialog, the acceptance below would have
// answered it with a yes.
TEST(MediaRequests, DeviceNamesOnlyOnceTheOriginWasAllowedADevice) {
    Janela j;
    MediaRequest nomes = pedido("https://app.example.com/", false, false);
    nomes.kind = MediaRequest::Kind::DeviceNames;
    j.pedir("antes", nomes);
    j.pedir("camera", pedido("https://app.example.com/", true, false));
    j.janela->answer_question(Answer::Accepted);
    j.pedir("depois", nomes);
    MediaRequest outra = nomes;
    // Also an origin that may ask, but it has no allowed device of its own, so the other origin's
    // yes doesn't carry over.
    outra.url = outra.page_url = "http://localhost:3001/";
    j.pedir("outra", outra);
    EXPECT_EQ(j.respostas, (Lista{"antes não", "camera sim", "depois sim", "outra não"}));
}

}  // namespace pedidos
}  // namespace
}  // namespace quadrel
