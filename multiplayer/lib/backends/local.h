/*
 * Holds the state of an offline session: an input accumulator, a frame counter and the flags that
 * decide when play may begin. The overrides answer at once from this state, since there is no peer
 * to wait for.
 */
#pragma once
// Single player without a network: gathers the local input and counts frames.
#include <cstdint>

#include "multiplayer/lib/game_input.h"
#include "multiplayer/lib/session.h"

class LocalBackend : public RollbackSession {
 public:
  LocalBackend(SessionCallbacks* callbacks, bool manual_start, bool use_player_prefs)
      : _callbacks(callbacks), _manual_start(manual_start), _use_player_prefs(use_player_prefs) {}

  ErrorCode DoPoll() override;
  ErrorCode AddPlayer(RollbackPlayer* player, int* handle) override;
  ErrorCode AddLocalInput(int handle, const uint8_t* values, int size) override;
  ErrorCode SynchronizeInput(uint8_t* values, int size, int* disconnect_flags) override;
  ErrorCode AdvanceFrame() override;
  // The only input is local and is never predicted, so there is nothing to bring in line here.
  ErrorCode SyncOnFrame(bool) override { return ErrorCode::Ok; }
  ErrorCode StartGame() override;
  ErrorCode SendChat(const char* text, int to_player) override;
  ErrorCode SetPlayerPrefs(const uint8_t* data, int size) override;
  int GetConfirmedFrame() override { return _frame; }

 private:
  // Borrowed: the session does not free it, so it must outlive the session.
  SessionCallbacks* _callbacks;
  bool _running = false;
  // The first AdvanceFrame makes this 0.
  int32_t _frame = -1;
  uint8_t _input[GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS] = {};
  bool _manual_start;
  bool _use_player_prefs;
  bool _prefs_set = false;
  bool _start_requested = false;
};

// Replaces the held session with a new local one.
ErrorCode RollbackSession_StartLocal(SessionHolder* holder, SessionCallbacks* callbacks, bool manual_start,
                                     bool use_player_prefs);
