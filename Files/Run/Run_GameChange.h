#pragma once
// game_change: ends this game and hands the window's place on screen over to
// a fresh runner started with the launch parameters.
#include <string>

// Both texts UTF-8, null taken as empty. Returns only when the runner's own
// path is unknown or the new runner could not be started (the game goes
// on); otherwise this process ends with exit code 0 once the new runner has
// shown its first frame (or has ended).
void GameChange(const char* launchParameters, const char* workingDirectory);

// The child runner's folder: the current directory joined to the working
// directory with one separator; the current directory alone when the
// working directory is empty. Fits in size bytes (truncated).
void GameChange_WorkingFolder(char* out, int size, const char* current, const char* workingDirectory);

// The runner's shutdown, which the hand-over runs before this process ends
// (the entry installs it; none in tests of the hand-over alone).
using GameChangeShutdownFn = void (*)();
void SetGameChangeShutdown(GameChangeShutdownFn shutdown);

// A game change inside this process: the frame that sees it ends the game
// (room change -400) and the reload loop starts the named game in the same
// process, with the exit game and save-area prefix given (null for none).
void RequestInProcessGameChange(const char* gameFile, const char* exitGame, const char* savePrefix);
bool InProcessGameChangePending();
struct InProcessGameChange {
  std::string gameFile, exitGame, savePrefix;
  bool hasExitGame = false, hasSavePrefix = false;
};
// Takes the pending change out (false when none is pending).
bool TakeInProcessGameChange(InProcessGameChange* change);
