/*
 * Turns command-line arguments into the options the service starts with. The parser handles help,
 * host and port itself and passes any other flag as text to the switch setter, so ranges and
 * spellings are checked there. The first bad argument ends parsing with an error text. The host is
 * resolved and checked after the loop, so the last one given counts and the default is checked as
 * well.
 */
#include "service_options.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace quadrel_refsvc {
namespace {

// Maps the command-line spelling to the switch table's names: "delay-ms" becomes "delay_ms".
std::string switch_name(std::string flag) {
  std::replace(flag.begin(), flag.end(), '-', '_');
  return flag;
}

// Writes the port only after the whole text has passed, so a refused value leaves the caller's
// port unchanged.
bool parse_port(const std::string& text, int& port) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text: for "80x" from_chars reads 80 without error but stops
  // before the x.
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return false;
  if (value < 0 || value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

bool is_loopback_host(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // A name that does not resolve counts as not loopback, so parsing ends in an error.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  bool all_loopback = true;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(a->ai_addr);
      all_loopback = all_loopback && (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    } else if (a->ai_family == AF_INET6) {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(a->ai_addr);
      all_loopback = all_loopback && IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    } else {
      all_loopback = false;
    }
  }
  freeaddrinfo(found);
  return all_loopback;
}

ParsedOptions parse_options(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  ServiceOptions& options = parsed.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      options.show_help = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) {
      parsed.error = "unexpected argument \"" + arg + "\"";
      return parsed;
    }
    std::string flag = arg.substr(2);
    std::optional<std::string> value;
    // Splits at the first equals sign, so "--updates-dir=a=b" yields the value "a=b".
    if (auto eq = flag.find('='); eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag.resize(eq);
    }
    const std::string name = switch_name(flag);
    const bool is_flag = is_flag_switch(name);
    // A boolean flag does not consume the next argument: "--hang false" turns hang on and then
    // fails on the stray "false", while "--hang=false" turns it off.
    if (!value && !is_flag) {
      if (i + 1 >= args.size()) {
        parsed.error = "--" + flag + " needs a value";
        return parsed;
      }
      value = args[++i];
    }
    if (name == "host") {
      options.host = *value;
    } else if (name == "port") {
      if (!parse_port(*value, options.port)) {
        parsed.error = "--port expects a number from 0 to 65535";
        return parsed;
      }
    } else {
      // A bare flag becomes JSON true; any other value stays a string, so "--delay-ms 500" reaches
      // the setter as "500" and is converted there.
      std::string error = set_switch(options.switches, name, value ? nlohmann::json(*value) : nlohmann::json(true));
      if (!error.empty()) {
        parsed.error = error;
        return parsed;
      }
    }
  }
  if (!is_loopback_host(options.host)) {
    parsed.error = "--host must name a loopback address, not \"" + options.host + "\"";
  }
  return parsed;
}

std::string usage_text() {
  return R"(usage: quadrel-reference-service [options]

  --host ADDR            loopback address to listen on (default 127.0.0.1)
  --port N               port (default 3001; 0 picks a free one)
  --updates-dir DIR      folder with latest.json and the package files

Health answer switches (also settable at run time through POST /control):
  --status N             status code of GET /api/version (default 200)
  --delay-ms N           wait N milliseconds before answering
  --hang                 hold the health request until the switch is cleared
  --close                close the connection without answering
  --garbage              send raw bytes that are not HTTP, then close
  --huge-header          add a 1 MiB header to the answer
  --redirects N          answer after N redirect steps
  --redirect-loop        redirect without end
  --redirect-status N    status of each redirect step (default 302)

Update switches (also settable at run time):
  --chunked-packages     serve packages without Content-Length
  --offer-update=false   answer the manifest with 404 although it is published
  --bad-signature        flip a bit of every signature in the manifest
  --tamper-packages      flip a bit in the middle of every served package
  --cut-packages-at N    close package answers after N bytes (0: never)
)";
}

}  // namespace quadrel_refsvc
