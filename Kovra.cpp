// The runner's entry point.
#include "Files/Base/Console.h"
#include "Files/Debug/Profiler.h"
#include "Files/Game/Game_File.h"
#include "Files/Game/Game_Load.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Functions.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"
#include "Files/Support/Support_Various.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Host/Fs/Fs.h"
#include <string>
#include "Host/Process/Spawn.h"
#include "Host/Thread/Thread.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

int main(int argc, char** argv) {
  // Pools first, before any other thread exists.
  MemoryManager::EnablePools();
  host::MarkMainThread();
  // A runner started by a game change waits until its parent lets it go,
  // then maps the block the parent shares with it.
  host::WaitForStartSignal();
  SharedRunnerBlock_Init();
  ParseCommandLineOptions(argc, argv);
  Timing_Init();

  ReleaseConsole->Output("Kovra runner\n");

  // The game: "-game", else "data.win" beside the runner. Without a package
  // the process ends here, before anything needs undoing.
  if (g_GameFileOption != nullptr) {
    GameFile.gameFileName = g_GameFileOption;
  } else {
    const std::string program = host::fs::ProgramPath();
    const size_t cut = program.find_last_of('/');
    const std::string beside = program.substr(0, cut == std::string::npos ? 0 : cut + 1) + "data.win";
    if (!program.empty() && LoadSave_FileExists(beside.c_str())) GameFile.gameFileName = beside;
  }
  RunnerLoadGame();

  g_pJobManager = new JobManager();
  g_pJobManager->Init();
  CreateTempDirectory();
  Profiler::Start(g_ProfileDumpPath, g_ProfileDumpInterval);

  BuiltinVariable_Init();
  PackageReader.registrar = InitKRLFunctions;
  Code_Load();
  DebugConsole->Output("LoadGameData()\n");
  if (!LoadGameData()) {
    ErrorConsole->Output("Failed to load the game\n");
    RunnerExitCode = 1;
  }

  // Shutdown, in the reverse order.
  GameFile_Reset();
  if (g_Profiler.initialised && g_Profiler.periodicDump) Profiler::Dump();
  Profiler::Shutdown();
  if (g_TempDirectoryMade) DestroyDirectory(g_TempDirectory);
  g_pJobManager->StopAllWorkers();
  delete g_pJobManager;
  g_pJobManager = nullptr;
  LoadSave_FreeAllowedPaths();
  FreeRunnerFolders();
  SharedRunnerBlock_Free();
  FreeCommandLineOptions();
  SetWindowCaption(nullptr);
  SetGameFilePath(nullptr);
  DebugCapture_Free();
  return RunnerExitCode;
}
