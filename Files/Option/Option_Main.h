#pragma once
// Game option switches that the value layer, the parsers and the
// interpreter read. Set from the options chunk when a package is read.
#include <cstdint>

// General option flags word bits.
constexpr uint32_t OPTION_FLAG_SANDBOX_OFF = 1u << 28;
constexpr uint32_t OPTION_FLAG_ARRAY_COPY_ON_WRITE = 1u << 29;
constexpr uint32_t OPTION_FLAG_METHOD_OTHER = 1u << 30;
constexpr uint32_t OPTION_FLAG_LENIENT_NUMBERS = 1u << 31;  // clear: strict number parsing

// Arrays are copied before a write that another holder would see.
extern uint8_t g_ArrayCopyOnWrite;
// The string-to-number parsers refuse trailing text.
extern uint8_t g_StrictNumberParsing;
// A function value called through call.v sees the caller's self as its other.
extern uint8_t MethodOtherOption;
// The file sandbox is switched off.
extern uint8_t g_FileSandboxDisabled;

// Reads the switches from the general option flags word.
void Options_ApplyGeneralFlags(uint32_t flags);
// Back to the defaults (done when a package is read): every switch off and
// the error dialog enabled.
void Options_ResetDefaults();
