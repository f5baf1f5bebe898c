// Reading a stream of unknown length in place: everything that came, in
// order, after what the string held; refused one byte past the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "util/leitura_ate_o_fim.h"

namespace quadrel::testing {
namespace {

struct Outcome {
    bool read;
    std::string text;
};

// The stream hands over at most step bytes a read, and fails instead of its
// end when asked to.
Outcome read_all(std::string start, std::size_t reserve, const std::string& stream, std::size_t step,
                 std::size_t limit, bool fail_at_end = false) {
    std::string into = std::move(start);
    into.reserve(reserve);
    std::size_t used = into.size();
    std::size_t at = 0;
    const bool read = ler_ate_o_fim(into, used, limit, [&](char* to, std::size_t room) -> long long {
        if (at == stream.size()) return fail_at_end ? -1 : 0;
        const std::size_t n = stream.copy(to, std::min(room, step), at);
        at += n;
        return static_cast<long long>(n);
    });
    EXPECT_GE(into.size(), used);
    into.resize(used);
    return {read, into};
}

TEST(ReadToEnd, KeepsWhatCameInOrderAndStopsJustPastTheLimit) {
    const std::string big(200 * 1024 + 7, 'x');
    struct Case {
        const char* what;
        std::string start;
        std::size_t reserve;
        std::string stream;
        std::size_t step;
        std::size_t limit;
        bool read;
    };
    const Case cases[] = {
        {"empty stream", "", 0, "", 5, 100, true},
        {"after what was there", "head|", 0, "body", 1, 100, true},
        {"room reserved ahead", "", 1000, "0123456789", 3, 100, true},
        {"grows past its room", "", 4, big, 4096, 1u << 20, true},
        {"exactly the limit", "ab", 0, "cdef", 2, 6, true},
        {"one byte past the limit", "ab", 0, "cdefg", 2, 6, false},
    };
    for (const Case& c : cases) {
        const Outcome o = read_all(c.start, c.reserve, c.stream, c.step, c.limit);
        EXPECT_EQ(o.read, c.read) << c.what;
        if (c.read) {
            EXPECT_EQ(o.text, c.start + c.stream) << c.what;
        }
    }
    const Outcome failed = read_all("", 0, "partial", 3, 100, true);
    EXPECT_FALSE(failed.read);
    EXPECT_EQ(failed.text, "partial");
}

}  // namespace
}  // namespace quadrel::testing
