// The frame's audio work: the library's update, and the library's news
// turned into asynchronous events that the same frame's update dispatches.
#include <algorithm>

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Platform/MemoryManager.h"
#include "QVAL/src/Audio_Groups.h"
#include "QVAL/src/Audio_Input.h"
#include "QVAL/src/Audio_Main.h"
#include "QVAL/src/Audio_Noise.h"
#include "QVAL/src/Audio_Queues.h"

void Audio_Tick() {
  if (!Audio_Guard("Audio_Tick")) return;
  // Runs before the generators, so news the library records during its update can become events in
  // the same call. A failure here does not stop the steps below.
  Audio_CheckResult(QVAL_Tick());
  Audio_GenerateEndOfPlaybackEvents();
  Audio_GenerateQueueEvents();
  Audio_TickGroups();
  Audio_TickInputs();
}

void Audio_SubTick() {
  if (Audio_Guard("Audio_SubTick")) Audio_CheckResult(QVAL_SubTick());
}

void Audio_GenerateEndOfPlaybackEvents() {
  if (!Audio_Guard("Audio_GenerateEndOfPlaybackEvents")) return;
  QVAL_EndOfPlaybackEvent e{};
  // A failed fetch ends the pass too; what is left comes next frame.
  while (Audio_CheckResult(QVAL_AudioGetEndOfPlaybackEvent(&e)) == QVAL_OK) {
    // Ids pass through int32_t before they become doubles, so an id with all bits set reaches the
    // script as -1 and not as 4294967295.
    const int32_t map = CreateDsMap(3, "sound_id", static_cast<double>(static_cast<int32_t>(e.voiceId)), nullptr,
                                    "asset_id", static_cast<double>(static_cast<int32_t>(e.soundId)), nullptr,
                                    "was_stopped", e.wasStopped != 0 ? 1.0 : 0.0, nullptr);
    PostAsyncEvent(map, ASYNC_EVENT_AUDIO_PLAYBACK_ENDED);
  }
}

void Audio_GenerateQueueEvents() {
  if (!Audio_Guard("Audio_GenerateQueueEvents")) return;
  uint32_t count = 0;
  Audio_CheckResult(QVAL_QueueGetNumEvents(&count));
  if (count == 0) return;
  // QVAL_QueueGetEvents is given no length, so the array must hold the full count just read. The
  // count is widened first so that the multiplication cannot wrap at 32 bits.
  auto* records = static_cast<QVAL_QueueEvent*>(
      MemoryManager::CheckedAlloc(static_cast<uint64_t>(count) * sizeof(QVAL_QueueEvent), __FILE__, __LINE__, false));
  if (records == nullptr) return;
  Audio_CheckResult(QVAL_QueueGetEvents(records));
  for (uint32_t i = 0; i < count; ++i) {
    const QVAL_QueueEvent& r = records[i];
    // One event a finished queued buffer, in the order they were queued.
    Audio_QueueReleaseFinished(static_cast<int32_t>(r.queueId));
    const int32_t map =
        CreateDsMap(3, "queue_id", static_cast<double>(static_cast<int32_t>(r.queueId)), nullptr, "buffer_id",
                    static_cast<double>(r.buffer), nullptr, "queue_shutdown", r.shutDown != 0 ? 1.0 : 0.0, nullptr);
    PostAsyncEvent(map, ASYNC_EVENT_AUDIO_PLAYBACK);
  }
  // The maps were filled with numbers taken from the records, so nothing posted above still needs
  // the array.
  MemoryManager::Free(records);
}

void Audio_TickGroups() {
  if (!Audio_Guard("Audio_TickGroups")) return;
  // Comes before the pop loop, so a group whose data is handed over here can be reported in the
  // same pass if the library has it ready.
  Audio_ProcessPendingGroupLoads();
  uint32_t group = 0;
  while (Audio_CheckResult(QVAL_GroupPopLoaded(&group)) == QVAL_OK) {
    const int32_t map = CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id",
                                    static_cast<double>(static_cast<int32_t>(group)), nullptr);
    PostAsyncEvent(map, ASYNC_EVENT_AUDIO_GROUP_LOADED);
  }
  // The blocks the group loads read, handed back once their group unloaded.
  void* block = nullptr;
  while (Audio_CheckResult(QVAL_GroupPopReturnedData(&block)) == QVAL_OK) MemoryManager::Free(block);
}

void Audio_TickInputs() {
  if (!Audio_Guard("Audio_TickInputs")) return;
  uint32_t count = 0;
  Audio_CheckResult(QVAL_InputGetNumActive(&count));
  for (uint32_t h = 0; h < count; ++h) {
    const auto handle = static_cast<int32_t>(h);
    uint32_t bytes = 0;
    // An input with nothing to deliver is passed over without an event or a message. The upper
    // bound also keeps the casts of bytes to int32_t below in range.
    if (QVAL_InputGetAvailableBytes(handle, &bytes) != QVAL_OK || bytes == 0 || bytes > uint32_t(kBufferMaxSize))
      continue;
    const int32_t index = Buffer_Create(static_cast<int32_t>(bytes), BUFFER_FAST, 1);
    IBuffer* buffer = Buffer_GetByIndex(index);
    if (buffer == nullptr) return;
    // No event will carry this buffer after a failed fetch, so it is freed here. The return ends
    // the pass, and the remaining inputs wait for a later call.
    if (Audio_CheckResult(QVAL_InputGetData(handle, buffer->data, static_cast<int32_t>(bytes))) != 0) {
      ErrorConsole->Output("Error: Failed to fetch data for audio input handle %d\n", handle);
      Buffer_FreeIndex(index);
      return;
    }
    // The buffer was made for exactly this many bytes; the minimum keeps usedSize from exceeding
    // the size it really has.
    buffer->usedSize = std::min(static_cast<int32_t>(bytes), buffer->size);
    const int32_t map = CreateDsMap(3, "buffer_id", static_cast<double>(index), nullptr, "channel_index",
                                    static_cast<double>(handle), nullptr, "data_len", static_cast<double>(bytes), nullptr);
    // The buffer is not freed on this path: its index goes along with the event as well as inside
    // the map, where the script finds it as buffer_id.
    PostAsyncEventWithBuffer(map, index, ASYNC_EVENT_AUDIO_RECORDING);
  }
}

// Has no guard, unlike the functions above, because it must also be able to report that the engine
// is unavailable. A negative map index means there is nothing to post.
void Audio_PostSystemStatusEvent() {
  const bool available = Audio_EngineIsAvailable();
  const int32_t map =
      CreateDsMap(2, "event_type", 0.0, "audio_system_status", "status", 0.0, available ? "available" : "unavailable");
  if (map >= 0) PostAsyncEvent(map, ASYNC_EVENT_SYSTEM);
}
