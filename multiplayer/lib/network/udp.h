#pragma once
// The transport: one socket, its traffic counters, and the drain of every
// waiting datagram into the backend, relay messages told from peer messages
// by their magic.
#include <cstdint>
#include <memory>

#include "multiplayer/lib/network/poll.h"
#include "multiplayer/lib/network/udp_socket.h"

struct UdpRelayMsg;

// Seeds the C library's generator from the clock and the process id. The
// engine seeds it at start-up; the session never calls this itself.
bool SeedRandom();

class TransportCallbacks {
 public:
  virtual ~TransportCallbacks() = default;
  virtual void OnMsg(const PeerAddress& from, const uint8_t* msg, int length) = 0;
  virtual void OnRelayMsg(const PeerAddress&, const UdpRelayMsg&, int) {}
};

class Udp : public IPollSink {
 public:
  static constexpr int kReceiveBuffer = 1200;
  // Datagrams taken in one poll: a peer that floods the port must not keep
  // the frame in the poll. The rest waits in the system's buffer, which drops
  // past its size as it does for any datagram socket.
  static constexpr int kDatagramsPerPoll = 128;

  ~Udp() override;
  void Init(uint16_t port, Poll* poll, TransportCallbacks* callbacks);
  // Counted whether or not the socket still exists.
  void SendTo(const uint8_t* buffer, int length, const PeerAddress& to);
  bool OnLoopPoll() override;
  // Releases the socket; nothing is sent or received afterwards.
  void Release() { _socket.reset(); }
  UdpSocket* Socket() const { return _socket.get(); }

  uint32_t _packets_sent = 0;
  uint32_t _packets_received = 0;
  uint32_t _bytes_sent = 0;
  uint32_t _bytes_received = 0;

 private:
  std::unique_ptr<UdpSocket> _socket;
  TransportCallbacks* _callbacks = nullptr;
};
