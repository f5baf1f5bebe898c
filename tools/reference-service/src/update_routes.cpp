#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base64.hpp"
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

// A minisign signature file (as the manifest carries it, in Base64) whose
// file signature has one bit flipped: still well formed, so the client gets
// as far as verifying it, and the verification fails. Anything else is left
// as it is; it could not verify anyway.
std::string spoil_signature(const std::string& base64_file) {
  const auto file = base64_decode(base64_file);
  if (!file) return base64_file;
  const std::size_t first_end = file->find('\n');
  if (first_end == std::string::npos) return base64_file;
  const std::size_t second_end = file->find('\n', first_end + 1);
  const std::size_t line_start = first_end + 1;
  const std::size_t line_size =
      (second_end == std::string::npos ? file->size() : second_end) - line_start;
  auto line = base64_decode(std::string_view(*file).substr(line_start, line_size));
  // Algorithm (2 bytes), key id (8), then the 64 bytes of the signature.
  if (!line || line->size() != 74) return base64_file;
  (*line)[10] = static_cast<char>((*line)[10] ^ 0x01);
  std::string spoiled = *file;
  spoiled.replace(line_start, line_size, base64_encode(*line));
  return base64_encode(spoiled);
}

void spoil_signatures(nlohmann::json& manifest) {
  auto spoil_entry = [](nlohmann::json& entry) {
    if (entry.is_object() && entry.contains("signature") && entry["signature"].is_string())
      entry["signature"] = spoil_signature(entry["signature"].get<std::string>());
  };
  spoil_entry(manifest);
  if (manifest.contains("platforms") && manifest["platforms"].is_object()) {
    for (auto& [target, entry] : manifest["platforms"].items()) spoil_entry(entry);
  }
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
  const ServiceSwitches switches = state.switches();
  const auto path = published_file(state, "latest.json");
  if (!path || !switches.offer_update) {
    res.status = 404;
    return;
  }
  std::ifstream in(*path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string origin = "http://" + req.get_header_value("Host");
  res.set_header("Cache-Control", "no-store");
  std::string body = replace_all(text.str(), kOriginPlaceholder, origin);
  if (switches.bad_signature) {
    // A manifest that is not JSON has no signature to spoil: served as it is.
    auto manifest = nlohmann::json::parse(body, nullptr, false);
    if (!manifest.is_discarded()) {
      spoil_signatures(manifest);
      body = manifest.dump(2);
    }
  }
  res.set_content(body, "application/json");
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
  const ServiceSwitches switches = state.switches();
  // The byte a tampered package has changed; its size stays as signed.
  const std::size_t tampered_at = static_cast<std::size_t>(size) / 2;
  const bool tamper = switches.tamper_packages && size > 0;
  // Where the service "disappears": the answer declares the whole size and
  // the connection closes after this many bytes.
  const std::optional<std::size_t> cut_at =
      switches.cut_packages_at > 0 ? std::optional<std::size_t>(switches.cut_packages_at) : std::nullopt;
  // Streamed in pieces, so a client sees the download progress the way it
  // would from a real server. The provider is asked by offset (ranges
  // included), so it seeks before every piece.
  auto read_piece = [in, tamper, tampered_at, cut_at](std::size_t offset, std::size_t length,
                                                       httplib::DataSink& sink) {
    if (cut_at && offset >= *cut_at) return false;
    if (cut_at) length = std::min(length, *cut_at - offset);
    std::string buffer(std::min(length, kChunkBytes), '\0');
    in->clear();
    in->seekg(static_cast<std::streamoff>(offset));
    in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in->gcount());
    if (tamper && tampered_at >= offset && tampered_at < offset + got)
      buffer[tampered_at - offset] = static_cast<char>(buffer[tampered_at - offset] ^ 0x01);
    return got > 0 && sink.write(buffer.data(), got);
  };
  constexpr auto type = "application/octet-stream";
  if (switches.chunked_packages) {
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
