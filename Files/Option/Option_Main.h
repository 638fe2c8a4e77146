#pragma once
// Game option switches that the value layer, the parsers and the
// interpreter read, and the options chunk ("OPTN") that sets them when a
// package is read.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Base/PackageView.h"

// General option flags word bits.
constexpr uint32_t OPTION_FLAG_SANDBOX_OFF = 1u << 28;
constexpr uint32_t OPTION_FLAG_ARRAY_COPY_ON_WRITE = 1u << 29;
constexpr uint32_t OPTION_FLAG_METHOD_OTHER = 1u << 30;
constexpr uint32_t OPTION_FLAG_LENIENT_NUMBERS = 1u << 31;  // clear: strict number parsing

// Arrays are copied before a write that another holder would see.
extern uint8_t g_ArrayCopyOnWrite;
// The string-to-number parsers refuse trailing text.
extern uint8_t g_StrictNumberParsing;
// MethodOtherOption is the core's (Code_Function.h): the interpreter reads it.
// The file sandbox is switched off.
extern uint8_t g_FileSandboxDisabled;

// The rest of the options chunk's settings.
struct GameOptionsRecord {
  bool showCursor = true;
  bool altEnterFullscreen = true;
  bool pauseWhenInactive = false;
  bool errorsEndGame = false;
  uint32_t windowColour = 0xFF000000u;
  bool strictJson = true;  // text after a JSON value fails
  bool callTargetChecks = true;  // the interpreter checks what a call may target
  bool audioErrorsRaised = true;  // audio errors become script errors
  bool boundingBoxCompatibility = false;
  bool instanceChangeAllowed = false;
  float primitiveOffsetX = 1.0f, primitiveOffsetY = 1.0f;
  uint32_t defaultDrawColour = 0xFFFFFFFFu;
  int32_t versionMajor = 0, versionMinor = 0, versionBuild = 0, versionRevision = 0;
  // Constants the runner does not interpret: (name, value), copies.
  std::vector<std::pair<std::string, std::string>> constants;
  int32_t constantCount = 0;
};
extern GameOptionsRecord GameOptions;

// Reads the switches from the general option flags word.
void Options_ApplyGeneralFlags(uint32_t flags);
// Back to the defaults (done when a package is read): every switch off and
// the error dialog enabled.
void Options_ResetDefaults();

// Before every full pass: cursor shown, Alt+Enter on, no pause while
// inactive, errors do not end the game, no constants.
void Options_SetDefaults();
// The chunk's fields inside the chunk, its constant texts inside the image.
bool Options_CheckChunk(const PackageView& image, uint32_t body, uint32_t length);
// False when the options version is not 2 (nothing is read).
bool Options_LoadChunk(const uint8_t* body, const uint8_t* base);
