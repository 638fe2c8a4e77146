// The runner's entry point.
#include "Files/Base/Console.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Host/Thread/Thread.h"
#include "Platform/MemoryManager.h"

int main(int argc, char** argv) {
  // Pools first, before any other thread exists.
  MemoryManager::EnablePools();
  host::MarkMainThread();
  ParseCommandLineOptions(argc, argv);

  ReleaseConsole->Output("Kovra runner\n");

  FreeCommandLineOptions();
  SetWindowCaption(nullptr);
  SetGameFilePath(nullptr);
  DebugCapture_Free();
  return RunnerExitCode;
}
