/*
 * Recovers a request's socket by walking /proc/self/fd and comparing each socket's local port and
 * its peer's address and port with those in the request. Dropping a connection and sending raw
 * bytes both start from that lookup and end in a shutdown, which leaves the descriptor itself
 * open.
 */
#include "connection_socket.hpp"

#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace quadrel_refsvc {
namespace {

struct Endpoint {
  std::string address;
  int port = -1;
};

bool endpoint_of(const sockaddr_storage& addr, socklen_t len, Endpoint& out) {
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, service,
                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return false;
  }
  out.address = host;
  out.port = std::atoi(service);
  return true;
}

bool is_connection_of(int fd, const httplib::Request& req) {
  struct stat info {};
  // Regular files, pipes and descriptors that cannot be examined are ruled out before any address
  // is asked for.
  if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  Endpoint local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      !endpoint_of(addr, len, local) || local.port != req.local_port) {
    return false;
  }
  // getsockname replaced len with the size of the address it wrote, so the full buffer size must
  // be restored for getpeername.
  len = sizeof addr;
  Endpoint remote;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      !endpoint_of(addr, len, remote)) {
    return false;
  }
  // The library formats addresses the same way (numeric getnameinfo).
  return remote.port == req.remote_port && remote.address == req.remote_addr;
}

}  // namespace

int find_connection_socket(const httplib::Request& req) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  const int own = dirfd(dir);
  int found = -1;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which hold no number, and the descriptor that this directory scan itself
    // opened.
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    if (is_connection_of(static_cast<int>(fd), req)) {
      found = static_cast<int>(fd);
      break;
    }
  }
  closedir(dir);
  return found;
}

bool drop_connection(const httplib::Request& req) {
  const int fd = find_connection_socket(req);
  if (fd < 0) return false;
  return shutdown(fd, SHUT_RDWR) == 0;
}

bool send_raw_and_drop(const httplib::Request& req, std::string_view bytes) {
  const int fd = find_connection_socket(req);
  if (fd < 0) return false;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return here instead of a SIGPIPE. A send
    // may take only part of the bytes, so the loop continues with the remainder.
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  // Reached after a failed send too: the result reports the shutdown, not whether all bytes went
  // out.
  return shutdown(fd, SHUT_RDWR) == 0;
}

}  // namespace quadrel_refsvc
