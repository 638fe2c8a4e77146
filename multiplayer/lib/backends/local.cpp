/*
 * Runs a one-player session with no network: input bytes gather in _input, SynchronizeInput hands
 * them back and AdvanceFrame clears them for the next frame. Running, chat and preference events
 * go straight to the callbacks through the shared offline helpers. A poll must come before the
 * first input, because AddLocalInput refuses until DoPoll has told Running.
 */
#include "multiplayer/lib/backends/local.h"

#include <cstring>

#include "multiplayer/lib/backends/offline_events.h"
#include "multiplayer/lib/log.h"

ErrorCode LocalBackend::DoPoll() {
  EmitRunningOnce(_callbacks, &_running, _manual_start || _use_player_prefs, _start_requested);
  return ErrorCode::Ok;
}

ErrorCode LocalBackend::AddPlayer(RollbackPlayer* player, int* handle) {
  if (player->player_num != 1) return ErrorCode::PlayerOutOfRange;
  *handle = 0;
  return ErrorCode::Ok;
}

ErrorCode LocalBackend::AddLocalInput(int, const uint8_t* values, int size) {
  if (!_running) return ErrorCode::NotSynchronized;
  ROLLBACK_ASSERT(size >= 0 && size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS);
  // Several calls in one frame combine.
  for (int i = 0; i < size; ++i) _input[i] |= values[i];
  return ErrorCode::Ok;
}

// Reading does not clear the accumulator, so a second call in the same frame gives the same bytes.
ErrorCode LocalBackend::SynchronizeInput(uint8_t* values, int size, int* disconnect_flags) {
  // Bytes asked for past the accumulator read as zero.
  const int n = size < static_cast<int>(sizeof _input) ? size : static_cast<int>(sizeof _input);
  if (n > 0) std::memcpy(values, _input, static_cast<size_t>(n));
  if (size > n) std::memset(values + n, 0, static_cast<size_t>(size - n));
  *disconnect_flags = 0;
  return ErrorCode::Ok;
}

ErrorCode LocalBackend::AdvanceFrame() {
  ++_frame;
  std::memset(_input, 0, sizeof _input);
  return ErrorCode::Ok;
}

ErrorCode LocalBackend::StartGame() {
  // Preferences must be accepted before the start. The request itself is just a flag, which the
  // next DoPoll turns into Running.
  if (_use_player_prefs && !_prefs_set) return ErrorCode::InvalidRequest;
  _start_requested = true;
  return ErrorCode::Ok;
}

ErrorCode LocalBackend::SendChat(const char* text, int to_player) {
  EmitChat(_callbacks, text, to_player);
  return ErrorCode::Ok;
}

ErrorCode LocalBackend::SetPlayerPrefs(const uint8_t* data, int size) {
  return EmitPlayerPrefs(_callbacks, _use_player_prefs, _running, &_prefs_set, data, size, 0);
}

ErrorCode RollbackSession_StartLocal(SessionHolder* holder, SessionCallbacks* callbacks, bool manual_start,
                                     bool use_player_prefs) {
  // The holder owns its session: the old one is destroyed before the new one is built.
  delete holder->session;
  holder->session = new LocalBackend(callbacks, manual_start, use_player_prefs);
  return ErrorCode::Ok;
}
