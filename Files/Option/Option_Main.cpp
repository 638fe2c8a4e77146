/*
 * Reads the options chunk into GameOptions and into globals that hold single switches.
 * Options_CheckChunk has to accept a chunk before Options_LoadChunk reads it, because the loader
 * follows counts and offsets through raw pointers without testing them. Options_ApplyGeneralFlags
 * sets some of the same switches from a separate 32-bit word, so whichever runs later decides
 * them.
 */
#include "Files/Option/Option_Main.h"

#include <cstdlib>
#include <cstring>

#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Sound/Audio_Interface.h"

uint8_t g_ArrayCopyOnWrite = 0;
uint8_t g_StrictNumberParsing = 0;
uint8_t MethodOtherOption = 0;
uint8_t g_FileSandboxDisabled = 0;
GameOptionsRecord GameOptions;

namespace {

constexpr uint32_t kOptionsVersion = 2;
constexpr uint32_t kConstantCountAt = 60;
constexpr uint32_t kConstantsAt = 64;

bool Bit(uint64_t bits, int n) { return ((bits >> n) & 1u) != 0; }

// Offsets count from the start of the image, and 0 means no text.
const char* TextAt(const uint8_t* base, uint32_t offset) {
  return offset != 0 ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

bool Named(const char* name, const char* wanted) { return name != nullptr && strcmp(name, wanted) == 0; }

// Leading decimal digits (0 when there are none).
int32_t Decimal(const char* text) { return text != nullptr ? static_cast<int32_t>(strtol(text, nullptr, 10)) : 0; }

}  // namespace

void Options_ApplyGeneralFlags(uint32_t flags) {
  g_FileSandboxDisabled = (flags & OPTION_FLAG_SANDBOX_OFF) != 0 ? 1 : 0;
  g_ArrayCopyOnWrite = (flags & OPTION_FLAG_ARRAY_COPY_ON_WRITE) != 0 ? 1 : 0;
  MethodOtherOption = (flags & OPTION_FLAG_METHOD_OTHER) != 0 ? 1 : 0;
  // The bit is inverted: a flags word of 0 turns strict parsing on, while Options_ResetDefaults
  // turns it off.
  g_StrictNumberParsing = (flags & OPTION_FLAG_LENIENT_NUMBERS) == 0 ? 1 : 0;
}

void Options_ResetDefaults() {
  g_ArrayCopyOnWrite = 0;
  g_StrictNumberParsing = 0;
  MethodOtherOption = 0;
  g_FileSandboxDisabled = 0;
  g_ErrorDialogEnabled = true;
}

// Resets only these fields; the window colour, version numbers and the other settings keep their
// values.
void Options_SetDefaults() {
  GameOptionsRecord& o = GameOptions;
  o.showCursor = true;
  o.altEnterFullscreen = true;
  o.pauseWhenInactive = false;
  o.errorsEndGame = false;
  o.constants.clear();
  o.constants.shrink_to_fit();
  o.constantCount = 0;
}

bool Options_CheckChunk(const PackageView& image, uint32_t body, uint32_t length) {
  if (length < 4) return false;
  if (image.I32(body) >= 0) return true;  // the older layout is not read
  if (length < kConstantsAt) return false;
  const uint64_t count = image.U32(body + kConstantCountAt);
  // A length of 80 leaves (80 - 64) / 8 = 2 constants. The 64-bit count keeps the product from
  // wrapping.
  if (count * 8 > length - kConstantsAt) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = body + kConstantsAt + 8 * i;
    if (!image.Text(image.U32(at)) || !image.Text(image.U32(at + 4))) return false;
  }
  return true;
}

bool Options_LoadChunk(const uint8_t* body, const uint8_t* base) {
  GameOptionsRecord& o = GameOptions;
  // The older layout changes no setting. After Options_SetDefaults the count is 0, so the list
  // stays empty.
  if (ReadLEI32(body) >= 0) {
    o.constants.resize(static_cast<size_t>(o.constantCount));
    return true;
  }
  // Tested before the first write, so a refused chunk leaves every option as it was.
  if (ReadLE32(body + 4) != kOptionsVersion) return false;
  // Read as 64 bits because bits 32 to 35 are used below. Bits 30 to 33 are inverted: a set bit
  // switches the strictness, check or error off.
  const uint64_t bits = ReadLE64(body + 8);
  o.showCursor = Bit(bits, 4);
  // Forces the top byte to full: 0x00336699 becomes 0xFF336699.
  o.windowColour = ReadLE32(body + 20) | 0xFF000000u;
  o.altEnterFullscreen = Bit(bits, 9);
  o.strictJson = !Bit(bits, 30);
  o.callTargetChecks = !Bit(bits, 32);
  g_StrictNumberParsing = Bit(bits, 31) ? 0 : 1;
  o.audioErrorsRaised = !Bit(bits, 33);
  g_AudioThrowOnError = o.audioErrorsRaised;
  o.pauseWhenInactive = Bit(bits, 15);
  o.errorsEndGame = Bit(bits, 21);
  // A live wallpaper always runs sandboxed.
  g_FileSandboxDisabled = Bit(bits, 28) && LiveWallpaperMode == 0 ? 1 : 0;
  o.boundingBoxCompatibility = Bit(bits, 27);
  g_ArrayCopyOnWrite = Bit(bits, 29) ? 1 : 0;
  const uint32_t count = ReadLE32(body + kConstantCountAt);
  // Starts from the full count, and the first pass takes off the two names it handles: 5 constants
  // with both present leave 3. Version constants stay counted although they do not enter the list.
  o.constantCount = static_cast<int32_t>(count);
  o.instanceChangeAllowed = Bit(bits, 34);
  o.primitiveOffsetX = o.primitiveOffsetY = Bit(bits, 35) ? 1.0f : 0.0f;
  g_PrimitiveOffsetX = o.primitiveOffsetX;
  g_PrimitiveOffsetY = o.primitiveOffsetY;

  const uint8_t* constants = body + kConstantsAt;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = TextAt(base, ReadLE32(constants + 8 * i));
    const char* value = TextAt(base, ReadLE32(constants + 8 * i + 4));
    if (Named(name, "@@SleepMargin")) {
      SleepMargin = Decimal(value);
      --o.constantCount;
    } else if (Named(name, "@@DrawColour")) {
      // Automatic base: decimal, 0x hexadecimal or 0 octal.
      const uint32_t colour = value != nullptr ? static_cast<uint32_t>(strtoul(value, nullptr, 0)) : 0;
      // Kept as the default and also put into use at once. A missing value gives 0.
      o.defaultDrawColour = colour;
      g_DrawColour = colour;
      --o.constantCount;
    }
  }
  // Emptied first so that a second load does not append to the earlier constants.
  o.constants.clear();
  // A negative count would turn into a huge size_t.
  o.constants.reserve(static_cast<size_t>(o.constantCount > 0 ? o.constantCount : 0));
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = TextAt(base, ReadLE32(constants + 8 * i));
    const char* value = TextAt(base, ReadLE32(constants + 8 * i + 4));
    if (Named(name, "@@SleepMargin") || Named(name, "@@DrawColour")) continue;
    // A version part that the chunk does not name keeps its earlier value.
    if (Named(name, "@@VersionMajor")) {
      o.versionMajor = Decimal(value);
    } else if (Named(name, "@@VersionMinor")) {
      o.versionMinor = Decimal(value);
    } else if (Named(name, "@@VersionBuild")) {
      o.versionBuild = Decimal(value);
    } else if (Named(name, "@@VersionRevision")) {
      o.versionRevision = Decimal(value);
    } else {
      // A std::string cannot be built from null, so a missing text becomes an empty one.
      o.constants.emplace_back(name != nullptr ? name : "", value != nullptr ? value : "");
    }
  }
  return true;
}
