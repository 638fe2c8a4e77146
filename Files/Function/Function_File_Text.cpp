/*
 * Serves script calls that open, read, write and close text files through a fixed table of slots
 * in g_FileTables. An open call takes a closed slot, gets a FileHandle and publishes it; until
 * then the result stays -1 and the slot's state is untouched, so a failed open uses up no slot.
 * Reads and writes first turn the script's number into a FileHandle through Reading or Writing,
 * which check that the slot was opened for that use. Closing frees the name, closes the handle and
 * gives the slot back for the next open.
 */
#include "Files/Function/Function_File_Text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_File_Tables.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Support_Various.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kFromStringName = "FileFromString";

// The slot for a new open: the lowest closed one, its old name freed; -1
// (after the report) when all are in use.
int32_t TakeSlot() {
  const int32_t handle = FileTables_FreeTextSlot();
  if (handle < 0) return -1;
  TextFileSlot& slot = g_FileTables.text[handle];
  // An open that failed after storing its name leaves that name in a slot still marked closed, so
  // it is freed here before the slot is used again.
  if (slot.name != nullptr) MemoryManager::Free(slot.name);
  slot.name = nullptr;
  return handle;
}

// Last step of an open that worked: the state is what marks the slot as taken, and the handle
// number replaces the -1 put in the result earlier.
void Publish(RValue* result, int32_t handle, FileHandle* file, int32_t state) {
  g_FileTables.text[handle].handle = file;
  g_FileTables.textState[handle] = state;
  SetRValueReal(result, handle);
}

// Raises the error itself, so a caller that gets null just returns and leaves its result as it
// was.
FileHandle* Reading(RValue* args) {
  const int32_t handle = FileTables_TextHandle(QVGI32(args, 0), TEXT_FILE_READ);
  if (handle < 0 || g_FileTables.text[handle].handle == nullptr) {
    QVError("File is not opened for reading.");
    return nullptr;
  }
  return g_FileTables.text[handle].handle;
}

FileHandle* Writing(RValue* args) {
  const int32_t handle = FileTables_TextHandle(QVGI32(args, 0), TEXT_FILE_WRITE);
  if (handle < 0 || g_FileTables.text[handle].handle == nullptr) {
    QVError("File not opened for writing.");
    return nullptr;
  }
  return g_FileTables.text[handle].handle;
}

// The position is the index of the next byte to read: a 3-byte file is at its end at position 3,
// and an empty one from the start.
bool AtEnd(const FileHandle* file) { return file->buffer->position >= file->buffer->usedSize; }

// Opens the save path of name for writing ("w" or "a+"), after making its
// folders; the handle number or -1.
void OpenForWriting(RValue* result, const char* name, const char* mode, const char* readPath) {
  SetRValueReal(result, -1);
  const int32_t handle = TakeSlot();
  if (handle < 0) return;
  char save[kLoadSavePathSize];
  LoadSave_ResolveSavePath(save, name);
  if (save[0] != '\0') CreateDirectoriesForPath(save);
  // The slot needs a copy of its own, since save is gone when this function returns. An empty path
  // skips both the folders and the open, and ends in the error below.
  g_FileTables.text[handle].name = File_CopyText(save);
  FileHandle* file = save[0] != '\0' ? LoadSave_FOpenPath(readPath, name, mode) : nullptr;
  if (file == nullptr) {
    ErrorConsole->Output("ERROR!!! :: Failed to open file: %s\n", save);
    return;
  }
  Publish(result, handle, file, TEXT_FILE_WRITE);
}

}  // namespace

void F_FileTextOpenFromString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, -1);
  const int32_t handle = TakeSlot();
  if (handle < 0) return;
  // Numbers are not turned into text here; any kind but a string leaves the result at -1.
  if (args[0].kind != VALUE_STRING) {
    ErrorConsole->Output("ERROR!!! :: wrong type for filename\n");
    return;
  }
  const char* text = args[0].pRefString != nullptr ? args[0].pRefString->Text() : nullptr;
  // The length stops at the first zero byte, and a null string counts as 0 bytes.
  const int32_t length = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
  FileHandle* file = LoadSave_FOpenBytes(text, length);
  if (file == nullptr) return;
  // Copied even though it is a constant, because closing hands the name to MemoryManager::Free.
  g_FileTables.text[handle].name = File_CopyText(kFromStringName);
  Publish(result, handle, file, TEXT_FILE_READ);
}

void F_FileTextOpenRead(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, -1);
  const int32_t handle = TakeSlot();
  if (handle < 0) return;
  const char* name = QVGS(args, 0);
  char path[kLoadSavePathSize];
  if (!File_FindForReading(path, name)) {
    ErrorConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  g_FileTables.text[handle].name = File_CopyText(path);
  FileHandle* file = LoadSave_FOpenPath(path, nullptr, "rt");
  if (file == nullptr) {
    ErrorConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return;
  }
  Publish(result, handle, file, TEXT_FILE_READ);
}

void F_FileTextOpenWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  OpenForWriting(result, QVGS(args, 0), "w", nullptr);
}

void F_FileTextOpenAppend(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* name = QVGS(args, 0);
  char save[kLoadSavePathSize];
  char game[kLoadSavePathSize];
  LoadSave_ResolveSavePath(save, name);
  LoadSave_ResolveReadPath(game, name);
  // A copy in the save area wins: the game folder's file is brought over only when the save area
  // has none, so earlier appended text is not overwritten.
  const bool inSave = save[0] != '\0' && LoadSave_FileExists(save);
  if (!inSave && game[0] != '\0' && LoadSave_FileExists(game)) {
    // The game folder's copy moves into the save area first; it is never
    // written itself.
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadFile(game, &size);
    if (bytes != nullptr) {
      LoadSave_WriteFile(name, bytes, size);
      MemoryManager::Free(bytes);
    }
  }
  LoadSave_ResolveSavePath(save, name);
  OpenForWriting(result, name, "a+", save);
}

void F_FileTextClose(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0);
  const int32_t handle = QVGI32(args, 0);
  // Slot 0 is refused too. A number in range whose slot is already closed raises no error and
  // returns 0.
  if (handle < 1 || handle >= kFileSlotCount) {
    QVError("Trying to close text file that has not been opened.");
    return;
  }
  TextFileSlot& slot = g_FileTables.text[handle];
  const int32_t state = g_FileTables.textState[handle];
  if (state == TEXT_FILE_READ || state == TEXT_FILE_WRITE) {
    if (slot.name != nullptr) MemoryManager::Free(slot.name);
    slot.name = nullptr;
    // The result is 1 only if there was a handle and closing it succeeded; the pointer is dropped
    // either way, so no later call can reach it.
    if (slot.handle != nullptr && LoadSave_FClose(slot.handle)) SetRValueReal(result, 1);
    slot.handle = nullptr;
  }
  g_FileTables.textState[handle] = TEXT_FILE_CLOSED;
}

// Returns the text up to the line end without consuming it. With "ab\r\ncd" the first call gives
// "ab" and a second gives "", until F_FileTextReadln moves past the line end.
void F_FileTextReadString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  FileHandle* file = Reading(args);
  if (file == nullptr) return;
  std::string text;
  for (;;) {
    const int32_t c = LoadSave_FGetC(file);
    if (c == '\r' || c == '\n') {
      --file->buffer->position;  // the line end stays unread
      break;
    }
    if (c >= 0) text.push_back(static_cast<char>(c));
    // Testing for the end right after a byte is stored stops the loop without a further read.
    if (c < 0 || AtEnd(file)) break;
  }
  SetRValueString(result, text.c_str());
}

// Returns the rest of the line with its line end: after "ab" was read from "ab\r\ncd" it gives
// "\r\n" and the next read starts at "c". A '\r' alone does not end the line.
void F_FileTextReadln(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  FileHandle* file = Reading(args);
  if (file == nullptr) return;
  std::string text;
  if (AtEnd(file)) {
    LoadSave_FGetC(file);
  } else {
    for (;;) {
      const int32_t c = LoadSave_FGetC(file);
      if (c < 0) break;
      text.push_back(static_cast<char>(c));
      if (c == '\n' || AtEnd(file)) break;
    }
  }
  SetRValueString(result, text.c_str());
}

void F_FileTextReadReal(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  FileHandle* file = Reading(args);
  if (file == nullptr) return;
  // Stays the answer if no number gets stored.
  double value = 0.0;
  LoadSave_FReadReal(file, &value);
  SetRValueReal(result, value);
}

void F_FileTextEof(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  FileHandle* file = Reading(args);
  if (file == nullptr) return;
  SetRValueReal(result, AtEnd(file) ? 1 : 0);
}

void F_FileTextEoln(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  FileHandle* file = Reading(args);
  if (file == nullptr) return;
  SetRValueReal(result, LoadSave_FEoln(file) ? 1 : 0);
}

void F_FileTextWriteString(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  FileHandle* file = Writing(args);
  if (file == nullptr) return;
  LoadSave_FWriteText(file, QVGS(args, 1));
}

void F_FileTextWriteReal(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  FileHandle* file = Writing(args);
  if (file == nullptr) return;
  char text[1024];
  // %g keeps six significant digits, so 3.14159265 is written as "3.14159 " and 1234567 as
  // "1.23457e+06 "; the space parts it from whatever is written next.
  std::snprintf(text, sizeof text, "%g ", QVGR(args, 1));
  LoadSave_FWriteText(file, text);
}

void F_FileTextWriteln(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  FileHandle* file = Writing(args);
  if (file == nullptr) return;
  LoadSave_FWriteText(file, "\r\n");
}

double TextToRealComma(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0.0;
  const size_t length = std::strlen(text);
  // At most 63 characters fit in copy with the terminator.
  if (length >= 64) return 0.0;
  char copy[64];
  std::memcpy(copy, text, length + 1);
  for (char& c : copy) {
    if (c == ',') c = '.';
  }
  // "3,5" gives 3.5; "1,234,5" becomes "1.234.5" and gives 1.234, as atof stops at the second
  // point.
  return std::atof(copy);
}
