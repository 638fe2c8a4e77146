#pragma once
#include <cstdint>

// One run of one game: early initialisation, the start-up sequence, the
// shutdown and the end-of-run reset. Kovra.cpp's reload loop calls them in
// that order once per pass.

// Runner-wide state that does not depend on the package: the timer base,
// the temporary folder, locales, the built-in variable table.
bool RunnerEarlyInit();

// The start-up sequence: managers, the package found and read, the window
// (not headless), then DoTheWork. False when the game could not be started
// (no window, a package that fails to load, a failed preparation).
bool RunnerInit();
// RunnerInit without its catch of a script exception.
bool StartUp();
// Reads the package's chunks, prepares and starts the game, posts the audio
// status event. False when any step failed.
bool DoTheWork();

// The main loop of the pass: frames until the game stops; none headless.
void RunMainLoop();

// Undoes what the game did (profiler dump), then frees every store of the
// run, the window and the collector, so the next pass starts empty.
void EndGameCleanup();
void RunnerShutdown();
// The end-of-run reset: caches and the package name forgotten, queued
// object records freed.
void Run_FreeGlobals();

// The main-thread marker the start-up sets.
constexpr uint32_t kMainThreadMarker = 0x1337C0DE;
