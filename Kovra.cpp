// The runner's entry point.
#include "Files/Base/Console.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Various.h"
#include "Host/Thread/Thread.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

int main(int argc, char** argv) {
  // Pools first, before any other thread exists.
  MemoryManager::EnablePools();
  host::MarkMainThread();
  ParseCommandLineOptions(argc, argv);
  Timing_Init();

  ReleaseConsole->Output("Kovra runner\n");

  g_pJobManager = new JobManager();
  g_pJobManager->Init();
  CreateTempDirectory();

  // Shutdown, in the reverse order.
  if (g_TempDirectoryMade) DestroyDirectory(g_TempDirectory);
  g_pJobManager->StopAllWorkers();
  delete g_pJobManager;
  g_pJobManager = nullptr;
  LoadSave_FreeAllowedPaths();
  FreeRunnerFolders();
  FreeCommandLineOptions();
  SetWindowCaption(nullptr);
  SetGameFilePath(nullptr);
  DebugCapture_Free();
  return RunnerExitCode;
}
