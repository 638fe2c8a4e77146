// Building ZIP archives from files in the background (zip_create,
// zip_add_file, zip_save) and the registration of the ZIP builtins.
#include <zip.h>

#include <atomic>
#include <cstring>
#include <string>

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Async.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/IO/Unzip.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

namespace {

// One file due to go into the archive. The two strings last as long as the zip object; the
// remaining buffer and byte fields belong to a single save and are reset by ReleaseHeld and
// FreeEntryCopies, so the same entry can be saved again.
struct ZipEntry {
  char* name;  // in the archive
  char* source;  // the file it comes from
  int32_t option;
  int32_t bufferIndex;  // -1 when no buffer is held
  IBuffer* held;  // the buffer its file loads into, let go once the bytes are copied out
  uint8_t* bytes;  // the save's own copy of the file, which the build reads
  int32_t size;
  // Tells whether the entry goes into the archive. A null `bytes` cannot serve for that, since an
  // empty file may have no block at all.
  bool loaded;
};

// The buffer made for a load, held until the load has been copied out.
struct HeldBuffer {
  int32_t index = -1;
  IBuffer* buffer = nullptr;
};

HeldBuffer NewHeldBuffer() {
  HeldBuffer held;
  held.index = Buffer_Create(0, BUFFER_GROW, 1);
  // Lookup and count go under one lock, so no other holder of the lock can remove the buffer
  // between them. When the index yields no buffer, the result has a null pointer and the caller
  // starts no load.
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  held.buffer = Buffer_GetByIndex(held.index);
  if (held.buffer != nullptr) ++held.buffer->refCount;
  return held;
}

// Drops the hold and deletes the buffer when it is still the one at its index.
void ReleaseHeld(int32_t& index, IBuffer*& buffer) {
  // A null buffer means that no hold was taken or that it is already gone, so calling this again
  // for the same entry only resets the index.
  if (buffer == nullptr) {
    index = -1;
    return;
  }
  bool there;
  {
    MutexScope<LazyMutex> lock(g_BufferTableLock);
    // A script may have deleted the buffer and had its index reused, so the pointer is compared as
    // well as the index. This comes before the hold is dropped, while the pointer can still be
    // relied on.
    there = Buffer_GetByIndex(index) == buffer;
  }
  Buffer_DropRef(buffer);
  if (there) buffer_delete(index);
  index = -1;
  buffer = nullptr;
}

// The object a script fills with zip_add_file and saves with zip_save. A save runs F_ZipSave,
// EntryLoaded for each started load, BuildStep, WriteStep and OutputSaved, passing this object
// along as a raw pointer. The entry array must not change meanwhile, because loads find their
// entry by index and the build walks the array on a job thread; the `saving` flag ensures that.
class ZipFileObject : public SelfDeletingObject {
 public:
  explicit ZipFileObject(int32_t level) : SelfDeletingObject(0, DEFAULT_KIND_UNSET, OBJECT_KIND_ZIP), level(level) {}
  ~ZipFileObject() override { Release(); }

  void Add(const char* name, const char* source, int32_t option) {
    if (count == capacity) {
      // Capacity goes 0, 8, 16, 32, so the ninth entry causes the second allocation. The array may
      // move, so references to entries do not survive an Add.
      capacity = capacity == 0 ? 8 : capacity * 2;
      entries = static_cast<ZipEntry*>(MemoryManager::Realloc(
          entries, sizeof(ZipEntry) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, false));
    }
    entries[count++] = {DuplicateString(name), DuplicateString(source), option, -1, nullptr, nullptr, 0, false};
  }
  void FreeEntryCopies() {
    for (int32_t i = 0; i < count; ++i) {
      MemoryManager::Free(entries[i].bytes);
      entries[i].bytes = nullptr;
      entries[i].size = 0;
      entries[i].loaded = false;
    }
  }
  void FreeOutput() {
    MemoryManager::Free(output);
    output = nullptr;
    outputSize = 0;
  }
  // Lets go of every buffer and copy a save made.
  void ReleaseAll() {
    for (int32_t i = 0; i < count; ++i) ReleaseHeld(entries[i].bufferIndex, entries[i].held);
    FreeEntryCopies();
    FreeOutput();
  }
  // The save has ended: the object may be saved again and collected.
  void EndSave() {
    // Callers do this last. Once the root is gone the collector may take the object, so the event,
    // which reads asyncId and status, is posted before.
    saving.store(0, std::memory_order_seq_cst);
    GC_RemoveRoot(this);
  }
  void PostEvent() {
    const int32_t map =
        CreateDsMap(2, "id", static_cast<double>(asyncId), nullptr, "status", static_cast<double>(status), nullptr);
    PostAsyncEvent(map, ASYNC_EVENT_SAVE_LOAD);
  }

  // Deflate level from 0 to 9, checked in F_ZipCreate; libzip takes 0 as its default level.
  int32_t level;
  // Id of the first load that started. zip_save returns it and the final event carries it, so a
  // script can match the two.
  int32_t asyncId = -1;
  int32_t count = 0;
  int32_t capacity = 0;
  // Loads that have not reported yet. The callback that takes it from 1 to 0 carries the save on.
  std::atomic<int32_t> loadsPending{0};
  std::atomic<int32_t> saving{0};
  char* outputPath = nullptr;
  // The built archive, the save's own until the write takes it over on the
  // main thread: no script call reaches what the build thread writes.
  uint8_t* output = nullptr;
  int32_t outputSize = 0;
  // 0 until a step fails, then -1 for the rest of the save; the next zip_save resets it. Later
  // steps read it to decide whether to go on.
  int32_t status = 0;
  ZipEntry* entries = nullptr;

 private:
  void Release() {
    // Has to run before `count` is cleared, since it walks the entries by that count.
    ReleaseAll();
    for (int32_t i = 0; i < count; ++i) {
      MemoryManager::Free(entries[i].name);
      MemoryManager::Free(entries[i].source);
    }
    MemoryManager::Free(entries);
    MemoryManager::Free(outputPath);
    entries = nullptr;
    count = 0;
    outputPath = nullptr;
  }
};

ZipFileObject* ZipArg(RValue* args, int i) {
  // The kind tag is what makes the cast below valid; any other value gives null, which callers
  // report as an argument error.
  if (GetRValueKind(&args[i]) != VALUE_OBJECT || args[i].pObj == nullptr || args[i].pObj->m_kind != OBJECT_KIND_ZIP)
    return nullptr;
  return static_cast<ZipFileObject*>(args[i].pObj);
}

void SetReal(RValue* v, double d) {
  FreeRValue(v);
  SetRValueReal(v, d);
}

// The archive as bytes: every entry whose buffer exists, in entry order;
// false when the archive could not be made.
bool BuildArchive(ZipFileObject* zip, zip_source_t** built) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = target != nullptr ? zip_open_from_source(target, ZIP_TRUNCATE, &error) : nullptr;
  zip_error_fini(&error);
  if (archive == nullptr) {
    // A successful open hands the source to the archive. Here it failed, so the source is still
    // ours to free.
    if (target != nullptr) zip_source_free(target);
    ErrorConsole->Output("Couldn't start creation of zip: %s\n", zip->outputPath);
    return false;
  }
  // zip_close and zip_discard give up the archive's reference to the source. This extra one keeps
  // the finished bytes readable, and whoever receives `built` must release it.
  zip_source_keep(target);
  for (int32_t i = 0; i < zip->count; ++i) {
    ZipEntry& e = zip->entries[i];
    // Skips entries whose load never started. A load that started and then failed has already
    // ended the save in EntryLoaded, before any build.
    if (!e.loaded) continue;
    // The final 0 leaves ownership of the bytes with the entry. libzip reads them only during
    // zip_close, so the copies must not be freed before that.
    zip_source_t* data = zip_source_buffer(archive, e.bytes, static_cast<zip_uint64_t>(e.size), 0);
    if (data == nullptr) continue;
    // With ZIP_FL_OVERWRITE a later entry of the same name replaces the earlier one. On success
    // the archive owns `data`; on failure it has to be freed here.
    const zip_int64_t at = zip_file_add(archive, e.name, data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (at < 0) {
      zip_source_free(data);
      continue;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(at), ZIP_CM_DEFLATE,
                             static_cast<zip_uint32_t>(zip->level));
  }
  // Compression and writing happen in this call. When it fails the archive stays open, so it must
  // be discarded, and then the kept reference is released too.
  if (zip_close(archive) != 0) {
    ErrorConsole->Output("Couldn't finish creation of zip: %s\n", zip->outputPath);
    zip_discard(archive);
    zip_source_free(target);
    return false;
  }
  *built = target;
  return true;
}

int32_t OutputSaved(AsyncRequest* request, void*, int32_t*) {
  auto* job = static_cast<BufferAsyncJob*>(request);
  auto* zip = reinterpret_cast<ZipFileObject*>(static_cast<uintptr_t>(job->user));
  // The job's status has the opposite sense to the zip's: 0 is failure here, while 0 in
  // zip->status means that all went well.
  if (job->status == 0) {
    ErrorConsole->Output("Couldn't write file: %s\n", zip->outputPath);
    zip->status = -1;
  }
  zip->PostEvent();
  zip->EndSave();
  return 0;
}

// On the main thread, where the asynchronous queue is fed: saves the archive,
// the save taking over its bytes.
void WriteStep(void* data) {
  auto* zip = static_cast<ZipFileObject*>(data);
  BufferFileEntry* entry = Buffer_NewFileEntry(-1, zip->outputPath, nullptr, zip->outputSize, 0, 0);
  // The file entry takes over the block. Clearing `output` keeps FreeOutput from freeing the same
  // bytes again.
  entry->bytes = zip->output;
  zip->output = nullptr;
  zip->outputSize = 0;
  Buffer_StartAsyncFileJob(true, entry, nullptr, &OutputSaved, reinterpret_cast<uintptr_t>(zip), false);
}

// On a job thread: builds the archive from the entries' copies into a block
// of the save's own.
void BuildStep(void* data) {
  auto* zip = static_cast<ZipFileObject*>(data);
  zip_source_t* built = nullptr;
  if (!BuildArchive(zip, &built)) {
    zip->status = -1;
  } else {
    zip_stat_t st;
    zip_stat_init(&st);
    // The size is used only if libzip marks it valid, and must fit the signed 32-bit outputSize.
    // Opening comes last, so the source is open only in the branch that closes it.
    if (zip_source_stat(built, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0 && st.size <= 0x7FFFFFFF &&
        zip_source_open(built) == 0) {
      const auto size = static_cast<int32_t>(st.size);
      zip->output = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(size), __FILE__, __LINE__, false));
      const zip_int64_t got = zip->output != nullptr ? zip_source_read(built, zip->output, st.size) : -1;
      zip->outputSize = got > 0 ? static_cast<int32_t>(got) : 0;
      zip_source_close(built);
      // A short or failed read counts as failure, so a truncated archive is not written out.
      if (got != static_cast<zip_int64_t>(st.size)) zip->status = -1;
    } else {
      zip->status = -1;
    }
    // Releases the reference kept in BuildArchive.
    zip_source_free(built);
  }
  zip->FreeEntryCopies();
  // Must come before the submit below, which dereferences the job manager.
  if (zip->status == 0 && g_pJobManager == nullptr) {
    WriteStep(zip);  // built inline on the main thread: no job threads
    return;
  }
  if (zip->status == 0 &&
      g_pJobManager->SubmitToWorker(g_pJobManager->m_MainThreadWorker, &WriteStep, nullptr, zip, -1, nullptr, 0) < 0) {
    ErrorConsole->Output("Unable to start job to write zip file %s\n", zip->outputPath);
    zip->status = -1;
  }
  // A failed build or submit ends the save here, as no write will run and OutputSaved will not be
  // called.
  if (zip->status != 0) {
    zip->FreeOutput();
    zip->PostEvent();
    zip->EndSave();
  }
}

int32_t EntryLoaded(AsyncRequest* request, void*, int32_t*) {
  auto* job = static_cast<BufferAsyncJob*>(request);
  auto* zip = reinterpret_cast<ZipFileObject*>(static_cast<uintptr_t>(job->user));
  // The entry's index travels in the file entry's user value, set by the loop in F_ZipSave.
  ZipEntry& entry = zip->entries[job->entries->user];
  bool there;
  bool copied = false;
  {
    // The build thread reads a copy: the buffer goes now, whatever the
    // script does to its index later.
    MutexScope<LazyMutex> lock(g_BufferTableLock);
    IBuffer* buffer = entry.held;
    there = buffer != nullptr && Buffer_GetByIndex(entry.bufferIndex) == buffer;
    // A nonzero job status means that the file was loaded. The copy is made under the table lock,
    // after checking that the index still leads to the held buffer.
    if (there && job->status != 0) {
      const int32_t used = buffer->usedSize > 0 ? buffer->usedSize : 0;
      entry.bytes = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(used), __FILE__, __LINE__, false));
      // An empty file counts as copied even if a zero-size allocation returns null, so it still
      // becomes an entry of the archive.
      copied = entry.bytes != nullptr || used == 0;
      if (entry.bytes != nullptr && used > 0) memcpy(entry.bytes, buffer->data, static_cast<size_t>(used));
      entry.size = copied ? used : 0;
      entry.loaded = copied;
    }
  }
  ReleaseHeld(entry.bufferIndex, entry.held);
  if (!there) {
    ErrorConsole->Output("Couldn't load file: %s, as buffer %d no longer exists\n", entry.source, entry.bufferIndex);
    zip->status = -1;
  } else if (job->status == 0 || !copied) {
    ErrorConsole->Output("Couldn't load file: %s to add to zip: %s\n", entry.source, zip->outputPath);
    zip->status = -1;
  }
  // fetch_sub returns the value before the subtraction: three loads see 3, 2 and 1, and only the
  // one that sees 1 goes on. The acquire-release order also lets it see the status and copies left
  // by the others.
  if (zip->loadsPending.fetch_sub(1, std::memory_order_acq_rel) != 1) return 0;
  if (zip->status == 0) {
    if (g_pJobManager != nullptr && g_pJobManager->Submit(&BuildStep, zip, -1, nullptr, 0, false) >= 0) return 0;
    BuildStep(zip);  // no job threads: built here, on the main thread
    return 0;
  }
  // One failed load is enough to drop the whole archive; nothing is built or written, and the
  // event reports -1.
  zip->PostEvent();
  zip->ReleaseAll();
  zip->EndSave();
  return 0;
}

void F_ZipUnzip(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  // The first argument is copied before the second is fetched, so it does not depend on how long
  // the text from QVGS lasts. A null name becomes "".
  const std::string archive = QVGS(args, 0) != nullptr ? QVGS(args, 0) : "";
  SetReal(result, Zip_Unzip(archive.c_str(), QVGS(args, 1)));
}

void F_ZipUnzipAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1);
  const std::string archive = QVGS(args, 0) != nullptr ? QVGS(args, 0) : "";
  SetReal(result, ZipUnzipAsync(archive.c_str(), QVGS(args, 1)));
}

void F_ZipCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  int32_t level = 0;
  if (argc > 0) {
    level = QVGI32(args, 0);
    // The cast covers both bounds in one test: -1 becomes 4294967295, which is greater than 9.
    if (static_cast<uint32_t>(level) > 9) {
      ErrorConsole->Output(
          "zip_create() - compression level must be between 0 and 9 but specified value was %d - reverting to "
          "default\n",
          level);
      level = 0;
    }
  }
  auto* zip = new ZipFileObject(level);
  if (zip == nullptr) return;
  FreeRValue(result);
  // The new object is reachable through the result alone. It is made a collector root only while a
  // save is running.
  result->pObj = zip;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}

void F_ZipAddFile(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (argc < 3) {
    QVError("zip_add_file() - wrong number of arguments passed to function");
    return;
  }
  ZipFileObject* zip = ZipArg(args, 0);
  if (zip == nullptr) {
    QVError("zip_add_file() - first argument should be zip file object");
    return;
  }
  if (GetRValueKind(&args[1]) != VALUE_STRING) {
    QVError("zip_add_file() - second argument should be path to destination location in zip file");
    return;
  }
  if (GetRValueKind(&args[2]) != VALUE_STRING) {
    QVError("zip_add_file() - third argument should be path to source file");
    return;
  }
  if (zip->saving.load(std::memory_order_seq_cst) != 0) {
    QVError("zip_add_file() - can't add new file as specified zip file is currently being saved");
    return;
  }
  const std::string name = QVGS(args, 1);
  const std::string source = QVGS(args, 2);
  // Only the names are stored. The source file is not opened until zip_save, so a missing one
  // shows up in that save's event and not here.
  zip->Add(name.c_str(), source.c_str(), argc > 3 ? QVGI32(args, 3) : 0);
  SetReal(result, 0);
}

void F_ZipSave(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (Buffer_AsyncGroupOpen()) {
    QVError("zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
    return;
  }
  if (argc != 2) {
    QVError("zip_save() - wrong number of arguments passed to function");
    return;
  }
  ZipFileObject* zip = ZipArg(args, 0);
  if (zip == nullptr) {
    QVError("zip_save() - first argument should be zip file object");
    return;
  }
  if (GetRValueKind(&args[1]) != VALUE_STRING) {
    QVError("zip_save() - second argument should be output path");
    return;
  }
  if (zip->saving.load(std::memory_order_seq_cst) != 0) {
    QVError("zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
    return;
  }
  if (zip->count == 0) return;  // nothing to load: no save, no event
  // The load jobs carry the object as a plain integer, which the collector cannot follow, so it is
  // rooted before the first one starts. EndSave removes the root.
  GC_AddRoot(zip);
  MemoryManager::Free(zip->outputPath);
  zip->outputPath = DuplicateString(QVGS(args, 1));
  zip->saving.store(1, std::memory_order_seq_cst);
  zip->status = 0;
  zip->asyncId = -1;
  zip->ReleaseAll();
  // Set to the full count before any load starts, so an early callback cannot reach zero while
  // others are yet to be started: with three entries, the first one to finish leaves 2.
  zip->loadsPending.store(zip->count, std::memory_order_release);
  int32_t started = 0;
  int32_t illegal = -1;
  for (int32_t i = 0; i < zip->count; ++i) {
    ZipEntry& e = zip->entries[i];
    const HeldBuffer held = NewHeldBuffer();
    e.bufferIndex = held.index;
    e.held = held.buffer;
    const int32_t id =
        held.buffer == nullptr
            ? -1
            : Buffer_StartAsyncFileJob(
                  false, Buffer_NewFileEntry(held.index, e.source, nullptr, -1, 0, static_cast<uint64_t>(i)), nullptr,
                  &EntryLoaded, reinterpret_cast<uintptr_t>(zip), false);
    if (id < 0) {
      if (held.buffer == nullptr && illegal < 0) illegal = held.index;
      zip->loadsPending.fetch_sub(1, std::memory_order_acq_rel);
      ReleaseHeld(e.bufferIndex, e.held);
      continue;
    }
    if (started++ == 0) zip->asyncId = id;
  }
  // No callback will come when nothing has started, so the save is undone here; the result stays
  // -1 and no event follows.
  if (started == 0) {
    zip->ReleaseAll();
    zip->EndSave();
  } else {
    SetReal(result, zip->asyncId);
  }
  // The first bad index is only remembered in the loop and is reported here, after the state and
  // the result are settled.
  if (illegal >= 0) QVError("Illegal Buffer Index %d", illegal);
}

}  // namespace

void Zip_InitFunctions() {
  // The number is the argument count; zip_create, whose level is optional, has -1 and checks argc
  // itself.
  static const FunctionEntry kFunctions[] = {
      {"zip_unzip", F_ZipUnzip, 2},    {"zip_unzip_async", F_ZipUnzipAsync, 2},
      {"zip_create", F_ZipCreate, -1}, {"zip_add_file", F_ZipAddFile, 3},
      {"zip_save", F_ZipSave, 2},
  };
  Function_AddTable(kFunctions);
}
