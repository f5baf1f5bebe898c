#include <string>

#include "connection_socket.hpp"
#include "routes.hpp"

#ifndef QUADREL_REFERENCE_SERVICE_VERSION
#define QUADREL_REFERENCE_SERVICE_VERSION "0.0.0"
#endif

namespace quadrel_refsvc {
namespace {

constexpr std::size_t kHugeHeaderBytes = 1024 * 1024;

// Starts like nothing a client could take for a status line, holds bytes of
// every kind, and ends in a blank line so a lenient parser stops there too.
constexpr char kGarbageBytes[] =
    "\x16\x03\x01\x00\xff GARBAGE \x00\x01\x02\xfe\xfd this is not HTTP\r\n\r\n";
constexpr std::string_view kGarbage{kGarbageBytes, sizeof kGarbageBytes - 1};

std::string hop_path(int step) { return "/api/version/hop/" + std::to_string(step); }

bool status_allows_body(int status) { return status >= 200 && status != 204 && status != 304; }

// The library answers on its own when a handler leaves the response empty, so
// a failure switch that cannot reach its socket answers with a clear error
// instead of passing for a healthy service.
void misbehave(bool done, httplib::Response& res) {
  if (done) return;
  res.status = 500;
  res.set_content("connection socket not found", "text/plain");
}

void answer_health(ServiceState& state, const httplib::Request& req, httplib::Response& res) {
  const int delay_ms = state.switches().delay_ms;
  if (delay_ms > 0 && !state.pause(std::chrono::milliseconds(delay_ms))) {
    misbehave(drop_connection(req), res);
    return;
  }
  if (!state.hold_while_hanging()) {
    misbehave(drop_connection(req), res);
    return;
  }
  // Read again: a held request is answered by the switches of the moment it
  // is released, so a test can clear the hang and set a status in one step.
  const ServiceSwitches s = state.switches();
  if (s.close) {
    misbehave(drop_connection(req), res);
    return;
  }
  if (s.garbage) {
    misbehave(send_raw_and_drop(req, kGarbage), res);
    return;
  }
  res.status = s.status;
  res.set_header("Cache-Control", "no-store");
  if (s.huge_header) res.set_header("X-Quadrel-Padding", std::string(kHugeHeaderBytes, 'q'));
  if (status_allows_body(s.status)) {
    const nlohmann::json body{{"service", "quadrel-reference-service"},
                              {"version", QUADREL_REFERENCE_SERVICE_VERSION}};
    res.set_content(body.dump(), "application/json");
  }
}

void redirect(const ServiceSwitches& s, int next_step, httplib::Response& res) {
  res.status = s.redirect_status;
  res.set_header("Location", hop_path(next_step));
  res.set_header("Cache-Control", "no-store");
}

}  // namespace

void install_health_routes(httplib::Server& server, ServiceState& state) {
  server.Get("/api/version", [&state](const httplib::Request& req, httplib::Response& res) {
    const ServiceSwitches s = state.switches();
    if (s.redirect_loop || s.redirects > 0) {
      redirect(s, 1, res);
      return;
    }
    answer_health(state, req, res);
  });

  // Step N of a redirect chain: N redirects have been followed to get here.
  server.Get(R"(/api/version/hop/(\d{1,9}))",
             [&state](const httplib::Request& req, httplib::Response& res) {
               const int step = std::stoi(req.matches[1].str());
               const ServiceSwitches s = state.switches();
               if (s.redirect_loop || step < s.redirects) {
                 redirect(s, step + 1, res);
                 return;
               }
               answer_health(state, req, res);
             });
}

}  // namespace quadrel_refsvc
