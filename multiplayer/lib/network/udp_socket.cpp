/*
 * Wraps one datagram socket that carries IPv4 peers as IPv4-mapped IPv6 addresses. The constructor
 * opens, configures and binds it; on failure _socket stays at -1, and sending and receiving then
 * fail without touching the network. PeerAddress keeps its fields in network order while the host
 * layer takes the port in host order, so both directions convert.
 */
#include "multiplayer/lib/network/udp_socket.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Host/Net/Socket.h"
#include "multiplayer/lib/log.h"

int32_t SocketErrorNumber(int32_t error) { return error == EWOULDBLOCK || error == EAGAIN ? 10035 : error; }

namespace {

host::net::Address ToHost(const PeerAddress& a) {
  host::net::Address out;
  out.ipv4 = true;
  out.port = ntohs(a.port);
  out.bytes[10] = 0xFF;
  out.bytes[11] = 0xFF;
  std::memcpy(out.bytes + 12, &a.ip, 4);
  return out;
}

}  // namespace

UdpSocket::UdpSocket(uint16_t port) {
  _socket = host::net::OpenSocket(false);
  if (_socket < 0) {
    Log("UDP could not bind to port %d.\n", port);
    return;
  }
  // With V6Only off, one IPv6 socket also carries IPv4 traffic in mapped form.
  host::net::SetOption(_socket, host::net::Option::V6Only, 0);
  host::net::SetOption(_socket, host::net::Option::ReuseAddress, 1);
  host::net::SetLinger(_socket, false, 0);
  host::net::SetNonBlocking(_socket, true);
  host::net::Address any;
  any.port = port;
  if (host::net::Bind(_socket, any) != 0) {
    host::net::Close(_socket);
    _socket = -1;
    Log("UDP could not bind to port %d.\n", port);
    return;
  }
  // Port 0 lets the system choose, so the real port has to be read back after the bind.
  if (host::net::LocalPort(_socket, &_bound_port) != 0) {
    host::net::Close(_socket);
    _socket = -1;
    Log("UDP failed to get sockname\n");
    return;
  }
  Log("UDP bound to port %d.\n", _bound_port);
}

UdpSocket::~UdpSocket() {
  if (_socket >= 0) host::net::Close(_socket);
  _socket = -1;
}

// A failed send is only logged; the caller gets no result, and the flags are ignored.
void UdpSocket::SendTo(const uint8_t* buffer, int length, int, const PeerAddress& to) {
  int32_t result = -1;
  if (_socket >= 0) result = host::net::SendTo(_socket, buffer, length, ToHost(to));
  if (result < 0) {
    Log("unknown error in sendto (erro: %d  wsaerr: %d).\n", -1,
        SocketErrorNumber(_socket >= 0 ? host::net::LastError() : EBADF));
  }
  if (LogEnabled()) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &to.ip, text, sizeof text);
    Log("sent packet length %d to %s:%d (ret:%d).\n", length, text, ntohs(to.port), result);
  }
}

int UdpSocket::RecvFrom(uint8_t* buffer, int capacity, PeerAddress* from) {
  if (_socket < 0) return -1;
  host::net::Address source;
  const int32_t n = host::net::ReceiveFrom(_socket, buffer, capacity, &source);
  if (n < 0) {
    const int32_t code = SocketErrorNumber(host::net::LastError());
    // An empty socket is the normal case when polling, so would-block is not logged.
    if (code != 10035) Log("recvfrom WSAGetLastError returned %d (%x).\n", code, static_cast<unsigned>(code));
    return -1;
  }
  static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  *from = PeerAddress{};
  // Only IPv4 peers take part; any other sender gets no address to match.
  if (std::memcmp(source.bytes, kMapped, 12) == 0) {
    std::memcpy(&from->ip, source.bytes + 12, 4);
    from->port = htons(source.port);
  }
  if (LogEnabled()) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from->ip, text, sizeof text);
    Log("recvfrom returned (len:%d  from:%s:%d).\n", n, text, ntohs(from->port));
  }
  return n;
}
