// Pieces of a large argument are put back together in order, only for the
// origin that started them, within a memory limit, and never linger.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "bridge/montagem_envio.h"

namespace quadrel::testing {
namespace {

constexpr const char* ORIGIN = "http://localhost:3001";

// Hands the bytes over a few at a time, as a stream does.
MontagemEnvios::Leitor from(std::string bytes) {
    auto rest = std::make_shared<std::string>(std::move(bytes));
    return [rest](char* into, std::size_t room) -> long long {
        const std::size_t n = rest->copy(into, std::min<std::size_t>(room, 3));
        rest->erase(0, n);
        return static_cast<long long>(n);
    };
}

MontagemEnvios::Leitor failing() {
    return [](char*, std::size_t) -> long long { return -1; };
}

PecaEnvio piece(std::uint64_t upload, std::uint32_t index, std::uint32_t count, std::size_t size = 0) {
    return PecaEnvio{upload, index, count, size};
}

TEST(UploadAssembly, PiecesInAnyOrderMakeTheWholeOnce) {
    MontagemEnvios uploads;
    // In order for one upload, shuffled for another that runs beside it.
    EXPECT_TRUE(uploads.receber(ORIGIN, piece(1, 0, 3, 9), from("abc")));
    EXPECT_TRUE(uploads.receber(ORIGIN, piece(2, 2, 4), from("ghi")));
    EXPECT_TRUE(uploads.receber(ORIGIN, piece(1, 1, 3), from("def")));
    EXPECT_TRUE(uploads.receber(ORIGIN, piece(2, 0, 4), from("abc")));
    EXPECT_TRUE(uploads.receber(ORIGIN, piece(2, 3, 4), from("jk")));
    EXPECT_TRUE(uploads.receber(ORIGIN, piece(1, 2, 3), from("gh")));

    EXPECT_EQ(uploads.tomar(ORIGIN, {1, 3}), std::optional<std::string>("abcdefgh"));
    // Early pieces wait at their own length, whatever room their reads had.
    EXPECT_TRUE(uploads.receber(ORIGIN, piece(2, 1, 4), from("def")));
    EXPECT_EQ(uploads.tomar(ORIGIN, {2, 4}), std::optional<std::string>("abcdefghijk"));
    EXPECT_FALSE(uploads.tomar(ORIGIN, {1, 3}).has_value()) << "taken once";
    // Asking for an unfinished upload gives it up: its pieces go with it.
    EXPECT_TRUE(uploads.receber(ORIGIN, piece(3, 1, 2), from("late")));
    EXPECT_FALSE(uploads.tomar(ORIGIN, {3, 2}).has_value());
    EXPECT_EQ(uploads.envios_pendentes(), 0u);
    EXPECT_EQ(uploads.bytes_pendentes(), 0u);
}

TEST(UploadAssembly, APieceThatDoesNotFitDropsItsUpload) {
    struct Case {
        const char* what;
        std::string origin;
        PecaEnvio second;
    };
    const Case cases[] = {
        {"another origin", "http://localhost:3002", piece(5, 1, 2)},
        {"another count", ORIGIN, piece(5, 1, 3)},
        {"an index seen before", ORIGIN, piece(5, 0, 2)},
    };
    for (const Case& c : cases) {
        MontagemEnvios uploads;
        ASSERT_TRUE(uploads.receber(ORIGIN, piece(5, 0, 2), from("one")));
        EXPECT_FALSE(uploads.receber(c.origin, c.second, from("two"))) << c.what;
        EXPECT_EQ(uploads.bytes_pendentes(), 0u) << c.what;
        EXPECT_TRUE(uploads.receber(ORIGIN, piece(5, 1, 2), from("two"))) << c.what << ": starts afresh";
        EXPECT_FALSE(uploads.tomar(ORIGIN, {5, 2}).has_value()) << c.what << ": its first piece is gone";
    }
    // A piece the stream fails to deliver takes its upload with it.
    {
        MontagemEnvios uploads;
        ASSERT_TRUE(uploads.receber(ORIGIN, piece(7, 0, 3), from("one")));
        EXPECT_FALSE(uploads.receber(ORIGIN, piece(7, 2, 3), failing()));
        EXPECT_EQ(uploads.envios_pendentes(), 0u);
        EXPECT_EQ(uploads.bytes_pendentes(), 0u);
    }
    // The call must come from the upload's origin too.
    MontagemEnvios uploads;
    ASSERT_TRUE(uploads.receber(ORIGIN, piece(6, 0, 1), from("whole")));
    EXPECT_FALSE(uploads.tomar("http://localhost:3002", {6, 1}).has_value());
    EXPECT_FALSE(uploads.tomar(ORIGIN, {6, 1}).has_value());
}

TEST(UploadAssembly, UnfinishedUploadsStayWithinTheLimitAndDoNotLinger) {
    MontagemEnvios uploads({.bytes = 10, .ocioso = std::chrono::seconds(30)});
    const auto start = MontagemEnvios::Relogio::now();
    EXPECT_TRUE(uploads.receber(ORIGIN, piece(1, 0, 2, 1u << 30), from("123456"), start));
    EXPECT_FALSE(uploads.receber(ORIGIN, piece(2, 0, 2), from("12345"), start)) << "6 + 5 bytes pass the limit";
    EXPECT_TRUE(uploads.receber(ORIGIN, piece(3, 0, 2), from("12"), start));
    EXPECT_EQ(uploads.bytes_pendentes(), 8u);

    // Nothing for upload 1 for longer than the idle time: it is dropped
    // when the next piece comes, and its room is free again.
    EXPECT_TRUE(uploads.receber(ORIGIN, piece(3, 1, 2), from("34"), start + std::chrono::seconds(20)));
    EXPECT_EQ(uploads.bytes_pendentes(), 10u);
    EXPECT_TRUE(uploads.receber(ORIGIN, piece(4, 0, 1), from("abcd"), start + std::chrono::seconds(31)));
    EXPECT_EQ(uploads.envios_pendentes(), 2u);
    EXPECT_FALSE(uploads.tomar(ORIGIN, {1, 2}).has_value());
    // The view's own look at idle uploads, with no piece coming.
    uploads.largar_ociosas(start + std::chrono::seconds(45));
    EXPECT_EQ(uploads.envios_pendentes(), 2u) << "both touched less than 30 s ago";
    EXPECT_EQ(uploads.tomar(ORIGIN, {3, 2}), std::optional<std::string>("1234"));
    EXPECT_EQ(uploads.tomar(ORIGIN, {4, 1}), std::optional<std::string>("abcd"));
    EXPECT_EQ(uploads.bytes_pendentes(), 0u);

    EXPECT_TRUE(uploads.receber(ORIGIN, piece(8, 0, 2), from("left"), start));
    uploads.largar_ociosas(start + std::chrono::seconds(31));
    EXPECT_EQ(uploads.envios_pendentes(), 0u);
    EXPECT_EQ(uploads.bytes_pendentes(), 0u);
}

}  // namespace
}  // namespace quadrel::testing
