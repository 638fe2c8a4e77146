#pragma once
// game_change: ends this game and hands the window's place on screen over to
// a fresh runner started with the launch parameters.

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
