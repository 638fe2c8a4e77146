#pragma once
// Stands in for the live wallpaper's companion program: a loopback TCP
// listener on a port of its own that accepts the runner's link and speaks
// its frames (a 32-bit little-endian length, then the JSON). Every call
// blocks for at most ten seconds, so a test never depends on timing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace test {

class WallpaperCompanion {
 public:
  WallpaperCompanion() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener_, reinterpret_cast<sockaddr*>(&a), len);
    listen(listener_, 4);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~WallpaperCompanion() {
    if (peer_ >= 0) close(peer_);
    close(listener_);
  }
  WallpaperCompanion(const WallpaperCompanion&) = delete;
  WallpaperCompanion& operator=(const WallpaperCompanion&) = delete;

  int Port() const { return port_; }
  // Takes the runner's waiting connection (the previous one is closed).
  bool Accept() {
    if (!Wait(listener_)) return false;
    if (peer_ >= 0) close(peer_);
    peer_ = accept(listener_, nullptr, nullptr);
    return peer_ >= 0;
  }
  void Drop() {
    if (peer_ >= 0) close(peer_);
    peer_ = -1;
  }
  // The frame of a text, or a raw header and bytes of one's own making.
  static std::string Frame(const std::string& json) { return Header(static_cast<uint32_t>(json.size())) + json; }
  static std::string Header(uint32_t length) {
    std::string h(4, '\0');
    for (int i = 0; i < 4; ++i) h[i] = static_cast<char>(length >> (8 * i));
    return h;
  }
  bool SendRaw(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = send(peer_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  bool Send(const std::string& json) { return SendRaw(Frame(json)); }
  // The payload of the next frame the runner sent; "" when none came.
  std::string Receive() {
    std::string header = Read(4);
    if (header.size() != 4) return "";
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<uint8_t>(header[i])) << (8 * i);
    return Read(length);
  }
  // True when the runner has closed its end (what was sent before is read
  // and dropped).
  bool SeesClose() {
    char byte;
    while (Wait(peer_)) {
      const ssize_t n = recv(peer_, &byte, 1, 0);
      if (n <= 0) return true;
    }
    return false;
  }

 private:
  static bool Wait(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 10000) == 1;
  }
  std::string Read(size_t n) {
    std::string out;
    while (out.size() < n && Wait(peer_)) {
      char buffer[65536];
      const size_t want = std::min(n - out.size(), sizeof buffer);
      const ssize_t got = recv(peer_, buffer, want, 0);
      if (got <= 0) break;
      out.append(buffer, static_cast<size_t>(got));
    }
    return out;
  }

  int listener_ = -1;
  int peer_ = -1;
  int port_ = 0;
};

}  // namespace test
