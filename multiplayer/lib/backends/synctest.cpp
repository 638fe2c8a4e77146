#include "multiplayer/lib/backends/synctest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Host/Debug/Debugger.h"
#include "multiplayer/lib/backends/offline_events.h"
#include "multiplayer/lib/log.h"

namespace {

// Without a debugger the mismatch has been written out; the run goes on.
void Break() { host::debug::BreakIfDebugged("Rollback: no debugger attached, continuing\n"); }

}  // namespace

SyncTestBackend::SyncTestBackend(SessionCallbacks* callbacks, int num_players, int input_size, bool manual_start,
                                 bool use_player_prefs)
    : _callbacks(callbacks),
      _num_players(num_players),
      _input_size(input_size),
      _manual_start(manual_start),
      _use_player_prefs(use_player_prefs),
      _current_inputs(static_cast<size_t>(num_players > 0 ? num_players : 0)),
      _last_inputs(_current_inputs.size()) {
  ROLLBACK_ASSERT(input_size >= 0 && input_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS);
  // Only the frame count and the ring of saved frames are used.
  _sync.Init(callbacks, 8, 0, 0);
  for (GameInput& in : _current_inputs) in = GameInput{0, 0, 0, {}};
  _saved.inputs = _current_inputs;
}

ErrorCode SyncTestBackend::DoPoll() {
  EmitRunningOnce(_callbacks, &_running, _manual_start || _use_player_prefs, _start_requested);
  return ErrorCode::Ok;
}

ErrorCode SyncTestBackend::AddPlayer(RollbackPlayer* player, int* handle) {
  if (player->player_num < 1 || player->player_num > _num_players) return ErrorCode::PlayerOutOfRange;
  *handle = player->player_num - 1;
  return ErrorCode::Ok;
}

ErrorCode SyncTestBackend::AddLocalInput(int handle, const uint8_t* values, int size) {
  if (!_running) return ErrorCode::NotSynchronized;
  ROLLBACK_ASSERT(handle >= 0 && handle < _num_players);
  ROLLBACK_ASSERT(size >= 0 && size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS);
  for (int i = 0; i < size; ++i) _current_inputs[handle].bits[i] |= values[i];
  return ErrorCode::Ok;
}

ErrorCode SyncTestBackend::SynchronizeInput(uint8_t* values, int size, int* disconnect_flags) {
  if (!_checking) {
    if (_sync.GetFrameCount() == 0) _sync.SaveCurrentFrame();
    if (_random_input && _num_players > 1) {
      for (int p = 1; p < _num_players; ++p) {
        for (int i = 0; i < _input_size; ++i) _current_inputs[p].bits[i] = static_cast<uint8_t>(std::rand() & 0xFF);
      }
    }
    _last_inputs = _current_inputs;
  } else {
    // The re-run hands out what the frame was first given.
    _last_inputs = _saved.inputs;
  }
  for (int p = 0; p < _num_players; ++p) {
    const int offset = p * _input_size;
    if (offset >= size) break;
    const int n = size - offset < _input_size ? size - offset : _input_size;
    std::memcpy(values + offset, _last_inputs[p].bits, static_cast<size_t>(n));
  }
  *disconnect_flags = 0;
  return ErrorCode::Ok;
}

ErrorCode SyncTestBackend::AdvanceFrame() {
  const int32_t previous = _sync.GetFrameCount();
  _sync.IncrementFrame();
  for (GameInput& in : _current_inputs) std::memset(in.bits, 0, sizeof in.bits);
  if (_checking) return ErrorCode::Ok;

  const int32_t frame = _sync.GetFrameCount();
  const SavedFrame& last = _sync.FindSavedFrame(_sync._last_saved_frame);
  _saved.frame = frame;
  _saved.inputs = _last_inputs;
  _saved.state.assign(last.state, last.state + (last.state != nullptr ? last.state_size : 0));
  _saved.checksum = last.checksum;

  // The two frames after a room change are not checked.
  if (previous != _sync_mark && previous != _sync_mark + 1) {
    if (frame <= _last_verified_frame) return ErrorCode::Ok;
    Check(frame);
  }
  _last_verified_frame = frame;
  return ErrorCode::Ok;
}

void SyncTestBackend::Check(int32_t frame) {
  _sync.LoadFrame(_last_verified_frame);
  _checking = true;
  _callbacks->SimulateFrame(0);

  if (_saved.frame != _sync.GetFrameCount()) {
    std::fprintf(stderr, "Frame number %d does not match saved frame number %d\n", _sync.GetFrameCount(),
                 _saved.frame);
    Break();
  }
  const SavedFrame& rerun = _sync.FindSavedFrame(_sync._last_saved_frame);
  if (rerun.checksum != _saved.checksum) {
    const int32_t savedSize = static_cast<int32_t>(_saved.state.size());
    _callbacks->LogGameState("state-original.log", _saved.state.data(), savedSize);
    _callbacks->LogGameState("state-rollback.log", rerun.state, rerun.state_size);
    _callbacks->CompareGameStates(_saved.state.data(), savedSize, rerun.state, rerun.state_size);
    std::fprintf(stderr, "Checksum for frame %d does not match saved (%u != %u)\n", frame, rerun.checksum,
                 _saved.checksum);
    Break();
  }
  _checking = false;
}

ErrorCode SyncTestBackend::StartGame() {
  if (_use_player_prefs && !_prefs_set) return ErrorCode::InvalidRequest;
  _start_requested = true;
  return ErrorCode::Ok;
}

ErrorCode SyncTestBackend::SendChat(const char* text, int to_player) {
  EmitChat(_callbacks, text, to_player);
  return ErrorCode::Ok;
}

ErrorCode SyncTestBackend::SetPlayerPrefsFor(const uint8_t* data, int size, int player) {
  return EmitPlayerPrefs(_callbacks, _use_player_prefs, _running, &_prefs_set, data, size, player);
}

int SyncTestBackend::GetConfirmedFrame() {
  const int frame = _checking ? _sync.GetFrameCount() : _sync.GetFrameCount() - 1;
  return frame < 0 ? 0 : frame;
}

ErrorCode RollbackSession_StartSyncTest(SessionHolder* holder, SessionCallbacks* callbacks, void*, int num_players,
                                        int input_size, bool manual_start, bool use_player_prefs) {
  delete holder->session;
  holder->session = new SyncTestBackend(callbacks, num_players, input_size, manual_start, use_player_prefs);
  return ErrorCode::Ok;
}
