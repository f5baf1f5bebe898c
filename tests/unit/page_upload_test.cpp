// Which requests on the bridge's upload scheme may reach the bridge at all.
// The engine's view of a request is the method, the URI, the Origin header
// and the token header; only the relay's own requests have all four right.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/cabecalho_envio.h"
#include "platform/gtk/page_upload.h"
#include "util/texto.h"

namespace quadrel::testing {
namespace {

using gtk::upload_request_acceptable;

// Thirty-two lower-case hex digits, the same shape the fresh-token test demands. The refused
// tokens in the table derive from it: one differs only in the last digit, another is its first
// sixteen characters.
constexpr const char* TOKEN = "0123456789abcdef0123456789abcdef";
constexpr const char* URL = "quadrel-ponte://localhost/invoke";
constexpr const char* ORIGIN = "https://app.example";

// The first row is the one accepted combination. The rows after it change one or more of method,
// URI, Origin and token, and a single wrong part is enough to refuse. A nullptr means the header
// is absent, while "" means it is present but empty, and both must be refused. The method and URI
// are matched exactly: "post" fails, and so does the right path with "?x" appended.
TEST(PageUpload, AcceptsOnlyThePostOfTheRelay) {
    struct Caso {
        const char* quem;
        const char* metodo;
        const char* uri;
        const char* origem;
        const char* ficha;
        bool aceita;
    };
    const Caso casos[] = {
        {"the relay's fetch", "POST", URL, ORIGIN, TOKEN, true},
        {"a page's own fetch or synchronous request: no token", "POST", URL, ORIGIN, nullptr, false},
        {"a guessed token", "POST", URL, ORIGIN, "0123456789abcdef0123456789abcdee", false},
        {"a token prefix", "POST", URL, ORIGIN, "0123456789abcdef", false},
        {"an empty token", "POST", URL, ORIGIN, "", false},
        {"a no-cors post: no Origin", "POST", URL, nullptr, TOKEN, false},
        {"an opaque origin", "POST", URL, "null", TOKEN, false},
        {"an empty Origin", "POST", URL, "", TOKEN, false},
        {"an image or frame load", "GET", URL, nullptr, nullptr, false},
        {"a GET with everything else right", "GET", URL, ORIGIN, TOKEN, false},
        {"a preflight", "OPTIONS", URL, ORIGIN, TOKEN, false},
        {"a lower-case method", "post", URL, ORIGIN, TOKEN, false},
        {"another path", "POST", "quadrel-ponte://localhost/other", ORIGIN, TOKEN, false},
        {"another host", "POST", "quadrel-ponte://evil/invoke", ORIGIN, TOKEN, false},
        {"a query", "POST", "quadrel-ponte://localhost/invoke?x", ORIGIN, TOKEN, false},
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(upload_request_acceptable(caso.metodo, caso.uri, caso.origem, caso.ficha, TOKEN), caso.aceita)
            << caso.quem;
    // With no expected token, an empty header would equal it, so a plain comparison would accept
    // the request. An empty expected token has to refuse whatever is presented.
    EXPECT_FALSE(upload_request_acceptable("POST", URL, ORIGIN, "", "")) << "a view without a token";
}

// Each token must be 32 lower-case hex digits, room for 128 bits. The set drops duplicates, so a
// final size of 100 after 100 draws means no token came twice.
TEST(PageUpload, TokensAreFreshAndLongEnough) {
    std::set<std::string> vistos;
    for (int i = 0; i < 100; ++i) {
        const std::string ficha = gtk::new_upload_token();
        EXPECT_EQ(ficha.size(), 32u);
        EXPECT_EQ(ficha.find_first_not_of("0123456789abcdef"), std::string::npos) << ficha;
        vistos.insert(ficha);
    }
    EXPECT_EQ(vistos.size(), 100u);
}

// The parser returns an optional: a line it can't accept gives no value instead of a partly filled
// header. In the refused rows the remaining columns are only fillers, because the loop stops
// before reading them.
TEST(PageUpload, HeaderLineNamesTheCommandAndTheRawArgument) {
    struct Caso {
        const char* linha;
        bool aceita;
        const char* comando;
        const char* bruta;  // nullptr: none
        bool decodificado;
    };
    // An unrelated key such as "id" is tolerated, but a known key with the wrong JSON type refuses
    // the whole line. "decoded" has meaning only beside "raw", and so do "upload" and "count",
    // which must also come together. The upload number ends at 9007199254740991, which is 2^53 -
    // 1, the largest integer up to which a JavaScript number is exact; one more is refused, as are
    // -5 and 5.5.
    const Caso casos[] = {
        {R"({"id":1,"command":"backup_write"})", true, "backup_write", nullptr, false},
        {R"({"command":"backup_write","raw":"data"})", true, "backup_write", "data", false},
        {R"({"command":"backup_write","raw":"data","decoded":true})", true, "backup_write", "data", true},
        {R"({"command":"x","raw":"","decoded":false})", true, "x", "", false},
        {R"({"command":"backup_write","decoded":true})", false, "", nullptr, false},
        {R"({"command":"backup_write","raw":1})", false, "", nullptr, false},
        {R"({"command":"backup_write","raw":"data","decoded":"true"})", false, "", nullptr, false},
        {R"({"command":7})", false, "", nullptr, false},
        {R"({"raw":"data"})", false, "", nullptr, false},
        {R"(["backup_write"])", false, "", nullptr, false},
        {R"({"command":"backup_write")", false, "", nullptr, false},
        // Pieces: only beside "raw", with a whole upload number and a count.
        {R"({"command":"backup_write","raw":"data","upload":9007199254740991,"count":3})", true, "backup_write",
         "data", false},
        {R"({"command":"backup_write","upload":5,"count":3})", false, "", nullptr, false},
        {R"({"command":"backup_write","raw":"data","upload":9007199254740992,"count":3})", false, "", nullptr,
         false},
        {R"({"command":"backup_write","raw":"data","upload":5})", false, "", nullptr, false},
        {R"({"command":"backup_write","raw":"data","upload":5,"count":0})", false, "", nullptr, false},
        {R"({"command":"backup_write","raw":"data","upload":-5,"count":3})", false, "", nullptr, false},
        {R"({"command":"backup_write","raw":"data","upload":5.5,"count":3})", false, "", nullptr, false},
    };
    for (const Caso& caso : casos) {
        const auto lido = ler_cabecalho_envio(caso.linha);
        // A fatal assertion, since the lines below dereference the result. Rows that were rightly
        // refused leave the loop at the next line.
        ASSERT_EQ(lido.has_value(), caso.aceita) << caso.linha;
        if (!lido) continue;
        EXPECT_EQ(lido->comando, caso.comando) << caso.linha;
        // Presence is compared apart from content, because "raw":"" names an argument that is
        // present with an empty name, which differs from having no "raw" at all.
        EXPECT_EQ(lido->chave_bruta.has_value(), caso.bruta != nullptr) << caso.linha;
        if (caso.bruta) {
            EXPECT_EQ(*lido->chave_bruta, caso.bruta) << caso.linha;
        }
        EXPECT_EQ(lido->base64_decodificado, caso.decodificado) << caso.linha;
    }
}

// The index counts from zero, so index 2 with count 3 is the last valid piece and index 3 is
// already refused.
TEST(PageUpload, PieceLineNamesItsUploadIndexAndCount) {
    const auto peca = ler_peca_envio(R"({"upload":77,"index":2,"count":3,"size":4096})");
    ASSERT_TRUE(peca.has_value());
    EXPECT_EQ(peca->envio, 77u);
    EXPECT_EQ(peca->indice, 2u);
    EXPECT_EQ(peca->quantidade, 3u);
    EXPECT_EQ(peca->tamanho_previsto, 4096u);
    // Each line breaks one rule. The count 4294967296 is 2^32, one more than 32 unsigned bits
    // hold, so a parser that narrowed it would see 0. Numbers in quotes, a negative index, an
    // array and empty input give no value either.
    const char* recusadas[] = {
        R"({"upload":77,"index":3,"count":3,"size":1})",                      // index past the end
        R"({"upload":77,"index":0,"count":0,"size":1})",
        R"({"upload":77,"index":0,"count":1})",                               // no size
        R"({"upload":"77","index":0,"count":1,"size":1})",
        R"({"upload":77,"index":-1,"count":1,"size":1})",
        R"({"upload":77,"index":0,"count":4294967296,"size":1})",
        R"({"command":"backup_write","upload":77,"index":0,"count":1,"size":1})",  // a call, not a piece
        R"([77,0,1,1])",
        "",
    };
    for (const char* linha : recusadas) EXPECT_FALSE(ler_peca_envio(linha).has_value()) << linha;
}

// A raw argument's bytes are checked as the JSON parser checks a string's.
TEST(PageUpload, RawTextIsUtf8ExactlyWhereTheJsonParserSaysSo) {
    // Many samples sit in pairs on either side of a UTF-8 limit: f4 8f bf bf is U+10FFFF and f4 90
    // 80 80 lies just above it; ed 9f bf is U+D7FF and ed a0 80 is the first surrogate; c1 bf is
    // an overlong form and c2 80 is U+0080. The sixteen-character prefixes put a cut or complete
    // sequence right after the sixteenth byte.
    const std::string casos[] = {
        "", "ascii only, longer than sixteen bytes", "ção", "😀 and more text after the emoji",
        "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xed\x9f\xbf", "\xed\xa0\x80", "\xe0\x9f\xbf",
        "\xe0\xa0\x80", "\xc1\xbf", "\xc2\x80", "\xf0\x8f\xbf\xbf", "\xf0\x90\x80\x80", "\xf5\x80\x80\x80",
        "\x80", "abc\xc3", "0123456789abcdef\xe2\x82", "0123456789abcdef\xe2\x82\xac", "\xe2\x28\xa1",
    };
    for (const std::string& texto : casos) {
        // The expected result comes from the parser itself, run with exceptions off so that bad
        // input is marked as discarded. This works because no sample holds a quote, a backslash or
        // a control character, which the parser would treat specially for reasons other than
        // UTF-8. Keep that true when adding samples.
        const bool parser = !nlohmann::json::parse("\"" + texto + "\"", nullptr, false).is_discarded();
        // The replace handler matters here: a strict dump throws on invalid UTF-8, which would
        // hide the failure being reported.
        EXPECT_EQ(utf8_valido(texto), parser) << nlohmann::json(texto).dump(-1, ' ', true,
                                                   nlohmann::json::error_handler_t::replace);
    }
}

}  // namespace
}  // namespace quadrel::testing
