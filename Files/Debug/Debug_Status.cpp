// The status reply (pause state, frame rates, memory, queued game events,
// the profiler's block), the break-state reply and the event queue.
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Debug/Debug_Commands.h"
#include "Files/Debug/Debug_Control.h"
#include "Files/Debug/Debug_GameData.h"
#include "Files/Debug/Debug_EventLog.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Debug/Debug_Server.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryStats.h"

namespace {

// Once this many events wait, further ones are dropped until a clear empties the queue; the oldest
// are kept.
constexpr int32_t kEventLimit = 4096;
// Room for 511 characters and the terminator; longer event text is cut.
constexpr int32_t kEventTextSize = 512;
constexpr int32_t kServerReceiveBuffer = 65536;

struct QueuedEvent {
  uint32_t category;
  char* text;  // engine allocator
};

struct EventQueue {
  QueuedEvent* entries = nullptr;
  int32_t count = 0;
  // Valid before entries exists: the first event allocates this many slots.
  int32_t capacity = 64;
};
EventQueue s_Events;

void WriteEmptyText(IBuffer* b) { Debug_WriteString(b, ""); }

void WriteTexturesAndSurfaces(IBuffer* b) {
  // The counts come before the lists but are known only after the walk, so two zeros hold their
  // place. With textures 0 and 3 in use and one surface the block reads 2, 1, 0, 3, surface id,
  // surface texture.
  const int32_t countsAt = b->position;
  Debug_WriteU32(b, 0);
  Debug_WriteU32(b, 0);
  uint32_t textures = 0;
  for (int32_t i = 0; i < g_Textures.count(); ++i) {
    if (g_Textures.entries[static_cast<size_t>(i)].inUse == 0) continue;
    Debug_WriteS32(b, i);
    ++textures;
  }
  uint32_t surfaces = 0;
  for (const auto& bucket : g_Surfaces.buckets) {
    for (const CSurface* s : bucket) {
      if (s == nullptr) continue;
      Debug_WriteS32(b, static_cast<int32_t>(s->id));
      Debug_WriteS32(b, s->colourTexture);
      ++surfaces;
    }
  }
  const int32_t end = b->position;
  b->Seek(BUFFER_SEEK_START, countsAt);
  Debug_WriteU32(b, textures);
  Debug_WriteU32(b, surfaces);
  // Back to the end, or the next writer would overwrite the lists.
  b->Seek(BUFFER_SEEK_START, end);
}

void WriteMemory(IBuffer* reply) {
  uint64_t used = 0;
  uint64_t held = 0;
  uint64_t peak = 0;
  Debug_GetMemoryStats(&used, &held, &peak);
  Debug_WriteU32(reply, Debug_ReportedBytesInUse(reply));
  Debug_WriteU64(reply, held);
}

}  // namespace

void Debug_QueueEvent(int32_t category, const char* text) {
  EventQueue& q = s_Events;
  if (q.count >= kEventLimit) return;
  if (q.entries == nullptr) {
    q.entries = static_cast<QueuedEvent*>(
        MemoryManager::Alloc(sizeof(QueuedEvent) * static_cast<uint64_t>(q.capacity), __FILE__, __LINE__, true));
    if (q.entries == nullptr) return;
  }
  // Grows one slot early: with 63 events in 64 slots the next one doubles the array to 128.
  if (q.count + 1 >= q.capacity) {
    auto* grown = static_cast<QueuedEvent*>(MemoryManager::Alloc(
        sizeof(QueuedEvent) * static_cast<uint64_t>(q.capacity) * 2, __FILE__, __LINE__, true));
    // The old array is still in place here, so a failed growth loses just this event.
    if (grown == nullptr) return;
    memcpy(grown, q.entries, sizeof(QueuedEvent) * static_cast<size_t>(q.count));
    MemoryManager::Free(q.entries);
    q.entries = grown;
    q.capacity *= 2;
  }
  char cut[kEventTextSize];
  snprintf(cut, sizeof cut, "%s", text != nullptr ? text : "");
  q.entries[q.count].category = static_cast<uint32_t>(category);
  // The queue owns this copy; Debug_ClearEventQueue frees it.
  q.entries[q.count].text = MemoryManager::StrDup(cut);
  q.count += 1;
}

int32_t Debug_QueuedEventCount() { return s_Events.count; }

void Debug_ClearEventQueue() {
  EventQueue& q = s_Events;
  for (int32_t i = 0; i < q.count; ++i) MemoryManager::Free(q.entries[i].text);
  // The array and its capacity stay for the next events; only the texts are freed.
  q.count = 0;
}

void Debug_InstallEventQueue() {
  g_DebugEventLog = Debug_QueueEvent;
  Debug_SetBlockWriters(nullptr, WriteTexturesAndSurfaces);
}

void Debug_GetMemoryStats(uint64_t* used, uint64_t* held, uint64_t* peak) { GetMemoryStats(used, held, peak); }

uint32_t Debug_ReportedBytesInUse(const IBuffer* reply) {
  uint64_t used = 0;
  uint64_t held = 0;
  uint64_t peak = 0;
  Debug_GetMemoryStats(&used, &held, &peak);
  // The debugger's own buffers are taken off, so that the figure is nearer to what the game uses.
  // With 1,000,000 bytes in use, a 4,096-byte reply and no capture buffer, 69,632 come off and
  // 930,368 are reported. A null reply counts as 0.
  const int32_t own = (reply != nullptr ? reply->size : 0) + kServerReceiveBuffer +
                      static_cast<int32_t>(g_DebugCaptureCapacity);
  return static_cast<uint32_t>(static_cast<int64_t>(used) - own);
}

// Reading the status also consumes it: the rate samples and the queued events go out once and are
// then emptied. The order of the writes is the reply's layout, so a field can't move without the
// reader of the reply changing too.
void Debug_WriteStatus(IBuffer* reply, DebugRequestReader& in) {
  DebuggerStateRecord& dbg = DebuggerState;
  const uint32_t tick = in.U32();
  const int32_t flags = in.S32();
  Debug_WriteU32(reply, dbg.paused ? 1u : 0u);
  // The request's own number is echoed back.
  Debug_WriteU32(reply, tick);
  Debug_WriteU32(reply, static_cast<uint32_t>(g_DebugFrameRateSampleCount));
  for (int32_t i = 0; i < g_DebugFrameRateSampleCount; ++i) Debug_WriteF32(reply, g_DebugFrameRateSamples[i]);
  g_DebugFrameRateSampleCount = 0;
  Debug_WriteS32(reply, g_DebugFramesPerSecond);
  WriteMemory(reply);
  EventQueue& q = s_Events;
  {
    RValue v;
    v.v64 = q.count;
    v.flags = 0;
    v.kind = VALUE_INT64;
    // The count fits 16 bits, as the queue stops at kEventLimit.
    reply->Write(BUFFER_U16, &v);
    for (int32_t i = 0; i < q.count; ++i) {
      // Just the low 16 bits are sent: category 0x10002 goes out as 2.
      v.v64 = q.entries[i].category & 0xFFFF;
      reply->Write(BUFFER_U16, &v);
      Debug_WriteString(reply, q.entries[i].text);
    }
  }
  // Has to follow the loop, since it frees the texts written there.
  Debug_ClearEventQueue();
  WriteEmptyText(reply);
  // Bit 0 asks for the profiler and bit 1 turns pacing off: flags 3 gives profiling without
  // pacing, flags 0 stops the call tree and keeps pacing on. Both are set anew by each request.
  g_Profiler.requested = (flags & 1) != 0;
  if (!g_Profiler.requested) Debug_StopCallTreeProfiling();
  dbg.pacingEnabled = (flags & 2) == 0;
  Profiler::WriteToDebugger(reply);
}

void Debug_WriteBreakState(IBuffer* reply, DebugRequestReader& in) {
  const auto flags = static_cast<uint32_t>(in.S32());
  const bool paused = DebuggerState.paused;
  Debug_WriteU32(reply, paused ? 1u : 0u);
  // A running game gets the short form. The flag bits are passed on to the writers instead of
  // skipping the calls.
  if (!paused) {
    Debug_WriteGlobalVariables(reply, (flags & DEBUG_REQUEST_GLOBALS) != 0);
    Debug_WriteDSCounts(reply);
    Debug_WriteRoomInstanceIds(reply, (flags & DEBUG_REQUEST_ROOM_INSTANCES) != 0);
    return;
  }
  // Lives until the return, so it covers both the memory figures and the state update.
  ErrorSuppressScope quiet;
  WriteMemory(reply);
  Debug_WriteStateUpdate(reply, flags);
}
