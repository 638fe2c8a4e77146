#pragma once
// File handles of the text and binary file builtins. No system file stays
// open: a file opened for reading is read whole into a grow buffer, and a
// writable handle collects its bytes in the buffer, which is written to the
// save area when the handle is closed. The buffer's position is the file
// position and its used size what is written back.
#include <cstdint>

class IBuffer;

struct FileHandle {
  IBuffer* buffer;  // grow buffer, alignment 1; owned
  uint8_t isText;  // the mode had "t"
  char* writeName;  // the script name as given; null for read-only handles
  uint8_t writeBack;  // the buffer is saved under writeName at close
};

// Mode letters: t text, r read, w write, a append (read, write, start at the
// end), + also write. Null when a reading mode found no file and the mode
// does not also write.
FileHandle* LoadSave_FOpen(const char* name, const char* mode);
// As LoadSave_FOpen over a path already found: a reading mode reads exactly
// readPath (none when empty), a writing mode saves under the script name
// saveName at close.
FileHandle* LoadSave_FOpenPath(const char* readPath, const char* saveName, const char* mode);
// A read-only handle over a copy of the bytes (no byte-order mark skipped).
FileHandle* LoadSave_FOpenBytes(const void* bytes, int32_t length);
// Frees a handle without saving it.
void LoadSave_FDiscard(FileHandle* handle);
// Saves a writable handle's buffer and frees everything; true when it was
// writable and the save succeeded.
bool LoadSave_FClose(FileHandle* handle);
// The byte at the position (0 .. 255), or -1 at or past the end; the
// position moves on by one either way.
int32_t LoadSave_FGetC(FileHandle* handle);
// At or past the end, or on CR or LF; does not move.
bool LoadSave_FEoln(FileHandle* handle);
// Skips white space, then reads a number in strtod syntax: the count of
// characters used (white space not counted), 0 and a value of 0 when none.
int32_t LoadSave_FReadReal(FileHandle* handle, double* value);
// Appends text with each lone LF made CR LF; the bytes written.
int32_t LoadSave_FWriteText(FileHandle* handle, const char* text);
