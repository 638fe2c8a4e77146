/*
 * Moves datagrams between one socket and the session: sends go straight out, and each poll drains
 * what is waiting into the callbacks. Init must come first, and the poll and the callbacks it is
 * given are kept as raw pointers.
 */
#include "multiplayer/lib/network/udp.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "multiplayer/lib/log.h"
#include "multiplayer/lib/network/udp_relay_msg.h"

bool SeedRandom() {
  std::srand(RollbackTimeMs() + static_cast<unsigned>(getpid()));
  return true;
}

Udp::~Udp() = default;

void Udp::Init(uint16_t port, Poll* poll, TransportCallbacks* callbacks) {
  _socket = std::make_unique<UdpSocket>(port);
  _callbacks = callbacks;
  poll->Register(this);
}

void Udp::SendTo(const uint8_t* buffer, int length, const PeerAddress& to) {
  ++_packets_sent;
  _bytes_sent += static_cast<uint32_t>(length);
  if (_socket == nullptr) return;
  _socket->SendTo(buffer, length, 0, to);
}

bool Udp::OnLoopPoll() {
  if (_socket == nullptr) return true;
  uint8_t buffer[kReceiveBuffer];
  for (int taken = 0; taken < kDatagramsPerPoll; ++taken) {
    PeerAddress from;
    const int length = _socket->RecvFrom(buffer, sizeof buffer, &from);
    // Only a negative length ends the drain; a datagram of length 0 is counted and handed on.
    if (length < 0) break;
    ++_packets_received;
    _bytes_received += static_cast<uint32_t>(length);
    if (_callbacks == nullptr) continue;
    // The length test comes first so that memcmp sees only bytes of this datagram.
    if (length >= 8 && std::memcmp(buffer, kRelayMagic, 8) == 0) {
      UdpRelayMsg msg(0);
      ByteReader reader(buffer, static_cast<uint32_t>(length));
      msg.Deserialize(reader);
      _callbacks->OnRelayMsg(from, msg, length);
    } else {
      _callbacks->OnMsg(from, buffer, length);
    }
  }
  return true;
}
