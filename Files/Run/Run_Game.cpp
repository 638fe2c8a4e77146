#include "Files/Run/Run_Game.h"

#include "Files/Code/Code_Runner.h"

bool PrepareGame() { return true; }

void Run_Start() {}

void GameStep() {}

bool ProcessRoomChange() {
  const int32_t change = PendingRoomChange;
  if (change == kRoomChangeNone) return false;
  PendingRoomChange = kRoomChangeNone;
  if (change == kRoomChangeGameEnd || change == kRoomChangeEndLoop) {
    g_GameRunning = false;
    return true;
  }
  return false;
}

void Run_GameEnd() {}
