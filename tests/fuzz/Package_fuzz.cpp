// The package reader: the checking pass and the reading pass over an image
// in either code-entry format, then code records and pre-decoding for every
// entry the accepted tables name, and a second load of the same image. First
// input byte: the format (bit 0 set: new), the rest: the image.
#include <cstring>
#include <memory>

#include "FuzzTarget.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/GC_FreeListThread.h"
#include "ScriptObject/ObjectTestSupport.h"

namespace {

// Everything a load leaves behind, back to a fresh run's state.
void ResetPackageState() {
  Script_Free();
  Script_Init();
  Game_ForgetPackage();
  Code_FreeTable();
  GlobalObject_Free();
  objtest::ResetObjectLayer();
}

bool Inside(const void* p, const uint8_t* image, size_t size) {
  auto* b = static_cast<const uint8_t*>(p);
  return p != nullptr && b >= image && b < image + size;
}

void CheckNothingKept(const uint8_t* image, size_t size) {
  FUZZ_CHECK(g_pPackageBase == nullptr);
  FUZZ_CHECK(GameStringTable == nullptr && GameStringCount == 0);
  FUZZ_CHECK(g_CodeEntryOffsets == nullptr && g_CodeEntryCount == 0);
  FUZZ_CHECK(g_GlobalInitIndices == nullptr && g_GlobalInitCount == 0);
  FUZZ_CHECK(!Inside(GeneralInfo.displayName, image, size) && !Inside(GeneralInfo.projectName, image, size));
  FUZZ_CHECK(ScriptTable.count == 0);
  for (int32_t i = 0; i < ScriptNames.count; ++i) FUZZ_CHECK(!Inside(ScriptNames.names[i], image, size));
}

void Decode(CCode* code) {
  if (code->body != nullptr) FUZZ_CHECK(VM_DecodeCodeBlock(code->body) != nullptr);
}

// What preparation and the interpreter read from the accepted tables,
// short of running code.
void ReadTables(const uint8_t* image, size_t size) {
  for (int32_t i = 0; i < GameStringCount; ++i) {
    const uint32_t at = GameStringTable[i];
    if (at != 0) FUZZ_CHECK(at + 4 + strlen(reinterpret_cast<const char*>(image + at + 4)) < size);
  }
  for (int32_t i = 0; i < g_CodeEntryCount; ++i) {
    CCode code(i);
    Decode(&code);
  }
  for (int32_t i = 0; i < ScriptTable.count; ++i) {
    CScript* script = ScriptTable.items[i];
    if (script == nullptr || !g_CodeChunkPresent) continue;
    CCode code(static_cast<int32_t>(script->codeWord));
    Decode(&code);
  }
  for (int32_t i = 0; i < g_GlobalInitCount; ++i) {
    CCode code(static_cast<int32_t>(g_GlobalInitIndices[i]));
    Decode(&code);
  }
  FUZZ_CHECK(strlen(GeneralInfo.displayName) < size + 1 && strlen(GeneralInfo.projectName) < size + 1);
}

}  // namespace

KOVRA_FUZZ_TARGET(package) {
  if (size < 1) return;
  VM_InitHandlers();
  const bool newFormat = (data[0] & 1) != 0;
  // An exact-size copy, so any read past the image is caught.
  const size_t imageSize = size - 1;
  std::unique_ptr<uint8_t[]> image(new uint8_t[imageSize > 0 ? imageSize : 1]);
  if (imageSize > 0) memcpy(image.get(), data + 1, imageSize);

  g_CodeEntryNewFormat = newFormat;
  GlobalObject_Create();
  fuzz::Guarded([&] {
    if (!LoadGameData(image.get(), static_cast<uint32_t>(imageSize))) {
      CheckNothingKept(image.get(), imageSize);
      return;
    }
    ReadTables(image.get(), imageSize);
    // Reading the same package again (the game restarting) reads the same.
    const int32_t scripts = ScriptTable.count, strings = GameStringCount, codes = g_CodeEntryCount;
    FUZZ_CHECK(LoadGameData(image.get(), static_cast<uint32_t>(imageSize)));
    FUZZ_CHECK(ScriptTable.count == scripts && GameStringCount == strings && g_CodeEntryCount == codes);
  });
  ResetPackageState();
  g_CodeEntryNewFormat = true;
}
