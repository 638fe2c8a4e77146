/*
 * Loads files into buffers and saves buffers to files through asynchronous requests, one at a time
 * or as a group. Buffer_AsyncSave and Buffer_AsyncLoad make a file entry and either start a job
 * with it or queue it in g_BufferAsyncGroup while a group is open. The job's Process does the file
 * work, and its completion function reports the result in a map. A save carries its own copy of
 * the bytes, while a load holds a reference on its target buffer until the job is finished. The
 * rest finds script files by name, probes buffer file headers and sets group options.
 */
#include "Files/Buffer/Buffer_Async.h"

#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Host/Fs/Fs.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/Base64.h"
#include "Platform/MemoryManager.h"

// The group being collected. Its load and save lists own their entries until a job takes them
// over, and at most one of the two lists is in use at a time.
BufferAsyncGroupState g_BufferAsyncGroup;

namespace {

constexpr const char* kDefaultGroup = "default";

void FreeEntry(BufferFileEntry* entry) {
  MemoryManager::Free(entry->fileName);
  MemoryManager::Free(entry->bytes);
  MemoryManager::Free(entry);
}

// Lets go of the buffer a load holds, by its index as the table has it now.
void ReleaseHeld(BufferFileEntry* entry) {
  if (entry->held == nullptr) return;
  const int32_t index = entry->bufferIndex;
  if (index < 0 || index >= g_BufferTable.capacity) {
    ErrorConsole->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", index);
  } else if (Buffer_GetByIndex(index) != entry->held) {
    // Both cases are only reported; the reference is dropped through the held pointer either way.
    ErrorConsole->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
  }
  // A buffer deleted meanwhile still carries the hold and goes with it.
  Buffer_DropRef(entry->held);
  // Cleared so that a second call, from the destructor after the completion, does not drop the
  // reference twice.
  entry->held = nullptr;
}

// A file in the save area hides one of the same name in the read area. path must have room for
// kLoadSavePathSize bytes and comes back empty when neither place resolves.
void ReadPath(char* path, const char* name) {
  if (LoadSave_ResolveSavePath(path, name) == 0 && path[0] != '\0' && LoadSave_FileExists(path)) return;
  if (LoadSave_ResolveReadPath(path, name) != 0) path[0] = '\0';
}

std::string JoinGroup(const char* group, const char* name) { return std::string(group) + "/" + name; }

// With group "slot1", the file "a.bin" is looked for as "slot1/a.bin" and then as plain "a.bin". A
// failure only clears the job's status, so the remaining entries are still loaded.
void LoadEntry(BufferAsyncJob* job, BufferFileEntry* entry) {
  int32_t size = 0;
  uint8_t* bytes = nullptr;
  if (!Buffer_IsAbsolutePath(entry->fileName) && !job->groupNameEmpty) {
    bytes = Buffer_ReadScriptFile(JoinGroup(job->groupName, entry->fileName).c_str(), &size);
  }
  if (bytes == nullptr) bytes = Buffer_ReadScriptFile(entry->fileName, &size);
  if (bytes == nullptr) {
    job->status = 0;
    return;
  }
  {
    // Taken after the file has been read, so the table is locked only for the lookup and the copy.
    MutexScope<LazyMutex> lock(g_BufferTableLock);
    IBuffer* buffer = Buffer_GetByIndex(entry->bufferIndex);
    // The index may have been given to another buffer since the load was requested; the file must
    // not land in that one.
    if (entry->held != nullptr && buffer != entry->held) buffer = nullptr;
    // An empty file has nothing to copy; a copy that lands nowhere is a failed load.
    if (buffer == nullptr) {
      job->status = 0;
    } else if (size > 0 &&
               buffer->CopyFromMemory(bytes, size, 0, entry->count, entry->offset, true, false, false) < 0) {
      job->status = 0;
    }
  }
  MemoryManager::Free(bytes);
}

// Uses the same group folder rule as LoadEntry, so a load in a group of the same name finds the
// file first. There is no second try under the plain name.
void SaveEntry(BufferAsyncJob* job, BufferFileEntry* entry) {
  const bool inGroup = !Buffer_IsAbsolutePath(entry->fileName) && !job->groupNameEmpty;
  const std::string name = inGroup ? JoinGroup(job->groupName, entry->fileName) : std::string(entry->fileName);
  if (!LoadSave_WriteFile(name.c_str(), entry->bytes, entry->count)) job->status = 0;
}

// The places "temprloc" may open: the run's temporary folder and the user's cache folder.
bool IsTemporaryPlace(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  const std::string full = host::fs::NormalisePath(host::fs::FullPath(path));
  std::string cache;
  // A cache folder from the environment counts only when it is absolute; otherwise .cache under
  // the home folder is used.
  if (const char* xdg = host::fs::GetEnv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = host::fs::GetEnv("HOME"); home != nullptr && home[0] == '/') {
    cache = std::string(home) + "/.cache";
  }
  for (std::string folder : {host::fs::TempFolder(), cache}) {
    if (folder.empty()) continue;
    folder = host::fs::NormalisePath(folder);
    // The closing slash makes the comparison stop at a folder boundary: "/tmp/run" must not admit
    // "/tmp/run2/x".
    if (folder.back() != '/') folder.push_back('/');
    if (full.compare(0, folder.size(), folder) == 0 && full.find("/../") == std::string::npos) return true;
  }
  return false;
}

// The old text is freed before the new one is copied, so text must not point into the slot. Null
// is stored as an empty string.
void ReplaceText(char*& slot, const char* text) {
  MemoryManager::Free(slot);
  slot = DuplicateString(text != nullptr ? text : "");
}

}  // namespace

// --- entries and jobs ---

BufferFileEntry* Buffer_NewFileEntry(int32_t bufferIndex, const char* fileName, const void* bytes, int32_t count,
                                     int32_t offset, uint64_t user) {
  // The name and the bytes are copied, so the caller keeps its own. Loads pass null bytes and use
  // count and offset to say where the file goes in the buffer; a save of nothing also leaves bytes
  // null.
  auto* entry = static_cast<BufferFileEntry*>(MemoryManager::Alloc(sizeof(BufferFileEntry), __FILE__, __LINE__, true));
  entry->next = nullptr;
  entry->bufferIndex = bufferIndex;
  entry->fileName = DuplicateString(fileName != nullptr ? fileName : "");
  entry->bytes = nullptr;
  entry->count = count;
  entry->offset = offset;
  entry->user = user;
  entry->held = nullptr;
  if (bytes != nullptr && count > 0) {
    entry->bytes = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(count), __FILE__, __LINE__, false));
    memcpy(entry->bytes, bytes, static_cast<size_t>(count));
  }
  return entry;
}

void Buffer_FreeFileEntries(BufferFileEntry* entries) {
  while (entries != nullptr) {
    BufferFileEntry* next = entries->next;
    ReleaseHeld(entries);
    FreeEntry(entries);
    entries = next;
  }
}

// Takes over the entry list but copies the group name. groupNameEmpty is kept separately because
// groupName then reads "default", which must not be used as a folder. status starts at 1, and one
// failed entry is enough to make it 0.
BufferAsyncJob::BufferAsyncJob(bool save, BufferFileEntry* list, const char* group, ProcessFn completion,
                               uint64_t userValue)
    : AsyncRequest(nullptr, 0, completion != nullptr ? completion : &Buffer_AsyncJobComplete, nullptr, nullptr, true),
      entries(list),
      groupName(DuplicateString(group != nullptr && group[0] != '\0' ? group : kDefaultGroup)),
      isSave(save ? 1 : 0),
      status(1),
      error(0),
      groupNameEmpty(group == nullptr || group[0] == '\0' ? 1 : 0),
      user(userValue) {
  update = &BufferAsyncJob::Process;
}

BufferAsyncJob::~BufferAsyncJob() {
  Buffer_FreeFileEntries(entries);
  MemoryManager::Free(groupName);
}

// Handles the whole list in one call, then clears update and marks the request completed; a
// request already completed is left alone.
void BufferAsyncJob::Process(AsyncRequest* request) {
  auto* job = static_cast<BufferAsyncJob*>(request);
  if (request->state == ASYNC_STATE_COMPLETED) return;
  for (BufferFileEntry* entry = job->entries; entry != nullptr; entry = entry->next) {
    if (job->isSave) {
      SaveEntry(job, entry);
    } else {
      LoadEntry(job, entry);
    }
  }
  request->update = nullptr;
  request->state = ASYNC_STATE_COMPLETED;
}

// Lets go of the held buffers before the map is made, rather than waiting for the job's
// destructor. A job given another completion function still releases them when it is destroyed.
int32_t Buffer_AsyncJobComplete(AsyncRequest* request, void*, int32_t* mapIndex) {
  auto* job = static_cast<BufferAsyncJob*>(request);
  if (!job->isSave) {
    for (BufferFileEntry* entry = job->entries; entry != nullptr; entry = entry->next) ReleaseHeld(entry);
  }
  *mapIndex = CreateDsMap(3, "id", static_cast<double>(job->id), nullptr, "status", static_cast<double>(job->status),
                          nullptr, "error", static_cast<double>(job->error), nullptr);
  return ASYNC_EVENT_SAVE_LOAD;
}

// Owns entries from the call on: they pass to the job, or are freed when the load is refused.
// Returns the job's id, or -1 when refused.
int32_t Buffer_StartAsyncFileJob(bool isSave, BufferFileEntry* entries, const char* groupName,
                                 AsyncRequest::ProcessFn completion, uint64_t user, bool reset) {
  // The job now owns the queued entries, so the group forgets them first; otherwise
  // Buffer_AsyncGroupReset would free them a second time.
  if (reset) {
    g_BufferAsyncGroup.loads = nullptr;
    g_BufferAsyncGroup.saves = nullptr;
  }
  if (!isSave) {
    int32_t files = 0;
    int32_t bundled = 0;
    for (BufferFileEntry* e = entries; e != nullptr; e = e->next) ++files;
    if (files >= 2) {
      for (BufferFileEntry* e = entries; e != nullptr; e = e->next) {
        ErrorConsole->Output("LOAD: checking file %s\n", e->fileName);
        if (FileExistsInReadArea(e->fileName)) ++bundled;
      }
    }
    ErrorConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", files, bundled);
    // Only loads of two or more files are checked. With three files, one of them in the read area,
    // the group is refused; all three or none of them there is accepted.
    if (bundled > 0 && bundled < files) {
      // Nothing will load these, so their buffers are let go now.
      Buffer_FreeFileEntries(entries);
      QVError("Do not mix buffer loads from bundle and savedata in one group.");
      return -1;
    }
  }
  MutexScope<LazyMutex> lock(g_AsyncLock);
  auto* job = new BufferAsyncJob(isSave, entries, groupName, completion, user);
  return job->id;
}

int32_t Buffer_AsyncSave(int32_t index, const char* fileName, int32_t offset, int32_t size, uint64_t user,
                         bool useGroup, const char* groupName) {
  // A job has a single save or load flag for all its entries, so a group cannot hold both kinds.
  if (useGroup && g_BufferAsyncGroup.loads != nullptr) {
    QVError("mixing async save and loads in the same group");
    return -1;
  }
  BufferFileEntry* entry = nullptr;
  {
    MutexScope<LazyMutex> lock(g_BufferTableLock);
    IBuffer* buffer = Buffer_GetByIndex(index);
    if (buffer != nullptr) {
      int32_t from = offset < 1 ? 0 : offset;
      if (from > buffer->usedSize) from = buffer->usedSize;
      int32_t count = size;
      // Negative means up to the end. With 100 bytes used, offset 90 and size 50 save the last 10
      // bytes, and offset 150 is pulled back to 100 and saves none.
      if (count < 0 || static_cast<int64_t>(from) + count > buffer->usedSize) count = buffer->usedSize - from;
      // Copied while the table is locked, so later writes to the buffer do not reach the file.
      entry = Buffer_NewFileEntry(index, fileName, buffer->data + from, count, from, user);
    }
  }
  if (entry == nullptr) {
    QVError("Illegal Buffer Index %d", index);
    return -1;
  }
  if (!useGroup) return Buffer_StartAsyncFileJob(true, entry, groupName, nullptr, user, false);
  entry->next = g_BufferAsyncGroup.saves;
  g_BufferAsyncGroup.saves = entry;
  // The entry waits in the group, and no job id exists yet. This -1 is therefore also the normal
  // result of queueing, not only of an error. Entries are put at the front, so the newest comes
  // first.
  if (Buffer_AsyncGroupOpen()) return -1;
  return Buffer_StartAsyncFileJob(true, entry, groupName, nullptr, user, true);
}

int32_t Buffer_AsyncLoad(int32_t index, const char* fileName, int32_t offset, int32_t size, uint64_t user,
                         bool useGroup, const char* groupName) {
  if (useGroup && g_BufferAsyncGroup.saves != nullptr) {
    QVError("mixing async save and loads in the same group");
    return -1;
  }
  IBuffer* buffer = nullptr;
  {
    MutexScope<LazyMutex> lock(g_BufferTableLock);
    buffer = Buffer_GetByIndex(index);
    // The reference is taken under the same lock as the lookup, so the buffer cannot be deleted
    // between the two. ReleaseHeld gives it back.
    if (buffer != nullptr) ++buffer->refCount;
  }
  if (buffer == nullptr) {
    QVError("Illegal Buffer Index %d", index);
    return -1;
  }
  BufferFileEntry* entry = Buffer_NewFileEntry(index, fileName, nullptr, size, offset, user);
  entry->held = buffer;
  if (!useGroup) return Buffer_StartAsyncFileJob(false, entry, groupName, nullptr, user, false);
  entry->next = g_BufferAsyncGroup.loads;
  g_BufferAsyncGroup.loads = entry;
  if (Buffer_AsyncGroupOpen()) return -1;
  // The list head is passed by value, so the job still gets the list although the reset clears the
  // group's own pointer.
  return Buffer_StartAsyncFileJob(false, g_BufferAsyncGroup.loads, groupName, nullptr, user, true);
}

// Frees what is still queued, including the references that queued loads hold. Entries already
// given to a job are no longer in these lists.
void Buffer_AsyncGroupReset() {
  MemoryManager::Free(g_BufferAsyncGroup.name);
  g_BufferAsyncGroup.name = nullptr;
  Buffer_FreeFileEntries(g_BufferAsyncGroup.loads);
  Buffer_FreeFileEntries(g_BufferAsyncGroup.saves);
  g_BufferAsyncGroup.loads = nullptr;
  g_BufferAsyncGroup.saves = nullptr;
  for (char*& text : g_BufferAsyncGroup.texts) {
    MemoryManager::Free(text);
    text = nullptr;
  }
  g_BufferAsyncGroup.padIndex = 0;
}

// --- names and files ---

bool Buffer_IsAbsolutePath(const char* name) {
  // At least three bytes are required because the drive test reads name[1] and name[2]: "C:/x" is
  // absolute, "C:x" is not.
  if (name == nullptr || strlen(name) < 3) return false;
  if (name[1] == ':' && (name[2] == '\\' || name[2] == '/')) return true;
  if (name[0] == '\\' || name[0] == '/') return true;
  return strncmp(name, "\\\\?\\", 4) == 0;
}

bool Buffer_IsWebAddress(const char* name) {
  return name != nullptr && (strncmp(name, "http://", 7) == 0 || strncmp(name, "https://", 8) == 0);
}

// Returns the whole file in a block the caller frees with MemoryManager::Free, or null for a web
// address or a name that resolves to no path.
uint8_t* Buffer_ReadScriptFile(const char* name, int32_t* size) {
  if (name == nullptr || Buffer_IsWebAddress(name)) return nullptr;
  char path[kLoadSavePathSize];
  ReadPath(path, name);
  if (path[0] == '\0') return nullptr;
  return LoadSave_ReadFile(path, size);
}

namespace {

// The header is the first 20 bytes. It is written only on success, so a failed probe leaves the
// caller's record alone.
bool ProbeHeader(const uint8_t* bytes, int32_t size, BufferFileHeader* header) {
  static const uint8_t kMagic[8] = {'B', 'U', 'F', 'F', 1, 0, 0, 0};
  if (bytes == nullptr || size < 20 || memcmp(bytes, kMagic, 8) != 0) return false;
  memcpy(header->bytes, bytes, 20);
  return true;
}

}  // namespace

bool Buffer_ProbeFileHeader(const char* fileName, BufferFileHeader* header) {
  int32_t size = 0;
  uint8_t* bytes = Buffer_ReadScriptFile(fileName, &size);
  const bool found = header != nullptr && ProbeHeader(bytes, size, header);
  MemoryManager::Free(bytes);
  return found;
}

bool Buffer_ProbeBase64Header(const char* text, BufferFileHeader* header) {
  if (text == nullptr || header == nullptr) return false;
  // Four characters hold three bytes, with 4 bytes to spare: a 20-byte header is 28 characters of
  // text, which gives 25. The 64-bit product cannot overflow before the limit check.
  const int64_t capacity = static_cast<int64_t>(strlen(text)) * 3 / 4 + 4;
  if (capacity > INT32_MAX) return false;
  auto* bytes = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
  const int32_t n = base64_decode(text, static_cast<int32_t>(capacity), bytes, false);
  const bool found = ProbeHeader(bytes, n, header);
  MemoryManager::Free(bytes);
  return found;
}

// --- group option helpers for the builtins ---

namespace buffer_files {

// The folder is added to both the read and the write list, and only after IsTemporaryPlace accepts
// it.
bool OpenTemporaryPlace(const char* path) {
  if (!IsTemporaryPlace(path)) return false;
  AddAllowedPath(g_AllowedReadPaths, path, 1);
  AddAllowedPath(g_AllowedWritePaths, path, 1);
  return true;
}

// With keepEmpty an empty text is stored as "", so it can be told from an option that was never
// set; without it, empty and null both clear the slot. slot must be a valid index into texts.
void SetGroupText(int slot, const char* text, bool keepEmpty) {
  if (keepEmpty) {
    ReplaceText(g_BufferAsyncGroup.texts[slot], text);
    return;
  }
  MemoryManager::Free(g_BufferAsyncGroup.texts[slot]);
  g_BufferAsyncGroup.texts[slot] = text != nullptr && text[0] != '\0' ? DuplicateString(text) : nullptr;
}

}  // namespace buffer_files
