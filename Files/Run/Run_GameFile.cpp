/*
 * Finds the game package, applies the options file beside it and leaves the package bytes in
 * PackageReader.image. RunnerLoadGame drives this: it settles the name in GameFile, opens and
 * applies the options, loads the companion, and reads the image last, unless the reader already
 * holds a valid one. GameFile owns the memory it read and the reader only points into it, so
 * releasing the data has to detach the reader first. Paths pass through ResolveRead or
 * ResolveSave, whose empty result means that the name could not be resolved.
 */
#include "Files/Run/Run_GameFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Base/IniFile.h"
#include "Files/Extension/Extension_External.h"
#include "Files/Game/Game_Debug.h"
#include "Files/Game/Game_Load.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_Global.h"
#include "Host/Clock/Clock.h"
#include "Host/Process/Exit.h"
#include "Platform/MemoryManager.h"

GameFileState GameFile;

namespace {

// Leading decimal digits, 0 when there are none.
int32_t Decimal(const char* text) { return text != nullptr ? static_cast<int32_t>(strtol(text, nullptr, 10)) : 0; }

const char* Value(IniFile* ini, const char* section, const char* key) {
  // The result points into the key's own string, so it must not outlive the IniFile or a change to
  // that key. Null means the key is absent, and callers then keep the setting they have.
  IniKey* found = ini->GetKey(section, key);
  return found != nullptr ? found->value.c_str() : nullptr;
}

std::string ResolveRead(const std::string& name) {
  char path[kLoadSavePathSize];
  if (LoadSave_ResolveReadPath(path, name.c_str()) != 0) return std::string();
  return path;
}

std::string ResolveSave(const std::string& name) {
  char path[kLoadSavePathSize];
  if (LoadSave_ResolveSavePath(path, name.c_str()) != 0) return std::string();
  return path;
}

// The working directory comes from the first name it is given.
void SetLaunchFile(const std::string& name) {
  // RunnerLoadGame comes here before and after resolving the name: the path follows each time, the
  // working directory is set only while it is empty.
  SetGameFilePath(name.c_str());
  if (g_WorkingDirectory == nullptr || g_WorkingDirectory[0] == '\0') InitWorkingDirectory(name.c_str());
}

void LoadCompanion(const std::string& name) {
  // A companion path that is set replaces the derived name altogether. A companion that cannot be
  // found is no error; the game loads without it.
  const std::string path =
      g_DebugCompanionPath != nullptr ? std::string(g_DebugCompanionPath) : Game_CompanionFileName(name);
  if (path.empty()) return;
  const std::string resolved = ResolveRead(path);
  if (resolved.empty() || !LoadSave_FileExists(resolved.c_str())) return;
  int32_t size = 0;
  uint8_t* image = LoadSave_ReadFile(resolved.c_str(), &size);
  if (image != nullptr) DebugCompanion_Load(image, static_cast<uint32_t>(size));
}

}  // namespace

std::string Game_OptionsFileName(const std::string& gameFile) {
  // The last separator of either kind.
  const size_t cut = gameFile.find_last_of("/\\");
  if (cut == std::string::npos) return std::string();
  // Either separator is recognised, but the join uses '/': "games\demo.bin" gives
  // "games/options.ini".
  return gameFile.substr(0, cut) + "/options.ini";
}

std::string Game_CompanionFileName(const std::string& gameFile) {
  // Only a '.' in the file part: a dotted folder name is no extension.
  const size_t cut = gameFile.find_last_of("/\\");
  const size_t dot = gameFile.find_last_of('.');
  // In "games.v2/data" the last dot is at 5 and the separator at 8, so there is no extension and
  // the result is empty; "games.v2/data.bin" gives "games.v2/data.qvdebug".
  if (dot == std::string::npos || (cut != std::string::npos && dot < cut)) return std::string();
  return gameFile.substr(0, dot) + ".qvdebug";
}

int RunnerLoadGame() {
  GameFileState& game = GameFile;
  DebugConsole->Output("RunnerLoadGame: %s\n", game.gameFileName.c_str());
  if (!game.gameFileName.empty()) {
    SetLaunchFile(game.gameFileName);
    const std::string read = ResolveRead(game.gameFileName);
    if (!read.empty() && LoadSave_FileExists(read.c_str())) {
      game.gameFileName = read;
    } else {
      // The save area is not checked here. If the file is missing there too, the read below yields
      // nothing and the process ends with code 1.
      game.gameFileName = ResolveSave(game.gameFileName);
      DebugConsole->Output("not in bundle");
      game.readFromGameFolder = false;
    }
  } else {
    if (g_Headless) host::ExitProcess(1);
    char* chosen = OpenGameFileDialog();
    if (chosen == nullptr) host::ExitProcess(1);
    game.gameFileName = chosen;
    MemoryManager::Free(chosen);
  }
  DebugConsole->Output("RunnerLoadGame() - %s\n", game.gameFileName.c_str());
  SetLaunchFile(game.gameFileName);

  DebugConsole->Output("QVG Game launching. Game file: %s\n", game.gameFileName.c_str());
  const std::string options = Game_OptionsFileName(game.gameFileName);
  // An options file that is already loaded stays in use, even when the next game lies in another
  // folder; Game_ReleaseData does not drop it.
  if (!options.empty() && game.optionsFile == nullptr) {
    DebugConsole->Output("Checking if INIFile exists at %s\n", options.c_str());
    const std::string resolved = ResolveRead(options);
    if (!resolved.empty() && LoadSave_FileExists(resolved.c_str())) {
      DebugConsole->Output("INIFile %s Exists, loading....\n", options.c_str());
      game.optionsFile = new IniFile(options.c_str(), true, true);
    }
  }
  LoadRunnerOptions();
  LoadCompanion(game.gameFileName);

  const int64_t started = host::clock::Counter() / 1000;  // microseconds
  // An image the reader already holds is used as it is; packageImage is not set to it, so the
  // memory does not become GameFile's to free.
  if (!PackageReader.image.Valid()) {
    const std::string path = game.readFromGameFolder ? ResolveRead(game.gameFileName) : ResolveSave(game.gameFileName);
    int32_t size = 0;
    uint8_t* image = path.empty() ? nullptr : LoadSave_ReadFile(path.c_str(), &size);
    if (image == nullptr) {
      ReleaseConsole->Output("FAILED to load File %s\n", game.gameFileName.c_str());
    } else {
      DebugConsole->Output("Loaded File %s(%d)\n", game.gameFileName.c_str(), size);
      game.packageImage = image;
      PackageReader.image = PackageView{image, static_cast<uint32_t>(size)};
    }
    game.packageMemory = static_cast<uint32_t>(size) + 128;
  }
  ReleaseConsole->Output("Reading File %s took %d ms\n", game.gameFileName.c_str(),
                         static_cast<int32_t>((host::clock::Counter() / 1000 - started) / 1000));
  // Covers an unresolved path as well as a failed read, since both leave the view invalid.
  if (!PackageReader.image.Valid()) {
    char message[1024];
    snprintf(message, sizeof message, "Unable to find game!!: %s", game.gameFileName.c_str());
    ShowMessage(message);
    host::ExitProcess(1);
  }
  if (game.firstGameFileName.empty()) game.firstGameFileName = game.gameFileName;
  return 0;
}

void LoadRunnerOptions() {
  IniFile* ini = GameFile.optionsFile;
  ApplyIniPlatformOptions(ini);
  if (ini == nullptr) return;
  if (const char* debug = Value(ini, "DEFAULT", "Debug")) {
    // Text without leading digits counts as 0, so "yes" turns the mode off. Turning it off leaves
    // the overlay mask as it was.
    g_DebugMode = Decimal(debug) != 0;
    if (g_DebugMode) g_DebugOverlayMask = kDebugOverlayMask;
  }
  if (const char* trace = Value(ini, "DEFAULT", "Trace")) g_TraceScripts = Decimal(trace) != 0;
  if (const char* address = Value(ini, "DEFAULT", "debugIP")) {
    const char* colon = strchr(address, ':');
    if (colon == nullptr) {
      SetDebuggerHost(address);
    } else {
      // Split at the first colon: "devbox:6502" gives host devbox and port 6502, and "devbox:"
      // gives port 0. Without a colon the port keeps its value.
      SetDebuggerHost(std::string(address, static_cast<size_t>(colon - address)).c_str());
      g_DebuggerPort = Decimal(colon + 1);
    }
    ErrorConsole->Output("debugIP=%s Port=%d\n", g_DebuggerHost, g_DebuggerPort);
  }
}

void ApplyIniPlatformOptions(IniFile* options) {
  if (options == nullptr) return;
  // Each section may name a library of its own, and they run in the order Sections() yields them.
  for (const auto& [name, section] : options->Sections()) {
    if (const char* file = Value(options, name.c_str(), "PreGraphicsInitFile")) {
      const char* argument = Value(options, name.c_str(), "PreGraphicsInitArg");
      Extension_RunPreGraphicsLibrary(file, argument != nullptr ? argument : "");
    }
  }
  // The command line wins: this setting and the two after it are read from the options only when
  // their flag is clear.
  if (!g_ManualVsyncFromCommandLine) {
    if (const char* sync = Value(options, "Windows", "AlternateSyncMethod")) g_ManualVsync = Decimal(sync) != 0;
  }
  if (!g_VertexBufferMethodFromCommandLine) {
    if (const char* method = Value(options, "Windows", "VertexBufferMethod")) g_VertexBufferMethod = Decimal(method);
  }
  if (!g_SleepMarginFromCommandLine) {
    if (const char* margin = Value(options, "Windows", "SleepMargin")) {
      const int32_t ms = Decimal(margin);
      // Negative margins become 0: -5 is stored as 0, 12 stays 12.
      SleepMargin = ms < 0 ? 0 : ms;
    }
  }
}

char* OpenGameFileDialog() { return nullptr; }

void Game_ReleaseData() {
  // Must come before the free, or the reader would go on pointing at released memory. A view that
  // starts elsewhere is left alone.
  if (GameFile.packageImage != nullptr && PackageReader.image.base == GameFile.packageImage) Game_ForgetPackage();
  MemoryManager::Free(GameFile.packageImage);
  // Keeps a second call, such as the one from GameFile_Reset, from freeing the same block again.
  GameFile.packageImage = nullptr;
  DebugCompanion_Release();
}

void GameFile_Reset() {
  // The image and the options go first, because the assignment below overwrites the only pointers
  // GameFile has to them.
  Game_ReleaseData();
  delete GameFile.optionsFile;
  GameFile = GameFileState{};
}
