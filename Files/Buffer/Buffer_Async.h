#pragma once
// Buffer files: saving and loading buffers at once, and the asynchronous
// jobs (one or more files saved or loaded in the frame's asynchronous pass,
// optionally gathered into a named group) that end in a save/load event.
#include <cstdint>

#include "Files/Base/AsyncRequest.h"
#include "Files/Buffer/IBuffer.h"

// One file of a job.
struct BufferFileEntry {
  BufferFileEntry* next;
  int32_t bufferIndex;  // -1 when not set
  char* fileName;  // own copy
  uint8_t* bytes;  // a save's own copy of the bytes, taken at the request; null for a load
  int32_t count;  // save: bytes in `bytes`; load: file bytes to copy (-1 all)
  int32_t offset;  // save: where the bytes came from; load: where they go
  uint64_t user;
  IBuffer* held;  // the buffer a load holds (refCount) until the job completes; null when none
};

// A new entry with copies of the name and of count bytes of `bytes` (none
// when null).
BufferFileEntry* Buffer_NewFileEntry(int32_t bufferIndex, const char* fileName, const void* bytes, int32_t count,
                                     int32_t offset, uint64_t user);
// Frees a list of entries; the buffers they hold are let go.
void Buffer_FreeFileEntries(BufferFileEntry* entries);

class BufferAsyncJob : public AsyncRequest {
 public:
  BufferAsyncJob(bool isSave, BufferFileEntry* entries, const char* groupName, ProcessFn completion, uint64_t user);
  ~BufferAsyncJob() override;

  // The process step: loads or saves every entry once, then marks the job done.
  static void Process(AsyncRequest* request);

  BufferFileEntry* entries;
  char* groupName;  // "default" when none was given
  uint8_t isSave;
  int32_t status;  // 1, or 0 once any file failed
  int32_t error;
  uint8_t groupNameEmpty;
  uint64_t user;
};

// The completion step of the builtins' jobs: loads let go of their buffers;
// the map {"id", "status", "error"}; event kind 72.
int32_t Buffer_AsyncJobComplete(AsyncRequest* request, void* userData, int32_t* mapIndex);

// Starts one job over the entries (which it takes over, also when it
// refuses); the request id, or -1. With reset the pending group lists are
// emptied. A null completion is Buffer_AsyncJobComplete.
int32_t Buffer_StartAsyncFileJob(bool isSave, BufferFileEntry* entries, const char* groupName,
                                 AsyncRequest::ProcessFn completion, uint64_t user, bool reset);
// A save of a copy of the used range taken now, or a load into the buffer
// (held until the job completes); the request id, or -1 (also while a group
// is open: the entry then waits for the group's end).
int32_t Buffer_AsyncSave(int32_t index, const char* fileName, int32_t offset, int32_t size, uint64_t user,
                         bool useGroup, const char* groupName);
int32_t Buffer_AsyncLoad(int32_t index, const char* fileName, int32_t offset, int32_t size, uint64_t user,
                         bool useGroup, const char* groupName);

// The group opened by buffer_async_group_begin and its options.
constexpr int kBufferGroupTextOptions = 6;
struct BufferAsyncGroupState {
  char* name = nullptr;  // null while no group is open
  BufferFileEntry* loads = nullptr;
  BufferFileEntry* saves = nullptr;
  char* texts[kBufferGroupTextOptions] =
      {};  // subtitle, slottitle, ps4_titleid, ps4_fingerprint, ps5_titleid, ps5_fingerprint
  int32_t padIndex = 0;
};
extern BufferAsyncGroupState g_BufferAsyncGroup;
inline bool Buffer_AsyncGroupOpen() { return g_BufferAsyncGroup.name != nullptr; }
// Closes the group, frees its pending entries and options (shutdown; tests).
void Buffer_AsyncGroupReset();

// Absolute names: "X:\" or "X:/", a leading slash or backslash, "\\?\".
bool Buffer_IsAbsolutePath(const char* name);
// Names of HTTP and HTTPS addresses, which the file loads refuse.
bool Buffer_IsWebAddress(const char* name);
// A whole file from the save area when it exists there, else from the
// game's files; null when it cannot be read.
uint8_t* Buffer_ReadScriptFile(const char* name, int32_t* size);

// The 20-byte header of a saved buffer ("BUFF", version 1, three words).
struct BufferFileHeader {
  uint8_t bytes[20];
};
bool Buffer_ProbeFileHeader(const char* fileName, BufferFileHeader* header);
bool Buffer_ProbeBase64Header(const char* text, BufferFileHeader* header);

// The file builtins of the Buffers group.
struct RValue;
class CInstance;
namespace buffer_files {
void F_BufferSave(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSaveExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferLoad(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferLoadExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferLoadPartial(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSaveAsync(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferLoadAsync(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferAsyncGroupBegin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferAsyncGroupOption(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferAsyncGroupEnd(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
}  // namespace buffer_files
