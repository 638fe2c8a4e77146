// Saving and loading buffers at once, and the builtins of the asynchronous
// jobs and groups.
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Args.h"
#include "Files/Buffer/Buffer_Async.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

using buffer_args::BufferArg;
using buffer_args::BufferIndexArg;
using buffer_args::SetBufferRef;
using buffer_args::SetReal;

namespace buffer_files {
bool OpenTemporaryPlace(const char* path);
// The slot counts through kGroupTextOptions below, which has the order of the texts array in
// BufferAsyncGroupState.
void SetGroupText(int slot, const char* text, bool keepEmpty);
}  // namespace buffer_files

// Writes from a temporary copy of the range, so the file gets one contiguous block; the return
// value is that of the write alone.
bool IBuffer::Save(const char* fileName, int32_t offset, int32_t count) {
  uint8_t* bytes = nullptr;
  int32_t n = 0;
  CopyOutRange(&bytes, &n, offset, count);
  const bool written = LoadSave_WriteFile(fileName, bytes, n);
  MemoryManager::Free(bytes);
  return written;
}

// Returns false, with the buffer unchanged, when the file cannot be read. True says only that the
// file was read, not how many of its bytes found room in the buffer.
bool IBuffer::Load(const char* fileName, int32_t sourceOffset, int32_t count, int32_t destinationOffset) {
  int32_t n = 0;
  uint8_t* bytes = Buffer_ReadScriptFile(fileName, &n);
  if (bytes == nullptr) return false;
  CopyFromMemory(bytes, n, sourceOffset, count, destinationOffset, type == BUFFER_GROW || size == 0,
                 type == BUFFER_WRAP, false);
  MemoryManager::Free(bytes);
  return true;
}

namespace buffer_files {

namespace {

// A name's position is its slot number, so the order must not change on its own;
// F_BufferAsyncGroupOption also relies on the first two being the titles.
constexpr const char* kGroupTextOptions[kBufferGroupTextOptions] = {
    "subtitle", "slottitle", "ps4_titleid", "ps4_fingerprint", "ps5_titleid", "ps5_fingerprint"};
// Options that are accepted without a message but have no effect; their value is still converted
// to an integer.
constexpr const char* kIgnoredIntOptions[] = {"saveslotsize",     "vita_outofspace_msg", "accountindex",
                                              "ps_create_backup", "ps5_nospace_dialog",  "ps5_retrysavewhennospace"};

// Null and empty names pass. "slot_1" is fine, while "my slot" and "a/b" are refused.
bool BadGroupName(const char* name) { return name != nullptr && strpbrk(name, " \t\r\n\\/") != nullptr; }

}  // namespace

// The result is 0 whether or not the file was written.
void F_BufferSave(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer != nullptr) buffer->Save(QVGS(args, 1), 0, -1);
}

void F_BufferSaveExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer != nullptr) buffer->Save(QVGS(args, 1), QVGI32(args, 2), QVGI32(args, 3));
}

void F_BufferLoad(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1);
  const char* name = QVGS(args, 0);
  // Starts as a grow buffer of size 0, the case in which Load sets its first flag. It is deleted
  // here when the load fails; otherwise Buffer_Adopt takes it and the result changes from the
  // number -1 to a reference.
  auto* buffer = new CBuffer(nullptr, 0, false, BUFFER_GROW, 1);
  if (!buffer->Load(name, 0, -1, 0)) {
    delete buffer;
    ErrorConsole->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name != nullptr ? name : "");
    return;
  }
  const int32_t index = Buffer_Adopt(buffer);
  if (index >= 0) SetBufferRef(result, index);
}

void F_BufferLoadExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer != nullptr) buffer->Load(QVGS(args, 1), 0, -1, QVGI32(args, 2));
}

// The script order is file offset, byte count, then place in the buffer; F_BufferLoadExt fixes the
// first two to the whole file.
void F_BufferLoadPartial(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer != nullptr) buffer->Load(QVGS(args, 1), QVGI32(args, 2), QVGI32(args, 3), QVGI32(args, 4));
}

// Passes the index on without looking up the buffer, unlike the immediate builtins, which go
// through BufferArg.
void F_BufferSaveAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = BufferIndexArg(args, 0);
  SetReal(result, Buffer_AsyncSave(index, QVGS(args, 1), QVGI32(args, 2), QVGI32(args, 3), 0, true, nullptr));
}

void F_BufferLoadAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = BufferIndexArg(args, 0);
  SetReal(result, Buffer_AsyncLoad(index, QVGS(args, 1), QVGI32(args, 2), QVGI32(args, 3), 0, true, nullptr));
}

void F_BufferAsyncGroupBegin(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (Buffer_AsyncGroupOpen()) {
    QVError("only one buffer group at a time");
    return;
  }
  const char* name = QVGS(args, 0);
  if (BadGroupName(name)) {
    QVError("Group name should not contain whitespace or slash characters.");
    return;
  }
  // The name doubles as the open mark, so a missing name is stored as a copy of "" and not as
  // null; with null the group would count as closed.
  g_BufferAsyncGroup.name = DuplicateString(name != nullptr ? name : "");
}

// The result is 1 only for the text options and showdialog; the others keep the 0 set first, also
// when they take effect.
void F_BufferAsyncGroupOption(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  const char* option = QVGS(args, 0);
  if (option == nullptr) option = "";
  for (int slot = 0; slot < kBufferGroupTextOptions; ++slot) {
    if (strcmp(option, kGroupTextOptions[slot]) != 0) continue;
    // Slots 0 and 1, subtitle and slottitle, pass keepEmpty as true; the four platform ids pass
    // false.
    SetGroupText(slot, QVGS(args, 1), slot < 2);
    SetReal(result, 1);
    return;
  }
  if (strcmp(option, "showdialog") == 0) {
    (void)QVGB(args, 1);
    SetReal(result, 1);
    return;
  }
  if (strcmp(option, "temprloc") == 0) {
    // Only the run's temporary and cache places may be opened; anything
    // else would lift the file sandbox.
    const char* place = QVGS(args, 1);
    if (!OpenTemporaryPlace(place)) {
      ErrorConsole->Output("Error! not allowing file operation with filename '%s'.\n", place != nullptr ? place : "");
    }
    return;
  }
  if (strcmp(option, "savepadindex") == 0) {
    g_BufferAsyncGroup.padIndex = QVGI32(args, 1);
    return;
  }
  for (const char* ignored : kIgnoredIntOptions) {
    if (strcmp(option, ignored) == 0) {
      (void)QVGI32(args, 1);
      return;
    }
  }
  ErrorConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
}

// One job either loads or saves. If the group has loads, they form the job and the saves are not
// passed on; saves are used only when there are no loads. The two error exits leave the group
// state as it was.
void F_BufferAsyncGroupEnd(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetReal(result, -1);
  if (!Buffer_AsyncGroupOpen()) {
    QVError("no matching buffer_group_begin");
    return;
  }
  const bool loads = g_BufferAsyncGroup.loads != nullptr;
  if (!loads && g_BufferAsyncGroup.saves == nullptr) {
    QVError("no content in group to save");
    return;
  }
  // The group closes before the job starts: a refused start reports, and
  // the report may leave this call.
  char* name = g_BufferAsyncGroup.name;
  g_BufferAsyncGroup.name = nullptr;
  BufferFileEntry* entries = loads ? g_BufferAsyncGroup.loads : g_BufferAsyncGroup.saves;
  // Frees the name when the function is left in whatever way, also by an exception out of the
  // start call, and not before that call has finished reading it.
  struct NameScope {
    char* text;
    ~NameScope() { MemoryManager::Free(text); }
  } scope{name};
  // The last argument empties the pending lists, which still point to the entries that the job
  // takes over.
  SetReal(result, Buffer_StartAsyncFileJob(!loads, entries, name, nullptr, 0, true));
}

}  // namespace buffer_files
