// Sounds made at run time: buffer sounds and play queues over binary
// buffers, and streams opened from a named file.
#include <cstring>
#include <deque>
#include <unordered_map>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Sound/Audio_Guarded.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "QVAL/src/Audio_Queues.h"
#include "QVAL/src/CompressedAudioStream.h"

namespace {

// Both ends count: 8000 and 48000 pass, 7999 and 48001 do not.
bool GoodRate(int32_t rate) { return rate >= 8000 && rate <= 48000; }
bool GoodFormat(int32_t format) { return format == BUFFER_U8 || format == BUFFER_S16; }
// The cast turns a negative count into a huge one, so a single comparison leaves just 0, 1 and 2;
// -1 becomes 4294967295 and fails.
bool GoodChannels(int32_t channels) { return static_cast<uint32_t>(channels) <= 2; }
// Whatever is not BUFFER_U8 counts as two bytes, so a format has to pass GoodFormat before its
// size is asked for.
uint32_t SampleSize(int32_t format) { return format == BUFFER_U8 ? 1 : 2; }

// The checks every use of a buffer's bytes shares; the prefix names the
// caller in its messages.
IBuffer* UsableBuffer(const char* caller, int32_t id) {
  IBuffer* buffer = Buffer_GetByIndex(id);
  if (buffer == nullptr) {
    Audio_ReportError("%s: invalid buffer id: %d\n", caller, id);
    return nullptr;
  }
  if (buffer->type == BUFFER_GROW) {
    Audio_ReportError("%s: unsupported buffer type (buffer_grow)\n", caller);
    return nullptr;
  }
  // Fits measures against usedSize too, so an empty buffer gets its own message here rather than
  // the one about too little data.
  if (buffer->usedSize == 0) {
    Audio_ReportError("%s: buffer with index %d is empty\n", caller, id);
    return nullptr;
  }
  return buffer;
}

// The buffer each buffer sound holds. Its index may have been emptied (a
// game change, an event's end) and taken by another buffer by the time the
// sound goes, so the hold is let go of by the buffer itself.
std::unordered_map<int32_t, IBuffer*>& HeldBySound() {
  static std::unordered_map<int32_t, IBuffer*> held;
  return held;
}

// The buffers each play queue holds, in the order they were queued, which is
// the order of the queue's events: the index an event names may have been
// emptied and taken by another buffer by the time it comes.
std::unordered_map<int32_t, std::deque<IBuffer*>>& HeldByQueue() {
  static std::unordered_map<int32_t, std::deque<IBuffer*>> held;
  return held;
}

// Offset + length in 64 bits: huge values cannot wrap past the size.
bool Fits(const IBuffer* buffer, int32_t offset, int32_t length) {
  // With 1000 bytes used, offset 600 and length 400 fit exactly, while length 401 does not. A
  // negative length passes (600 - 50 is 550), so both callers test the length themselves
  // afterwards.
  return static_cast<int64_t>(offset) + static_cast<int64_t>(length) <= static_cast<int64_t>(buffer->usedSize);
}

}  // namespace

// Returns the library's sound, or -1 after any refusal. Nothing is held until the library has made
// the sound, so no early return has a hold to undo.
int32_t Audio_BufferSoundCreate(int32_t id, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
  if (!Audio_Guard("Audio_BufferSoundCreate")) return -1;
  IBuffer* buffer = UsableBuffer("audio_create_buffer_sound", id);
  if (buffer == nullptr) return -1;
  // The first failed check picks the message: a bad format together with a bad rate reports just
  // the format. The remaining checks run one by one below, since the data check prints its
  // numbers.
  const char* refusal = nullptr;
  if (!GoodFormat(format)) refusal = "audio_create_buffer_sound: unsupported format (use buffer_u8 or buffer_s16)\n";
  else if (!GoodRate(rate))
    refusal = "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n";
  else if (offset < 0) refusal = "audio_create_buffer_sound: offset cannot be a negative value\n";
  if (refusal != nullptr) {
    Audio_ReportError("%s", refusal);
    return -1;
  }
  if (!Fits(buffer, offset, length)) {
    Audio_ReportError("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d\n",
                      offset, length);
    return -1;
  }
  if (!GoodChannels(channels)) {
    Audio_ReportError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d\n");
    return -1;
  }
  // Zero and negative lengths get this far because they pass Fits; they must stop here, before the
  // cast to unsigned makes a negative one huge.
  if (length <= 0) {
    Audio_ReportError("audio_create_buffer_sound: length must be greater than zero\n");
    return -1;
  }
  // Failure is read from the handle, not from the checked result: a sound still at -1 means that
  // none was made.
  int32_t sound = -1;
  Audio_CheckResult(QVAL_BufferSoundCreate(buffer->data, static_cast<uint32_t>(id), SampleSize(format),
                                           static_cast<uint32_t>(rate), static_cast<uint32_t>(offset),
                                           static_cast<uint32_t>(length), static_cast<uint32_t>(channels), &sound));
  if (sound == -1) return -1;
  // One hold for each sound, paired with the Buffer_DropRef in Audio_BufferSoundFree. Two sounds
  // over one buffer hold it twice.
  Buffer_Hold(buffer);
  HeldBySound()[sound] = buffer;
  return sound;
}

bool Audio_BufferSoundFree(int32_t sound) {
  if (!Audio_Guard("Audio_BufferSoundFree")) return false;
  // UINT32_MAX marks an answer that the library never filled in. In that case the free is taken as
  // failed and the sound keeps its hold.
  uint32_t used = UINT32_MAX;
  Audio_CheckResult(QVAL_BufferSoundFree(sound, &used));
  if (used == UINT32_MAX) return false;
  // The entry can be absent when Audio_ForgetHeldBuffers ran since the sound was made; the sound
  // still counts as freed, with no reference to drop.
  auto held = HeldBySound().find(sound);
  if (held != HeldBySound().end()) {
    Buffer_DropRef(held->second);
    HeldBySound().erase(held);
  }
  return true;
}

// The format is checked here once for the queue's whole life: Audio_QueueBuffer takes no format
// and checks just the range of bytes. Returns -1 when refused or when the library makes no queue.
int32_t Audio_QueueCreate(int32_t format, int32_t rate, int32_t channels, bool reportEvents) {
  if (!Audio_Guard("Audio_QueueCreate")) return -1;
  const char* refusal = nullptr;
  if (!GoodChannels(channels))
    refusal = "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d\n";
  else if (!GoodRate(rate))
    refusal = "audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n";
  else if (!GoodFormat(format)) refusal = "audio_create_play_queue: unsupported format (use buffer_u8 or buffer_s16)\n";
  if (refusal != nullptr) {
    Audio_ReportError("%s", refusal);
    return -1;
  }
  int32_t queue = -1;
  Audio_CheckResult(QVAL_QueueCreate(SampleSize(format), static_cast<uint32_t>(rate), static_cast<uint32_t>(channels),
                                     reportEvents, &queue));
  return queue;
}

bool Audio_QueueFree(int32_t queue) {
  if (!Audio_Guard("Audio_QueueFree")) return false;
  const bool freed = Audio_CheckResult(QVAL_QueueFree(queue)) == 0;
  // Runs whether or not the free succeeded, and before the leftover holds are looked up. A buffer
  // that Audio_QueueReleaseFinished has already let go of is out of the deque by then and is not
  // dropped twice.
  Audio_GenerateQueueEvents();
  // A queue made without events posts none for its buffers: freed, it holds
  // none of them any more.
  if (freed) {
    auto held = HeldByQueue().find(queue);
    if (held != HeldByQueue().end()) {
      // A buffer queued three times stands in the deque three times and was held three times, so
      // it is dropped once for each entry.
      for (IBuffer* buffer : held->second) Buffer_DropRef(buffer);
      HeldByQueue().erase(held);
    }
  }
  return freed;
}

// Adds a stretch of a buffer to the queue and returns the voice the library gives, or -1. The
// checks mirror those for a buffer sound, with the offset tested before Fits and the length after
// it.
int32_t Audio_QueueBuffer(int32_t queue, int32_t id, int32_t offset, int32_t length) {
  if (!Audio_Guard("Audio_QueueBuffer")) return -1;
  IBuffer* buffer = UsableBuffer("audio_queue_sound", id);
  if (buffer == nullptr) return -1;
  if (offset < 0) {
    Audio_ReportError("audio_queue_sound: offset cannot be a negative value\n");
    return -1;
  }
  if (!Fits(buffer, offset, length)) {
    Audio_ReportError("audio_queue_sound: not enough data in buffer to queue sound with offset %d and length %d\n",
                      offset, length);
    return -1;
  }
  if (length < 1) {
    Audio_ReportError("audio_queue_sound: length must be greater than zero\n");
    return -1;
  }
  int32_t voice = -1;
  Audio_CheckResult(QVAL_QueueBuffer(queue, buffer->data, static_cast<uint32_t>(id), static_cast<uint32_t>(offset),
                                     static_cast<uint32_t>(length), &voice));
  if (voice == -1) return -1;
  Buffer_Hold(buffer);
  // The first buffer of a queue creates its deque. Pushing at the back keeps the oldest in front,
  // where Audio_QueueReleaseFinished takes it.
  HeldByQueue()[queue].push_back(buffer);
  return voice;
}

// Empties both records without dropping a reference. Sounds and queues freed later find no entry
// here and leave the buffers alone, so this is no substitute for freeing them.
void Audio_ForgetHeldBuffers() {
  HeldBySound().clear();
  HeldByQueue().clear();
}

// Lets go of one buffer, the oldest, so it has to be called once for each buffer the queue has
// finished. A queue without an entry is ignored.
void Audio_QueueReleaseFinished(int32_t queue) {
  auto held = HeldByQueue().find(queue);
  if (held == HeldByQueue().end()) return;
  Buffer_DropRef(held->second.front());
  held->second.pop_front();
  // An entry never stays behind with an empty deque; the call to front above relies on that.
  if (held->second.empty()) HeldByQueue().erase(held);
}

uint32_t Audio_QueueGetNumBuffers(int32_t queue) {
  return Audio_GuardedGet<uint32_t>("Audio_QueueGetNumBuffers", 0,
                                    [&](uint32_t* out) { return QVAL_QueueGetNumBuffers(queue, out); });
}

// Looks in the save location first and then in the read location, so a saved file wins over
// another of the same name. Only when neither has it is the error reported.
int32_t Audio_StreamCreate(const char* fileName) {
  if (!Audio_Guard("Audio_StreamCreate")) return -1;
  char path[kLoadSavePathSize] = {};
  LoadSave_ResolveSavePath(path, fileName);
  if (path[0] == '\0' || !LoadSave_FileExists(path)) {
    // Wipes what the first lookup wrote, so that the test below cannot mistake it for the result
    // of the second.
    memset(path, 0, sizeof path);
    LoadSave_ResolveReadPath(path, fileName);
    if (path[0] == '\0' || !LoadSave_FileExists(path)) {
      Audio_ReportError("audio_create_stream: could not find file '%s'\n", fileName);
      return -1;
    }
  }
  uint32_t stream = UINT32_MAX;
  if (Audio_CheckResult(QVAL_StreamCreate(path, true, &stream)) == 0)
    Audio_SetStreamChecked(static_cast<int32_t>(stream), true);
  // A stream left at UINT32_MAX by a failed creation converts to -1, the same answer as the early
  // returns give.
  return static_cast<int32_t>(stream);
}

// Answers 1 or -1 rather than a bool. The mark set by Audio_StreamCreate is cleared only once the
// library has freed the stream, so a failed free leaves it in place.
int32_t Audio_StreamFree(int32_t stream) {
  if (!Audio_Guard("Audio_StreamFree")) return -1;
  if (Audio_CheckResult(QVAL_StreamFree(static_cast<uint32_t>(stream))) != 0) return -1;
  Audio_SetStreamChecked(stream, false);
  return 1;
}
