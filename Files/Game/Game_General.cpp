/*
 * Checks the general header and the string table, then copies header fields into GeneralInfo and
 * points the string globals at the table. The loaders read fixed offsets without bounds tests, so
 * the checks have to pass first. The first pass settles version, names and flags and ends by
 * running the registrar; the full pass adds ids, room order and speed. The header pointer, the
 * room order and the string table lie in the image and must not outlive it.
 */
#include "Files/Game/Game_General.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Game/Game_Load.h"
#include "Files/Code/Code_Runner.h"
#include "Platform/FrameClock.h"

namespace {

const char* Text(const uint8_t* base, uint32_t offset) {
  return offset != 0 ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

void ReadWindow(const uint8_t* header) {
  GeneralInfoRecord& info = GeneralInfo;
  // Older headers leave the window fields as they were.
  if (info.bytecodeVersion < 8) return;
  info.defaultWidth = ReadLEI32(header + 60);
  info.defaultHeight = ReadLEI32(header + 64);
  info.windowWidth = info.defaultWidth;
  info.windowHeight = info.defaultHeight;
  info.infoFlags = ReadLE32(header + 68);
  // infoFlags keeps the stored bits; only windowFlags loses fullscreen when running in a window.
  info.windowFlags = info.infoFlags & ~(g_InAWindow ? GENERAL_FLAG_FULLSCREEN : 0u);
}

}  // namespace

bool GeneralHeader_Check(const PackageView& image, uint32_t body, uint32_t length) {
  // The room count at 128 can be read only once 132 bytes are known to exist.
  if (length < GENERAL_ROOM_COUNT + 4) return false;
  const uint64_t rooms = image.U32(body + GENERAL_ROOM_COUNT);
  // Three rooms need 176 + 12 = 188 bytes. The sum is 64-bit, so a huge count cannot wrap below
  // length.
  if (static_cast<uint64_t>(length) < GENERAL_HEADER_FIXED_BYTES + 4 * rooms) return false;
  for (uint32_t field : {4u, 8u, 40u, 100u})
    if (!image.Text(image.U32(body + field))) return false;
  return true;
}

bool StringChunk_Check(const PackageView& image, uint32_t body, uint32_t length) {
  // The table is read in place as 32-bit words.
  if ((reinterpret_cast<uintptr_t>(image.base) + body) % 4 != 0) return false;
  const int64_t count = image.OffsetTableCount(body, length);
  if (count < 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = image.U32(body + 4 + 4 * i);
    if (at == 0) continue;
    if (!image.Range(at, 4)) return false;
    const uint64_t textLength = image.U32(at);
    // The extra byte is the terminator: a text of 5 bytes with its length word at 100 fills 104 to
    // 108 and needs a zero at 109.
    if (!image.Range(static_cast<uint64_t>(at) + 4, textLength + 1) || image.base[at + 4 + textLength] != 0)
      return false;
  }
  return true;
}

void GeneralInfo_LoadFirst(const uint8_t* header, const uint8_t* base) {
  DebugConsole->Output("Get Header Information\n");
  GeneralInfoRecord& info = GeneralInfo;
  info.header = header;
  info.debugDisabled = header[0];
  info.bytecodeVersion = header[1];
  const char* config = Text(base, ReadLE32(header + 8));
  info.configName = config != nullptr ? config : "Default";
  const char* name = Text(base, ReadLE32(header + 40));
  info.gameName = name != nullptr ? name : "";
  // projectName borrows gameName's buffer, so changing gameName later means setting this again.
  info.projectName = info.gameName.c_str();
  info.gameId = ReadLEI32(header + 20);
  const uint32_t flags = ReadLE32(header + 68);
  // The flags are only ever raised here; the reset of GeneralInfo in Game_ForgetPackage lowers
  // them between packages.
  if ((flags & GENERAL_FLAG_STEAM) != 0) info.steam = true;
  if ((flags & GENERAL_FLAG_EXTENSION) != 0) info.extensionFlag = true;
  if (info.bytecodeVersion >= 10) {
    const char* display = Text(base, ReadLE32(header + 100));
    if (display != nullptr) {
      info.displayNameText = display;
      info.displayName = info.displayNameText.c_str();
    }
  }
  if (info.bytecodeVersion >= 12) {
    // Both halves as stored: the low half is not sign-extended into the high one.
    info.facilityMask = static_cast<uint64_t>(ReadLE32(header + 112)) | static_cast<uint64_t>(ReadLE32(header + 116))
                                                                            << 32;
    if (info.bytecodeVersion >= 14) info.debuggerPort = ReadLEI32(header + 124);
  } else {
    info.facilityMask = ~0ull;
  }
  ReadWindow(header);
  info.newBytecode = info.bytecodeVersion >= 15;
  // Set during the first walk, so chunks after this header are read in its format.
  g_CodeEntryNewFormat = info.newBytecode;
  DebugConsole->Output("InitKRLFunctions\n");
  if (PackageReader.registrar != nullptr) PackageReader.registrar();
}

bool GeneralInfo_Load(const uint8_t* header) {
  GeneralInfoRecord& info = GeneralInfo;
  info.header = header;
  info.gameId = ReadLEI32(header + 20);
  info.bytecodeVersion = header[1];
  for (int i = 0; i < 4; ++i) info.gameIdentifier[i] = ReadLE32(header + 24 + 4 * i);
  info.lastInstanceId = ReadLE32(header + 12);
  info.secondIdCounter = ReadLE32(header + 16);
  ReadWindow(header);
  info.roomOrderCount = ReadLE32(header + GENERAL_ROOM_COUNT);
  info.roomOrder = reinterpret_cast<const uint32_t*>(header + GENERAL_ROOM_COUNT + 4);
  info.loaded = true;
  if (info.bytecodeVersion >= 14) {
    // The speed moves with the room list: 3 rooms put it at 184, the last word of the 188 bytes
    // checked.
    info.gameSpeed = ReadLEF32(header + 172 + 4 * info.roomOrderCount);
    g_GameSpeed.store(info.gameSpeed, std::memory_order_seq_cst);
    Timing_Reset();
  }
  return true;
}

void StringTable_Load(const uint8_t* body) {
  DebugConsole->Output("ID_STRG\n");
  GameStringCount = ReadLEI32(body);
  GameStringTable = reinterpret_cast<const uint32_t*>(body + 4);
}
