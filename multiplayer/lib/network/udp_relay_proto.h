/*
 * Declares the event record and the protocol object that fills it. The owner calls OnLoopPoll
 * regularly, passes received messages to OnRelayMsg and drains PopEvent; repeats, timeouts and
 * delayed messages advance only through those calls. Nothing here locks, so calls from several
 * threads have to be ordered outside.
 */
#pragma once
// The session's side of the relay service's control traffic: latency
// measurement, the introduction, reliable numbered messages, sequenced chat
// and preferences, game states in slices, and the events they make.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "multiplayer/lib/address.h"
#include "multiplayer/lib/network/poll.h"
#include "multiplayer/lib/network/udp.h"
#include "multiplayer/lib/network/udp_relay_msg.h"
#include "multiplayer/lib/session.h"

// One flat record for all kinds: only the fields named for the kind are filled, the others keep
// their defaults.
struct RelayEvent {
  // The values index the name table in RelayEventName, so they must stay consecutive from 0.
  enum Kind : int32_t {
    kConnected = 0,
    kConnectionRejected = 1,
    kGameFull = 2,
    kStartGame = 3,
    kEndGame = 4,
    kNotSupportedProtocolVersion = 5,
    kChatMsg = 6,
    kPlayerPrefs = 7,
    kHighLatency = 8,
    kDropPlayer = 9,
    kJoinPlayer = 10,
    kStateRequest = 11,
    kGameState = 12,
  };
  int32_t kind = kConnected;
  uint8_t room_size = 0;   // kConnected
  int32_t you = 0;         // kConnected
  int32_t start_frame = -1;
  uint32_t player_mask = 0;  // kConnected, kStartGame
  uint32_t sequence = 0;     // the sequenced kinds
  uint8_t reason = 0;        // kNotSupportedProtocolVersion
  int32_t src = 0, dest = 0;  // kChatMsg
  int32_t player = 0;        // kPlayerPrefs, kDropPlayer, kJoinPlayer
  int32_t frame = 0;         // kJoinPlayer, kStateRequest, kGameState
  int32_t generation = 0;    // kGameState
  uint8_t is_compressed = 0;
  // Texts (terminated) and data; sized to what they hold.
  std::vector<uint8_t> data;
};
const char* RelayEventName(int32_t kind);

// Owns its queued messages and events, but not the Udp object it sends through, which has to
// outlive it. With a null Udp the poll does nothing.
class UdpRelayProtocol : public IPollSink {
 public:
  UdpRelayProtocol(Udp* udp, int32_t relay_session_value, uint32_t relay_ip, uint16_t relay_port,
                   uint64_t relay_connect_value, bool use_player_prefs);
  ~UdpRelayProtocol() override;

  ErrorCode SetUserToken(const char* text);
  bool OnLoopPoll() override;
  void OnRelayMsg(const UdpRelayMsg& msg);
  bool PopEvent(RelayEvent* event);

  void SendRequestInfo();
  void SendPing();
  void SendMsgAck(uint32_t id);
  void SendStartGameRequest(uint32_t peers);
  void SendChat(const char* text, int32_t dest);
  void SendPlayerPrefs(const uint8_t* data, int32_t length);
  void SendChecksumReport(int32_t frame, uint32_t checksum);
  void SendPlayerDropped(int32_t player);
  void SendFrameReport(int32_t frame);
  // False (nothing sent) when the state needs kMaxSlices slices or more.
  bool SendGameState(int32_t frame, int32_t generation, const uint8_t* data, int32_t length);

  bool AckMsg(uint32_t id);
  // Forgets the messages still waiting for an acknowledgement, so they are not sent again; the
  // numbering goes on.
  void ClearMessages() { _msg_by_id.clear(); }
  void ClearDelayed() { _receive_delay_queue.clear(); }
  void UpdateNetworkStats();

  float AverageRoundTrip() const { return _latency.average; }
  size_t Unacknowledged() const { return _msg_by_id.size(); }
  // Counts events held back by a gap in their sequence, not those ready for PopEvent.
  size_t PendingEvents() const { return _pending_chats.size() + _pending_prefs.size(); }

  // 0 starts the latency round, 1 may send, 2 waits for a pong, 3 waits for the relay's answer, 4
  // has it.
  int32_t _state = 0;
  // Simulated delay in milliseconds for both directions; zero or less turns it off.
  int32_t _send_latency = 0;
  uint8_t _user_token[16] = {};

 private:
  struct Pending {
    // The earliest time of the first send. It is not moved after a send, so the message stays due
    // until it is removed.
    uint32_t send_time;
    std::unique_ptr<UdpRelayMsg> msg;
  };
  struct Delayed {
    uint32_t time;
    std::unique_ptr<UdpRelayMsg> msg;
  };

  std::unique_ptr<UdpRelayMsg> NewMsg(uint8_t type) const { return std::make_unique<UdpRelayMsg>(type); }
  uint32_t Jitter() const;
  void SendReliable(std::unique_ptr<UdpRelayMsg> msg);
  void SendUnreliable(std::unique_ptr<UdpRelayMsg> msg);
  void PumpReliable();
  void SendEncoded(const UdpRelayMsg& msg);
  void HandleRelayMsg(const UdpRelayMsg& msg);
  void HandleReliableMsg(const UdpRelayMsg& msg);
  void HandleSlice(const UdpRelayMsg& msg);
  void QueueEvent(RelayEvent event);

  Udp* _udp;
  int32_t _relay_session_value;
  PeerAddress _relay_addr;
  uint64_t _relay_connect_value;
  bool _use_player_prefs;
  uint32_t _next_message_id = 0;
  uint32_t _send_chat_sequence = 0;
  // Shared by preferences and start requests, which keeps the two in order with each other.
  uint32_t _send_prefs_sequence = 0;
  // The next number to deliver; lower ones are repeats and higher ones wait in the pending map.
  uint32_t _receive_chat_sequence = 0;
  uint32_t _receive_prefs_sequence = 0;
  uint32_t _last_chat_send_time = 0;
  // Lets the first chat pass whatever the clock reads, since a last send time of 0 could look
  // recent.
  bool _chat_sent = false;
  // Ordered by message number, so the oldest message is sent first.
  std::map<uint32_t, Pending> _msg_by_id;
  std::deque<Delayed> _receive_delay_queue;
  std::deque<RelayEvent> _event_queue;
  // Sequenced events waiting for their turn, one per number: chats, and
  // player preferences with game starts.
  std::map<uint32_t, RelayEvent> _pending_chats;
  std::map<uint32_t, RelayEvent> _pending_prefs;
  // The last ten round trips with their running sum. sample_sum must equal the sum of samples, so
  // both change together.
  struct {
    uint32_t last_ping_time = 0;
    int32_t pings_sent = 0;
    int32_t pongs_received = 0;
    int32_t sample_count = 0;
    uint32_t sample_sum = 0;
    float average = 0;
    uint32_t samples[10] = {};
  } _latency;
  // -1 until the first slice arrives, then the frame of the one state this object takes; it is not
  // reset after completion.
  int32_t _waiting_game_state_frame = -1;
  struct {
    int32_t num_slices = 0;
    int32_t received = 0;
    uint32_t total_length = 0;
    int32_t generation = 0;
    uint8_t is_compressed = 0;
    // Marks the slices already stored, so repeats are not counted in received or total_length.
    bool have[kMaxSlices] = {};
    std::vector<uint8_t> data;
  } _assembly;
  uint32_t _packets_sent = 0;
  uint32_t _bytes_sent = 0;
  int32_t _kbps_sent = 0;
  uint32_t _stats_start_time = 0;
};
