// The relay backend's room: relay events, the start, late joins, game
// states in slices, generations, checksum reports and statistics.
#include <algorithm>
#include <cstring>

#include "multiplayer/lib/backends/p2p.h"
#include "multiplayer/lib/log.h"

namespace {

constexpr int32_t kPredictionFrames = 8;
// A request that arrives while 64 frames are waiting is dropped without a reply.
constexpr size_t kMaxPendingStateRequests = 64;

}  // namespace

// Handles one relay event by changing the room's state, telling the game, or both. Events that
// only carry news for the game are copied into a SessionEvent and emitted at once; the others go
// to the helpers below.
void P2PBackend::HandleRelayEvent(RelayEvent& event) {
  SessionEvent e{};
  switch (event.kind) {
    case RelayEvent::kConnected: {
      // Running InitPlayers again would set up _sync and the connect statuses afresh and lose the
      // frames played so far.
      if (_initialized) {
        Log("Ignoring repeated room assignment.\n");
        return;
      }
      InitPlayers(event.room_size, event.you, event.player_mask);
      // A negative start_frame means the game has not begun. This step must follow InitPlayers,
      // which resets the statuses and join frames that PrepareLateStart fills in.
      if (event.start_frame >= 0) PrepareLateStart(event.start_frame, event.player_mask);
      e.code = ServerAssignedPlayer;
      e.u.server_assigned_player.local_player = _local_player;
      e.u.server_assigned_player.num_players = _num_players;
      e.u.server_assigned_player.start_frame = event.start_frame;
      // Emitted after the setup, so a callback that queries the session already sees the assigned
      // room.
      Emit(e);
      break;
    }
    case RelayEvent::kConnectionRejected:
      e.code = ConnectionRejected;
      Emit(e);
      break;
    case RelayEvent::kGameFull:
      e.code = GameFull;
      Emit(e);
      break;
    case RelayEvent::kStartGame:
      if (!_synchronizing) return;
      // The flag stays set even if CheckStartGame still has to wait, so a later call can finish
      // the start. Players outside the mask are disconnected first, since the check would
      // otherwise wait for their endpoints.
      _start_received = true;
      DisconnectEndpointsNotIn(event.player_mask);
      CheckStartGame();
      break;
    case RelayEvent::kEndGame:
      e.code = GameEnded;
      SetEventText(e.u.game_ended.text, sizeof e.u.game_ended.text, reinterpret_cast<const char*>(event.data.data()));
      Emit(e);
      break;
    case RelayEvent::kNotSupportedProtocolVersion:
      e.code = UnsupportedProtocolVersion;
      e.u.unsupported_protocol.version = event.reason;
      SetEventText(e.u.unsupported_protocol.text, sizeof e.u.unsupported_protocol.text,
                   reinterpret_cast<const char*>(event.data.data()));
      Emit(e);
      break;
    case RelayEvent::kChatMsg:
      e.code = ChatMessage;
      e.u.chat.from = event.src;
      e.u.chat.to = event.dest;
      SetEventText(e.u.chat.text, sizeof e.u.chat.text, reinterpret_cast<const char*>(event.data.data()));
      Emit(e);
      break;
    case RelayEvent::kPlayerPrefs:
      e.code = PlayerPrefs;
      e.u.player_prefs.player = event.player;
      e.u.player_prefs.size = static_cast<int32_t>(event.data.size());
      std::memcpy(e.u.player_prefs.data, event.data.data(), event.data.size());
      Emit(e);
      break;
    case RelayEvent::kHighLatency:
      e.code = HighLatency;
      Emit(e);
      break;
    case RelayEvent::kDropPlayer:
      // Until a room is assigned _num_players is 0, so every drop is refused here.
      if (event.player < 0 || event.player >= _num_players || event.player == _local_player) {
        Log("Ignoring drop of player %d of %d.\n", event.player, _num_players);
        return;
      }
      // The relay gets its answer only if the slot was reset, which ResetPlayerSlot does only in
      // the synchronizing phase.
      if (ResetPlayerSlot(event.player)) _relay->SendPlayerDropped(event.player);
      break;
    case RelayEvent::kJoinPlayer: AdmitLateJoiner(event.player, event.frame); break;
    case RelayEvent::kStateRequest: {
      int32_t frame = event.frame;
      // A negative frame asks for the last confirmed one. If that is negative as well, nothing is
      // confirmed yet and the request is dropped.
      if (frame < 0) frame = _sync._last_confirmed_frame;
      // A few requests at a time; a flood of frames is not kept.
      if (frame >= 0 && _pending_state_requests.size() < kMaxPendingStateRequests) {
        _pending_state_requests.insert(frame);
      }
      break;
    }
    case RelayEvent::kGameState: LoadReceivedState(event); break;
    default: break;
  }
}

// Builds the room for n seats, with local as the zero-based seat of this player. The steps depend
// on each other: the statuses are reset before the mask is applied, because
// DisconnectEndpointsNotIn spares a player whose last_frame is not -1.
void P2PBackend::InitPlayers(int32_t n, int32_t local, uint32_t mask) {
  Log("Delayed Init num_players: %u, local_player: %u.\n", n, local);
  _num_players = n;
  _local_player = local;
  _sync.Init(_callbacks, kPredictionFrames, n, _input_size);
  _sync._input_queues[local].SetFrameDelay(5);
  for (int i = 0; i < UDP_MSG_MAX_PLAYERS; ++i) {
    _local_connect_status[i] = ConnectStatus{0, -1};
    SetStatusGeneration(_local_connect_status[i], -1);
    _join_frames[i] = 0;
  }
  // Every seat is first added as a remote player at the relay's address, this one included; the
  // local seat is turned into a local endpoint further down. Player numbers start at 1, seats at
  // 0.
  for (int i = 0; i < n; ++i) {
    RollbackPlayer player{RollbackPlayer::Remote, i + 1, _relay_ip, _relay_port};
    int handle = 0;
    AddPlayer(&player, &handle);
  }
  // A mask of 0 means no filtering. Applying it would disconnect all the remote seats, as none of
  // them has frames yet.
  if (mask != 0) DisconnectEndpointsNotIn(mask);
  _endpoints[local].Detach();
  // StartMask counts the local seat through this flag, since its endpoint makes no connection of
  // its own.
  _endpoints[local]._is_local = true;
  _initialized = true;
}

// Places this player in a running game at start_frame. Each player in the mask is treated as if
// all frames before it had been received, sent and acknowledged: for 120, the last frame becomes
// 119 and the next one expected is 120.
void P2PBackend::PrepareLateStart(int32_t start_frame, uint32_t mask) {
  _sync._framecount = start_frame;
  _start_received = true;
  // Holds CheckStartGame back until LoadReceivedState has stored a state to play from.
  _game_state_ready = false;
  _join_frames[_local_player] = start_frame;
  _join_frame_set.insert(start_frame);
  for (int i = 0; i < _num_players; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    _local_connect_status[i].last_frame = start_frame - 1;
    _sync.SetStartFrame(i, start_frame - 1);
    UdpProtocol& e = _endpoints[i];
    e._last_received_input.frame = start_frame - 1;
    e._last_sent_input.frame = start_frame - 1;
    e._last_acked_input.frame = start_frame - 1;
    e._start_frame = start_frame;
  }
  _next_checksum_frame = start_frame + 1;
}

// Opens a seat for a player who enters at a future frame. With the frame count at 100, a join at
// 100 is refused and one at 101 is accepted, because the frame must not have been reached yet.
void P2PBackend::AdmitLateJoiner(int32_t player, int32_t frame) {
  // The relay keeps the join rules; a join that breaks them is not admitted.
  if (player < 0 || player >= _num_players || player == _local_player || _endpoints[player].IsConnected() ||
      _endpoints[player].IsRunning() || frame <= _sync.GetFrameCount()) {
    Log("Ignoring join of player %d at frame %d (frame now %d).\n", player, frame, _sync.GetFrameCount());
    return;
  }
  // Must come before ResetPlayerSlot, which does nothing outside the synchronizing phase. It also
  // makes CheckStartGame wait for the joiner's endpoint.
  _synchronizing = true;
  ResetPlayerSlot(player);
  // These values have to be written after the reset, which puts last_frame back to -1 and the join
  // frame to 0.
  _local_connect_status[player].last_frame = frame - 1;
  _join_frames[player] = frame;
  _join_frame_set.insert(frame);
  _sync.SetStartFrame(player, frame - 1);
  // The joiner's inputs continue the current generation from its start.
  _sync._input_queues[player].SetGeneration(_sync._current_generation);
  UdpProtocol& e = _endpoints[player];
  e._last_received_input.frame = frame - 1;
  e._last_sent_input.frame = frame - 1;
  e._last_acked_input.frame = frame - 1;
  e._start_frame = frame;
}

// Clears what is kept about seat p and starts its endpoint again. Returns false, with nothing
// changed, once the synchronizing phase is over.
bool P2PBackend::ResetPlayerSlot(int32_t p) {
  if (!_synchronizing) return false;
  _sync._input_queues[p].Init(p, _input_size);
  _local_connect_status[p] = ConnectStatus{0, -1};
  SetStatusGeneration(_local_connect_status[p], -1);
  bool shared = false;
  // Two players may have joined at the same frame. If seats 1 and 2 both hold 300, resetting seat
  // 1 leaves 300 in the set for seat 2. The check needs the old value, so the join frame is
  // cleared only afterwards.
  for (int i = 0; i < UDP_MSG_MAX_PLAYERS; ++i) shared |= i != p && _join_frames[i] == _join_frames[p];
  if (!shared) _join_frame_set.erase(_join_frames[p]);
  _join_frames[p] = 0;
  // The other endpoints keep their own peers' view of p; left in place, it would describe the
  // seat's former player.
  for (int i = 0; i < _num_players; ++i) _endpoints[i]._peer_connect_status[p] = ConnectStatus{0, -1};
  UdpProtocol& e = _endpoints[p];
  e.Reset();
  e.Attach(&_udp);
  e.Synchronize();
  return true;
}

// Stores a state from the relay, then brings the frame count, the predictions and the queue
// generations into line with it. A state more than one frame behind is dropped silently: at frame
// 120, 119 is still taken and 118 is not.
void P2PBackend::LoadReceivedState(RelayEvent& event) {
  if (event.frame < _sync.GetFrameCount() - 1) return;
  const int32_t frame = event.frame;
  // A state may move the game on, but not to a frame no queue could reach.
  if (!_initialized || frame < 0 || frame > _sync.GetFrameCount() + InputQueue::kLength || event.data.empty()) {
    Log("Ignoring game state of frame %d at frame %d.\n", frame, _sync.GetFrameCount());
    return;
  }
  if (event.is_compressed == 0) {
    _sync.StoreSavedFrame(event.generation, frame, event.data.data(), static_cast<int32_t>(event.data.size()));
  } else {
    uint8_t* state = nullptr;
    int32_t size = 0;
    // On failure nothing is stored and _game_state_ready keeps its value, so a late starter goes
    // on waiting for a usable state.
    if (!_callbacks->DecompressGameState(event.data.data(), static_cast<int32_t>(event.data.size()), &state, &size) ||
        state == nullptr || size <= 0) {
      Log("Received game state for frame %d could not be decompressed.\n", frame);
      if (state != nullptr) _callbacks->FreeBuffer(state);
      return;
    }
    _sync.StoreSavedFrame(event.generation, frame, state, size);
    _callbacks->FreeBuffer(state);
  }
  _game_state_ready = true;
  _sync._current_generation = event.generation;
  // A state from ahead of us is loaded and played from.
  if (frame > _sync.GetFrameCount()) _sync._framecount = frame;
  // The state replaces whatever the queues got wrong before it.
  for (InputQueue& queue : _sync._input_queues) {
    // For a state of frame 200, a wrong prediction at 197 is cleared, while one at 200 or later is
    // kept because the state does not cover it.
    const int32_t incorrect = queue.GetFirstIncorrectFrame();
    if (incorrect != GameInput::NullFrame && incorrect < frame) queue.ResetPrediction(incorrect);
  }
  if (!_sync.AdjustSimulation(frame)) return;
  // Queues that start just before the state take its generation, so that
  // inputs continue from their start frame instead of padding from the
  // generation's first frame.
  for (InputQueue& queue : _sync._input_queues) {
    if (queue.GetLastAddedFrame() == frame - 1) queue.SetGeneration(event.generation);
  }
}

// Builds one bit for each seat that is local or connected. With seat 0 local and seat 2 connected,
// the result is 1 | 4 = 5.
uint32_t P2PBackend::StartMask() const {
  uint32_t mask = 0;
  for (int i = 0; i < _num_players; ++i) {
    if (_endpoints[i]._is_local || _endpoints[i]._connected) mask |= 1u << i;
  }
  return mask;
}

// Each unmet condition simply returns, so the function can be called again whenever something
// changes. It either enters the game or, if no start has been received, asks the relay for one;
// the reply comes back as kStartGame and leads here again.
void P2PBackend::CheckStartGame() {
  if (!_initialized || !_synchronizing) return;
  // In these two modes the session does not ask for the start by itself; the request goes out
  // through StartGame.
  if ((_manual_start || _use_player_prefs) && !_start_received) return;
  if (!_game_state_ready) return;
  for (int i = 0; i < _num_players; ++i) {
    const UdpProtocol& e = _endpoints[i];
    // A player already marked as disconnected must not hold up the others.
    if (e.HasTransport() && !e.IsRunning() && !StatusDisconnected(_local_connect_status[i])) return;
  }
  for (int i = 0; i < _num_spectators; ++i) {
    if (_spectators[i].HasTransport() && !_spectators[i].IsRunning()) return;
  }
  // The game is asked last, when the endpoints that count are already running.
  if (!_callbacks->CanStartGame()) return;
  if (_start_received) {
    if (!_running_event_sent) {
      SessionEvent e{};
      e.code = Running;
      Emit(e);
      _running_event_sent = true;
    }
    _synchronizing = false;
  } else {
    _relay->SendStartGameRequest(StartMask());
  }
}

// Disconnects the seats whose bit is missing. With four seats and mask 5, seats 1 and 3 are
// affected, unless they have frames or are local.
void P2PBackend::DisconnectEndpointsNotIn(uint32_t mask) {
  for (int i = 0; i < _num_players; ++i) {
    if ((mask & (1u << i)) != 0) continue;
    // A player who already has frames, or this one, is not dropped by a mask.
    if (_local_connect_status[i].last_frame != -1 || i == _local_player) {
      Log("Not disconnecting endpoint %u: it has frames or is ours.\n", i);
      continue;
    }
    Log("Disconnecting endpoint: %u.\n", i);
    _endpoints[i].Disconnect();
    // The status is marked as well as the endpoint, because the start check reads the status to
    // decide whom to wait for.
    _local_connect_status[i].flags |= 1;
  }
}

ErrorCode P2PBackend::StartGame() {
  if (_synchronizing) _relay->SendStartGameRequest(StartMask());
  return ErrorCode::Ok;
}

ErrorCode P2PBackend::SendChat(const char* text, int to_player) {
  _relay->SendChat(text, to_player);
  return ErrorCode::Ok;
}

// Once the game has begun the call reports Ok without sending, and the size limit is checked only
// before that.
ErrorCode P2PBackend::SetPlayerPrefs(const uint8_t* data, int size) {
  if (!_use_player_prefs) return ErrorCode::InvalidRequest;
  if (!_synchronizing) return ErrorCode::Ok;
  if (size > kPlayerPrefsMaxBytes) return ErrorCode::PrefsTooLarge;
  _relay->SendPlayerPrefs(data, size);
  return ErrorCode::Ok;
}

ErrorCode P2PBackend::SetUserToken(const char* token) { return _relay->SetUserToken(token != nullptr ? token : ""); }

// With new_generation, a successful sync makes the current frame the confirmed one and moves the
// running endpoints to the new generation. Until _sync agrees, the caller gets SyncOnFramePending
// and nothing is changed here.
ErrorCode P2PBackend::SyncOnFrame(bool new_generation) {
  const int32_t framecount = _sync.GetFrameCount();
  if (!_sync.SyncOnFrame(new_generation, PresentPlayers(framecount))) return ErrorCode::SyncOnFramePending;
  if (new_generation) {
    _sync._last_confirmed_frame = framecount;
    // Read after the sync call, so that the endpoints get the generation now in force.
    const int32_t generation = _sync._current_generation;
    for (int i = 0; i < _num_players; ++i) {
      UdpProtocol& e = _endpoints[i];
      if (!e.IsRunning()) continue;
      // A status that already carries the new generation keeps its last_frame, as its inputs are
      // counted in that generation.
      if (StatusGeneration(_local_connect_status[i]) != generation) _local_connect_status[i].last_frame = framecount;
      e.OnNewGeneration(generation);
    }
    // A generation number is used as a frame number here, so checksum reports go on from the
    // generation's own frame.
    _next_checksum_frame = generation;
  }
  return ErrorCode::Ok;
}

// Serves waiting requests from the lowest frame up. When the lowest is not saved yet, the higher
// ones cannot be either, so the loop stops and keeps them for a later call.
void P2PBackend::ServeStateRequests() {
  while (!_pending_state_requests.empty()) {
    const int32_t f = *std::min_element(_pending_state_requests.begin(), _pending_state_requests.end());
    if (f > _sync._last_saved_frame) return;
    // Removed before the attempt, so a frame that cannot be served or compressed is not tried
    // forever.
    _pending_state_requests.erase(f);
    const SavedFrame& saved = _sync._saved_frames[f % Sync::kSavedFrames];
    // A frame that has left the ring cannot be served any more.
    if (saved.frame != f || saved.state == nullptr) {
      Log("Requested game state of frame %d is no longer saved.\n", f);
      continue;
    }
    uint8_t* compressed = nullptr;
    int32_t compressed_size = 0;
    if (!_callbacks->CompressGameState(saved.state, saved.state_size, &compressed, &compressed_size) ||
        compressed == nullptr) {
      Log("Game state of frame %d could not be compressed.\n", f);
      continue;
    }
    if (!_relay->SendGameState(saved.frame, saved.generation, compressed, compressed_size)) {
      Log("Game state of %d bytes is too large to send\n", compressed_size);
    }
    _callbacks->FreeBuffer(compressed);
  }
}

// Handles at most one frame per call, and only when that frame is both confirmed and saved. If its
// ring slot now holds another frame, it is passed over without a report.
void P2PBackend::ReportChecksums(int32_t total_min_confirmed) {
  const int32_t c = _next_checksum_frame;
  if (c > total_min_confirmed || c > _sync._last_saved_frame) return;
  if (c >= 0) {
    const SavedFrame& saved = _sync._saved_frames[c % Sync::kSavedFrames];
    if (saved.frame == c) {
      Log("Report checksum of confirmed frame: %i, checksum: %i.\n", c, static_cast<int32_t>(saved.checksum));
      _relay->SendChecksumReport(c, saved.checksum);
    }
  }
  // The first ten frames of a generation are reported one by one, then only multiples of 60. In
  // generation 600, frame 609 leads to 610, 610 to 660 and 660 to 720.
  _next_checksum_frame = c < _sync._current_generation + 10 ? c + 1 : (c / 60) * 60 + 60;
}

// Fills in rates over the time since the last snapshot. Without players, on the first call, or
// less than 500 ms after the snapshot, it returns with stats untouched.
void P2PBackend::GetStats(SessionStats* stats) {
  if (_num_players == 0) return;
  const uint32_t now = RollbackTimeMs();
  if (!_stats_snapshot.taken) {
    _stats_snapshot = {true, now, _udp._packets_sent, _udp._packets_received, _udp._bytes_sent, _udp._bytes_received};
    return;
  }
  const uint32_t t = now - _stats_snapshot.time;
  if (t < 500) return;
  // Bits per millisecond equal kilobits per second: 50000 bytes in 1000 ms give 400.
  stats->kbps_sent = static_cast<int32_t>((_udp._bytes_sent - _stats_snapshot.bytes_sent) * 8 / t);
  stats->kbps_received = static_cast<int32_t>((_udp._bytes_received - _stats_snapshot.bytes_received) * 8 / t);
  stats->packets_sent_per_second = static_cast<int32_t>((_udp._packets_sent - _stats_snapshot.packets_sent) * 1000 / t);
  stats->packets_received_per_second =
      static_cast<int32_t>((_udp._packets_received - _stats_snapshot.packets_received) * 1000 / t);
  stats->frame_rate = FrameRateAverage();
  stats->rollback_frames = _sync._rollback_frames;
  stats->frame_delay = LocalFrameDelay();
  stats->frames_waited = _frames_waited;
  stats->rejected_inputs = _sync._rejected_inputs;
  stats->relay_ping = static_cast<int32_t>(_relay->AverageRoundTrip());
  stats->local_player = _local_player;
  stats->peer_count = _num_players - 1;
  _peer_stats.clear();
  for (int i = 0; i < _num_players; ++i) {
    const UdpProtocol& e = _endpoints[i];
    if (!e.HasTransport()) continue;
    _peer_stats.push_back(PeerStats{i, e._local_frame_advantage, e._round_trip_time, e._remote_frame_rate,
                                    e._remote_frame_delay});
  }
  // Seats without a transport were skipped, so the count is taken from the list itself and matches
  // the array behind peers.
  stats->peer_count = static_cast<int32_t>(_peer_stats.size());
  stats->peers = _peer_stats.data();
  _stats_snapshot = {true, now, _udp._packets_sent, _udp._packets_received, _udp._bytes_sent, _udp._bytes_received};
}

ErrorCode RollbackSession_StartRelay(SessionHolder* holder, SessionCallbacks* callbacks, void*, int input_size,
                                     int relay_session_value, const char* relay_host, uint16_t relay_port,
                                     uint64_t relay_connect_value, const char* user_token, bool manual_start,
                                     bool use_player_prefs) {
  delete holder->session;
  // Cleared before the new session is built, so the holder never keeps a pointer to the deleted
  // one if construction throws.
  holder->session = nullptr;
  auto* session = new P2PBackend(callbacks, input_size, relay_session_value, relay_host, relay_port,
                                 relay_connect_value, manual_start, use_player_prefs);
  holder->session = session;
  // The holder owns the new session by now, so it stays in place even when setting the token
  // returns an error.
  return session->SetUserToken(user_token);
}
