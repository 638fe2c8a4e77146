#include "Files/IO/Unzip.h"

#include <strings.h>
#include <zip.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Async.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr size_t kEntryPathSize = 1024;

bool FormEntryPath(char* out, const char* folder, const char* name) {
  const int n = snprintf(out, kEntryPathSize, "%s/%s", folder != nullptr ? folder : "", name != nullptr ? name : "");
  return n >= 0 && static_cast<size_t>(n) < kEntryPathSize;
}

enum class EntryRead { kData, kEmpty, kSkipped, kFailed };

// An archive's declared sizes are not trusted: data is read in pieces into a
// block that grows with what actually arrives, and one extraction takes out
// at most this much in all (a small archive may declare gigabytes).
constexpr zip_uint64_t kReadPiece = 64 * 1024;
constexpr uint64_t kMaxExtractedBytes = uint64_t(1) << 30;

// Reads at most `declared` bytes of the open entry; the block, or null when
// it could not grow (then nothing is kept).
uint8_t* ReadPieces(zip_file_t* file, int32_t declared, int32_t* got) {
  int32_t capacity = declared < static_cast<int32_t>(kReadPiece) ? declared : static_cast<int32_t>(kReadPiece);
  auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(capacity), __FILE__, __LINE__, false));
  *got = 0;
  while (block != nullptr && *got < declared) {
    if (*got == capacity) {
      const int64_t doubled = int64_t(capacity) * 2;
      capacity = doubled < declared ? static_cast<int32_t>(doubled) : declared;
      auto* grown = static_cast<uint8_t*>(
          MemoryManager::Realloc(block, static_cast<uint64_t>(capacity), __FILE__, __LINE__, false));
      if (grown == nullptr) {
        MemoryManager::Free(block);
        return nullptr;
      }
      block = grown;
    }
    const zip_uint64_t room = static_cast<zip_uint64_t>(capacity - *got);
    const zip_uint64_t ask = room < kReadPiece ? room : kReadPiece;
    const zip_int64_t n = zip_fread(file, block + *got, ask);
    if (n <= 0) break;
    if (static_cast<zip_uint64_t>(n) < ask) DebugConsole->Output("read underflow detected\n");
    *got += static_cast<int32_t>(n);
  }
  return block;
}

// Reads one entry by index into a new engine block; kSkipped for entries
// the safety rule refuses, kEmpty for entries of size 0. `budget` is what
// the extraction may still take out; the entry's bytes come off it.
EntryRead ReadEntry(zip_t* archive, zip_uint64_t index, const char* folder, char* path, uint8_t** data, int32_t* size,
                    uint64_t* budget) {
  *data = nullptr;
  *size = 0;
  const char* name = zip_get_name(archive, index, 0);
  if (name == nullptr) return EntryRead::kFailed;
  if (!FormEntryPath(path, folder, name) || !Unzip_IsSafeEntryPath(path, folder)) {
    ErrorConsole->Output("UNZIP: Suspicious zip entry file will be ignored: %s\n", path);
    return EntryRead::kSkipped;
  }
  // By index, never by name: names that differ only in case are separate entries.
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) return EntryRead::kFailed;
  if (st.size == 0) return EntryRead::kEmpty;
  if (st.size > 0x7FFFFFFF || st.size > *budget) {
    ErrorConsole->Output("UNZIP: Zip entry too large, will be ignored: %s\n", path);
    return EntryRead::kSkipped;
  }
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (file == nullptr) return EntryRead::kFailed;
  int32_t got = 0;
  uint8_t* block = ReadPieces(file, static_cast<int32_t>(st.size), &got);
  zip_fclose(file);
  if (block == nullptr) return EntryRead::kFailed;
  *budget -= static_cast<uint64_t>(got);
  *data = block;
  *size = got;
  return EntryRead::kData;
}

void PostCompletion(int32_t requestId, int32_t status) {
  const int32_t map =
      CreateDsMap(2, "id", static_cast<double>(requestId), nullptr, "status", static_cast<double>(status), nullptr);
  PostAsyncEvent(map, ASYNC_EVENT_SAVE_LOAD);
}

struct UnzipRecord;

// One extracted entry. Its bytes stay the pipeline's own until the save
// that writes them takes them over on the main thread.
struct UnzipFile {
  char* path;
  uint8_t* bytes;
  int32_t size;
  UnzipRecord* record;
};

struct UnzipRecord {
  int32_t requestId;
  char* zipName;
  char* destFolder;
  int32_t zipBuffer;
  IBuffer* zipBufferObject;
  // The archive's bytes, copied out of its buffer on the main thread: the job
  // thread reads only these, so no script call can move or free them.
  uint8_t* archive;
  int32_t archiveSize;
  std::atomic<int32_t> pending;
  int32_t fileCount;
  int32_t status;
  UnzipFile* files;
  int32_t fileCapacity;
};

bool BufferStillThere(int32_t index, IBuffer* buffer) {
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  return buffer != nullptr && Buffer_GetByIndex(index) == buffer;
}

// Drops the pipeline's reference on the archive buffer and deletes it.
void ReleaseArchiveBuffer(UnzipRecord* record) {
  if (record->zipBufferObject == nullptr) return;
  const bool there = BufferStillThere(record->zipBuffer, record->zipBufferObject);
  Buffer_DropRef(record->zipBufferObject);
  if (there) buffer_delete(record->zipBuffer);
  record->zipBufferObject = nullptr;
}

void FreeRecord(UnzipRecord* record) {
  for (int32_t i = 0; i < record->fileCount; ++i) {
    MemoryManager::Free(record->files[i].path);
    MemoryManager::Free(record->files[i].bytes);
  }
  MemoryManager::Free(record->files);
  MemoryManager::Free(record->archive);
  MemoryManager::Free(record->zipName);
  MemoryManager::Free(record->destFolder);
  record->~UnzipRecord();
  MemoryManager::Free(record);
}

void FailPipeline(UnzipRecord* record) {
  PostCompletion(record->requestId, -1);
  ReleaseArchiveBuffer(record);
  FreeRecord(record);
}

bool AddFile(UnzipRecord* record, const char* path, uint8_t* bytes, int32_t size) {
  if (record->fileCount == record->fileCapacity) {
    const int32_t capacity = record->fileCapacity == 0 ? 8 : record->fileCapacity * 2;
    auto* grown = static_cast<UnzipFile*>(MemoryManager::Realloc(
        record->files, sizeof(UnzipFile) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, false));
    if (grown == nullptr) return false;
    record->files = grown;
    record->fileCapacity = capacity;
  }
  record->files[record->fileCount++] = {DuplicateString(path), bytes, size, record};
  return true;
}

void FinishFile(UnzipRecord* record, bool failed) {
  if (failed) record->status = -1;
  if (record->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    PostCompletion(record->requestId, record->status);
    FreeRecord(record);
  }
}

int32_t FileWritten(AsyncRequest* request, void*, int32_t*) {
  auto* job = static_cast<BufferAsyncJob*>(request);
  auto* file = reinterpret_cast<UnzipFile*>(static_cast<uintptr_t>(job->user));
  const bool failed = job->status == 0;
  if (failed) {
    ErrorConsole->Output("Couldn't write file: %s\n", job->entries != nullptr ? job->entries->fileName : file->path);
  }
  FinishFile(file->record, failed);
  return 0;
}

// On the main thread: starts one asynchronous save per extracted file, each
// taking over the file's bytes.
void WriteStep(void* data) {
  auto* record = static_cast<UnzipRecord*>(data);
  const int32_t count = record->fileCount;
  if (count == 0) {
    // Nothing to write: no save will ever finish, so the event goes now.
    PostCompletion(record->requestId, record->status);
    FreeRecord(record);
    return;
  }
  record->pending.store(count, std::memory_order_release);
  for (int32_t i = 0; i < count; ++i) {
    UnzipFile* file = &record->files[i];
    BufferFileEntry* entry = Buffer_NewFileEntry(-1, file->path, nullptr, file->size, 0, 0);
    entry->bytes = file->bytes;
    file->bytes = nullptr;
    Buffer_StartAsyncFileJob(true, entry, nullptr, &FileWritten, reinterpret_cast<uintptr_t>(file), false);
  }
}

// On a job thread: reads every entry of the archive's copy into a block of
// its own.
void ExtractStep(void* data) {
  auto* record = static_cast<UnzipRecord*>(data);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source =
      zip_source_buffer_create(record->archive, static_cast<zip_uint64_t>(record->archiveSize), 0, &error);
  zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (archive == nullptr) {
    if (source != nullptr) zip_source_free(source);
    ErrorConsole->Output("Unable to open %s for decompression\n", record->zipName);
    PostCompletion(record->requestId, -1);
    FreeRecord(record);
    return;
  }
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  char path[kEntryPathSize];
  uint64_t budget = kMaxExtractedBytes;
  for (zip_int64_t i = 0; i < entries; ++i) {
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    const EntryRead read =
        ReadEntry(archive, static_cast<zip_uint64_t>(i), record->destFolder, path, &bytes, &size, &budget);
    if (read == EntryRead::kEmpty) continue;
    if (read != EntryRead::kData) {
      record->status = -1;  // a skipped entry is a failure of the whole extraction
      continue;
    }
    if (!AddFile(record, path, bytes, size)) {
      ErrorConsole->Output("Couldn't allocate buffer for file %s in zip %s\n", path, record->zipName);
      MemoryManager::Free(bytes);
      record->status = -1;
    }
  }
  zip_close(archive);
  MemoryManager::Free(record->archive);
  record->archive = nullptr;
  // The saves start on the main thread, where the asynchronous queue is fed.
  if (g_pJobManager == nullptr || g_pJobManager->SubmitToWorker(g_pJobManager->m_MainThreadWorker, &WriteStep, nullptr,
                                                                record, -1, nullptr, 0) < 0) {
    ErrorConsole->Output("Unable to start job to write files from zip %s\n", record->zipName);
    PostCompletion(record->requestId, -1);
    FreeRecord(record);
  }
}

// Copies the archive's used bytes out of its buffer; false when the buffer
// is gone or the copy cannot be had.
bool TakeArchiveCopy(UnzipRecord* record) {
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  IBuffer* buffer = record->zipBufferObject;
  if (buffer == nullptr || Buffer_GetByIndex(record->zipBuffer) != buffer) return false;
  const int32_t used = buffer->usedSize > 0 ? buffer->usedSize : 0;
  record->archive = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(used), __FILE__, __LINE__, false));
  if (record->archive == nullptr && used > 0) return false;
  if (used > 0) memcpy(record->archive, buffer->data, static_cast<size_t>(used));
  record->archiveSize = used;
  return true;
}

int32_t ArchiveLoaded(AsyncRequest* request, void*, int32_t*) {
  auto* job = static_cast<BufferAsyncJob*>(request);
  auto* record = reinterpret_cast<UnzipRecord*>(static_cast<uintptr_t>(job->user));
  record->requestId = job->id;
  const bool there = BufferStillThere(record->zipBuffer, record->zipBufferObject);
  if (job->status == 0) {
    ErrorConsole->Output("Couldn't load zip file: %s\n", record->zipName);
    if (!there) {
      ErrorConsole->Output("Couldn't load zip file: %s, as buffer %d no longer exists\n", record->zipName,
                           record->zipBuffer);
    }
    FailPipeline(record);
    return 0;
  }
  if (!there) {
    ErrorConsole->Output("Couldn't load zip file: %s, as buffer %d no longer exists\n", record->zipName,
                         record->zipBuffer);
    FailPipeline(record);
    return 0;
  }
  // From here the job works on its own copy: the buffer goes now, on the
  // main thread, whatever the script does to its index later.
  const bool copied = TakeArchiveCopy(record);
  ReleaseArchiveBuffer(record);
  record->pending.store(0, std::memory_order_relaxed);
  if (!copied || g_pJobManager == nullptr || g_pJobManager->Submit(&ExtractStep, record, -1, nullptr, 0, false) < 0) {
    FailPipeline(record);
  }
  return 0;
}

}  // namespace

bool Unzip_IsSafeEntryPath(const char* path, const char* folder) {
  if (path == nullptr) return false;
  const size_t folderLength = folder != nullptr ? strlen(folder) : 0;
  if (folderLength > 0 && strncasecmp(path, folder, folderLength) != 0) return false;
  const char* start = path;
  // What follows the folder must name something in it: a name made only of
  // "." steps, or ending in one, is the folder (or a folder) itself, and
  // writing it would put a file in that folder's place.
  bool named = false;
  bool lastIsDot = false;
  for (const char* p = path;; ++p) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      const ptrdiff_t length = p - start;
      if (length == 2 && start[0] == '.' && start[1] == '.') return false;
      lastIsDot = length == 1 && start[0] == '.';
      if (start >= path + folderLength && length > 0 && !lastIsDot) named = true;
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  return named && !lastIsDot;
}

int32_t UnzipToFolder(const char* archivePath, const char* folder) {
  int errorCode = 0;
  zip_t* archive = archivePath != nullptr ? zip_open(archivePath, ZIP_RDONLY, &errorCode) : nullptr;
  if (archive == nullptr) {
    ErrorConsole->Output("Unable to open %s for decompression\n", archivePath != nullptr ? archivePath : "");
    return 0;
  }
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  char path[kEntryPathSize];
  uint64_t budget = kMaxExtractedBytes;
  for (zip_int64_t i = 0; i < entries; ++i) {
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (ReadEntry(archive, static_cast<zip_uint64_t>(i), folder, path, &bytes, &size, &budget) != EntryRead::kData)
      continue;
    if (!LoadSave_WriteFile(path, bytes, size))
      ErrorConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
    MemoryManager::Free(bytes);
  }
  zip_discard(archive);
  return static_cast<int32_t>(entries);
}

int32_t Zip_Unzip(const char* archiveName, const char* folder) {
  char path[kLoadSavePathSize];
  if (LoadSave_ResolveSavePath(path, archiveName) != 0 || path[0] == '\0' || !LoadSave_FileExists(path)) {
    if (LoadSave_ResolveReadPath(path, archiveName) != 0) path[0] = '\0';
  }
  return UnzipToFolder(path, folder);
}

int32_t ZipUnzipAsync(const char* archiveName, const char* folder) {
  if (Buffer_AsyncGroupOpen()) {
    QVError("zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
    return -1;
  }
  const int32_t index = Buffer_ReserveIndex();
  if (index < 0) {
    QVError("Illegal Buffer Index %d", index);
    return -1;
  }
  auto* record = new (MemoryManager::Alloc(sizeof(UnzipRecord), __FILE__, __LINE__, true)) UnzipRecord();
  record->requestId = -1;
  record->zipName = DuplicateString(archiveName != nullptr ? archiveName : "");
  record->destFolder = DuplicateString(folder != nullptr ? folder : "");
  record->zipBuffer = index;
  auto* buffer = new IBuffer(0, BUFFER_GROW, 1);
  buffer->refCount = 1;
  record->zipBufferObject = buffer;
  record->archive = nullptr;
  record->archiveSize = 0;
  Buffer_SetAtIndex(index, buffer);
  record->pending.store(0);
  record->fileCount = 0;
  record->status = 0;
  record->files = nullptr;
  record->fileCapacity = 0;
  const int32_t id = Buffer_StartAsyncFileJob(false, Buffer_NewFileEntry(index, record->zipName, nullptr, -1, 0, 0),
                                              nullptr, &ArchiveLoaded, reinterpret_cast<uintptr_t>(record), false);
  record->requestId = id;
  return id;
}
