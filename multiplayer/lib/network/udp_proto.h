#pragma once
// One endpoint: the link to one remote player or spectator. Handshake,
// keep-alive, quality reports, silence and disconnection, the send queue
// with simulated delay and reordering, and the input exchange.
#include <cstdint>
#include <deque>

#include "multiplayer/lib/game_input.h"
#include "multiplayer/lib/network/poll.h"
#include "multiplayer/lib/network/udp.h"
#include "multiplayer/lib/network/udp_msg.h"
#include "multiplayer/lib/session.h"

// The frames this side is ahead of the peer, from the last input's age.
int32_t LocalFrameAdvantage(uint32_t now, uint32_t last_input_time, int32_t round_trip_time, int32_t remote_frame_rate,
                            int32_t local_frame, int32_t last_received_frame);
// The delay the recorded advantages ask for: 0 below a mean of 3, at most 9.
int32_t RecommendFrameDelayFrom(const int32_t (&advantages)[40]);

class UdpProtocol : public IPollSink {
 public:
  struct Event {
    enum Type : int32_t {
      Connected = 0,
      Synchronizing = 1,
      Synchronized = 2,
      Input = 3,
      Disconnected = 4,
      NetworkInterrupted = 5,
      NetworkResumed = 6,
    };
    Type type = Connected;
    int32_t total = 0;
    int32_t count = 0;
    GameInput input;
    int32_t disconnect_timeout = 0;
  };
  enum State : int32_t { Syncing = 0, Synchronized = 1, Running = 2, Disconnected = 3 };
  static constexpr int kSyncRoundtrips = 5;

  UdpProtocol();
  ~UdpProtocol() override;
  UdpProtocol(const UdpProtocol&) = delete;
  UdpProtocol& operator=(const UdpProtocol&) = delete;

  void Init(Udp* udp, Poll* poll, int32_t queue, uint32_t ip, uint16_t port_network_order,
            ConnectStatus* local_connect_status, int32_t* player_frames, int32_t relay_session_value);
  void Reset();
  void Synchronize();
  void Disconnect();
  // A datagram routed to this endpoint; checked before anything acts on it.
  void OnMsg(const uint8_t* data, int length);
  bool OnLoopPoll() override;
  bool GetEvent(Event* event);

  void SendInput(const GameInput& input);
  void SendInputAck();
  void SendPendingOutput();
  void OnNewGeneration(int32_t generation);
  void SetLocalFrameNumber(int32_t local_frame, int32_t local_delay);
  int32_t RecommendFrameDelay() const { return RecommendFrameDelayFrom(_frame_advantages); }
  void GetNetworkStats(NetworkStats* stats) const;

  bool IsRunning() const { return _current_state == Running; }
  bool IsConnected() const { return _connected; }
  bool HasTransport() const { return _udp != nullptr; }
  void Attach(Udp* udp) { _udp = udp; }
  void Detach() { _udp = nullptr; }
  bool Matches(const PeerAddress& from, const uint8_t* data, int length) const;
  uint16_t Magic() const { return _magic_number; }
  uint16_t NextSequence() const { return _next_send_seq; }
  int32_t Queue() const { return _queue; }
  size_t PendingOutput() const { return _pending_output.size(); }
  const GameInput& PendingAt(size_t i) const { return _pending_output[i]; }

  // Inputs of another size are dropped (0: any size).
  int32_t _expected_input_size = 0;
  // The session's saved frames: a new generation may not start before the
  // oldest of them, since nothing could roll back there (null: no bound).
  const Sync* _saved_frames = nullptr;
  // The session's generation: a newer one is not taken before the session
  // has made it too (null: no bound).
  const int32_t* _session_generation = nullptr;
  bool _is_local = false;
  int32_t relay_session_value = 0;
  bool _connected = false;
  int32_t _start_frame = -1;
  int32_t _send_latency = 0;
  int32_t _oop_percent = 0;
  int32_t _round_trip_time = 0;
  int32_t _kbps_sent = 0;
  int32_t _local_frame_advantage = 0;
  int32_t _local_frame_rate = 60;
  int32_t _remote_frame_rate = 60;
  int32_t _local_frame_delay = 0;
  int32_t _remote_frame_delay = 0;
  int32_t _disconnect_timeout = 0;
  int32_t _disconnect_notify_start = 0;
  State _current_state = Syncing;
  ConnectStatus _peer_connect_status[UDP_MSG_MAX_PLAYERS] = {};
  GameInput _last_received_input;
  GameInput _last_sent_input;
  GameInput _last_acked_input;

 private:
  struct Outgoing {
    uint32_t queue_time = 0;
    PeerAddress dest;
    UdpMsg msg;
  };
  struct Incoming {
    uint32_t time = 0;
    UdpMsg msg;
  };

  uint32_t Jitter() const;
  void SendMsg(UdpMsg& msg);
  void PumpSendQueue();
  void Transmit(const PeerAddress& dest, UdpMsg& msg);
  void HandleMsg(const UdpMsg& msg);
  void QueueEvent(const Event& event);
  void SendSyncRequest();
  void SendQualityReport();
  void UpdateNetworkStats();
  void DiscardAckedPendingOutput(int32_t ack_generation, int32_t ack_frame);
  // The checks of an input message that depend on what was received before.
  bool InputFits(const UdpMsg& msg, const char** why) const;

  bool OnInvalid(const UdpMsg& msg);
  bool OnSyncRequest(const UdpMsg& msg);
  bool OnSyncReply(const UdpMsg& msg);
  bool OnInput(const UdpMsg& msg);
  bool OnQualityReport(const UdpMsg& msg);
  bool OnQualityReply(const UdpMsg& msg);
  bool OnKeepAlive(const UdpMsg& msg);
  bool OnInputAck(const UdpMsg& msg);

  Udp* _udp = nullptr;
  PeerAddress _peer_addr;
  uint16_t _magic_number = 0;
  uint16_t _remote_magic_number = 0;
  int32_t _queue = -1;
  bool _oo_packet_held = false;
  Outgoing _oo_packet;
  uint32_t _oo_send_time = 0;
  std::deque<Outgoing> _send_queue;
  std::deque<Incoming> _receive_delay_queue;
  uint32_t _packets_sent = 0;
  uint32_t _bytes_sent = 0;
  uint32_t _stats_start_time = 0;
  ConnectStatus* _local_connect_status = nullptr;
  int32_t* _player_frames = nullptr;
  struct {
    int32_t roundtrips_remaining = 0;
    uint32_t random = 0;
    bool request_received = false;
  } _sync;
  struct {
    uint32_t last_quality_report_time = 0;
    uint32_t last_network_stats_interval = 0;
    uint32_t last_input_packet_recv_time = 0;
  } _running;
  uint32_t _last_send_time = 0;
  uint32_t _last_recv_time = 0;
  uint32_t _last_sync_request_time = 0;
  uint32_t _shutdown_timeout = 0;
  bool _disconnect_event_sent = false;
  bool _disconnect_notify_sent = false;
  uint16_t _next_send_seq = 0;
  uint16_t _last_recv_seq = 0;
  int32_t _frame_advantages[40] = {};
  std::deque<Event> _event_queue;
  std::deque<GameInput> _pending_output;
  uint32_t _last_input_time = 0;
};
