#include <charconv>
#include <optional>

#include "routes.hpp"

namespace quadrel_refsvc {
namespace {

void send_json(httplib::Response& res, const nlohmann::json& body, int status = 200) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // Paths and user agents may hold bytes that are not UTF-8; they are
  // replaced rather than failing the whole answer.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json");
}

nlohmann::json control_view(const ServiceState& state) {
  return {{"switches", switches_to_json(state.switches())},
          {"held_requests", state.held_requests()}};
}

bool is_true_text(const std::string& text) { return text == "true" || text == "1"; }

// The library mixes query and form parameters in req.params and would read a
// JSON body sent as a form (curl -d) as one odd parameter name, so both are
// parsed here from their own sources.
std::optional<nlohmann::json> changes_from(const httplib::Request& req) {
  nlohmann::json changes = nlohmann::json::object();
  if (!req.body.empty()) {
    changes = nlohmann::json::parse(req.body, nullptr, false);
    if (changes.is_discarded() &&
        req.get_header_value("Content-Type") == "application/x-www-form-urlencoded") {
      httplib::Params form;
      httplib::detail::parse_query_text(req.body, form);
      changes = nlohmann::json::object();
      for (const auto& [name, value] : form) changes[name] = value;
    }
    if (!changes.is_object()) return std::nullopt;
  }
  if (const auto query = req.target.find('?'); query != std::string::npos) {
    httplib::Params params;
    httplib::detail::parse_query_text(req.target.substr(query + 1), params);
    for (const auto& [name, value] : params) changes[name] = value;
  }
  return changes;
}

// Body members first, then query parameters, which win on a clash. The
// special member "reset" starts from the switches given at start.
void handle_control_change(ServiceState& state, const httplib::Request& req,
                           httplib::Response& res, bool reset) {
  std::optional<nlohmann::json> changes = changes_from(req);
  if (!changes) {
    send_json(res, {{"error", "the control body must be a JSON object or a form"}}, 400);
    return;
  }
  if (changes->contains("reset")) {
    const auto& flag = (*changes)["reset"];
    reset = reset || (flag.is_boolean() && flag.get<bool>()) ||
            (flag.is_string() && is_true_text(flag.get<std::string>()));
    changes->erase("reset");
  }
  if (std::string error = state.change(*changes, reset); !error.empty()) {
    send_json(res, {{"error", error}}, 400);
    return;
  }
  send_json(res, control_view(state));
}

}  // namespace

void install_control_routes(httplib::Server& server, ServiceState& state) {
  server.Get("/control", [&state](const httplib::Request&, httplib::Response& res) {
    send_json(res, control_view(state));
  });
  server.Post("/control", [&state](const httplib::Request& req, httplib::Response& res) {
    handle_control_change(state, req, res, false);
  });
  server.Post("/control/reset", [&state](const httplib::Request& req, httplib::Response& res) {
    handle_control_change(state, req, res, true);
  });

  server.Get("/test/events", [&state](const httplib::Request& req, httplib::Response& res) {
    std::uint64_t after = 0;
    if (req.has_param("since")) {
      const std::string text = req.get_param_value("since");
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), after);
      if (ec != std::errc{} || end != text.data() + text.size()) {
        send_json(res, {{"error", "\"since\" expects a sequence number"}}, 400);
        return;
      }
    }
    send_json(res, state.events().since(after));
  });
  server.Post("/test/events/clear", [&state](const httplib::Request&, httplib::Response& res) {
    send_json(res, {{"cleared", state.events().clear()}});
  });

  // The demo page posts every hook call it receives and every answer it gets.
  server.Post("/api/report", [&state](const httplib::Request& req, httplib::Response& res) {
    nlohmann::json report = nlohmann::json::parse(req.body, nullptr, false);
    if (report.is_discarded()) {
      send_json(res, {{"error", "the report must be JSON"}}, 400);
      return;
    }
    state.events().add({{"kind", "report"}, {"report", std::move(report)}});
    res.status = 204;
  });
}

void install_request_logging(httplib::Server& server, ServiceState& state) {
  server.set_pre_routing_handler([&state](const httplib::Request& req, httplib::Response&) {
    if (req.path != "/test/events" && req.path != "/test/events/clear") {
      state.events().add({{"kind", "request"},
                          {"method", req.method},
                          {"path", req.path},
                          {"target", req.target},
                          {"user_agent", req.get_header_value("User-Agent")}});
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

}  // namespace quadrel_refsvc
