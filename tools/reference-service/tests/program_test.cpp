/*
 * Runs the built program as a child process and checks what a caller sees from outside: the line
 * on standard output, the exit status and the reaction to signals. Program spawns the child with
 * its output on a pipe. The tests read the announced port from that pipe, talk to the service over
 * loopback, and then wait for the exit.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <regex>

#include <gtest/gtest.h>

#include "test_support.hpp"

extern char** environ;

namespace quadrel_refsvc::testing {
namespace {

// The program as a child process, its standard output on a pipe.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    args.insert(args.begin(), REFERENCE_SERVICE_PROGRAM);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, so the program name must be inserted before this
    // loop and args must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its copy of the write end. While it stayed open, read_rest would
    // never reach end of file, even after the child had exited.
    close(out[1]);
    if (rc != 0) throw std::runtime_error("spawn failed");
    out_ = fdopen(out[0], "r");
  }
  ~Program() {
    // True only when the test did not wait for the child, for example after a failed ASSERT. The
    // child is then killed and reaped so that it does not outlive the test.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_) fclose(out_);
  }

  std::string read_line() {
    std::string line;
    for (int c = fgetc(out_); c != EOF && c != '\n'; c = fgetc(out_)) line.push_back(char(c));
    return line;
  }
  std::string read_rest() {
    std::string rest;
    for (int c = fgetc(out_); c != EOF; c = fgetc(out_)) rest.push_back(char(c));
    return rest;
  }
  void signal(int number) { kill(pid_, number); }
  int wait_exit_status() {
    int status = 0;
    waitpid(pid_, &status, 0);
    // Forgets the reaped process, so the destructor cannot signal an unrelated one that was given
    // the same number.
    pid_ = -1;
    // Death by signal is mapped as shells do it: SIGKILL, number 9, gives 137. An expected 0
    // therefore also rules out a child that the signal simply killed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

int port_from(const std::string& line) {
  std::smatch m;
  // The whole line has to match, so extra text, or the empty line read at end of file, gives -1.
  if (!std::regex_match(line, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) return -1;
  return std::stoi(m[1]);
}

TEST(Program, AnnouncesOneLineServesAndStopsCleanlyOnSignalEvenWithAHeldRequest) {
  for (int stop_signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(stop_signal));
    // Port 0 lets the system choose a free port, which only the announcement line reveals.
    Program program({"--port", "0", "--status", "503", "--hang"});
    const int port = port_from(program.read_line());
    ASSERT_GT(port, 0);

    httplib::Client control("127.0.0.1", port);
    auto held = std::async(std::launch::async, [port] { return raw_get(port, "/api/version"); });
    ASSERT_TRUE(wait_until([&] {
      auto res = control.Get("/control");
      return res && nlohmann::json::parse(res->body)["held_requests"] == 1;
    }));
    auto state = nlohmann::json::parse(control.Get("/control")->body)["switches"];
    EXPECT_EQ(state["status"], 503) << "command-line switches are in force";

    program.signal(stop_signal);
    EXPECT_EQ(program.wait_exit_status(), 0);
    EXPECT_EQ(held.get(), "");
    EXPECT_EQ(program.read_rest(), "") << "nothing after the announcement line";
  }
}

TEST(Program, BadArgumentsEndWithStatusTwoAndNoAnnouncement) {
  Program program({"--host", "0.0.0.0"});
  EXPECT_EQ(program.read_rest(), "");
  EXPECT_EQ(program.wait_exit_status(), 2);
}

TEST(Program, PortInUseEndsWithStatusOne) {
  // Stays alive until the end of the test, so its port is occupied when the child tries to bind
  // it.
  RunningService taken;
  Program program({"--port", std::to_string(taken.port())});
  EXPECT_EQ(program.read_rest(), "");
  EXPECT_EQ(program.wait_exit_status(), 1);
}

}  // namespace
}  // namespace quadrel_refsvc::testing
