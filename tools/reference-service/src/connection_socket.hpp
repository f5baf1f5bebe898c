#pragma once

#include <string_view>

#include <httplib.h>

namespace quadrel_refsvc {

// The HTTP library hides the socket a request arrived on, but the failure
// switches need to misbehave on it: close it unanswered or write bytes that
// are not HTTP. The socket is found among the process's open descriptors by
// the connection's two endpoints, which no other socket shares.
int find_connection_socket(const httplib::Request& req);

// Shuts the connection down in both directions. The library still owns the
// descriptor and closes it; its own attempt to answer then fails unseen.
// False when the socket was not found.
bool drop_connection(const httplib::Request& req);

// Writes `bytes` as they are, then drops the connection.
bool send_raw_and_drop(const httplib::Request& req, std::string_view bytes);

}  // namespace quadrel_refsvc
