/*
 * Gives the game a rollback session whose size and seats are unknown until the relay assigns a
 * room. Before that, _local_player is -1 and _num_players is 0; the assignment fills in both and
 * sets up an endpoint for each seat. The session then stays in _synchronizing until its endpoints
 * run, any game state it needs has arrived and the start has been received; a late join brings
 * that phase back. _sync, _endpoints and _local_connect_status each hold part of a player's frame
 * position, so joins and new generations must update them together.
 */
#pragma once
// Up to four players whose messages all travel through the relay service:
// players, inputs and the poll loop here (backends/p2p), the room's events,
// late joins, game states and generations in backends/p2p_room.
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "multiplayer/lib/network/poll.h"
#include "multiplayer/lib/network/udp.h"
#include "multiplayer/lib/network/udp_proto.h"
#include "multiplayer/lib/network/udp_relay_proto.h"
#include "multiplayer/lib/session.h"
#include "multiplayer/lib/sync.h"

// One object is both the session the game calls and the receiver of transport messages. Its
// endpoints are given the address of _udp, so it must stay where it was built; the unique_ptr
// member already rules out copying.
class P2PBackend : public RollbackSession, public TransportCallbacks {
 public:
  static constexpr int kMaxSpectators = 32;

  P2PBackend(SessionCallbacks* callbacks, int32_t input_size, int32_t relay_session_value, const char* relay_host,
             uint16_t relay_port, uint64_t relay_connect_value, bool manual_start, bool use_player_prefs);
  ~P2PBackend() override;

  ErrorCode DoPoll() override;
  ErrorCode AddPlayer(RollbackPlayer* player, int* handle) override;
  ErrorCode AddLocalInput(int handle, const uint8_t* values, int size) override;
  ErrorCode SynchronizeInput(uint8_t* values, int size, int* disconnect_flags) override;
  ErrorCode AdvanceFrame() override;
  ErrorCode DisconnectPlayer(int handle) override;
  ErrorCode GetNetworkStats(NetworkStats* stats, int handle) override;
  ErrorCode SetFrameDelay(int frames) override;
  ErrorCode SetDisconnectTimeout(int ms) override;
  ErrorCode SetDisconnectNotifyStart(int ms) override;
  ErrorCode SetReportChecksums(bool on) override;
  ErrorCode SyncOnFrame(bool new_generation) override;
  ErrorCode StartGame() override;
  ErrorCode SendChat(const char* text, int to_player) override;
  ErrorCode SetPlayerPrefs(const uint8_t* data, int size) override;
  ErrorCode SetUserToken(const char* token) override;
  ErrorCode SetNetworkDelay(int ms) override;
  int GetConfirmedFrame() override { return _sync._last_confirmed_frame; }
  void GetStats(SessionStats* stats) override;

  void OnMsg(const PeerAddress& from, const uint8_t* msg, int length) override;
  void OnRelayMsg(const PeerAddress& from, const UdpRelayMsg& msg, int length) override;

  virtual void OnEndpointEvent(const UdpProtocol::Event& event, int handle);
  virtual void OnPeerEvent(const UdpProtocol::Event& event, int queue);
  virtual void OnSpectatorEvent(const UdpProtocol::Event& event, int index);

  // The automatic delay step: from `current` toward `target`.
  static int32_t TunedFrameDelay(int32_t current, int32_t target);
  int32_t LocalFrameDelay() const;
  int32_t NumPlayers() const { return _num_players; }
  int32_t LocalPlayer() const { return _local_player; }
  const Sync& Synchroniser() const { return _sync; }
  // The index is not checked: it must lie between 0 and UDP_MSG_MAX_PLAYERS - 1.
  const UdpProtocol& Endpoint(int queue) const { return _endpoints[queue]; }
  const UdpProtocol& SpectatorEndpoint(int index) const { return _spectators[index]; }
  uint16_t BoundPort() const;

 private:
  void HandleRelayEvent(RelayEvent& event);
  void InitPlayers(int32_t n, int32_t local, uint32_t mask);
  void PrepareLateStart(int32_t start_frame, uint32_t mask);
  void AdmitLateJoiner(int32_t player, int32_t frame);
  bool ResetPlayerSlot(int32_t player);
  void LoadReceivedState(RelayEvent& event);
  void SetUpEndpoint(UdpProtocol& endpoint, int32_t queue, uint32_t ip, uint16_t port_host_order,
                     int32_t relay_session_value);
  void CheckStartGame();
  uint32_t StartMask() const;
  void DisconnectEndpointsNotIn(uint32_t mask);
  void DisconnectQueue(int queue, int32_t frame);
  // The re-run after a misprediction; an input that changed a frame no
  // longer saved disconnects its queue instead.
  void Resimulate();
  bool RemoteInputFits(const ConnectStatus& status, const GameInput& input, const char** why) const;
  std::vector<bool> PresentPlayers(int32_t frame) const;
  void ServeStateRequests();
  void ReportChecksums(int32_t total_min_confirmed);
  void TuneFrameDelay();
  void SampleFrameRate();
  int32_t FrameRateAverage() const;
  int32_t MinConfirmedTwoPlayers();
  int32_t MinConfirmedManyPlayers();
  void SendToSpectators(int32_t total_min_confirmed);
  void Emit(SessionEvent& event) { _callbacks->OnEvent(&event); }

  SessionCallbacks* _callbacks;
  Poll _poll;
  Udp _udp;
  std::unique_ptr<UdpRelayProtocol> _relay;
  // Must stay declared ahead of _sync, whose initializer takes this array, because members are
  // initialized in declaration order.
  ConnectStatus _local_connect_status[UDP_MSG_MAX_PLAYERS] = {};
  Sync _sync{_local_connect_status};
  UdpProtocol _endpoints[UDP_MSG_MAX_PLAYERS];
  UdpProtocol _spectators[kMaxSpectators];
  int32_t _num_spectators = 0;
  int32_t _input_size;
  // CheckStartGame clears this once its conditions hold, and AdmitLateJoiner sets it again.
  // ResetPlayerSlot refuses to work while it is false.
  bool _synchronizing = true;
  bool _initialized = false;
  // Keeps CheckStartGame from sending Running a second time when a late join has led back through
  // the synchronizing phase.
  bool _running_event_sent = false;
  int32_t _num_players = 0;
  int32_t _next_recommended_sync = 0;
  int32_t _frames_waited = 0;
  int32_t _next_spectator_frame = 0;
  int32_t _next_checksum_frame = 0;
  bool _report_checksums = false;
  int32_t _disconnect_timeout = 5000;
  int32_t _disconnect_notify_start = 750;
  int32_t _relay_session_value;
  uint32_t _relay_ip = 0;
  uint16_t _relay_port;
  // Counter values at the start of the current measuring span. GetStats reports the differences
  // from them, not totals.
  struct {
    bool taken = false;
    uint32_t time = 0;
    uint32_t packets_sent = 0, packets_received = 0, bytes_sent = 0, bytes_received = 0;
  } _stats_snapshot;
  // Backs the array that SessionStats::peers points to, so a caller's pointer holds only until
  // GetStats rebuilds the list.
  std::vector<PeerStats> _peer_stats;
  int32_t _local_player = -1;
  uint64_t _relay_connect_value;
  bool _manual_start;
  bool _use_player_prefs;
  // Set by the relay's start message, or by PrepareLateStart when the room's game is already under
  // way.
  bool _start_received = false;
  // True by default because an ordinary start needs no state from the relay. PrepareLateStart
  // clears it, and LoadReceivedState sets it once a state is stored.
  bool _game_state_ready = true;
  bool _auto_frame_delay = false;
  struct {
    int32_t sample_count = 0;
    int32_t last_frame = -1;
    uint32_t last_time = 0;
    int32_t samples[10] = {60, 60, 60, 60, 60, 60, 60, 60, 60, 60};
  } _frame_rate;
  // Being a set, it merges repeated requests for the same frame into one send.
  std::unordered_set<int32_t> _pending_state_requests;
  int32_t _join_frames[UDP_MSG_MAX_PLAYERS] = {};
  // Holds each late-join frame once, so a frame may leave only when no other slot in _join_frames
  // still has it.
  std::unordered_set<int32_t> _join_frame_set;
};

// Replaces the held session with a relay session; the result of setting the
// user token on it.
ErrorCode RollbackSession_StartRelay(SessionHolder* holder, SessionCallbacks* callbacks, void* ignored,
                                     int input_size, int relay_session_value, const char* relay_host,
                                     uint16_t relay_port, uint64_t relay_connect_value, const char* user_token,
                                     bool manual_start, bool use_player_prefs);
