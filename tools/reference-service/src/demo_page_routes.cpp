#include "demo_page.hpp"
#include "routes.hpp"

namespace quadrel_refsvc {
namespace {

void send_page(const httplib::Request&, httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::string(demo_page_html()), "text/html; charset=utf-8");
}

}  // namespace

void install_demo_page_routes(httplib::Server& server, ServiceState&) {
  // The same page serves the application root and every room; the page reads
  // the room from its own address. Room ids follow the host's room links.
  server.Get("/", send_page);
  server.Get(R"(/room/[a-z0-9-]{3,64})", send_page);
}

}  // namespace quadrel_refsvc
