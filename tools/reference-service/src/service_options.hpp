#pragma once

#include <string>
#include <vector>

#include "service_switches.hpp"

namespace quadrel_refsvc {

struct ServiceOptions {
  std::string host = "127.0.0.1";
  int port = 3001;  // 0: the system picks a free port
  ServiceSwitches switches;
  bool show_help = false;
};

struct ParsedOptions {
  ServiceOptions options;
  std::string error;  // empty when the arguments were valid
};

// Parses the arguments after the program name. Switch flags mirror the
// control endpoint's names with hyphens: "--delay-ms 500", "--hang",
// "--updates-dir=DIR".
ParsedOptions parse_options(const std::vector<std::string>& args);

// Whether every address the host name stands for is a loopback address: the
// service is a test and development tool and must never face a network.
bool is_loopback_host(const std::string& host);

std::string usage_text();

}  // namespace quadrel_refsvc
