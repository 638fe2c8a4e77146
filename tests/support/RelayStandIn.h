#pragma once
// A small relay for the session library's tests, written from the relay
// message tables: it listens on 127.0.0.1, takes each new sender as the next
// player, answers pings, acknowledges what it is sent, forwards peer
// messages with byte 0 set to the sender's player, starts the game when asked,
// sends the room's control messages on command and records what it received.
#include <cstdint>
#include <string>
#include <vector>

#include "Host/Net/Socket.h"
#include "multiplayer/lib/network/udp_relay_msg.h"

namespace test {

class RelayStandIn {
 public:
  struct Received {
    int client;
    UdpRelayMsg msg;
    int length;
    uint32_t time;
  };
  struct Client {
    host::net::Address address;
    int player;
  };

  explicit RelayStandIn(int room_size);
  ~RelayStandIn();
  RelayStandIn(const RelayStandIn&) = delete;
  RelayStandIn& operator=(const RelayStandIn&) = delete;

  uint16_t Port() const { return port_; }
  // Reads and answers everything the clients sent so far.
  void Pump();

  // Sent reliably-numbered, once, to the client (by order of introduction);
  // waiting at the client when these return.
  void Send(int client, UdpRelayMsg msg);
  void SendToAll(const UdpRelayMsg& msg);
  void SendRaw(int client, const uint8_t* data, int length);

  int room_size;
  // For the next clients introduced: the start frame (-1 from the start) and
  // the player mask of their response-info.
  int32_t next_start_frame = -1;
  uint32_t player_mask = 0;
  bool answer_pings = true;
  bool auto_start = true;
  // Reject instead of answering request-info (-1: answer).
  int reject_reason = -1;
  bool started = false;
  // Game states a client sends go on to this client (-1: kept here).
  int forward_states_to = -1;
  std::vector<Client> clients;
  std::vector<Received> received;  // relay messages, pings and acks included
  int forwarded = 0;

  std::vector<const Received*> OfType(int type) const;

 private:
  int ClientOf(const host::net::Address& from) const;
  void SendTo(const host::net::Address& to, const UdpRelayMsg& msg);

  int32_t socket_ = -1;
  uint16_t port_ = 0;
  uint32_t next_id_ = 1000;
  uint32_t next_prefs_sequence_ = 0;
};

}  // namespace test
