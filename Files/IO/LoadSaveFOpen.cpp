/*
 * Implements file handles that live wholly in memory. Opening parses the mode letters and loads
 * existing bytes when the mode reads; MakeHandle then copies them into a buffer and frees the
 * loaded block. Reads and writes work on that buffer, with usedSize as the end of content and
 * position as the cursor. Disk is written when LoadSave_FClose saves a writable handle, so changes
 * are lost if the handle is discarded instead.
 */
#include "Files/IO/LoadSaveFOpen.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

// The whole file at the read resolution of name, else at its save
// resolution; null when neither has it.
uint8_t* ReadWhole(const char* name, int32_t* size) {
  char path[kLoadSavePathSize];
  uint8_t* data = nullptr;
  if (LoadSave_ResolveReadPath(path, name) == 0 && path[0] != '\0') data = LoadSave_ReadFile(path, size);
  // The save area is also tried when the read path resolved but its file could not be loaded.
  if (data == nullptr && LoadSave_ResolveSavePath(path, name) == 0 && path[0] != '\0')
    data = LoadSave_ReadFile(path, size);
  return data;
}

FileHandle* NewHandle(int32_t size) {
  auto* handle = static_cast<FileHandle*>(MemoryManager::CheckedAlloc(sizeof(FileHandle), __FILE__, __LINE__, true));
  if (handle == nullptr) return nullptr;
  // The buffer comes from new and the handle from MemoryManager, so LoadSave_FClose has to free
  // them in two different ways.
  handle->buffer = new IBuffer(size, BUFFER_GROW, 1);
  return handle;
}

// The end of the content: what was read or written so far.
int32_t ContentEnd(const FileHandle* handle) { return handle->buffer->usedSize; }

}  // namespace

namespace {

struct ModeLetters {
  bool text = false, reads = false, writes = false, append = false;
};

// Letter order does not matter and unknown letters such as b are ignored. "r+" reads and writes,
// "w+" starts empty because w never sets reads, and "a" sets reads so the old content is kept.
ModeLetters ParseMode(const char* mode) {
  ModeLetters m;
  for (const char* c = mode; *c; ++c) {
    switch (*c) {
      case 't': m.text = true; break;
      case 'r': m.reads = true; break;
      case 'w': m.writes = true; break;
      case 'a': m.reads = m.writes = m.append = true; break;
      case '+': m.writes = true; break;
      default: break;
    }
  }
  return m;
}

// The handle over bytes already read (data may be null: nothing read).
FileHandle* MakeHandle(uint8_t* data, int32_t size, const ModeLetters& m, const char* saveName) {
  FileHandle* handle = nullptr;
  if (data != nullptr) {
    if (size < 0) size = 0;
    handle = NewHandle(size);
    if (handle != nullptr) {
      IBuffer* b = handle->buffer;
      if (size > 0 && b->data != nullptr) std::memcpy(b->data, data, size_t(size));
      b->usedSize = b->data != nullptr ? size : 0;
      b->position = 0;
      // Text reading starts after a UTF-8 byte-order mark, but the mark stays in the buffer, which
      // is what a save writes.
      if (m.text && size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) b->position = 3;
    }
    MemoryManager::Free(data);
  }
  if (m.writes) {
    // This overrides the position chosen above: a 10-byte file opened with "a" starts at 10.
    if (handle != nullptr && m.append) handle->buffer->position = ContentEnd(handle);
    // A writable mode needs no existing file; "a" or "r+" on a missing one starts empty.
    if (handle == nullptr) handle = NewHandle(0);
    if (handle != nullptr) {
      handle->writeName = MemoryManager::StrDup(saveName);
      handle->writeBack = 1;
    }
  }
  if (handle != nullptr) handle->isText = m.text ? 1 : 0;
  return handle;
}

}  // namespace

FileHandle* LoadSave_FOpen(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  const ModeLetters m = ParseMode(mode);
  int32_t size = 0;
  uint8_t* data = m.reads ? ReadWhole(name, &size) : nullptr;
  return MakeHandle(data, size, m, name);
}

FileHandle* LoadSave_FOpenPath(const char* readPath, const char* saveName, const char* mode) {
  if (mode == nullptr) return nullptr;
  const ModeLetters m = ParseMode(mode);
  if (m.writes && saveName == nullptr) return nullptr;
  int32_t size = 0;
  uint8_t* data = m.reads && readPath != nullptr && readPath[0] != '\0' ? LoadSave_ReadFile(readPath, &size) : nullptr;
  return MakeHandle(data, size, m, saveName);
}

FileHandle* LoadSave_FOpenBytes(const void* bytes, int32_t length) {
  if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
  FileHandle* handle = NewHandle(length);
  if (handle == nullptr) return nullptr;
  IBuffer* b = handle->buffer;
  if (length > 0 && b->data != nullptr) {
    std::memcpy(b->data, bytes, size_t(length));
    b->usedSize = length;
  }
  return handle;
}

void LoadSave_FDiscard(FileHandle* handle) {
  if (handle == nullptr) return;
  // With the flag cleared, LoadSave_FClose frees everything but skips the save.
  handle->writeBack = 0;
  LoadSave_FClose(handle);
}

bool LoadSave_FClose(FileHandle* handle) {
  if (handle == nullptr) return false;
  bool saved = false;
  if (handle->writeBack && handle->writeName != nullptr) {
    IBuffer* b = handle->buffer;
    // Saving comes before the frees, as it reads both the name and the buffer. False is also
    // returned for a read-only handle, so it does not always mean a failed save.
    saved = LoadSave_WriteFile(handle->writeName, b->data, b->usedSize);
  }
  if (handle->writeName) MemoryManager::Free(handle->writeName);
  delete handle->buffer;
  MemoryManager::Free(handle);
  return saved;
}

int32_t LoadSave_FGetC(FileHandle* handle) {
  if (handle == nullptr) return -1;
  IBuffer* b = handle->buffer;
  const int32_t at = b->position;
  // The step is skipped at INT32_MAX, where adding 1 would overflow.
  if (at < INT32_MAX) b->position = at + 1;
  if (at < 0 || at >= ContentEnd(handle)) return -1;
  return b->data[at];
}

bool LoadSave_FEoln(FileHandle* handle) {
  if (handle == nullptr) return true;
  const IBuffer* b = handle->buffer;
  if (b->position < 0 || b->position >= ContentEnd(handle)) return true;
  const uint8_t c = b->data[b->position];
  return c == '\r' || c == '\n';
}

int32_t LoadSave_FReadReal(FileHandle* handle, double* value) {
  if (value) *value = 0.0;
  if (handle == nullptr) return 0;
  IBuffer* b = handle->buffer;
  const int32_t end = ContentEnd(handle);
  int32_t pos = b->position < 0 ? 0 : b->position;
  while (pos < end && std::isspace(b->data[pos])) ++pos;
  // The skipped white space stays skipped even when no number follows.
  b->position = pos;
  if (pos >= end) return 0;

  // The buffer has no terminator: hand strtod a copy of the run of bytes a
  // number can be made of ("1e5", "0x1p3", "inf", "nan(...)").
  int32_t run = pos;
  while (run < end) {
    const uint8_t c = b->data[run];
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.' && c != '(' && c != ')' && c != '_') break;
    ++run;
  }
  const size_t n = size_t(run - pos);
  char* copy = static_cast<char*>(MemoryManager::CheckedAlloc(n + 1, __FILE__, __LINE__, false));
  if (copy == nullptr) return 0;
  std::memcpy(copy, b->data + pos, n);
  copy[n] = '\0';
  char* stop = copy;
  const double v = std::strtod(copy, &stop);
  // strtod decides where the number ends: for "12abc" the run is 5 bytes but used is 2, so the
  // position stops at the a.
  const int32_t used = int32_t(stop - copy);
  MemoryManager::Free(copy);
  if (used == 0) return 0;
  if (value) *value = v;
  b->position = pos + used;
  return used;
}

int32_t LoadSave_FWriteText(FileHandle* handle, const char* text) {
  if (handle == nullptr || text == nullptr) return 0;
  const size_t length = std::strlen(text);
  if (length == 0) return 0;
  if (length > size_t(INT32_MAX)) return 0;
  size_t lone = 0;
  // In "a\nb\r\n" just the first LF is lone, so 5 bytes become 6. An LF that opens the text counts
  // as lone, whatever an earlier call wrote.
  for (size_t i = 0; i < length; ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++lone;
  if (lone == 0) return handle->buffer->WriteBytes(text, 1, int32_t(length));
  if (length + lone > size_t(INT32_MAX)) return 0;

  char* copy = static_cast<char*>(MemoryManager::CheckedAlloc(length + lone, __FILE__, __LINE__, false));
  if (copy == nullptr) return 0;
  char* out = copy;
  for (size_t i = 0; i < length; ++i) {
    // This test must match the counting loop, which sized the copy.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) *out++ = '\r';
    *out++ = text[i];
  }
  const int32_t written = handle->buffer->WriteBytes(copy, 1, int32_t(length + lone));
  MemoryManager::Free(copy);
  return written;
}
