// The update client's transfers on Linux alone: the memory a large declared
// length, or an endless body without one, costs, read from /proc, and a certificate refused by a TLS server
// made with the openssl command.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support/scripted_tcp_server.h"
#include "support/self_signed_tls_server.h"
#include "update/transferencia_http.h"

namespace quadrel::testing {
namespace {

LimitesTransferencia limits(std::uint64_t cap) {
    LimitesTransferencia l;
    l.conexao = std::chrono::seconds(10);
    l.total = std::chrono::seconds(60);
    l.tamanho_maximo = cap;
    return l;
}

long resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The buffer is reserved for the declared length, but memory is taken only
// as the body arrives: a server that declares a quarter of a gigabyte and
// sends 4 MiB costs a few megabytes, not the quarter gigabyte.
TEST(TransferenciaHttp, MemoryGrowsWithWhatArrivesNotWithWhatIsDeclared) {
    constexpr std::size_t MIB = 1024 * 1024;
    constexpr std::size_t DECLARED = 256 * MIB, SENT = 4 * MIB;
    const std::string sent(SENT, 'p');
    ScriptedTcpServer server([&](ScriptedConnection& c) {
        if (c.read_head().empty()) return;
        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(DECLARED) + "\r\n\r\n");
        c.send(sent);
    });
    const long before = resident_bytes();
    long most = 0;
    std::uint64_t received = 0;
    auto result = baixar(server.origin() + "/package", limits(512 * MIB),
                         [&](std::uint64_t n, std::optional<std::uint64_t> declared) {
                             EXPECT_EQ(declared, DECLARED);
                             received += n;
                             most = std::max(most, resident_bytes() - before);
                         });
    EXPECT_FALSE(result) << "the body was cut short";
    EXPECT_EQ(received, SENT);
    EXPECT_LT(most, static_cast<long>(64 * MIB));
}

long peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) * 1024;
    return -1;
}

// What the process holds besides the buffer: the connection and the test's
// server. AddressSanitizer adds a shadow byte for every eight and red zones;
// a buffer that doubled would still show, its old half kept in quarantine.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t MARGEM_RESIDENTE = 40 * 1024 * 1024 / 8 + 16 * 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t MARGEM_RESIDENTE = 40 * 1024 * 1024 / 8 + 16 * 1024 * 1024;
#else
constexpr std::size_t MARGEM_RESIDENTE = 12 * 1024 * 1024;
#endif
#else
constexpr std::size_t MARGEM_RESIDENTE = 12 * 1024 * 1024;
#endif

// A body without a length that never ends is taken up to the cap and no
// further, and it never costs more than the cap: growing a buffer by copying
// it into one twice its size would, for a moment, hold both.
TEST(TransferenciaHttp, AnEndlessBodyWithoutALengthIsRefusedAtTheCapWithinItsMemory) {
    constexpr std::size_t MIB = 1024 * 1024;
    constexpr std::size_t CAP = 40 * MIB;
    const std::string block(64 * 1024, 'e');
    ScriptedTcpServer server([&](ScriptedConnection& c) {
        if (c.read_head().empty()) return;
        c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        while (c.send(block)) {
        }
    });
    // The peak since this point, not since the test program started.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = resident_bytes();
    std::uint64_t received = 0;
    auto result = baixar(server.origin() + "/package", limits(CAP),
                         [&](std::uint64_t n, std::optional<std::uint64_t> declared) {
                             EXPECT_EQ(declared, std::nullopt);
                             received += n;
                         });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.mensagem(), "A resposta do servidor de atualizações é grande demais.");
    EXPECT_LE(received, CAP);
    EXPECT_GT(received, CAP - 1 * MIB);
    const long peak = peak_resident_bytes() - before;
    EXPECT_LT(peak, static_cast<long>(CAP + MARGEM_RESIDENTE)) << "peak " << peak / MIB << " MiB over a cap of 40 MiB";
}

TEST(TransferenciaHttp, RefusesACertificateThatNoAuthoritySigned) {
    SelfSignedTlsServer server;  // answers 200 to whoever accepts its certificate
    int pieces = 0;
    auto result = baixar(server.origin() + "/desktop/latest.json", limits(1024 * 1024),
                         [&](std::uint64_t, std::optional<std::uint64_t>) { ++pieces; });
    EXPECT_FALSE(result);
    EXPECT_EQ(pieces, 0);
    // Refused at the handshake for the certificate, not for anything on the
    // way there; the server writes its log in its own time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.error_output().find("unknown ca") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(server.error_output().find("unknown ca"), std::string::npos) << server.error_output();
}

}  // namespace
}  // namespace quadrel::testing
