#pragma once

#include <httplib.h>

#include "service_state.hpp"

namespace quadrel_refsvc {

// Each installs one family of endpoints on the server. The state outlives
// the server.
void install_health_routes(httplib::Server& server, ServiceState& state);
void install_control_routes(httplib::Server& server, ServiceState& state);
void install_demo_page_routes(httplib::Server& server, ServiceState& state);
void install_update_routes(httplib::Server& server, ServiceState& state);

// Logs every request, except reads and clears of the log itself (a test
// polling the log would otherwise fill it with its own polls).
void install_request_logging(httplib::Server& server, ServiceState& state);

}  // namespace quadrel_refsvc
