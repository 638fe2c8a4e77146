/*
 * Drives a rollback game step by step. RollbackStep swaps in the game's random stream, polls the
 * session, simulates at most one new frame, draws, and puts the engine's stream back. A new frame
 * and one the session asks for through SimulateFrame both run RollbackAdvanceFrame, so they follow
 * the same path. The session is reached through the global holder, which a poll may leave empty.
 * Leaving only sets a flag, and the next step then tears the game down.
 */
#include "multiplayer/rollback_flow.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/Debug/Overlay/Debug_FrameProfiler.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Platform/FrameClock.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"
#include "multiplayer/rollback_builtins.h"
#include "multiplayer/rollback_diff.h"
#include "multiplayer/rollback_input.h"
#include "multiplayer/rollback_managed.h"
#include "multiplayer/rollback_snapshot.h"
#include "multiplayer/rollback_state.h"

RollbackShellServices RollbackShell;
GameSessionCallbacks RollbackCallbacks;
int32_t g_RollbackMismatches = 0;
int64_t RollbackWaitDeadline = 0;

namespace {

constexpr uint32_t kCollectorColour = 0xFFFF0000;
constexpr const char* kCollectorSection = "Garbage Collector";

// There is one slot, so the two swaps below must alternate: taking the game's stream twice in a
// row would overwrite the saved engine stream with the game's.
RandomState s_EngineRandom;

// The game's stream in place of the engine's, with the seed locked.
void UseGameRandom() {
  s_EngineRandom = g_Random;
  static_assert(sizeof(RollbackState.gameRandomState) == sizeof(g_Random.state));
  memcpy(g_Random.state, RollbackState.gameRandomState, sizeof(g_Random.state));
  g_Random.index = RollbackState.gameRandomIndex;
  g_Random.seed = RollbackState.gameRandomSeed;
  RandomSeedReadOnly = true;
}

// The game's stream stored back, the engine's in place again.
void UseEngineRandom() {
  // Stored before g_Random is overwritten, otherwise the numbers drawn in this step would be lost
  // and the next step would repeat them.
  memcpy(RollbackState.gameRandomState, g_Random.state, sizeof(g_Random.state));
  RollbackState.gameRandomIndex = g_Random.index;
  RollbackState.gameRandomSeed = g_Random.seed;
  RandomSeedReadOnly = false;
  g_Random = s_EngineRandom;
}

void Call(void (*fn)()) {
  if (fn != nullptr) fn();
}

SessionHolder* Holder() { return RollbackSessionHolder; }
// Looked up afresh at each use, because an event raised inside a session call can end the game.
RollbackSession* Session() { return RollbackSessionHolder != nullptr ? RollbackSessionHolder->session : nullptr; }

// The synced room change after the update; false when the frame is to be
// run again.
bool SyncRoomChange() {
  if (PendingRoomChange == kRoomChangeNone) return true;
  const int32_t room = PendingRoomChange;
  RollbackSession* session = Session();
  if (session == nullptr || session->SyncOnFrame(true) != ErrorCode::Ok) {
    ErrorConsole->Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                         static_cast<long>(RollbackState.currentFrame), room);
    // The request is dropped, so the rerun has to ask for the room again. The false return also
    // stops the caller before it raises currentFrame, which keeps the frame number the same.
    PendingRoomChange = kRoomChangeNone;
    return false;
  }
  ErrorConsole->Output("Success sync_on_frame: %ld, change room to %d.\n", static_cast<long>(RollbackState.currentFrame),
                       room);
  return true;
}

}  // namespace

void ResetRollbackGame() {
  ErrorConsole->Output("Resetting the game state\n");
  if (RollbackSessionHolder != nullptr) {
    // The session goes first, since the holder has the pointer to it.
    delete RollbackSessionHolder->session;
    delete RollbackSessionHolder;
    RollbackSessionHolder = nullptr;
  }
  // The last event's struct is no longer readable through the variable.
  if (RollbackState.eventParam != nullptr) GC_RemoveRoot(RollbackState.eventParam);
  // Follows the root removal above, which still needs eventParam from this record.
  RollbackState.Reset();
  RollbackWaitDeadline = 0;
  if (RollbackShell.setStepHook != nullptr) RollbackShell.setStepHook(nullptr);
  DeferredManagedDestruction = 0;
  RollbackInput_Clear();
  RollbackMockInputs_Clear();
}

// Runs one frame on inputs the session has agreed. A false return at any point leaves the frame
// unreported, as session->AdvanceFrame is reached only at the end.
bool RollbackAdvanceFrame() {
  RollbackSession* session = Session();
  if (session == nullptr) return false;
  int disconnectFlags = 0;
  RollbackInputBlock& synced = RollbackInputTables.syncedThisFrame;
  // The session writes all players' bytes straight into the shared block, and
  // RollbackInput_Advance then splits them per player. Both must come before updateFrame, which
  // would otherwise run on the inputs of the frame before.
  if (session->SynchronizeInput(synced.bytes.data(), synced.size(), &disconnectFlags) != ErrorCode::Ok) return false;
  RollbackInput_Advance();
  Call(RollbackShell.updateFrame);
  if (RollbackState.leaving != 0) return false;
  if (!SyncRoomChange()) return false;
  // Raised before a room change is carried out, so the new room's player objects and start event
  // already belong to the next frame number.
  RollbackState.currentFrame += 1;
  RollbackFrameCopies::SetCurrent(RollbackState.currentFrame);
  RollbackFrameCopies::SetConfirmed(session->GetConfirmedFrame());
  // A request still pending here has passed SyncRoomChange. Players are created only once the new
  // room exists, and the start event follows so that it can find them.
  if (PendingRoomChange != kRoomChangeNone) {
    const bool ended = RollbackShell.processRoomChange != nullptr && RollbackShell.processRoomChange();
    if (ended) return false;
    CheckInstanceReferences();
    CreatePlayerObjects();
    DispatchRollbackStartEvent(false, false);
  }
  session->AdvanceFrame();
  return true;
}

void RollbackStep(void*) {
  // Teardown waits for the start of a step, before this step has made any session call, so the
  // session is not deleted beneath its own code.
  if (RollbackState.leaving != 0) {
    ResetRollbackGame();
    return;
  }
  if (Holder() == nullptr) return;
  UseGameRandom();
  FrameProfiler_Push(kCollectorColour, kCollectorSection);
  FrameProfiler_Pop();
  RenderStateManager::MarkAllDirty();
  RenderStateManager::Flush();
  if (RollbackSession* session = Session()) {
    session->DoPoll();
    // The poll may have ended the game through an event.
    if (RollbackSession* still = Session()) still->GetStats(&RollbackSessionHolder->stats);
  }
  // The session was polled above, so it is still served during the wait, but nothing is simulated
  // or drawn. With a deadline of 5000000, a step at 4990000 only collects; one at 5000000 clears
  // the deadline and goes on.
  if (RollbackWaitDeadline != 0) {
    if (Timing_GetTime() < RollbackWaitDeadline) {
      Call(RollbackShell.collectStep);
      UseEngineRandom();
      return;
    }
    RollbackWaitDeadline = 0;
  }
  Call(RollbackShell.updateIO);
  bool simulate = true;
  // Before the session runs, the room still updates, but with managed objects locked and without
  // counting a frame.
  if (RollbackState.running == 0) {
    ManagedObjectGuard_Raise(kManagedGuardBeforeStart);
    Call(RollbackShell.updateFrame);
    ManagedObjectGuard_Lower();
    simulate = false;
  }
  // The flag is set before the dispatch so the event goes out once. If the event asks for a room
  // change, simulation is held back for this step.
  if (simulate && RollbackState.startEventSent == 0) {
    RollbackState.startEventSent = 1;
    DispatchRollbackStartEvent(true, RollbackState.joinedLate != 0);
    if (PendingRoomChange != kRoomChangeNone) simulate = false;
  }
  if (simulate) {
    if (RollbackState.playersPending != 0) {
      RollbackState.playersPending = 0;
      CheckInstanceReferences();
      if (RollbackState.joinedLate == 0) CreatePlayerObjects();
    }
    // With no local player there is no input to hand over, so the frame advances directly.
    // Otherwise it advances only if the session accepts the input; a refusal skips simulation for
    // this step while drawing continues.
    if (RollbackState.localPlayer == -1) {
      RollbackAdvanceFrame();
    } else if (RollbackSession* session = Session()) {
      const uint8_t* local = Rollback_SampleLocalInput();
      if (session->AddLocalInput(RollbackState.localPlayer, local, RollbackInputSize) == ErrorCode::Ok)
        RollbackAdvanceFrame();
    }
  }
  // Drawing uses the engine's stream, so random numbers taken in draw events do not shift the
  // game's sequence, which has to come out the same on all machines.
  UseEngineRandom();
  ManagedObjectGuard_Raise(kManagedGuardDrawEvent);
  Call(RollbackShell.drawFrame);
  ManagedObjectGuard_Lower();
  UseGameRandom();
  Call(RollbackShell.collectStep);
  UseEngineRandom();
}

bool GameSessionCallbacks::SaveGameState(uint8_t** state, int32_t* state_size, uint8_t** extra_state,
                                         int32_t* extra_value) {
  return Rollback_SaveGameState(state, state_size, extra_state, extra_value);
}
bool GameSessionCallbacks::CompressGameState(const uint8_t* state, int32_t length, uint8_t** out,
                                             int32_t* out_length) {
  return Rollback_CompressGameState(state, length, out, out_length);
}
bool GameSessionCallbacks::LoadGameState(uint8_t* state, int32_t state_size, uint8_t* extra_state,
                                         int32_t extra_value) {
  return Rollback_LoadGameState(state, state_size, extra_state, extra_value);
}
bool GameSessionCallbacks::DecompressGameState(const uint8_t* data, int32_t length, uint8_t** out,
                                               int32_t* out_length) {
  return Rollback_DecompressGameState(data, length, out, out_length);
}
void GameSessionCallbacks::LogGameState(const char* filename, const uint8_t* state, int32_t length) {
  Rollback_LogGameState(filename, state, length);
}
// Both states' summaries have been printed by then; this explains them.
bool GameSessionCallbacks::CompareGameStates(const uint8_t* first, int32_t first_length, const uint8_t* second,
                                             int32_t second_length) {
  // Counts the mismatch and prints the differences; the return value is true whatever the diff
  // finds.
  g_RollbackMismatches += 1;
  RollbackStateDiff diff;
  diff.Diff(first, first_length, second, second_length);
  return true;
}
// A size of zero gives null, which FreeBuffer accepts, so the two pair up for empty buffers too.
void* GameSessionCallbacks::AllocateBuffer(uint32_t size) {
  if (size == 0) return nullptr;
  return MemoryManager::Alloc(size, __FILE__, __LINE__, true);
}
void GameSessionCallbacks::FreeBuffer(void* buffer) {
  if (buffer != nullptr) MemoryManager::Free(buffer);
}
bool GameSessionCallbacks::SimulateFrame(int32_t) { return RollbackAdvanceFrame(); }
bool GameSessionCallbacks::CanStartGame() { return Rollback_CanStartGame(); }
