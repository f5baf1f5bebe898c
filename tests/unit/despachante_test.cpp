// The command surface as the page meets it: names, argument typing, where a
// body runs, and the single answer each call gets.
#include <gtest/gtest.h>

#include "bridge/argumentos_comando.h"
#include "bridge/despachante.h"
#include "support/app_fixture.h"
#include "support/recording_reply.h"

namespace quadrel::testing {
namespace {

struct Outcome {
    bool recognised;
    std::optional<RecordingReply::Answer> answer;
};

Outcome call(AppFixture& f, const std::string& command, const std::string& args,
             std::optional<platform::RawArgument> raw = std::nullopt) {
    auto reply = std::make_shared<RecordingReply>();
    platform::PageCall c{command, args, "main", {platform::PageOrigin::Kind::Local, "quadrel://localhost/"}, reply,
                         std::move(raw)};
    bool recognised = despachar(f.app, c);
    if (!recognised) return {false, std::nullopt};
    return {true, reply->wait()};
}

TEST(Despacho, NamesMatchByteForByte) {
    AppFixture f;
    for (const char* name : {"Notificar", "notificar ", " notificar", "notifica", "notificarx", "NOTIFICAR", "",
                             "backup-write", "backup_write\n"})
        EXPECT_FALSE(call(f, name, "{}").recognised) << "[" << name << "]";
    EXPECT_TRUE(f.log().empty());
}

TEST(Despacho, ArgumentTypingRefusesBeforeTheBodyRuns) {
    struct Case {
        const char* command;
        const char* args;
        const char* key;  // the key the refusal must name
    };
    const Case refused[] = {
        {"notificar", R"({"corpo": "b"})", "titulo"},
        {"notificar", R"({"titulo": null, "corpo": "b"})", "titulo"},
        {"notificar", R"({"titulo": 1, "corpo": "b"})", "titulo"},
        {"notificar", R"({"titulo": "t"})", "corpo"},
        {"notificar", R"({"titulo": "t", "corpo": ["b"]})", "corpo"},
        {"notificar", R"(["t", "b"])", "titulo"},
        {"notificar", R"("t")", "titulo"},
        {"definir_selo", R"({"rgba": [], "largura": 16.0, "altura": 16})", "largura"},
        {"definir_selo", R"({"rgba": [], "largura": 1e1, "altura": 16})", "largura"},
        {"definir_selo", R"({"rgba": [], "largura": -1, "altura": 16})", "largura"},
        {"definir_selo", R"({"rgba": [], "largura": 4294967296, "altura": 16})", "largura"},
        {"definir_selo", R"({"rgba": [], "largura": "16", "altura": 16})", "largura"},
        {"definir_selo", R"({"rgba": [], "largura": 16})", "altura"},
        {"definir_selo", R"({"rgba": "AAAA", "largura": 1, "altura": 1})", "rgba"},
        {"definir_selo", R"({"rgba": null, "largura": 1, "altura": 1})", "rgba"},
        {"definir_selo", R"({"rgba": [0, 256, 0, 0], "largura": 1, "altura": 1})", "rgba"},
        {"definir_selo", R"({"rgba": [0, -1, 0, 0], "largura": 1, "altura": 1})", "rgba"},
        {"definir_selo", R"({"rgba": [0, 1.5, 0, 0], "largura": 1, "altura": 1})", "rgba"},
        {"definir_selo", R"({"rgba": [0, "1", 0, 0], "largura": 1, "altura": 1})", "rgba"},
        // Keys are examined in table order: the first bad one is named.
        {"definir_selo", R"({"rgba": "x", "largura": "x"})", "rgba"},
        {"backup_write", R"({"root": "/tmp", "rel": "a", "data": "x", "binary": "true"})", "binary"},
        {"backup_write", R"({"root": "/tmp", "rel": "a", "data": "x", "binary": 1})", "binary"},
        {"backup_write", R"({"rel": "a", "data": "x", "binary": true})", "root"},
        {"backup_open_folder", R"({})", "root"},
    };
    for (const auto& c : refused) {
        AppFixture f;
        auto out = call(f, c.command, c.args);
        ASSERT_TRUE(out.recognised);
        ASSERT_TRUE(out.answer) << c.command << " " << c.args;
        EXPECT_FALSE(out.answer->ok) << c.command << " " << c.args;
        EXPECT_NE(out.answer->text.find(std::string("\"") + c.command + "\""), std::string::npos) << out.answer->text;
        EXPECT_NE(out.answer->text.find(std::string("\"") + c.key + "\""), std::string::npos) << out.answer->text;
        EXPECT_TRUE(f.platform->notices.empty());
        EXPECT_TRUE(f.log().empty()) << c.command << " " << c.args;
    }
}

TEST(Despacho, AcceptedTypesAndExtraKeysReachTheBody) {
    AppFixture f;
    auto out = call(f, "notificar", R"({"titulo": "t", "corpo": "", "extra": [1, {"x": null}]})");
    ASSERT_TRUE(out.answer);
    EXPECT_TRUE(out.answer->ok);
    EXPECT_EQ(out.answer->text, "null");
    ASSERT_EQ(f.platform->notices.size(), 1u);
    EXPECT_EQ(f.platform->notices[0].title, "t");

    auto selo = call(f, "definir_selo", R"({"rgba": [255, 0, 0, 255], "largura": 1, "altura": 1})");
    ASSERT_TRUE(selo.answer);
    EXPECT_TRUE(selo.answer->ok) << selo.answer->text;
    ASSERT_TRUE(f.main_window->badge);
    EXPECT_EQ(f.main_window->badge->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

TEST(Despacho, CommandsWithoutArgumentsIgnoreWhateverTheyAreGiven) {
    for (const char* args : {"{}", "null", "[1,2]", "\"x\"", R"({"a": 1})"}) {
        AppFixture f;
        auto out = call(f, "chamar_atencao", args);
        ASSERT_TRUE(out.answer) << args;
        EXPECT_TRUE(out.answer->ok) << args;
        EXPECT_EQ(out.answer->text, "null");
        auto install = call(f, "instalar_atualizacao", args);
        ASSERT_TRUE(install.answer);
        EXPECT_FALSE(install.answer->ok);
        EXPECT_EQ(install.answer->text, "Nenhuma atualização baixada.");
    }
}

TEST(Despacho, MalformedOrHostileArgumentTextIsAClearRejection) {
    std::string deep(100000, '[');
    std::string huge = "{\"titulo\": \"" + std::string(100 << 20, 'a') + "\", \"corpo\": \"\"}";
    const std::string cases[] = {"{", "", "{\"titulo\": \"a\"", "{'titulo': 'a'}", deep,
                                 std::string("{\"titulo\": \"\xff\xfe\", \"corpo\": \"\"}")};
    for (const auto& args : cases) {
        AppFixture f;
        auto out = call(f, "notificar", args);
        ASSERT_TRUE(out.answer);
        EXPECT_FALSE(out.answer->ok);
        EXPECT_FALSE(out.answer->text.empty());
        EXPECT_TRUE(f.platform->notices.empty());
    }
    // A 100 MiB string is a valid argument: it is cut to the title's limit.
    AppFixture f;
    auto out = call(f, "notificar", huge);
    ASSERT_TRUE(out.answer);
    EXPECT_TRUE(out.answer->ok);
    ASSERT_EQ(f.platform->notices.size(), 1u);
    EXPECT_EQ(f.platform->notices[0].title.size(), 120u);
}

TEST(Despacho, BodyErrorsPassThroughUnchangedAndEveryCallIsAnsweredOnce) {
    AppFixture f;
    f.platform->notification_failure = "org.freedesktop.DBus.Error.ServiceUnknown: no notification service";
    auto reply = std::make_shared<RecordingReply>();
    platform::PageCall c{"notificar", R"({"titulo": "t", "corpo": "c"})", "main", {}, reply};
    ASSERT_TRUE(despachar(f.app, c));
    auto answer = reply->wait();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->text, "org.freedesktop.DBus.Error.ServiceUnknown: no notification service");
    EXPECT_EQ(reply->settle_count(), 1);
}

TEST(Despacho, NotificarAnswersOnceTheServiceHasAndHoldsNoOtherCommand) {
    struct Case {
        Status service;
        RecordingReply::Answer page;
    };
    const Case cases[] = {
        {Status(), {true, "null"}},
        {Erro{"O serviço de notificações não respondeu."}, {false, "O serviço de notificações não respondeu."}},
    };
    for (const auto& c : cases) {
        AppFixture f;
        f.platform->hold_notifications = true;
        auto notice = std::make_shared<RecordingReply>();
        platform::PageCall n{"notificar", R"({"titulo": "t", "corpo": "c"})", "main", {}, notice};
        ASSERT_TRUE(despachar(f.app, n));
        EXPECT_EQ(notice->settle_count(), 0) << "no answer before the service's";

        auto attention = call(f, "chamar_atencao", "{}");
        ASSERT_TRUE(attention.answer);
        EXPECT_TRUE(attention.answer->ok);
        EXPECT_EQ(notice->settle_count(), 0);

        f.platform->answer_held_notification(c.service);
        auto answer = notice->wait(std::chrono::milliseconds(0));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->ok, c.page.ok);
        EXPECT_EQ(answer->text, c.page.text);
        EXPECT_EQ(notice->settle_count(), 1);
    }
}

TEST(Despacho, RuntimeCommandsRunOffTheCallingThreadAndMayOverlap) {
    AppFixture f;
    std::vector<std::shared_ptr<RecordingReply>> replies;
    for (int i = 0; i < 8; ++i) {
        auto reply = std::make_shared<RecordingReply>();
        platform::PageCall c{"backup_open_folder", R"({"root": "/"})", "main", {}, reply};
        ASSERT_TRUE(despachar(f.app, c));
        replies.push_back(reply);
    }
    for (auto& r : replies) {
        auto answer = r->wait();
        ASSERT_TRUE(answer);
        EXPECT_EQ(r->settle_count(), 1);
    }
}

// A text argument that crossed beside the JSON text (the upload path's raw
// argument) must meet exactly the typing it would have met inside it.
TEST(Despacho, ARawArgumentIsTypedAsThatKeyOfTheJsonText) {
    struct Case {
        const char* command;
        const char* args;  // holds the key as a string
        const char* key;
    };
    const Case cases[] = {
        {"notificar", R"({"titulo": "t", "corpo": "c"})", "titulo"},
        {"notificar", R"({"titulo": "t", "corpo": "ção 😀"})", "corpo"},
        {"notificar", R"({"titulo": "t", "corpo": 7, "x": "y"})", "x"},     // corpo refused all the same
        {"definir_selo", R"({"rgba": "AAAA", "largura": 1, "altura": 1})", "rgba"},  // a text where bytes go
        {"definir_selo", R"({"rgba": [1, 2, 3, 4], "largura": "1", "altura": 1})", "largura"},
        {"backup_write", R"({"root": "/nao/existe", "rel": "a", "data": "x", "binary": false})", "data"},
        {"backup_write", R"({"root": "/nao/existe", "rel": 1, "data": "x", "binary": false})", "data"},
        {"backup_write", R"({"root": "/nao/existe", "rel": "a", "data": "x", "binary": "sim"})", "binary"},
        {"backup_write", R"({"root": "/nao/existe", "rel": "a", "data": "x", "binary": true})", "root"},
        {"backup_open_folder", R"({"root": ""})", "root"},
    };
    for (const auto& c : cases) {
        auto whole = nlohmann::json::parse(c.args);
        platform::RawArgument raw{c.key, whole.at(c.key).get<std::string>(), false};
        whole.erase(c.key);
        AppFixture json_path, raw_path;
        auto expected = call(json_path, c.command, c.args);
        auto got = call(raw_path, c.command, whole.dump(), raw);
        ASSERT_TRUE(expected.answer && got.answer) << c.args;
        EXPECT_EQ(got.answer->ok, expected.answer->ok) << c.args;
        EXPECT_EQ(got.answer->text, expected.answer->text) << c.args;
        EXPECT_EQ(raw_path.platform->notices.size(), json_path.platform->notices.size()) << c.args;
        if (!json_path.platform->notices.empty()) {
            EXPECT_EQ(raw_path.platform->notices[0].body, json_path.platform->notices[0].body) << c.args;
        }
    }
}

TEST(Despacho, ARawArgumentThatCannotJoinItsJsonTextIsMalformed) {
    const std::string malformed = "Argumentos inválidos para o comando \"notificar\": JSON malformado.";
    struct Case {
        const char* why;
        std::string args;
        std::string bytes;
    };
    const Case cases[] = {
        {"the key twice", R"({"titulo": "t", "corpo": "c"})", "c"},
        {"no object to join", R"(["t"])", "c"},
        {"no JSON at all", "{", "c"},
        {"a surrogate", R"({"titulo": "t"})", "\xed\xa0\x80"},
        {"an overlong slash", R"({"titulo": "t"})", "\xc0\xaf"},
        {"a sequence cut short", R"({"titulo": "t"})", std::string(40, 'a') + "\xe2\x82"},
        {"a byte no UTF-8 has", R"({"titulo": "t"})", "ab\xff"},
    };
    for (const auto& c : cases) {
        AppFixture f;
        auto out = call(f, "notificar", c.args, platform::RawArgument{"corpo", c.bytes, false});
        ASSERT_TRUE(out.answer) << c.why;
        EXPECT_FALSE(out.answer->ok) << c.why;
        EXPECT_EQ(out.answer->text, malformed) << c.why;
        EXPECT_TRUE(f.platform->notices.empty()) << c.why;
    }
    // The same bytes inside the JSON text meet the same refusal.
    AppFixture f;
    auto out = call(f, "notificar", "{\"titulo\": \"t\", \"corpo\": \"\xed\xa0\x80\"}");
    ASSERT_TRUE(out.answer);
    EXPECT_EQ(out.answer->text, malformed);
}

TEST(ArgumentosComando, DecodedBase64IsTheBytesAndStillTheText) {
    const std::string bytes("\x00\xff\x10 binario", 11);
    auto args = ArgumentosComando::ler("backup_write", R"({"root": "/r"})",
                                       platform::RawArgument{"data", bytes, true});
    ASSERT_TRUE(args);
    EXPECT_EQ(args.valor().base64_decodificado("data"), std::optional<std::string_view>(bytes));
    EXPECT_EQ(args.valor().texto("data"), "AP8QIGJpbmFyaW8=");
    EXPECT_EQ(args.valor().base64_decodificado("root"), std::nullopt);
    EXPECT_THROW(args.valor().booleano("data"), ArgumentoInvalido);
    EXPECT_THROW(args.valor().base64_decodificado("rel"), ArgumentoInvalido);
    // Bytes that are no UTF-8 are fine once they are decoded Base64.
    EXPECT_TRUE(ArgumentosComando::ler("backup_write", "{}", platform::RawArgument{"data", "\xff", true}));
}

TEST(ProfundidadeJson, CountsNestingOutsideStrings) {
    EXPECT_EQ(profundidade_json("{}"), 1u);
    EXPECT_EQ(profundidade_json(R"({"a": [[{}]]})"), 4u);
    EXPECT_EQ(profundidade_json(R"({"a": "[[[[\"[["})"), 1u);
    EXPECT_EQ(profundidade_json("123"), 0u);
}

}  // namespace
}  // namespace quadrel::testing
