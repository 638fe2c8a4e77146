// The runner's entry point: the reload loop around one run of one game.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Run/Run_GameFile.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_GameChange.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Services.h"
#include "Files/Run/Run_Startup.h"
#include "Files/Run/Run_Unfold.h"
#include "Files/Run/Run_Window.h"
#include "Host/Crash/CrashReport.h"
#include "Host/Fs/Fs.h"
#include "Host/Process/Spawn.h"
#include "Host/Thread/Thread.h"
#include "Platform/MemoryManager.h"

namespace {

// "data.win" beside the program, when it can be read.
std::string DefaultGame() {
  const std::string program = host::fs::ProgramPath();
  if (program.empty()) return {};
  const size_t cut = program.find_last_of('/');
  const std::string beside = program.substr(0, cut == std::string::npos ? 0 : cut + 1) + "data.win";
  return LoadSave_FileExists(beside.c_str()) ? beside : std::string();
}

// The crash report folder: "-minidumpdir", else the save area. The save
// area is named by the package, so before it is read only "-minidumpdir"
// gives a dump file (asking earlier would fix the save area too soon).
void ArmCrashReport(bool packageRead) {
  if (!g_MinidumpsEnabled) return;
  host::CrashReportOptions options;
  options.dumpFolder = g_MinidumpFolder != nullptr ? g_MinidumpFolder : packageRead ? GetSavePrePend() : nullptr;
  options.fullDump = g_FullMinidump;
  host::InstallCrashReport(options);
}

// The game file made absolute against the current folder.
std::string Absolute(const char* name) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(name, ec);
  return ec || name[0] == '\0' ? std::string(name) : p.string();
}

// A game change ends this process from inside a frame: the runner is shut
// down before it goes.
void ShutDownForGameChange() {
  EndGameCleanup();
  RunnerShutdown();
  Run_FreeGlobals();
  FreeCommandLineOptions();
  SetSchedulerResolution(0);
}

}  // namespace

int main(int argc, char** argv) {
  // Pools first, before any other thread exists. A build for memory checkers
  // leaves them off: every block is then a heap block of its own, which the
  // checker sees alone.
#ifndef KOVRA_HEAP_ONLY
  MemoryManager::EnablePools();
#endif
  host::MarkMainThread();
  // A runner started by a game change waits until its parent lets it go,
  // then maps the block the parent shares with it.
  host::WaitForStartSignal();
  SharedRunnerBlock_Init();
  UnfoldFileNames(".");
  SetGameChangeShutdown(ShutDownForGameChange);

  // The first pass reads the process's own tokens; a reload passes the
  // next game's tokens as they are, so no path needs quoting.
  std::vector<std::string> tokens(argv, argv + argc);
  int32_t exitCode = 0;
  for (;;) {
    RunnerExitCode = 0;
    const std::string beside = DefaultGame();
    ParseCommandLineOptions(tokens, !beside.empty());
    GameFile.gameFileName = g_GameFileOption != nullptr ? Absolute(g_GameFileOption) : beside;
    ArmCrashReport(false);

    RunnerEarlyInit();
    SetSchedulerResolution(kSchedulerPeriodMin);
    const bool started = RunnerInit();
    ArmCrashReport(started);
    if (!started && RunnerExitCode == 0) RunnerExitCode = 1;
    RunMainLoop();
    // A headless run leaves the loop with the game still marked running and
    // skips the game-end clean-up.
    if (!g_GameRunning && started) Run_GameEnd();
    EndGameCleanup();
    RunnerShutdown();

    // The reload decision: a game change inside the process, else an exit
    // game, runs next in this process.
    bool reload = false;
    InProcessGameChange change;
    if (TakeInProcessGameChange(&change)) {
      reload = true;
      tokens = {"-game", change.gameFile};
      if (change.hasExitGame) {
        tokens.insert(tokens.end(), {"-exit", change.exitGame});
        printf("-game \"%s\" -exit \"%s\"\n", change.gameFile.c_str(), change.exitGame.c_str());
      }
    }
    char* next = TakeExitGameOption();
    if (!reload && next != nullptr && started) {
      reload = true;
      tokens = {"-game", next};
      ReleaseConsole->Output("-game \"%s\"\n", next);
      ErrorReporter_Reset();
    }
    if (next != nullptr) MemoryManager::Free(next);
    exitCode = RunnerExitCode;
    Run_FreeGlobals();
    // The next game's save area: the one the change named, else found again.
    if (reload && change.hasSavePrefix) SetSavePrePend(change.savePrefix.c_str());
    if (!reload) break;
  }
  // Settings the parser does not reset (headless, the consoles' files) hold
  // for every pass.
  FreeCommandLineOptions();
  SetSchedulerResolution(0);
  SharedRunnerBlock_Free();
  DebugCapture_Free();
  return exitCode;
}
