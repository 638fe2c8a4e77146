/*
 * Plays the relay server for multiplayer tests over a real UDP socket on the loopback interface.
 * It has no thread of its own: a test calls Pump, which drains the socket, records the relay
 * messages and answers them according to the public settings. A sender becomes a client with its
 * first relay message, and its index in the client list identifies it from then on. Datagrams
 * without the relay magic are treated as peer messages and passed between known clients.
 */
#include "support/RelayStandIn.h"

#include <cstring>

#include "multiplayer/lib/log.h"
#include "support/LoopbackSettle.h"

namespace test {

RelayStandIn::RelayStandIn(int size) : room_size(size) {
  socket_ = host::net::OpenSocket(false);
  // Lets the IPv6 socket take IPv4 traffic too, which the mapped address below depends on.
  host::net::SetOption(socket_, host::net::Option::V6Only, 0);
  // Pump reads until nothing is left; a blocking socket would hang it there.
  host::net::SetNonBlocking(socket_, true);
  host::net::Address loopback;
  // The IPv4 loopback address in IPv4-mapped form: 0xFF in bytes 10 and 11, the four IPv4 bytes
  // from 12 on.
  loopback.ipv4 = true;
  loopback.bytes[10] = loopback.bytes[11] = 0xFF;
  loopback.bytes[12] = 127;
  loopback.bytes[15] = 1;
  host::net::Bind(socket_, loopback);
  // No port was chosen above, so the bound one is read back for clients to use.
  host::net::LocalPort(socket_, &port_);
}

RelayStandIn::~RelayStandIn() { host::net::Close(socket_); }

// Clients on one machine share the address bytes and differ by port, so both are compared. An
// unknown sender gives -1.
int RelayStandIn::ClientOf(const host::net::Address& from) const {
  for (size_t i = 0; i < clients.size(); ++i) {
    if (clients[i].address.port == from.port && std::memcmp(clients[i].address.bytes, from.bytes, 16) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Assigns no message id and does not settle; acknowledgements and pongs go out this way.
void RelayStandIn::SendTo(const host::net::Address& to, const UdpRelayMsg& msg) {
  uint8_t buffer[kRelayBuffer];
  const int length = EncodeRelayMsg(msg, buffer);
  host::net::SendTo(socket_, buffer, length, to);
}

// Takes a copy because it stamps a fresh id, so SendToAll gives every client a different one. The
// index must name an existing client.
void RelayStandIn::Send(int client, UdpRelayMsg msg) {
  msg.message_id = next_id_++;
  SendTo(clients[static_cast<size_t>(client)].address, msg);
  SettleLoopback();
}

void RelayStandIn::SendToAll(const UdpRelayMsg& msg) {
  for (size_t i = 0; i < clients.size(); ++i) Send(static_cast<int>(i), msg);
}

// Skips the encoder, so a test can send bytes that are no well-formed message.
void RelayStandIn::SendRaw(int client, const uint8_t* data, int length) {
  host::net::SendTo(socket_, data, length, clients[static_cast<size_t>(client)].address);
  SettleLoopback();
}

// The pointers lead into the received list, and a later Pump that appends to it can invalidate
// them.
std::vector<const RelayStandIn::Received*> RelayStandIn::OfType(int type) const {
  std::vector<const Received*> out;
  for (const Received& r : received) {
    if (r.msg.type == type) out.push_back(&r);
  }
  return out;
}

void RelayStandIn::Pump() {
  // What the clients sent is all here before the relay reads, and what it
  // answers is all with them before they next read.
  SettleLoopback();
  uint8_t buffer[1500];
  for (;;) {
    host::net::Address from;
    const int32_t n = host::net::ReceiveFrom(socket_, buffer, sizeof buffer, &from);
    if (n < 0) break;
    int client = ClientOf(from);
    if (n >= 8 && std::memcmp(buffer, kRelayMagic, 8) == 0) {
      UdpRelayMsg msg(0);
      ByteReader reader(buffer, static_cast<uint32_t>(n));
      msg.Deserialize(reader);
      if (client < 0) {
        // The second field is the player number, equal to the index at this point: the first
        // sender becomes player 0.
        clients.push_back(Client{from, static_cast<int>(clients.size())});
        client = static_cast<int>(clients.size()) - 1;
      }
      received.push_back(Received{client, msg, n, RollbackTimeMs()});
      switch (msg.type) {
        case UdpRelayMsg::Ping:
          if (answer_pings) {
            UdpRelayMsg pong(UdpRelayMsg::Pong);
            pong.u.pong.time = msg.u.ping.time;
            SendTo(from, pong);
          }
          break;
        // Not acknowledged, or two sides would answer each other's acknowledgements without end.
        case UdpRelayMsg::MsgAck:
        case UdpRelayMsg::Pong: break;
        default: {
          UdpRelayMsg ack(UdpRelayMsg::MsgAck);
          ack.u.msg_ack.id = msg.message_id;
          SendTo(from, ack);
          break;
        }
      }
      if (msg.type == UdpRelayMsg::RequestInfo) {
        // Repeats of the introduction are only acknowledged.
        bool answered = false;
        for (const Received& r : received) {
          // The message just recorded is the last element and must not count as its own
          // predecessor.
          answered |= &r != &received.back() && r.client == client && r.msg.type == UdpRelayMsg::RequestInfo;
        }
        // The acknowledgement has already gone out in the switch above.
        if (answered) continue;
        if (reject_reason >= 0) {
          UdpRelayMsg reject(UdpRelayMsg::ConnectionRejected);
          reject.u.connection_rejected.reason = static_cast<uint8_t>(reject_reason);
          std::strcpy(reject.u.connection_rejected.text, "refused");
          Send(client, reject);
        } else {
          UdpRelayMsg info(UdpRelayMsg::ResponseInfo);
          info.u.response_info.room_size = static_cast<uint8_t>(room_size);
          info.u.response_info.you = static_cast<uint8_t>(clients[static_cast<size_t>(client)].player);
          info.u.response_info.start_frame = next_start_frame;
          info.u.response_info.player_mask = player_mask;
          Send(client, info);
        }
      } else if (msg.type == UdpRelayMsg::StateResponse && forward_states_to >= 0 &&
                 forward_states_to < static_cast<int>(clients.size()) && client != forward_states_to) {
        // The target is a client index, not a player number, and the copy gets a new id from Send.
        Send(forward_states_to, msg);
      } else if (msg.type == UdpRelayMsg::StartGameRequest && auto_start && !started) {
        // Later start requests are then only acknowledged, so the game starts once.
        started = true;
        UdpRelayMsg start(UdpRelayMsg::StartGame);
        start.u.start_game.peers = msg.u.start_game.peers;
        start.u.start_game.sequence = next_prefs_sequence_++;
        SendToAll(start);
      }
      continue;
    }
    // A peer message: to the client of its destination queue, byte 0 naming
    // the sender.
    if (client < 0 || n < 12) continue;
    // Read before byte 0 is rewritten below. If no client has this player number, the datagram is
    // dropped.
    const int dest = buffer[4];
    for (const Client& c : clients) {
      if (c.player != dest) continue;
      // The receiver learns the sender from this byte; the rest of the datagram goes on unchanged.
      buffer[0] = static_cast<uint8_t>(clients[static_cast<size_t>(client)].player);
      host::net::SendTo(socket_, buffer, n, c.address);
      ++forwarded;
    }
  }
  SettleLoopback();
}

}  // namespace test
