// An HTTPS server on loopback whose certificate no authority signed: the
// openssl command's own test server, answering every GET with status 200.
// A client that skips verification gets that 200; one that verifies refuses
// the handshake, and the server's error output names the alert it received.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Runs the openssl command twice as a child process: first to write a new key and certificate into
// a temporary folder, then as a server that lives as long as the object. The constructor returns
// only once the port has been read from the server's redirected output, so origin() can be used at
// once. The server's output reaches the test through log files in that folder, which the
// destructor removes after ending the process.
extern char** environ;

namespace quadrel::testing {

class SelfSignedTlsServer {
public:
    SelfSignedTlsServer() {
        char pattern[] = "/tmp/quadrel-tls-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        dir_ = pattern;
        const std::string cert = (dir_ / "cert.pem").string(), key = (dir_ / "key.pem").string();
        pid_t keygen = spawn({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                              "-nodes", "-keyout", key, "-out", cert, "-subj", "/CN=127.0.0.1", "-addext",
                              "subjectAltName=IP:127.0.0.1", "-days", "2"},
                             dir_ / "keygen.log");
        int status = 0;
        // The server loads both files at its start, so key generation must have ended with exit
        // status 0 before it is launched.
        if (::waitpid(keygen, &status, 0) != keygen || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("openssl req failed: " + read(dir_ / "keygen.log"));
        // Port 0: the server picks a free one and prints "ACCEPT 127.0.0.1:<port>".
        server_ = spawn({"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key, "-www"},
                        dir_ / "out.log", dir_ / "err.log");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // 0 means not announced yet; the log is read afresh every 10 ms.
        while ((port_ = announced_port()) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                // A constructor that throws gets no destructor call, so the child has to be ended
                // here.
                stop();
                throw std::runtime_error("s_server did not start: " + error_output());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    ~SelfSignedTlsServer() {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
    SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;

    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string error_output() const { return read(dir_ / "err.log"); }

private:
    void stop() {
        // kill with -1 would signal every process the user may signal, so an unset pid must not
        // get past this point. It also makes a second call do nothing.
        if (server_ <= 0) return;
        ::kill(server_, SIGTERM);
        ::waitpid(server_, nullptr, 0);
        server_ = -1;
    }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    int announced_port() const {
        const std::string out = read(dir_ / "out.log");
        const auto at = out.find("ACCEPT 127.0.0.1:");
        // The log is read while the server writes it: without the newline, port 45123 could be
        // seen as 451.
        if (at == std::string::npos || out.find('\n', at) == std::string::npos) return 0;
        // 17 is the length of the text searched for; stoi stops at the line's end.
        return std::stoi(out.substr(at + 17));
    }

    static pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& out,
                       std::filesystem::path err = {}) {
        if (err.empty()) err = out;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Without an err path both streams share one file, so this second open must not truncate
        // it.
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        std::vector<char*> argv;
        // The pointers refer into args, which outlives the call; the list must end with a null
        // pointer.
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed) throw std::runtime_error("cannot start " + args[0]);
        return pid;
    }

    std::filesystem::path dir_;
    pid_t server_ = -1;
    int port_ = 0;
};

}  // namespace quadrel::testing
