#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "routes.hpp"

namespace quadrel_refsvc {
namespace {

namespace fs = std::filesystem;

// The release tool does not know on which port a test service runs, so a
// manifest may write this in place of the service's own origin.
constexpr std::string_view kOriginPlaceholder = "{{origin}}";
constexpr std::size_t kChunkBytes = 64 * 1024;

bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

std::optional<fs::path> published_file(const ServiceState& state, const std::string& name) {
  const std::string dir = state.switches().updates_dir;
  if (dir.empty() || !is_plain_file_name(name)) return std::nullopt;
  fs::path path = fs::path(dir) / name;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

std::string replace_all(std::string text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

void serve_manifest(const ServiceState& state, const httplib::Request& req,
                    httplib::Response& res) {
  const auto path = published_file(state, "latest.json");
  if (!path) {
    res.status = 404;
    return;
  }
  std::ifstream in(*path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string origin = "http://" + req.get_header_value("Host");
  res.set_header("Cache-Control", "no-store");
  res.set_content(replace_all(text.str(), kOriginPlaceholder, origin), "application/json");
}

void serve_package(const ServiceState& state, const httplib::Request& req,
                   httplib::Response& res) {
  const auto path = published_file(state, req.matches[1].str());
  auto in = path ? std::make_shared<std::ifstream>(*path, std::ios::binary) : nullptr;
  if (!in || !*in) {
    res.status = 404;
    return;
  }
  std::error_code ec;
  const auto size = fs::file_size(*path, ec);
  if (ec) {
    res.status = 500;
    return;
  }
  // Streamed in pieces, so a client sees the download progress the way it
  // would from a real server. The provider is asked by offset (ranges
  // included), so it seeks before every piece.
  auto read_piece = [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    std::string buffer(std::min(length, kChunkBytes), '\0');
    in->clear();
    in->seekg(static_cast<std::streamoff>(offset));
    in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in->gcount());
    return got > 0 && sink.write(buffer.data(), got);
  };
  constexpr auto type = "application/octet-stream";
  if (state.switches().chunked_packages) {
    res.set_chunked_content_provider(
        type, [read_piece, size](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= size) {
            sink.done();
            return true;
          }
          return read_piece(offset, static_cast<std::size_t>(size) - offset, sink);
        });
  } else {
    res.set_content_provider(static_cast<std::size_t>(size), type, read_piece);
  }
}

}  // namespace

void install_update_routes(httplib::Server& server, ServiceState& state) {
  server.Get("/desktop/latest.json", [&state](const httplib::Request& req, httplib::Response& res) {
    serve_manifest(state, req, res);
  });
  server.Get(R"(/desktop/packages/([^/]+))",
             [&state](const httplib::Request& req, httplib::Response& res) {
               serve_package(state, req, res);
             });
}

}  // namespace quadrel_refsvc
