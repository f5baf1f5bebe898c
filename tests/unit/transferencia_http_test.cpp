// The update client's transfers against a loopback server: redirects, the
// schemes it will follow, size caps, status codes, time limits, and the
// pieces it reports (memory and TLS on Linux: transferencia_http_posix_test.cpp).
#include <gtest/gtest.h>

#include "support/scripted_tcp_server.h"
#include "support/temp_folder.h"
#include "support/update_server.h"
#include "update/transferencia_http.h"

namespace quadrel::testing {
namespace {

struct Piece {
    std::uint64_t size;
    std::optional<std::uint64_t> declared;
    bool operator==(const Piece&) const = default;
};

LimitesTransferencia limits(std::uint64_t cap = 1024 * 1024) {
    LimitesTransferencia l;
    l.conexao = std::chrono::seconds(10);
    l.total = std::chrono::seconds(60);
    l.tamanho_maximo = cap;
    return l;
}

struct Fetch {
    Result<std::vector<std::uint8_t>> result;
    std::vector<Piece> pieces;
    std::vector<std::uint8_t> kept;  // the pieces handed on as they were kept
};

Fetch fetch(const std::string& url, const LimitesTransferencia& l = limits()) {
    std::vector<Piece> pieces;
    std::vector<std::uint8_t> kept;
    auto result = baixar(
        url, l, [&](std::uint64_t n, std::optional<std::uint64_t> declared) { pieces.push_back({n, declared}); }, {},
        [&](std::span<const std::uint8_t> piece) { kept.insert(kept.end(), piece.begin(), piece.end()); });
    return {std::move(result), std::move(pieces), std::move(kept)};
}

TEST(TransferenciaHttp, ReportsEveryPieceWithTheDeclaredLengthWhenThereIsOne) {
    UpdateServer server;
    std::string body(1000, 'x');
    std::mutex m;
    // The server writes the next piece only once the client has taken the
    // last one, so the pieces cannot merge on the way.
    std::vector<Piece> seen;
    std::condition_variable cv;
    auto pace = [&](std::size_t piece) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return seen.size() >= piece; });
    };
    server.serve("/declared", body, {{400, 400, 200}, true, pace});
    std::vector<std::string> kept;
    auto result = baixar(
        server.url("/declared"), limits(),
        [&](std::uint64_t n, std::optional<std::uint64_t> d) {
            std::lock_guard lock(m);
            seen.push_back({n, d});
            cv.notify_all();
        },
        {}, [&](std::span<const std::uint8_t> piece) { kept.emplace_back(piece.begin(), piece.end()); });
    ASSERT_TRUE(result) << result.mensagem();
    EXPECT_EQ(result.valor(), bytes_of(body));
    EXPECT_EQ(seen, (std::vector<Piece>{{400, 1000}, {400, 1000}, {200, 1000}}));
    // Each piece is handed on as it is kept, before the next one arrives.
    EXPECT_EQ(kept, (std::vector<std::string>{body.substr(0, 400), body.substr(400, 400), body.substr(800)}));

    server.serve("/chunked", body, {{400, 400, 200}, false, {}});
    Fetch chunked = fetch(server.url("/chunked"));
    ASSERT_TRUE(chunked.result) << chunked.result.mensagem();
    EXPECT_EQ(chunked.result.valor(), bytes_of(body));
    EXPECT_EQ(chunked.kept, chunked.result.valor());
    std::uint64_t total = 0;
    for (const Piece& p : chunked.pieces) {
        EXPECT_EQ(p.declared, std::nullopt);
        total += p.size;
    }
    EXPECT_EQ(total, 1000u);
}

TEST(TransferenciaHttp, FollowsRedirectsOverHttpOnly) {
    UpdateServer server;
    server.serve("/final", std::string("manifest"));
    server.redirect("/first", server.url("/second"));
    server.redirect("/second", "/final");
    Fetch followed = fetch(server.url("/first"));
    ASSERT_TRUE(followed.result) << followed.result.mensagem();
    EXPECT_EQ(followed.result.valor(), bytes_of("manifest"));
    EXPECT_EQ(server.requests("/final"), 1);

    TempFolder folder;
    write_bytes(folder / "secret", bytes_of("local file"));
    server.redirect("/to-file", "file://" + (folder / "secret"));
    Fetch to_file = fetch(server.url("/to-file"));
    EXPECT_FALSE(to_file.result);
    EXPECT_TRUE(to_file.pieces.empty());

    for (const std::string& url : {"file://" + (folder / "secret"), std::string("ftp://127.0.0.1/x"),
                                   std::string("gopher://127.0.0.1/x"), std::string("not a url")}) {
        EXPECT_FALSE(fetch(url).result) << url;
    }

    server.redirect("/loop", "/loop");
    EXPECT_FALSE(fetch(server.url("/loop")).result);
}

TEST(TransferenciaHttp, OnlyA2xxAnswerGivesABodyAndOthersReportNoPieces) {
    UpdateServer server;
    server.fail("/missing", 404, "<h1>Not here</h1>");
    server.redirect("/moved", "/missing");
    server.fail("/teapot", 418, "short and stout");
    server.fail("/no-content", 204, "");
    for (const auto& [path, status] : {std::pair{"/missing", "404"}, {"/moved", "404"}, {"/teapot", "418"}}) {
        Fetch f = fetch(server.url(path));
        ASSERT_FALSE(f.result) << path;
        EXPECT_NE(f.result.mensagem().find(status), std::string::npos) << f.result.mensagem();
        EXPECT_TRUE(f.pieces.empty()) << path;
    }
    // An empty 2xx body is a body; what it is worth is for the caller to say.
    Fetch empty = fetch(server.url("/no-content"));
    ASSERT_TRUE(empty.result) << empty.result.mensagem();
    EXPECT_TRUE(empty.result.valor().empty());
}

TEST(TransferenciaHttp, BodiesOverTheCapAreRefusedNotCut) {
    UpdateServer server;
    constexpr std::size_t MIB = 1024 * 1024;
    server.serve_filler("/declared", 100 * MIB, true);
    server.serve_filler("/chunked", 100 * MIB, false);
    server.serve_filler("/exact", MIB, false);

    Fetch declared = fetch(server.url("/declared"), limits(MIB));
    EXPECT_FALSE(declared.result);
    EXPECT_TRUE(declared.pieces.empty()) << "refused on its declared length, before any of the body";

    Fetch chunked = fetch(server.url("/chunked"), limits(MIB));
    EXPECT_FALSE(chunked.result);
    std::uint64_t taken = 0;
    for (const Piece& p : chunked.pieces) taken += p.size;
    EXPECT_LE(taken, MIB);

    Fetch exact = fetch(server.url("/exact"), limits(MIB));
    ASSERT_TRUE(exact.result) << exact.result.mensagem();
    EXPECT_EQ(exact.result.valor().size(), MIB);
}

// Bodies of many megabytes have their buffer mapped ahead of the copies when
// the length is declared; with the length or without, what arrives is kept
// byte for byte and handed on in the same order.
TEST(TransferenciaHttp, BodiesOfManyMegabytesArriveIntact) {
    constexpr std::size_t MIB = 1024 * 1024;
    UpdateServer server;
    std::string body(20 * MIB + 123, '\0');
    std::uint32_t x = 1;
    for (char& c : body) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    server.serve("/declared", body);
    server.serve("/chunked", body, {{}, false, {}});
    const auto expected = bytes_of(body);
    for (const char* path : {"/declared", "/chunked"}) {
        Fetch f = fetch(server.url(path), limits(64 * MIB));
        ASSERT_TRUE(f.result) << path << ": " << f.result.mensagem();
        EXPECT_TRUE(f.result.valor() == expected) << path;
        EXPECT_TRUE(f.kept == expected) << path;
    }
}

TEST(TransferenciaHttp, AServerThatNeverAnswersIsGivenUpAtTheTotalLimit) {
    UpdateServer server;
    server.hold("/hang");
    LimitesTransferencia l = limits();
    l.total = std::chrono::milliseconds(200);
    EXPECT_FALSE(fetch(server.url("/hang"), l).result);
}

}  // namespace
}  // namespace quadrel::testing
