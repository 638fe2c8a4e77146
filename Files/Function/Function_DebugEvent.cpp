// debug_event: memory and resource reports, the instance list and the
// runtime switches, matched by the leading characters of the name.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VM_State.h"
#include "Files/Debug/Debug_EventLog.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Debug.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Time/TimeSource.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/MemoryManager.h"

// While this is null, the two trace commands do nothing.
bool* g_DebugEventVMTrace = nullptr;

namespace {

// A maxIndex of -1 means that no slot is in use, which keeps it apart from a single entry at index
// 0.
struct Figures {
  int32_t count = 0, maxIndex = -1, allocated = 0;
};

// Works on anything that can be indexed and compared with null, arrays and vectors alike. Slots
// holding a, null, b, null with length 4 give count 2 and maxIndex 2. The allocated size is not
// worked out but passed through for the report.
template <class Slots>
Figures Count(const Slots& slots, int32_t length, int32_t allocated) {
  Figures f;
  f.allocated = allocated;
  for (int32_t i = 0; i < length; ++i) {
    if (slots[i] == nullptr) continue;
    ++f.count;
    f.maxIndex = i;
  }
  return f;
}

// An object that does not accept new members is left as it is, without a message.
void Add(QVObjectBase* obj, const char* name, double v) {
  if ((obj->m_flags & OBJFLAG_EXTENSIBLE) != 0) QVObjectBase::AddReal(obj, name, v);
}

// The prefix makes three member names: "list" gives listCount, listMaxIndex and
// listArrayAllocatedSize. The longest ending has 18 characters, so a prefix of up to 45 fits the
// 64 bytes. The line is used as the format itself and must hold three %d in the order count,
// highest index, allocated size. Quiet stops the console line, not the members.
void Report(QVObjectBase* obj, bool quiet, const char* prefix, const char* line, const Figures& f) {
  char name[64];
  snprintf(name, sizeof(name), "%sCount", prefix);
  Add(obj, name, f.count);
  snprintf(name, sizeof(name), "%sMaxIndex", prefix);
  Add(obj, name, f.maxIndex);
  snprintf(name, sizeof(name), "%sArrayAllocatedSize", prefix);
  Add(obj, name, f.allocated);
  if (!quiet) ErrorConsole->Output(line, f.count, f.maxIndex, f.allocated);
}

// The particle-system store's two parts, the direct array first, as one sequence.
Figures ParticleSystemFigures() {
  const ParticleSystemStore& store = g_ParticleSystems;
  Figures f = Count(store.direct, static_cast<int32_t>(store.direct.size()), 0);
  const Figures high = Count(store.high, static_cast<int32_t>(store.high.size()), 0);
  // Indices of the second part follow those of the first: with 8 direct slots and a highest high
  // index of 2, the result is 10. When the second part is empty, the direct array's own maximum
  // stands.
  if (high.maxIndex >= 0) f.maxIndex = static_cast<int32_t>(store.direct.size()) + high.maxIndex;
  f.count += high.count;
  f.allocated = static_cast<int32_t>(store.direct.size() + store.high.size());
  return f;
}

void Single(QVObjectBase* obj, bool quiet, const char* member, const char* line, int32_t value) {
  Add(obj, member, value);
  if (!quiet) ErrorConsole->Output(line, value);
}

// Gathers the figures of each kind of resource into the struct and, unless quiet, prints them too.
// Nothing is cached: each call walks the slot tables afresh, so its cost grows with their lengths
// and not with the number of live entries.
void ResourceCounts(QVObjectBase* obj, bool quiet) {
  if (!quiet) ErrorConsole->Output("Resource Counts\n");
  const DsTablesRecord& ds = DsTables;
  Report(obj, quiet, "list", "DS Lists: %d (Max Index %d Allocated Size %d)\n",
         Count(ds.lists.slots, ds.lists.length, ds.lists.capacity));
  Report(obj, quiet, "map", "DS Maps: %d (Max Index %d Allocated Size %d)\n",
         Count(ds.maps.slots, ds.maps.length, ds.maps.capacity));
  Report(obj, quiet, "queue", "DS Queues: %d (Max Index %d Allocated Size %d)\n",
         Count(ds.queues.slots, ds.queues.length, ds.queues.capacity));
  Report(obj, quiet, "grid", "DS Grids: %d (Max Index %d Allocated Size %d)\n",
         Count(ds.grids.slots, ds.grids.length, ds.grids.capacity));
  Report(obj, quiet, "priority", "DS Priority: %d (Max Index %d Allocated Size %d)\n",
         Count(ds.priorities.slots, ds.priorities.length, ds.priorities.capacity));
  Report(obj, quiet, "stack", "DS Stacks: %d (Max Index %d Allocated Size %d)\n",
         Count(ds.stacks.slots, ds.stacks.length, ds.stacks.capacity));
  // This table is given one number as both length and allocated size, so the two figures agree;
  // the same goes for buffers and vertex buffers.
  Report(obj, quiet, "mpGrid", "MPGrids : %d (Max Index %d Allocated Size %d)\n",
         Count(g_MotionGrids.grids, g_MotionGrids.count, g_MotionGrids.count));
  Report(obj, quiet, "buffer", "Buffers : %d (Max Index %d Allocated Size %d)\n",
         Count(g_BufferTable.slots, g_BufferTable.capacity, g_BufferTable.capacity));
  Report(obj, quiet, "vertexBuffer", "VertexBuffers : %d (Max Index %d Allocated Size %d)\n",
         Count(g_VertexBuffers, g_VertexBufferCount, g_VertexBufferCount));
  const int32_t surfaces = g_Surfaces.count;
  Add(obj, "surfaceCount", surfaces);
  // The library is asked quiet or not: one not running warns of it.
  int32_t highest = -1;
  uint32_t slots = 0;
  const int32_t active = Audio_EngineGetNumEmitters(&highest, &slots);
  Report(obj, quiet, "audioEmitter", "Audio Emitters : %d (Max Index %d Allocated Size %d)\n",
         Figures{active, highest, static_cast<int32_t>(slots)});
  Report(obj, quiet, "partSystem", "Particle Systems : %d (Max Index %d Allocated Size %d)\n", ParticleSystemFigures());
  const int32_t emitters = g_ParticleSystems.createdEmitters;
  Add(obj, "partEmitterCount", emitters);
  const std::vector<CParticleType*>& types = g_ParticleSystems.types;
  Report(obj, quiet, "partType", "Particle Types : %d (Max Index %d Allocated Size %d)\n",
         Count(types, static_cast<int32_t>(types.size()), static_cast<int32_t>(types.size())));
  // The id map holds the two roots besides the script sources.
  const int32_t timeSources =
      g_TimeSourceManager != nullptr ? std::max(static_cast<int32_t>(g_TimeSourceManager->ids.size()) - 2, 0) : 0;
  Add(obj, "timeSourceCount", timeSources);
  // From here on only the count is used, so the allocated size is passed as 0.
  const int32_t sprites = Count(g_SpriteTable.sprites, g_SpriteTable.count, 0).count;
  const int32_t paths = Count(PathTable.paths, PathTable.count, 0).count;
  const int32_t fonts = Count(g_Fonts.fonts, g_Fonts.count, 0).count;
  const RoomList& rooms = RoomTable.rooms;
  // A null array is given length 0, so Count never indexes it, whatever the stored count says.
  const int32_t roomCount = Count(rooms.items, static_cast<int32_t>(rooms.items != nullptr ? rooms.count : 0), 0).count;
  int32_t timelines = 0;
  // The loop tests each index, since the timeline count alone does not say which of them exist.
  for (int32_t i = 0; i < TimeLine_Count(); ++i) timelines += TimeLine_Exists(i) ? 1 : 0;
  Add(obj, "spriteCount", sprites);
  Add(obj, "pathCount", paths);
  Add(obj, "fontCount", fonts);
  Add(obj, "roomCount", roomCount);
  Add(obj, "timelineCount", timelines);
  // Printed in one block after the members are set, so a quiet call returns the same struct as a
  // loud one.
  if (!quiet) {
    ErrorConsole->Output("Surfaces: %d\n", surfaces);
    ErrorConsole->Output("Particle Emitters: %d\n", emitters);
    ErrorConsole->Output("Time Sources: %d\n", timeSources);
    ErrorConsole->Output("Sprites: %d\n", sprites);
    ErrorConsole->Output("Paths: %d\n", paths);
    ErrorConsole->Output("Fonts: %d\n", fonts);
    ErrorConsole->Output("Rooms: %d\n", roomCount);
    ErrorConsole->Output("Timelines: %d\n", timelines);
  }
  // With no current room the member is missing altogether rather than 0.
  if (CRoom* room = Room_GetCurrent()) Single(obj, quiet, "instanceCount", "Instances: %d\n", room->activeCount);
}

// Writes to the console even when the call asked for quiet, and adds nothing to the struct.
void DumpInstances() {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  // A running number in the room's active list, not an instance id; it can differ from one call to
  // the next.
  int32_t k = 0;
  for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom, ++k) {
    const char* name = i->i_objectType != nullptr ? i->i_objectType->m_name : nullptr;
    if (name != nullptr) ErrorConsole->Output("Instance %d of type %s\n", k, name);
    else ErrorConsole->Output("Instance %d of unknown type \n", k);
  }
}

// Called back by MemoryManager::DumpMemory, with the struct passed through as the context. Figures
// of 0 are left out, so a script has to read a missing member as zero. Values go in as 64-bit
// integers, where Add would store reals.
void AddMemoryFigure(void* context, const char* name, int64_t value) {
  auto* obj = static_cast<QVObjectBase*>(context);
  if (value != 0 && (obj->m_flags & OBJFLAG_EXTENSIBLE) != 0) QVObjectBase::AddInt64(obj, name, value);
}

// The process's private memory: the resident anonymous pages.
int64_t PrivateUsage() {
  // Without this file the function gives -1, as it does when no line matches, and the caller then
  // reports -1 instead of a size.
  FILE* f = fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  int64_t kb = -1;
  while (fgets(line, sizeof(line), f) != nullptr) {
    long long v = 0;
    // Matches only a line that begins with RssAnon; the blank in the format takes any run of
    // spaces or tabs. The file counts in units of 1024 bytes, so 2048 kB is returned as 2097152.
    if (sscanf(line, "RssAnon: %lld kB", &v) == 1) {
      kb = v;
      break;
    }
  }
  fclose(f);
  return kb < 0 ? -1 : kb * 1024;
}

enum class Command {
  DumpMemory,
  CrashNow,
  Callback,
  GlDebug,
  TraceOn,
  TraceOff,
  BadRefsIgnore,
  BadRefsCrash,
  GCOn,
  GCOff,
  OutputOn,
  OutputOff,
  BreakOnError,
  ResourceCounts,
  DumpInstances,
  UsedMem,
  None
};

// One row of the command table. The field compared says how many leading characters must match,
// which may be fewer than the name has.
struct CommandName {
  const char* name;
  size_t compared;
  Command command;
};
// DumpMemory needs only its first 6 characters, so "DumpMe" is enough, while "Dump" matches
// nothing. Characters past the compared ones are ignored, and upper and lower case differ. A pair
// such as VMTraceOn and VMTraceOff must be compared past the shared "O", or the earlier row would
// take both names.
constexpr CommandName kCommands[] = {
    {"DumpMemory", 6, Command::DumpMemory},
    {"CrashNow", 8, Command::CrashNow},
    {"gg_callback", 11, Command::Callback},
    {"glDebug", 7, Command::GlDebug},
    {"VMTraceOn", 9, Command::TraceOn},
    {"VMTraceOff", 10, Command::TraceOff},
    {"VMBadRefsIgnore", 15, Command::BadRefsIgnore},
    {"VMBadRefsCrash", 14, Command::BadRefsCrash},
    {"MultithreadGCOn", 15, Command::GCOn},
    {"MultithreadGCOff", 15, Command::GCOff},
    {"OutputDebugOn", 13, Command::OutputOn},
    {"OutputDebugOff", 14, Command::OutputOff},
    {"BreakOnError", 12, Command::BreakOnError},
    {"ResourceCounts", 14, Command::ResourceCounts},
    {"DumpInstances", 10, Command::DumpInstances},
    {"GetUsedMem", 10, Command::UsedMem},
};

// The first matching row wins, so a new row whose compared part begins another's has to stand
// after it.
Command Find(const char* name) {
  for (const CommandName& c : kCommands)
    if (strncmp(name, c.name, c.compared) == 0) return c.command;
  return Command::None;
}

}  // namespace

void F_DebugEvent(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const char* name = argc > 0 ? QVGS(args, 0) : nullptr;
  FreeRValue(result);
  // Made before the name is looked at, so a script gets a struct back for an unknown or missing
  // name too, just an empty one.
  QVObjectBase* obj = JS_NewEmptyStruct(result);
  if (obj == nullptr) return;
  if (name == nullptr) return;
  // Quiet counts only with exactly two arguments; a third makes the call loud again.
  const bool quiet = argc == 2 && QVGB(args, 1);
  switch (Find(name)) {
    // AddMemoryFigure casts its context back to QVObjectBase, so the pointer passed here has to be
    // exactly that type.
    case Command::DumpMemory: MemoryManager::DumpMemory(AddMemoryFigure, obj, quiet); break;
    case Command::TraceOn:
    case Command::TraceOff:
      // Both trace commands share this branch, and the second lookup tells which of them was
      // given.
      if (g_DebugEventVMTrace != nullptr) *g_DebugEventVMTrace = Find(name) == Command::TraceOn;
      break;
    // This and the switches below change global state that lasts beyond the call; most have an
    // opposite command, but BreakOnError has none here.
    case Command::BadRefsIgnore: g_SuppressUnresolvedTargetErrors = 1; break;
    case Command::BadRefsCrash: g_SuppressUnresolvedTargetErrors = 0; break;
    case Command::GCOn: g_GCMultithreaded = true; break;
    case Command::GCOff: g_GCMultithreaded = false; break;
    case Command::OutputOn: OutputDebugSwitch.store(1); break;
    case Command::OutputOff: OutputDebugSwitch.store(0); break;
    case Command::BreakOnError: g_ErrorBreakOnError = true; break;
    case Command::ResourceCounts: ResourceCounts(obj, quiet); break;
    case Command::DumpInstances: DumpInstances(); break;
    case Command::UsedMem: {
      const int64_t used = PrivateUsage();
      if (used >= 0) QVObjectBase::AddInt64(obj, "usedMem", used);
      else Add(obj, "usedMem", -1);
      break;
    }
    // Recognised and left alone: no crash on demand in this runner.
    case Command::CrashNow:
    case Command::Callback:
    case Command::GlDebug:
    case Command::None: break;
  }
  // Any name given is logged, matched or not; a missing name has already returned above.
  Debug_LogEvent(1, "%s", name);
}
