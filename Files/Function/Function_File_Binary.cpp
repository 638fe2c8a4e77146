/*
 * Gives scripts byte-level access to files through numbered slots in g_FileTables.bin. Opening
 * resolves the name against the save area and the game folder, then fills a free slot and marks it
 * in binOpen; the slot number is the script's handle. The other builtins turn that handle back
 * into a slot before they touch anything, and work on the buffer inside the slot's FileHandle,
 * whose position is shared by seeking and reading. Closing hands the FileHandle to LoadSave_FClose
 * and gives the slot back.
 */
#include "Files/Function/Function_File_Binary.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_File_Tables.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Support_Various.h"
#include "Platform/MemoryManager.h"

namespace {

// The mode is stored as the script gave it. A number outside 0 to 2 passes neither test below, so
// its slot transfers no bytes, while position, size and seek still work.
constexpr int32_t kModeRead = 0;
constexpr int32_t kModeWrite = 1;
constexpr int32_t kModeReadWrite = 2;

bool ModeReads(int32_t mode) { return mode == kModeRead || mode == kModeReadWrite; }
bool ModeWrites(int32_t mode) { return mode == kModeWrite || mode == kModeReadWrite; }

// The open slot the handle argument names; null after "File is not opened.".
BinFileSlot* OpenSlot(RValue* args, const char* message = "File is not opened.") {
  // The lookup also checks the range, so the index used below is within 1 to 31.
  const int32_t handle = FileTables_OpenBinHandle(QVGI32(args, 0));
  if (handle < 0) {
    QVError("%s", message);
    return nullptr;
  }
  return &g_FileTables.bin[handle];
}

// The script name a slot saves under: its resolved path is inside the save
// area or the game folder, and the save rules move the latter.
const char* SaveName(const BinFileSlot& slot) {
  // The handle's own write name comes first, because slot.name may be the game-folder path the
  // file was read from.
  if (slot.handle != nullptr && slot.handle->writeName != nullptr) return slot.handle->writeName;
  return slot.name;
}

}  // namespace

void F_FileBinOpen(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Set first, so that each early return below reports failure as -1.
  SetRValueReal(result, -1);
  const char* name = QVGS(args, 0);
  const int32_t mode = QVGI32(args, 1);
  // The slot is only picked here; it stays free until binOpen is set at the end, so a failed open
  // uses up no handle.
  const int32_t handle = FileTables_FreeBinSlot();
  if (handle < 0) return;
  BinFileSlot& slot = g_FileTables.bin[handle];

  char found[kLoadSavePathSize];
  char save[kLoadSavePathSize];
  const bool exists = File_FindForReading(found, name);
  LoadSave_ResolveSavePath(save, name);
  // A failed open leaves its name behind in the unclaimed slot, so the old text is freed before it
  // is replaced.
  if (slot.name != nullptr) MemoryManager::Free(slot.name);
  slot.name = File_CopyText(exists ? found : save);

  FileHandle* file = nullptr;
  if (mode == kModeRead) {
    file = LoadSave_FOpenPath(exists ? found : "", nullptr, "rb");
  } else {
    if (save[0] != '\0') CreateDirectoriesForPath(save);
    // Every mode but 0 may write; a refused save path leaves nothing to save to.
    if (save[0] != '\0') file = LoadSave_FOpenPath(exists ? found : "", name, mode == kModeWrite ? "wb" : "rw");
  }
  if (file == nullptr) {
    ErrorConsole->Output("Error opening binary file %s\n", name);
    return;
  }
  slot.handle = file;
  slot.mode = mode;
  g_FileTables.binOpen[handle] = 1;
  SetRValueReal(result, handle);
}

void F_FileBinRewrite(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  BinFileSlot* slot = OpenSlot(args, "Trying to rewrite unopened file.");
  if (slot == nullptr) return;
  // Copied before the close, since the name may belong to the handle that is about to be closed.
  char* saveName = File_CopyText(SaveName(*slot));
  if (slot->handle != nullptr) LoadSave_FClose(slot->handle);
  slot->handle = LoadSave_FOpenPath(nullptr, saveName, "wb+");
  MemoryManager::Free(saveName);
  if (slot->handle != nullptr) slot->handle->buffer->position = 0;
  // From here on the slot only writes, whatever mode it was opened with: reading a byte reports an
  // error until the file is closed and opened again for reading.
  slot->mode = kModeWrite;
}

void F_FileBinClose(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0);
  const int32_t handle = FileTables_OpenBinHandle(QVGI32(args, 0));
  if (handle < 0) {
    QVError("Trying to close unopened file.");
    return;
  }
  BinFileSlot& slot = g_FileTables.bin[handle];
  // The result is 1 only when there was a handle and closing it succeeded; the slot is released
  // either way.
  const bool saved = slot.handle != nullptr && LoadSave_FClose(slot.handle);
  SetRValueReal(result, saved ? 1 : 0);
  slot.handle = nullptr;
  if (slot.name != nullptr) MemoryManager::Free(slot.name);
  slot.name = nullptr;
  g_FileTables.binOpen[handle] = 0;
}

void F_FileBinPosition(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  BinFileSlot* slot = OpenSlot(args);
  if (slot == nullptr || slot->handle == nullptr) return;
  SetRValueReal(result, slot->handle->buffer->position);
}

void F_FileBinSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  BinFileSlot* slot = OpenSlot(args);
  if (slot == nullptr || slot->handle == nullptr) return;
  SetRValueReal(result, slot->handle->buffer->usedSize);
}

void F_FileBinSeek(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  BinFileSlot* slot = OpenSlot(args);
  if (slot == nullptr || slot->handle == nullptr) return;
  const int32_t position = QVGI32(args, 1);
  // A negative position becomes 0, but there is no upper limit: seeking to 100 in a 10-byte file
  // is accepted, and the next read reports an error.
  slot->handle->buffer->position = position < 0 ? 0 : position;
}

void F_FileBinReadByte(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  BinFileSlot* slot = OpenSlot(args);
  if (slot == nullptr) return;
  // Failed reads give 0, the same as a real zero byte; an unopened handle has already returned
  // with the result untouched.
  SetRValueReal(result, 0);
  if (slot->handle == nullptr || slot->name == nullptr || !ModeReads(slot->mode)) {
    QVError("Error reading byte.");
    return;
  }
  IBuffer* b = slot->handle->buffer;
  // In a 3-byte file, reads succeed at positions 0, 1 and 2; the fourth finds 3 >= 3, reports the
  // error and leaves the position at 3.
  if (b->position < 0 || b->position >= b->usedSize || b->data == nullptr) {
    QVError("Error reading byte.");
    return;
  }
  SetRValueReal(result, b->data[b->position]);
  ++b->position;
}

void F_FileBinWriteByte(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  BinFileSlot* slot = OpenSlot(args);
  if (slot == nullptr || slot->handle == nullptr || !ModeWrites(slot->mode)) return;
  // Only the low eight bits are kept: 256 writes 0 and -1 writes 255.
  const uint8_t byte = static_cast<uint8_t>(QVGI32(args, 1) & 0xFF);
  slot->handle->buffer->WriteBytes(&byte, 1, 1);
}
