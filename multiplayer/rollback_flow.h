#pragma once
// The rollback game's own step, the frame it simulates for the session, its
// teardown, and the callbacks the session reaches the engine through.
#include <cstdint>

#include "multiplayer/lib/session.h"

// What the rollback step needs of the runner shell, which sits above this
// floor; the shell fills it at start-up. Null entries are skipped.
struct RollbackShellServices {
  void (*updateIO)() = nullptr;
  void (*updateFrame)() = nullptr;
  void (*drawFrame)() = nullptr;
  void (*collectStep)() = nullptr;  // a collection unless a room change is pending
  bool (*processRoomChange)() = nullptr;  // true when the game ended
  void (*setStepHook)(void (*hook)(void*)) = nullptr;  // null removes it
};
extern RollbackShellServices RollbackShell;

class GameSessionCallbacks : public SessionCallbacks {
 public:
  bool SaveGameState(uint8_t** state, int32_t* state_size, uint8_t** extra_state, int32_t* extra_value) override;
  bool CompressGameState(const uint8_t* state, int32_t length, uint8_t** out, int32_t* out_length) override;
  bool LoadGameState(uint8_t* state, int32_t state_size, uint8_t* extra_state, int32_t extra_value) override;
  bool DecompressGameState(const uint8_t* data, int32_t length, uint8_t** out, int32_t* out_length) override;
  void LogGameState(const char* filename, const uint8_t* state, int32_t length) override;
  bool CompareGameStates(const uint8_t* first, int32_t first_length, const uint8_t* second,
                         int32_t second_length) override;
  void* AllocateBuffer(uint32_t size) override;
  void FreeBuffer(void* buffer) override;
  bool SimulateFrame(int32_t ignored) override;
  bool OnEvent(SessionEvent* event) override;
  bool CanStartGame() override;
};
extern GameSessionCallbacks RollbackCallbacks;

// Sync-test checksum mismatches seen since start-up (tests read it).
extern int32_t g_RollbackMismatches;

// The step hook while a rollback game exists; the argument is not used.
void RollbackStep(void* ignored);
// One simulated frame; true when it was reported to the session.
bool RollbackAdvanceFrame();
// Ends the game: session, record, hook, deferral and input tables.
void ResetRollbackGame();

// The session events as script events (other events 78 and 77).
void DispatchRollbackEvent(int64_t id, struct QVObjectBase* param);
void DispatchRollbackStartEvent(bool firstStart, bool lateJoin);
// Microseconds of the runner clock until which the step only collects; 0: none.
extern int64_t RollbackWaitDeadline;

// Player objects.
class CLayer;
CLayer* FindPlayerLayer();
void CreatePlayerObject(CLayer* layer, int32_t playerId);
void CreatePlayerObjects();
bool Rollback_CanStartGame();
