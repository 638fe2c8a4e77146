#pragma once
// The local sync test: after every frame the previous frame is loaded and run
// again, and the frame number and state checksum must come out the same.
#include <cstdint>
#include <vector>

#include "multiplayer/lib/game_input.h"
#include "multiplayer/lib/session.h"
#include "multiplayer/lib/sync.h"

class SyncTestBackend : public RollbackSession {
 public:
  SyncTestBackend(SessionCallbacks* callbacks, int num_players, int input_size, bool manual_start,
                  bool use_player_prefs);

  ErrorCode DoPoll() override;
  ErrorCode AddPlayer(RollbackPlayer* player, int* handle) override;
  ErrorCode AddLocalInput(int handle, const uint8_t* values, int size) override;
  ErrorCode SynchronizeInput(uint8_t* values, int size, int* disconnect_flags) override;
  ErrorCode AdvanceFrame() override;
  ErrorCode SetRandomInput(bool on) override {
    _random_input = on;
    return ErrorCode::Ok;
  }
  ErrorCode SyncOnFrame(bool) override {
    _sync_mark = _sync.GetFrameCount();
    return ErrorCode::Ok;
  }
  ErrorCode StartGame() override;
  ErrorCode SendChat(const char* text, int to_player) override;
  ErrorCode SetPlayerPrefsFor(const uint8_t* data, int size, int player) override;
  ErrorCode SetPlayerPrefs(const uint8_t* data, int size) override { return SetPlayerPrefsFor(data, size, 0); }
  int GetConfirmedFrame() override;

 private:
  void Check(int32_t frame);

  SessionCallbacks* _callbacks;
  Sync _sync{nullptr};
  int _num_players;
  int _input_size;
  int32_t _last_verified_frame = 0;
  int32_t _sync_mark = -1;
  bool _checking = false;
  bool _running = false;
  bool _random_input = true;
  bool _manual_start;
  bool _use_player_prefs;
  bool _start_requested = false;
  bool _prefs_set = false;
  std::vector<GameInput> _current_inputs;
  std::vector<GameInput> _last_inputs;
  struct {
    int32_t frame = -1;
    uint32_t checksum = 0;
    std::vector<uint8_t> state;  // a private copy, reused from frame to frame
    std::vector<GameInput> inputs;
  } _saved;
};

// Replaces the held session with a new sync test.
ErrorCode RollbackSession_StartSyncTest(SessionHolder* holder, SessionCallbacks* callbacks, void* ignored,
                                        int num_players, int input_size, bool manual_start, bool use_player_prefs);
