#pragma once
// Finding the game file, the runner options file beside it ("options.ini")
// and the debug companion, and reading the package into memory.
#include <cstdint>
#include <string>

class IniFile;

struct GameFileState {
  std::string gameFileName;  // as given, then the resolved path of the package
  std::string firstGameFileName;  // the first package read in the process
  bool readFromGameFolder = true;
  IniFile* optionsFile = nullptr;  // kept for the life of the process
  uint8_t* packageImage = nullptr;  // owned: read by RunnerLoadGame
  uint32_t packageMemory = 0;  // the image's figure for the debug overlay
};
extern GameFileState GameFile;

// "<folder>/options.ini" from the last '/' or '\' of the name; "" without one.
std::string Game_OptionsFileName(const std::string& gameFile);
// The name with the extension of its file part replaced by ".qvdebug"; ""
// when the file part has no '.'.
std::string Game_CompanionFileName(const std::string& gameFile);

// Settles the game file (GameFile.gameFileName, the command line's choice or
// empty), applies the options file, loads the companion and reads the
// package into PackageReader.image. Returns 0; ends the process with exit
// code 1 when there is no package.
int RunnerLoadGame();
void LoadRunnerOptions();
void ApplyIniPlatformOptions(IniFile* options);
// The chosen file as a new string, or null when cancelled. No file dialog
// exists on this platform: always null.
char* OpenGameFileDialog();
// Frees the package image and the companion (before a reload, at shutdown).
void Game_ReleaseData();
// Frees the options file too, and forgets the names (shutdown, tests).
void GameFile_Reset();
