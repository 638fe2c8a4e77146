#pragma once
// A plain blocking socket on the loopback interface for the network tests:
// a listener to connect to, a client that sends crafted bytes, or a datagram
// peer. Every wait is bounded, so a fault fails a test instead of hanging it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Host/Net/Socket.h"

namespace test {

// The port a socket of ours is bound to, in host order; 0 when it has none.
inline int LocalPort(int handle) {
  uint16_t port = 0;
  return host::net::LocalPort(handle, &port) == 0 ? port : 0;
}

class NetPeer {
 public:
  NetPeer() = default;
  ~NetPeer() { Close(); }
  NetPeer(const NetPeer&) = delete;
  NetPeer& operator=(const NetPeer&) = delete;

  // Listens on 127.0.0.1 at a port the system picks.
  bool Listen() {
    if (!Open(AF_INET, SOCK_STREAM, false)) return false;
    return ::listen(fd_, 8) == 0;
  }
  // Listens on 127.0.0.1 at the port given; false when it is taken.
  bool ListenAt(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    sockaddr_in a = Loopback(port);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0) {
      Close();
      return false;
    }
    port_ = port;
    return true;
  }
  // A datagram socket on 127.0.0.1 (reuse lets a second socket share the port).
  bool OpenDatagram(bool reuse = false) { return Open(AF_INET, SOCK_DGRAM, reuse); }
  // Takes the next connection of a listener into a new peer.
  bool AcceptInto(NetPeer* peer, int timeoutMs = 5000) {
    if (!WaitReadable(timeoutMs)) return false;
    peer->fd_ = ::accept(fd_, nullptr, nullptr);
    return peer->fd_ >= 0;
  }
  bool Connect(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(port);
    return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  bool Send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  bool SendTo(int port, const std::string& bytes) {
    sockaddr_in a = Loopback(port);
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Reads what has arrived within the time (up to max bytes); "" at the end.
  std::string Read(size_t max = 65536, int timeoutMs = 5000) {
    if (!WaitReadable(timeoutMs)) return "";
    std::string out(max, '\0');
    const ssize_t n = ::recv(fd_, out.data(), max, 0);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  }
  bool WaitReadable(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int Port() const { return port_; }
  int Handle() const { return fd_; }

  static sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }

 private:
  bool Open(int family, int kind, bool reuse) {
    fd_ = ::socket(family, kind, 0);
    if (fd_ < 0) return false;
    const int on = 1;
    if (reuse) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = Loopback(0);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    socklen_t size = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    return true;
  }

  int fd_ = -1;
  int port_ = 0;
};

// A loopback port nothing listens on: bound and released again.
inline int ClosedLoopbackPort() {
  NetPeer peer;
  peer.Listen();
  return peer.Port();
}

// A free datagram port on the loopback interface: bound and released again.
inline int FreeDatagramPort() {
  NetPeer peer;
  peer.OpenDatagram();
  return peer.Port();
}

}  // namespace test
