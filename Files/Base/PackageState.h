#pragma once
// What the package reader keeps for the whole game: the general header as
// the runner keeps it and the reader's process-wide state. The reader
// (Files/Game/Game_Load.h) fills them; the world and the services read them.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Base/PackageView.h"

// The argument words of every reference chain, in the order the readers
// meet them: the checks walk each chain once and the readers write through
// these lists instead of following the chains again.
struct ReferenceLists {
  std::vector<uint32_t> variables;
  std::vector<uint32_t> functions;
  size_t variableNext = 0;
  size_t functionNext = 0;
};

// The general header as the runner keeps it.
struct GeneralInfoRecord {
  const uint8_t* header = nullptr;  // the record in the image, or null
  uint8_t debugDisabled = 1;  // byte 0: remote debugger and debug event log off
  int32_t bytecodeVersion = 0;  // byte 1
  bool newBytecode = false;  // version 15 and up
  int32_t gameId = 0;
  uint32_t lastInstanceId = 0;
  uint32_t secondIdCounter = 0;
  uint32_t gameIdentifier[4] = {};
  std::string configName = "Default";
  std::string gameName;  // shown as the project name
  std::string displayNameText;  // version 10 and up
  const char* displayName = "";  // displayNameText, or ""
  const char* projectName = "";  // gameName, or "" until a package has been read
  uint32_t infoFlags = 0;
  uint32_t windowFlags = 0;  // infoFlags, bit 0 cleared under "-inawindow"
  int32_t defaultWidth = 0, defaultHeight = 0;
  int32_t windowWidth = 0, windowHeight = 0;
  uint64_t facilityMask = ~0ull;
  int32_t debuggerPort = 0;  // 0 until a version 14 header names one
  uint32_t roomOrderCount = 0;
  const uint32_t* roomOrder = nullptr;
  double gameSpeed = 0.0;  // version 14 and up
  bool steam = false;  // flag bit 12, only ever set
  bool extensionFlag = false;  // flag bit 16, only ever set
  bool loaded = false;  // the full pass read the header
};
extern GeneralInfoRecord GeneralInfo;

// Info flag bits of the general header.
constexpr uint32_t GENERAL_FLAG_FULLSCREEN = 1u << 0;
constexpr uint32_t GENERAL_FLAG_STEAM = 1u << 12;
constexpr uint32_t GENERAL_FLAG_EXTENSION = 1u << 16;

// Bit 0 of the debugger-disabled byte is clear in packages built for debugging.
inline bool Game_DebugMode() { return (GeneralInfo.debugDisabled & 1u) == 0; }

// The reader's process-wide state besides the header.
struct PackageReaderState {
  PackageView image;  // base and size; the end is base + size
  bool sizeMismatch = false;  // the container size check failed
  bool checked = false;  // Package_Check passed; the full pass has not run
  // Counts taken by the variable chunk.
  int32_t globalVariableCount = 0;
  int32_t instanceVariableCount = 0;
  int32_t maxLocalCount = 0;
  // The argument words of the reference chains, found by the checks.
  ReferenceLists references;
  // The game-end code list; the global-initialisation list is the script
  // table's (g_GlobalInitIndices).
  const uint32_t* gameEndIndices = nullptr;
  int32_t gameEndCount = 0;
  // Called once per general-header chunk: the master builtin registrar,
  // installed by the runner at start-up.
  void (*registrar)() = nullptr;
  // Called by the first pass with the "EXTN" chunk: the extension loader,
  // installed by the runner at start-up; null leaves the chunk unread.
  void (*extensionReader)(const PackageView& image, uint32_t body, uint32_t length) = nullptr;
};
extern PackageReaderState PackageReader;
