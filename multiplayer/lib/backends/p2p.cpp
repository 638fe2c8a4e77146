/*
 * Plays a session among peers that exchange inputs over UDP. DoPoll drives it: it pumps the
 * sockets, turns endpoint events into queued remote inputs, re-runs frames that were predicted
 * wrongly and then works out the last confirmed frame. Local input goes the other way, through
 * _sync and out to the running endpoints. The methods share _local_connect_status, which holds the
 * last frame and a disconnected flag for each queue; disconnects and the confirmed frame are both
 * worked out from it. Input is refused while _synchronizing is set, so peers must be in step
 * before play.
 */
#include "multiplayer/lib/backends/p2p.h"

#include <arpa/inet.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "multiplayer/lib/address.h"
#include "multiplayer/lib/log.h"

namespace {

// Start value of the searches for a lowest frame. It comes back unchanged if no queue lowers it.
constexpr int32_t kNoLimit = 0x0EFFFFFF;

}  // namespace

P2PBackend::P2PBackend(SessionCallbacks* callbacks, int32_t input_size, int32_t relay_session_value,
                       const char* relay_host, uint16_t relay_port, uint64_t relay_connect_value, bool manual_start,
                       bool use_player_prefs)
    : _callbacks(callbacks),
      _input_size(input_size),
      _relay_session_value(relay_session_value),
      _relay_port(relay_port),
      _relay_connect_value(relay_connect_value),
      _manual_start(manual_start),
      _use_player_prefs(use_player_prefs) {
  _udp.Init(0, &_poll, this);
  // A null host becomes the empty text, which ParseHostAddress refuses. Construction then goes on
  // with address 0 instead of failing.
  if (!ParseHostAddress(relay_host != nullptr ? relay_host : "", &_relay_ip)) {
    Log("Failed to parse relay address %s\n", relay_host != nullptr ? relay_host : "");
    _relay_ip = 0;
  }
  _relay = std::make_unique<UdpRelayProtocol>(&_udp, relay_session_value, _relay_ip, htons(relay_port),
                                              relay_connect_value, use_player_prefs);
  _poll.Register(_relay.get());
}

P2PBackend::~P2PBackend() {
  _udp.Release();
  _poll.Clear();
}

uint16_t P2PBackend::BoundPort() const { return _udp.Socket() != nullptr ? _udp.Socket()->BoundPort() : 0; }

int32_t P2PBackend::LocalFrameDelay() const {
  if (_local_player < 0 || _local_player >= static_cast<int32_t>(_sync._input_queues.size())) return 0;
  return _sync._input_queues[_local_player].GetFrameDelay();
}

// The timeouts are copied from the backend, so values set before a player was added still reach
// its endpoint. The port comes in host order and is turned to network order here, to match
// PeerAddress.
void P2PBackend::SetUpEndpoint(UdpProtocol& endpoint, int32_t queue, uint32_t ip, uint16_t port_host_order,
                               int32_t relay_session_value) {
  endpoint.Init(&_udp, &_poll, queue, ip, htons(port_host_order), _local_connect_status, _join_frames,
                relay_session_value);
  endpoint._disconnect_timeout = _disconnect_timeout;
  endpoint._disconnect_notify_start = _disconnect_notify_start;
  // These are pointers into _sync, not copies, so the endpoint reads the current saved frames and
  // generation for as long as it lives.
  endpoint._saved_frames = &_sync;
  endpoint._session_generation = &_sync._current_generation;
  if (endpoint.HasTransport()) endpoint.Synchronize();
}

ErrorCode P2PBackend::AddPlayer(RollbackPlayer* player, int* handle) {
  if (player->type == RollbackPlayer::Spectator) {
    if (_num_spectators == kMaxSpectators) return ErrorCode::TooManySpectators;
    if (!_synchronizing) return ErrorCode::InvalidRequest;
    // Events name a spectator as 1000 plus this index, so the third one added is reported as
    // player 1002.
    const int index = _num_spectators++;
    UdpProtocol& endpoint = _spectators[index];
    // Spectators take the combined input of every player.
    endpoint._expected_input_size = 0;
    // Spectators are reached at their own address, not through the relay:
    // their queue number does not fit the routing byte.
    SetUpEndpoint(endpoint, 1000 + index, player->address, player->port, 0);
    return ErrorCode::Ok;
  }
  if (player->player_num < 1 || player->player_num > _num_players) return ErrorCode::PlayerOutOfRange;
  // Player numbers count from 1 and handles from 0. The handle is also the index into the
  // endpoints, the connect statuses and the input queues, so player 2 is entry 1 in all three.
  const int h = player->player_num - 1;
  *handle = h;
  if (player->type == RollbackPlayer::Remote) {
    // From here on, local input is answered with NotSynchronized until this flag is cleared.
    _synchronizing = true;
    _endpoints[h]._expected_input_size = _input_size;
    SetUpEndpoint(_endpoints[h], h, player->address, player->port, _relay_session_value);
  } else {
    _local_player = h;
    _endpoints[h]._is_local = true;
  }
  return ErrorCode::Ok;
}

std::vector<bool> P2PBackend::PresentPlayers(int32_t frame) const {
  std::vector<bool> present(static_cast<size_t>(_num_players), false);
  for (int i = 0; i < _num_players; ++i) {
    const UdpProtocol& e = _endpoints[i];
    // A remote player counts from the frame after its start frame: with _start_frame 10 it is
    // absent at frame 10 and present at 11.
    present[i] = e._is_local || (e.IsRunning() && frame > e._start_frame);
  }
  return present;
}

ErrorCode P2PBackend::AddLocalInput(int handle, const uint8_t* values, int size) {
  if (_sync._rollingback) return ErrorCode::InRollback;
  if (_synchronizing) return ErrorCode::NotSynchronized;
  if (handle < 0 || handle >= _num_players || size < 1 || size > GameInput::kCapacity) {
    return ErrorCode::PlayerOutOfRange;
  }
  GameInput input;
  input.init(values, size);
  const AddLocalInputResult result = _sync.AddLocalInput(handle, input, PresentPlayers(_sync.GetFrameCount()));
  if (result.code == ErrorCode::Ok && !result.inputs.empty()) {
    // One call can store no input or several. The status takes the newest, but all of them are
    // sent, because a peer refuses an input that leaves a gap after the last frame it holds.
    const GameInput& last = result.inputs.back();
    Log("setting local connect status for local queue %d to (%d, %d).\n", handle, last.generation, last.frame);
    SetStatusGeneration(_local_connect_status[handle], last.generation);
    _local_connect_status[handle].last_frame = last.frame;
    for (const GameInput& stored : result.inputs) {
      for (int i = 0; i < _num_players; ++i) {
        if (_endpoints[i].IsRunning()) _endpoints[i].SendInput(stored);
      }
    }
    // The relay is told the frame only when the count is a multiple of 60, such as 0, 60 and 120.
    if (_sync.GetFrameCount() % 60 == 0) _relay->SendFrameReport(last.frame);
  }
  return result.code;
}

ErrorCode P2PBackend::SynchronizeInput(uint8_t* values, int size, int* disconnect_flags) {
  if (_synchronizing) return ErrorCode::NotSynchronized;
  // When a player joins on the next frame, SyncOnFrame must succeed before any input is handed
  // out. With 100 in the set, this happens at frame 99.
  if (_join_frame_set.count(_sync.GetFrameCount() + 1) != 0) {
    const ErrorCode code = SyncOnFrame(false);
    if (code != ErrorCode::Ok) return code;
  }
  // The buffer takes the inputs of all the players: four players with 2 bytes each need at least 8
  // bytes.
  if (size < _num_players * _input_size) return ErrorCode::InvalidRequest;
  const int flags = _sync.SynchronizeInputs(values, size);
  if (disconnect_flags != nullptr) *disconnect_flags = flags;
  return ErrorCode::Ok;
}

ErrorCode P2PBackend::AdvanceFrame() {
  Log("End of frame (%d)...\n", _sync.GetFrameCount());
  const int32_t next = _sync.GetFrameCount() + 1;
  if (_join_frame_set.count(next) != 0) {
    // Several players can share one join frame, so all entries are searched before the frame
    // leaves the set. The events go out before the counter moves, so the game hears of the join
    // ahead of the frame it names.
    for (int i = 0; i < UDP_MSG_MAX_PLAYERS; ++i) {
      if (_join_frames[i] != next) continue;
      SessionEvent event{};
      event.code = PlayerJoined;
      event.u.player_joined.player = i;
      event.u.player_joined.frame = next;
      Emit(event);
    }
    _join_frame_set.erase(next);
  }
  _sync.IncrementFrame();
  DoPoll();
  return ErrorCode::Ok;
}

ErrorCode P2PBackend::DoPoll() {
  // Until the relay reaches state 4, a poll just moves packets. Peer events stay queued and no
  // start is checked.
  if (_relay->_state != 4) {
    _poll.Pump();
    return ErrorCode::Ok;
  }
  // A game that calls AdvanceFrame while frames are being re-run comes back here through DoPoll.
  // Returning keeps that poll from starting another re-simulation inside the first.
  if (_sync._rollingback) return ErrorCode::Ok;
  _poll.Pump();
  RelayEvent relay_event;
  while (_relay->PopEvent(&relay_event)) HandleRelayEvent(relay_event);
  UdpProtocol::Event event;
  for (int i = 0; i < _num_players; ++i) {
    while (_endpoints[i].GetEvent(&event)) OnPeerEvent(event, i);
  }
  for (int i = 0; i < _num_spectators; ++i) {
    while (_spectators[i].GetEvent(&event)) OnSpectatorEvent(event, i);
  }
  // Before the game has started there are no frames to correct, confirm or pace, so the rest of
  // the poll is skipped.
  if (_synchronizing || !_initialized) {
    CheckStartGame();
    return ErrorCode::Ok;
  }
  const int32_t framecount = _sync.GetFrameCount();
  if (_auto_frame_delay && framecount % 60 == 0) TuneFrameDelay();

  // Wrong predictions are corrected first, so that the state requests and the confirmed frame
  // below work on the corrected simulation.
  Resimulate();
  ServeStateRequests();
  if (_sync.GetFrameCount() % 30 == 0) {
    SampleFrameRate();
    const int32_t rate = FrameRateAverage();
    for (int i = 0; i < _num_players; ++i) _endpoints[i]._local_frame_rate = rate;
  }
  for (int i = 0; i < _num_players; ++i) _endpoints[i].SetLocalFrameNumber(_sync.GetFrameCount(), LocalFrameDelay());

  // With two players, a peer's word on its own queue is enough. With three or more, peers can have
  // received different frames of the same queue, so all their views must be compared.
  const int32_t total_min_confirmed = _num_players < 3 ? MinConfirmedTwoPlayers() : MinConfirmedManyPlayers();
  if (_report_checksums) ReportChecksums(total_min_confirmed);
  Log("last confirmed frame in p2p backend is %d.\n", total_min_confirmed);
  if (total_min_confirmed >= 0) {
    ROLLBACK_ASSERT(total_min_confirmed != INT_MAX);
    if (_num_spectators > 0 && _next_spectator_frame <= total_min_confirmed) SendToSpectators(total_min_confirmed);
    Log("setting confirmed frame in sync to %d.\n", total_min_confirmed);
    _sync._last_confirmed_frame = total_min_confirmed;
  }
  // Pacing advice is given at most once in 240 frames, and the endpoint that asks for the longest
  // wait decides: advice of 2 and 5 frames gives 5.
  if (_next_recommended_sync < _sync.GetFrameCount()) {
    _next_recommended_sync = _sync.GetFrameCount() + 240;
    int32_t recommended = 0;
    for (int i = 0; i < _num_players; ++i) {
      if (_endpoints[i].IsRunning()) recommended = std::max(recommended, _endpoints[i].RecommendFrameDelay());
    }
    if (recommended > 0) {
      SessionEvent e{};
      e.code = TimeSync;
      e.u.timesync.frames_ahead = recommended;
      Emit(e);
      _frames_waited += recommended;
    }
  }
  return ErrorCode::Ok;
}

void P2PBackend::Resimulate() {
  int32_t seek_to = -1;
  // CheckSimulation is true when no frame was wrong. Otherwise it sets seek_to, and
  // AdjustSimulation is false if it cannot re-run from there.
  if (_sync.CheckSimulation(&seek_to) || _sync.AdjustSimulation(seek_to)) return;
  // An input changed a frame that is no longer saved. Only a peer that
  // breaks the exchange sends one: it is disconnected instead.
  const int32_t oldest = _sync.OldestSavedFrame();
  std::vector<int> stale;
  for (int i = 0; i < _num_players; ++i) {
    InputQueue& queue = _sync._input_queues[i];
    const int32_t incorrect = queue.GetFirstIncorrectFrame();
    // With frame 40 as the oldest saved one, a queue first wrong at 43 can still be repaired,
    // while one first wrong at 35 is stale.
    if (incorrect == GameInput::NullFrame || _sync.CanLoadFrame(incorrect)) continue;
    Log("Disconnecting queue %d: its input changes frame %d, before the oldest saved frame %d.\n", i, incorrect,
        oldest);
    queue.ResetPrediction(incorrect);
    stale.push_back(i);
  }
  // This is a second loop because DisconnectQueue can re-run frames itself. By then the errors of
  // all stale queues must already be reset.
  for (int i : stale) {
    if (!StatusDisconnected(_local_connect_status[i])) DisconnectQueue(i, oldest);
  }
  // Other queues may still hold errors at frames that can be loaded, so the normal correction gets
  // a second try.
  if (_sync.CheckSimulation(&seek_to) || _sync.AdjustSimulation(seek_to)) return;
  // Nothing left can be re-run: the errors are dropped so that play goes on.
  for (InputQueue& queue : _sync._input_queues) {
    if (queue.GetFirstIncorrectFrame() != GameInput::NullFrame) queue.ResetPrediction(queue.GetFirstIncorrectFrame());
  }
}

int32_t P2PBackend::TunedFrameDelay(int32_t current, int32_t target) {
  if (target == current) return current;
  // The delay moves by at most 5 frames at a time, and a move of 2 or less is ignored so that it
  // does not flutter. From 4, a target of 12 gives 9, while a target of 6 leaves 4. From 18, a
  // target of 30 gives 23, which is cut to 20.
  const int32_t moved = target > current ? std::min(target, current + 5) : std::max(target, current - 5);
  if (std::abs(moved - current) <= 2) return current;
  return std::clamp(moved, 1, 20);
}

void P2PBackend::TuneFrameDelay() {
  if (_local_player < 0) return;
  // In 64 bits: the round trips come from the peers' and the relay's answers.
  int64_t rtt = static_cast<int64_t>(std::min<double>(_relay->AverageRoundTrip(), INT32_MAX)) * 2;
  for (int i = 0; i < _num_players; ++i) {
    // The shortest round trip wins, with twice the relay's average as the starting value.
    if (_endpoints[i]._connected && _endpoints[i]._round_trip_time < rtt) rtt = _endpoints[i]._round_trip_time;
  }
  // Half the round trip, as frames at 60 per second: 100 ms gives 50 * 60 / 1000 = 3 frames.
  const auto frames = static_cast<int32_t>(std::clamp<int64_t>((rtt / 2) * 60 / 1000, -1000, 1000));
  int32_t extra = 0;
  for (int i = 0; i < _num_players; ++i) {
    const UdpProtocol& e = _endpoints[i];
    // A peer with less delay than the trip takes is made up for on this side. With frames at 6 and
    // a peer delay of 4, extra is 2 and the target becomes 8.
    if (e._connected && e._remote_frame_delay < frames) extra = std::max(extra, frames - e._remote_frame_delay);
  }
  const int32_t current = LocalFrameDelay();
  const int32_t tuned = TunedFrameDelay(current, frames + extra);
  if (tuned != current) {
    _sync._input_queues[_local_player].SetFrameDelay(tuned);
  }
}

void P2PBackend::SampleFrameRate() {
  const int32_t framecount = _sync.GetFrameCount();
  // Polls can repeat within one frame, and a sample needs the count to have moved.
  if (framecount <= _frame_rate.last_frame) return;
  const uint32_t now = RollbackTimeMs();
  // The first call only records a starting point, and equal times would divide by zero. The
  // unsigned difference stays right when the millisecond clock wraps. As an example, 30 frames in
  // 500 ms give a sample of 60.
  if (_frame_rate.last_frame >= 0 && now != _frame_rate.last_time) {
    const double sample = static_cast<double>(framecount - _frame_rate.last_frame) * 1000.0 /
                          static_cast<double>(now - _frame_rate.last_time);
    _frame_rate.samples[_frame_rate.sample_count % 10] = static_cast<int32_t>(std::lround(sample));
    ++_frame_rate.sample_count;
  }
  _frame_rate.last_frame = framecount;
  _frame_rate.last_time = now;
}

int32_t P2PBackend::FrameRateAverage() const {
  float sum = 0;
  for (int32_t s : _frame_rate.samples) sum += static_cast<float>(s);
  // The divisor matches the ring of ten that SampleFrameRate fills, so the two must change
  // together.
  return static_cast<int32_t>(std::lround(sum / 10.0f));
}

int32_t P2PBackend::MinConfirmedTwoPlayers() {
  int32_t total = kNoLimit;
  for (int i = 0; i < _num_players; ++i) {
    bool queue_connected = true;
    // The peer is asked about its own queue: this tells whether peer i has marked itself as
    // disconnected.
    if (_endpoints[i].IsRunning()) queue_connected = !StatusDisconnected(_endpoints[i]._peer_connect_status[i]);
    const ConnectStatus& local = _local_connect_status[i];
    // A disconnected queue no longer holds the minimum back. With last frames 20 and 17, the total
    // is 17 while both are connected.
    if (!StatusDisconnected(local)) total = std::min(total, local.last_frame);
    Log("  local endp: connected = %d, last_received = %d, total_min_confirmed = %d.\n", !StatusDisconnected(local),
        local.last_frame, total);
    if (!queue_connected && !StatusDisconnected(local)) {
      Log("disconnecting i %d by remote request.\n", i);
      DisconnectQueue(i, total);
    }
    Log("  total_min_confirmed = %d.\n", total);
  }
  return total;
}

int32_t P2PBackend::MinConfirmedManyPlayers() {
  int32_t total = kNoLimit;
  for (int i = 0; i < _num_players; ++i) {
    Log("considering queue %d.\n", i);
    int32_t queue_min = kNoLimit;
    bool queue_connected = true;
    for (int j = 0; j < _num_players; ++j) {
      if (_endpoints[j].IsRunning()) {
        const ConnectStatus& view = _endpoints[j]._peer_connect_status[i];
        queue_connected = queue_connected && !StatusDisconnected(view);
        // The lowest frame any running peer has of this queue counts. Views of 30 and 28 with a
        // local 31 give 28, as frame 29 has not reached everyone.
        queue_min = std::min(queue_min, view.last_frame);
        Log("  endpoint %d: connected = %d, last_received = %d, queue_min_confirmed = %d.\n", j,
            !StatusDisconnected(view), view.last_frame, queue_min);
      } else {
        Log("  endpoint %d: ignoring... not running.\n", j);
      }
    }
    const ConnectStatus& local = _local_connect_status[i];
    if (!StatusDisconnected(local)) queue_min = std::min(queue_min, local.last_frame);
    Log("  local endp: connected = %d, last_received = %d, queue_min_confirmed = %d.\n", !StatusDisconnected(local),
        local.last_frame, queue_min);
    // One peer that saw the queue disconnect is enough to drop it here. A queue already dropped is
    // handled again only if a peer got fewer frames: with 25 here and 22 there, the disconnect
    // moves back to 22, so that the peers agree on where its input ends.
    if (queue_connected) {
      total = std::min(total, queue_min);
    } else if (!StatusDisconnected(local) || queue_min < local.last_frame) {
      Log("disconnecting queue %d by remote request.\n", i);
      DisconnectQueue(i, queue_min);
    }
    Log("  total_min_confirmed = %d.\n", total);
  }
  return total;
}

void P2PBackend::SendToSpectators(int32_t total_min_confirmed) {
  const int32_t size = _num_players * _input_size;
  // The combined input must fit one record.
  if (size < 1 || size > GameInput::kCapacity) {
    // Frames that cannot be sent are stepped over, so the next poll does not come back to them.
    _next_spectator_frame = total_min_confirmed + 1;
    return;
  }
  // A spectator holds 64 frames; a poll never sends more than that.
  const int32_t last = std::min(total_min_confirmed, _next_spectator_frame + 63);
  // With frame 100 next and 200 confirmed, this poll sends 100 to 163 and the following one goes
  // on at 164.
  while (_next_spectator_frame <= last) {
    Log("pushing frame %d to spectators.\n", _next_spectator_frame);
    GameInput input;
    input.init(nullptr, size);
    input.frame = _next_spectator_frame;
    _sync.GetConfirmedInputs(input.bits, size, _next_spectator_frame);
    for (int s = 0; s < _num_spectators; ++s) _spectators[s].SendInput(input);
    ++_next_spectator_frame;
  }
}

ErrorCode P2PBackend::DisconnectPlayer(int handle) {
  if (handle < 0 || handle >= _num_players) return ErrorCode::PlayerOutOfRange;
  if (StatusDisconnected(_local_connect_status[handle])) return ErrorCode::PlayerDisconnected;
  if (handle != _local_player) {
    // A remote player leaves at the last frame received from it, so the input that did arrive
    // still counts.
    const int32_t frame = _local_connect_status[handle].last_frame;
    Log("Disconnecting queue %d at frame %d by user request.\n", handle, frame);
    DisconnectQueue(handle, frame);
  } else {
    Log("Disconnecting local player %d at frame %d by user request.\n", handle,
        _local_connect_status[handle].last_frame);
    // Leaving oneself cuts all the connections that have a transport. The current frame is passed,
    // which is not in the past, so DisconnectQueue re-runs nothing.
    for (int i = 0; i < _num_players; ++i) {
      if (_endpoints[i].HasTransport()) DisconnectQueue(i, _sync.GetFrameCount());
    }
  }
  return ErrorCode::Ok;
}

void P2PBackend::DisconnectQueue(int queue, int32_t frame) {
  ConnectStatus& status = _local_connect_status[queue];
  // The frames before the oldest saved one cannot be played again: the
  // disconnect starts where re-simulation can, and never moves later.
  const int32_t oldest = _sync.OldestSavedFrame();
  if (frame >= 0 && frame < _sync.GetFrameCount() && oldest >= 0 && frame < oldest) {
    Log("Queue %d cannot disconnect at frame %d, before the oldest saved frame %d.\n", queue, frame, oldest);
    // A queue that already ended at or before the oldest saved frame stays as it is. With an end
    // at 35 and 40 the oldest, a request for 30 returns here, since 40 would move the end later.
    if (StatusDisconnected(status) && oldest >= status.last_frame) return;
    frame = oldest;
  }
  _endpoints[queue].Disconnect();
  Log("Changing queue %d local connect status for last frame from %d to %d on disconnect request (current: %d).\n",
      queue, status.last_frame, frame, _sync.GetFrameCount());
  status.last_frame = frame;
  status.flags |= 1;
  // Only frames already played need to be run again. During a rollback no second one is started
  // from here.
  if (frame >= 0 && frame < _sync.GetFrameCount() && !_sync._rollingback) {
    Log("adjusting simulation to account for the fact that %d disconnected @ %d.\n", queue, frame);
    if (!_sync.AdjustSimulation(frame)) Log("Queue %d disconnects without re-simulation.\n", queue);
    Log("finished adjusting simulation.\n");
  }
  SessionEvent event{};
  event.code = DisconnectedFromPeer;
  event.u.disconnected.player = queue;
  Emit(event);
  // There may now be one peer less to wait for, so the start is checked again.
  CheckStartGame();
}

ErrorCode P2PBackend::GetNetworkStats(NetworkStats* stats, int handle) {
  if (handle < 0 || handle >= _num_players) return ErrorCode::PlayerOutOfRange;
  _endpoints[handle].GetNetworkStats(stats);
  return ErrorCode::Ok;
}

ErrorCode P2PBackend::SetFrameDelay(int frames) {
  // A negative value turns automatic tuning on, and any other value turns it off. A fixed delay is
  // held between 1 and 20, so 0 gives 1 and 50 gives 20.
  _auto_frame_delay = frames < 0;
  if (frames >= 0 && _local_player >= 0 && frames != LocalFrameDelay()) {
    _sync._input_queues[_local_player].SetFrameDelay(std::clamp(frames, 1, 20));
  }
  return ErrorCode::Ok;
}

ErrorCode P2PBackend::SetDisconnectTimeout(int ms) {
  // The value is kept as well as passed on, because SetUpEndpoint gives it to endpoints that are
  // added later.
  _disconnect_timeout = ms;
  for (UdpProtocol& e : _endpoints) {
    if (e.HasTransport()) e._disconnect_timeout = ms;
  }
  return ErrorCode::Ok;
}

ErrorCode P2PBackend::SetDisconnectNotifyStart(int ms) {
  _disconnect_notify_start = ms;
  for (UdpProtocol& e : _endpoints) {
    if (e.HasTransport()) e._disconnect_notify_start = ms;
  }
  return ErrorCode::Ok;
}

ErrorCode P2PBackend::SetReportChecksums(bool on) {
  _report_checksums = on;
  return ErrorCode::Ok;
}

ErrorCode P2PBackend::SetNetworkDelay(int ms) {
  for (UdpProtocol& e : _endpoints) {
    if (e.IsRunning()) e._send_latency = ms;
  }
  _relay->_send_latency = ms;
  return ErrorCode::Ok;
}

// The first endpoint that matches takes the packet, with players asked before spectators. A packet
// that matches none is dropped without a log line.
void P2PBackend::OnMsg(const PeerAddress& from, const uint8_t* msg, int length) {
  for (int i = 0; i < _num_players; ++i) {
    if (_endpoints[i].Matches(from, msg, length)) {
      _endpoints[i].OnMsg(msg, length);
      return;
    }
  }
  for (int i = 0; i < _num_spectators; ++i) {
    if (_spectators[i].Matches(from, msg, length)) {
      _spectators[i].OnMsg(msg, length);
      return;
    }
  }
}

void P2PBackend::OnRelayMsg(const PeerAddress&, const UdpRelayMsg& msg, int length) {
  const char* why = "";
  // The fields are checked against the received length before the message is logged or handled.
  if (!CheckRelayMsg(msg, length, &why)) {
    Log("dropping malformed %s message (%s)\n", RelayMsgName(msg.type), why);
    return;
  }
  Log("Received relay msg: %u, type: %u.\n", msg.message_id, msg.type);
  _relay->OnRelayMsg(msg);
}

// Players and spectators share this translation and differ only in the handle. Input and
// Disconnected fall through to the default, because the two callers deal with them.
void P2PBackend::OnEndpointEvent(const UdpProtocol::Event& event, int handle) {
  SessionEvent e{};
  switch (event.type) {
    case UdpProtocol::Event::Connected:
      e.code = ConnectedToPeer;
      e.u.connected.player = handle;
      Emit(e);
      break;
    case UdpProtocol::Event::Synchronizing:
      e.code = SynchronizingWithPeer;
      e.u.synchronizing.player = handle;
      e.u.synchronizing.count = event.count;
      e.u.synchronizing.total = event.total;
      Emit(e);
      break;
    case UdpProtocol::Event::Synchronized:
      e.code = SynchronizedWithPeer;
      e.u.synchronized.player = handle;
      Emit(e);
      CheckStartGame();
      break;
    case UdpProtocol::Event::NetworkInterrupted:
      e.code = ConnectionInterrupted;
      e.u.connection_interrupted.player = handle;
      e.u.connection_interrupted.disconnect_timeout = event.disconnect_timeout;
      Emit(e);
      break;
    case UdpProtocol::Event::NetworkResumed:
      e.code = ConnectionResumed;
      e.u.connection_resumed.player = handle;
      Emit(e);
      break;
    default: break;
  }
}

void P2PBackend::OnPeerEvent(const UdpProtocol::Event& event, int queue) {
  OnEndpointEvent(event, queue);
  if (event.type == UdpProtocol::Event::Input) {
    ConnectStatus& status = _local_connect_status[queue];
    // Late input must not move last_frame, which now marks where the queue was cut off.
    if (StatusDisconnected(status)) return;
    GameInput input = event.input;
    const char* why = "";
    if (!RemoteInputFits(status, input, &why)) {
      Log("dropping malformed %s message (%s)\n", "game-compressed-input", why);
      return;
    }
    // Input from before the current generation is not queued, but the status below still moves on.
    // If 50 was the last frame, an old 51 is dropped and 52 is then the next in order.
    if (input.generation < _sync._current_generation) {
      Log("Dropping received input from old generation frame (%d, %d).\n", input.generation, input.frame);
    } else {
      _sync.AddRemoteInput(queue, input);
    }
    Log("setting remote connect status for queue %d to %d\n", queue, event.input.frame);
    SetStatusGeneration(status, event.input.generation);
    status.last_frame = event.input.frame;
  } else if (event.type == UdpProtocol::Event::Disconnected) {
    // The same path as a request by the user, so DisconnectQueue sends the event to the game.
    DisconnectPlayer(queue);
  }
}

bool P2PBackend::RemoteInputFits(const ConnectStatus& status, const GameInput& input, const char** why) const {
  // The queue takes inputs in order: a gap or an input of the wrong size
  // cannot come from a peer that follows the exchange.
  const int32_t generation = StatusGeneration(status);
  // With 50 as the last frame, 51 fits and 52 is a gap. An input of an older generation must be
  // exactly 51, while one of the same generation may also repeat an earlier frame. A newer
  // generation may step back, for instance to frame 45 of generation 45, if 45 can still be
  // loaded.
  if (input.size != _input_size || input.frame > status.last_frame + 1 ||
      (input.generation < generation && input.frame != status.last_frame + 1)) {
    *why = "input out of order";
    return false;
  }
  // A newer generation starts at or after the frame that names it, and
  // where the game can still roll back to.
  if (input.generation > generation && (input.frame < input.generation || input.frame < _sync.OldestSavedFrame())) {
    *why = "new generation out of reach";
    return false;
  }
  return true;
}

void P2PBackend::OnSpectatorEvent(const UdpProtocol::Event& event, int index) {
  OnEndpointEvent(event, 1000 + index);
  if (event.type == UdpProtocol::Event::Disconnected) {
    // A spectator has no input queue, so no frames need correcting: its endpoint is closed and the
    // event is sent directly, without DisconnectQueue.
    _spectators[index].Disconnect();
    SessionEvent e{};
    e.code = DisconnectedFromPeer;
    e.u.disconnected.player = 1000 + index;
    Emit(e);
  }
}
