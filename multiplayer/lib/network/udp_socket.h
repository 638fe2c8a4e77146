#pragma once
// The session's one non-blocking datagram socket.
#include <cstdint>

#include "multiplayer/lib/address.h"

// The log lines keep the Winsock numbers: a would-block is 10035, any other
// failure prints its errno.
int32_t SocketErrorNumber(int32_t error);

class UdpSocket {
 public:
  // Binds every local address on `port` (host order; 0 lets the system pick).
  explicit UdpSocket(uint16_t port);
  virtual ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  virtual void SendTo(const uint8_t* buffer, int length, int flags, const PeerAddress& to);
  // The datagram's length, or -1 (nothing waiting or a failure).
  virtual int RecvFrom(uint8_t* buffer, int capacity, PeerAddress* from);

  bool Valid() const { return _socket >= 0; }
  uint16_t BoundPort() const { return _bound_port; }

 private:
  int32_t _socket = -1;
  uint16_t _bound_port = 0;
};
