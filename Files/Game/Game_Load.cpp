#include "Files/Game/Game_Load.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_FreeListThread.h"

GeneralInfoRecord GeneralInfo;

namespace {

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Bounds of the image being read; every offset is checked against them
// before any table is kept.
class ImageCheck {
 public:
  ImageCheck(const uint8_t* image, uint32_t size) : image_(image), size_(size) {}

  bool Range(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }

  // A NUL-terminated text at a package offset; 0 means none and passes.
  bool Text(uint32_t offset) const {
    if (offset == 0) return true;
    if (offset >= size_) return false;
    return memchr(image_ + offset, 0, size_ - offset) != nullptr;
  }

  // A u32 count followed by count u32 words, inside the chunk body.
  bool CountedTable(uint32_t body, uint32_t length) const {
    // The tables are read in place as 32-bit words.
    if (length < 4 || (reinterpret_cast<uintptr_t>(image_) + body) % 4 != 0) return false;
    uint64_t count = ReadU32(image_ + body);
    return count <= INT32_MAX && count * 4 <= length - 4;
  }

  bool Strings(uint32_t body, uint32_t length) const {
    if (!CountedTable(body, length)) return false;
    uint32_t count = ReadU32(image_ + body);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t at = ReadU32(image_ + body + 4 + 4 * static_cast<uint64_t>(i));
      if (at == 0) continue;
      if (!Range(at, 4)) return false;
      uint64_t textLength = ReadU32(image_ + at);
      if (!Range(static_cast<uint64_t>(at) + 4, textLength + 1) || image_[at + 4 + textLength] != 0) return false;
    }
    return true;
  }

  bool Code(uint32_t body, uint32_t length) const {
    if (!CountedTable(body, length)) return false;
    uint32_t count = ReadU32(image_ + body);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t entry = ReadU32(image_ + body + 4 + 4 * static_cast<uint64_t>(i));
      if (entry == 0) continue;
      const uint64_t header = g_CodeEntryNewFormat ? CODE_ENTRY_FLAGS + 4 : CODE_ENTRY_OLD_BYTECODE;
      if (!Range(entry, header) || !Text(ReadU32(image_ + entry + CODE_ENTRY_NAME))) return false;
      int32_t bytes = static_cast<int32_t>(ReadU32(image_ + entry + CODE_ENTRY_LENGTH));
      if (bytes < 0 || bytes % 4 != 0) return false;
      int64_t words = entry + CODE_ENTRY_OLD_BYTECODE;
      if (g_CodeEntryNewFormat)
        words = static_cast<int64_t>(entry) + CODE_ENTRY_BYTECODE +
                static_cast<int32_t>(ReadU32(image_ + entry + CODE_ENTRY_BYTECODE));
      if (words < 0 || !Range(static_cast<uint64_t>(words), static_cast<uint64_t>(bytes))) return false;
    }
    return true;
  }

  bool Scripts(uint32_t body, uint32_t length, bool codeChunk) const {
    if (!CountedTable(body, length)) return false;
    uint32_t count = ReadU32(image_ + body);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t record = ReadU32(image_ + body + 4 + 4 * static_cast<uint64_t>(i));
      if (record == 0) continue;
      if (!Range(record, 8) || !Text(ReadU32(image_ + record))) return false;
      if (!codeChunk && !Text(ReadU32(image_ + record + 4))) return false;
    }
    return true;
  }

  bool General(uint32_t body, uint32_t length) const {
    return length >= 16 && Text(ReadU32(image_ + body + 8)) && Text(ReadU32(image_ + body + 12));
  }

 private:
  const uint8_t* image_;
  uint32_t size_;
};

struct Chunk {
  char tag[5];
  uint32_t body;
  uint32_t length;
};

bool Is(const Chunk& chunk, const char* tag) { return memcmp(chunk.tag, tag, 4) == 0; }

bool Refuse(const char* what) {
  ErrorConsole->Output("Error loading game data: %s\n", what);
  return false;
}

const char* TextAt(const uint8_t* image, uint32_t offset) {
  return offset != 0 ? reinterpret_cast<const char*>(image + offset) : "";
}

}  // namespace

void Game_ForgetPackage() {
  g_pPackageBase = nullptr;
  g_CodeChunkPresent = false;
  g_CodeEntryOffsets = nullptr;
  g_CodeEntryCount = 0;
  GameStringTable = nullptr;
  GameStringCount = 0;
  g_GlobalInitIndices = nullptr;
  g_GlobalInitCount = 0;
  GeneralInfo = GeneralInfoRecord{};
}

bool LoadGameData(const uint8_t* image, uint32_t size) {
  Script_Init();
  if (image == nullptr || size < 8 || memcmp(image, "FORM", 4) != 0) return Refuse("not a package");
  uint32_t formLength = ReadU32(image + 4);
  if (formLength > size - 8) return Refuse("the package is cut short");
  const uint32_t end = 8 + formLength;
  ImageCheck check(image, end);

  // Every chunk is checked before anything is kept, so a bad package leaves
  // no table pointing into it.
  Chunk chunks[64];
  int chunkCount = 0;
  bool codeChunk = false;
  for (uint32_t at = 8; at < end;) {
    if (end - at < 8) return Refuse("a chunk header is cut short");
    Chunk chunk{};
    memcpy(chunk.tag, image + at, 4);
    chunk.length = ReadU32(image + at + 4);
    chunk.body = at + 8;
    if (chunk.length > end - chunk.body) return Refuse("a chunk runs past the package");
    at = chunk.body + chunk.length;
    if (chunkCount == static_cast<int>(sizeof chunks / sizeof chunks[0])) return Refuse("too many chunks");
    bool ok = true;
    if (Is(chunk, "GEN8")) ok = check.General(chunk.body, chunk.length);
    if (Is(chunk, "STRG")) ok = check.Strings(chunk.body, chunk.length);
    if (Is(chunk, "CODE")) ok = check.Code(chunk.body, chunk.length), codeChunk = true;
    if (Is(chunk, "SCPT")) ok = check.Scripts(chunk.body, chunk.length, codeChunk);
    if (Is(chunk, "GLOB")) ok = check.CountedTable(chunk.body, chunk.length);
    if (!ok) {
      static char message[64];
      snprintf(message, sizeof message, "the %s chunk is malformed", chunk.tag);
      return Refuse(message);
    }
    chunks[chunkCount++] = chunk;
  }

  Game_ForgetPackage();
  g_pPackageBase = image;
  // Prototypes and method objects made while reading are rooted from here on.
  GC_CreateRootSet();
  StartArrayFreeListThread();
  for (int i = 0; i < chunkCount; ++i) {
    const Chunk& chunk = chunks[i];
    const uint8_t* body = image + chunk.body;
    if (Is(chunk, "GEN8")) {
      GeneralInfo.flags = ReadU32(body);
      GeneralInfo.gameId = static_cast<int32_t>(ReadU32(body + 4));
      GeneralInfo.displayName = TextAt(image, ReadU32(body + 8));
      GeneralInfo.projectName = TextAt(image, ReadU32(body + 12));
    } else if (Is(chunk, "STRG")) {
      GameStringCount = static_cast<int32_t>(ReadU32(body));
      GameStringTable = reinterpret_cast<const uint32_t*>(body + 4);
    } else if (Is(chunk, "CODE")) {
      g_CodeChunkPresent = true;
      g_CodeEntryCount = static_cast<int32_t>(ReadU32(body));
      g_CodeEntryOffsets = reinterpret_cast<const uint32_t*>(body + 4);
    } else if (Is(chunk, "SCPT")) {
      Script_LoadChunk(body);
    } else if (Is(chunk, "GLOB")) {
      g_GlobalInitCount = static_cast<int32_t>(ReadU32(body));
      g_GlobalInitIndices = reinterpret_cast<const uint32_t*>(body + 4);
    }
  }
  return true;
}
