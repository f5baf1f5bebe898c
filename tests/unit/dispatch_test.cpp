// The command surface as the page meets it: names, argument typing, where a
// body runs, and the single answer each call gets.
#include <gtest/gtest.h>

#include "bridge/argumentos_comando.h"
#include "bridge/despachante.h"
#include "support/app_fixture.h"
#include "support/recording_reply.h"

namespace quadrel::testing {
namespace {

// Two separate facts: whether the name belongs to a command, and what the call was answered. Tests
// assert that the answer is there before they read it, because it is empty for an unknown name.
struct Outcome {
    bool recognised;
    std::optional<RecordingReply::Answer> answer;
};

// Sends one call as the local page of the main window would and waits for its answer. The reply is
// shared because a command body may settle it from another thread. For an unknown name it returns
// without waiting, as no body was started that could answer.
Outcome call(AppFixture& f, const std::string& command, const std::string& args) {
    auto reply = std::make_shared<RecordingReply>();
    platform::PageCall c{command, args, "main", {platform::PageOrigin::Kind::Local, "quadrel://localhost/"}, reply};
    bool recognised = despachar(f.app, c);
    if (!recognised) return {false, std::nullopt};
    return {true, reply->wait()};
}

// The near misses differ by case, surrounding space, a missing or extra letter, a hyphen for an
// underscore, or a trailing newline. None may be trimmed or folded into a real command, and the
// empty log shows that nothing ran.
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
    // The numbers are judged by how they are written as well as by value: 16.0 and 1e1 are whole,
    // yet refused as not being integers. 4294967296 is one above the largest unsigned 32-bit
    // value, and 256 is one above the largest byte. When the arguments are not an object at all,
    // no key can be found, so the first one the command needs is named.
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
        // A fresh fixture for each row, so that the empty notices and log below speak for this
        // call alone.
        AppFixture f;
        auto out = call(f, c.command, c.args);
        ASSERT_TRUE(out.recognised);
        ASSERT_TRUE(out.answer) << c.command << " " << c.args;
        EXPECT_FALSE(out.answer->ok) << c.command << " " << c.args;
        // Command and key are searched with their quotation marks, so a longer word that merely
        // contains one of them does not count.
        EXPECT_NE(out.answer->text.find(std::string("\"") + c.command + "\""), std::string::npos) << out.answer->text;
        EXPECT_NE(out.answer->text.find(std::string("\"") + c.key + "\""), std::string::npos) << out.answer->text;
        EXPECT_TRUE(f.platform->notices.empty());
        // An empty log along with no notices is what shows that the refusal came before the body,
        // not out of it.
        EXPECT_TRUE(f.log().empty()) << c.command << " " << c.args;
    }
}

// An empty string is still a string, so "corpo" passes, and the unknown key is ignored whatever it
// nests. A command with nothing to return answers with the JSON text null.
TEST(Despacho, AcceptedTypesAndExtraKeysReachTheBody) {
    AppFixture f;
    auto out = call(f, "notificar", R"({"titulo": "t", "corpo": "", "extra": [1, {"x": null}]})");
    ASSERT_TRUE(out.answer);
    EXPECT_TRUE(out.answer->ok);
    EXPECT_EQ(out.answer->text, "null");
    ASSERT_EQ(f.platform->notices.size(), 1u);
    EXPECT_EQ(f.platform->notices[0].title, "t");

    // One pixel takes four bytes, so these values agree with a width and height of 1 and get past
    // the body's own checks as well as the typing.
    auto selo = call(f, "definir_selo", R"({"rgba": [255, 0, 0, 255], "largura": 1, "altura": 1})");
    ASSERT_TRUE(selo.answer);
    EXPECT_TRUE(selo.answer->ok) << selo.answer->text;
    ASSERT_TRUE(f.main_window->badge);
    EXPECT_EQ(f.main_window->badge->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

// Even arguments that are not an object are accepted here. The failure of instalar_atualizacao is
// no typing error: its text is the body's own, given because nothing has been downloaded, so it
// proves that the body was reached.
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
    // 100000 unclosed brackets would exhaust the stack of a parser that recurses once for each
    // level, so such text must be rejected without following it down.
    std::string deep(100000, '[');
    std::string huge = "{\"titulo\": \"" + std::string(100 << 20, 'a') + "\", \"corpo\": \"\"}";
    const std::string cases[] = {"{", "", "{\"titulo\": \"a\"", "{'titulo': 'a'}", deep,
                                 std::string("{\"titulo\": \"\xff\xfe\", \"corpo\": \"\"}")};
    // Besides the deep one, these are cut-off JSON, empty text, single quotes, which JSON does not
    // allow, and bytes that are not valid UTF-8. Each must still get an answer with a reason, or
    // the page would be left waiting.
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
    // The title is all ASCII, so 120 bytes are also 120 characters.
    EXPECT_EQ(f.platform->notices[0].title.size(), 120u);
}

// The platform is made to fail with a known text, which must reach the page with nothing added,
// unlike a typing refusal, which names the command and key. The count is read after the wait, to
// catch an answer that settles twice.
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

// All eight calls are dispatched before the first answer is awaited, so despachar has to return
// without needing anyone to collect a reply. Each call has its own reply, kept here until it is
// checked. What is checked is one answer per call, not whether the folder was opened.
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

// In the second line the object, two arrays and inner object make 4. In the third the brackets are
// inside a string, and the escaped quote does not end it, so just the outer object counts. A bare
// number has no nesting and gives 0.
TEST(ProfundidadeJson, CountsNestingOutsideStrings) {
    EXPECT_EQ(profundidade_json("{}"), 1u);
    EXPECT_EQ(profundidade_json(R"({"a": [[{}]]})"), 4u);
    EXPECT_EQ(profundidade_json(R"({"a": "[[[[\"[["})"), 1u);
    EXPECT_EQ(profundidade_json("123"), 0u);
}

}  // namespace
}  // namespace quadrel::testing
