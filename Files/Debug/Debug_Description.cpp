// The game description, the first thing the IDE reads: code blocks,
// objects with their handlers, scripts, builtins, variable names, rooms with
// their creation code, UI-layer instances and timelines.
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_ScriptTable.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Debug/Debug_Commands.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/Game/Game_Debug.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"

namespace {

// Stands where a code index would be when there is none; the same bits as a signed -1.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Kinds 0 to 14. Each object gets one handler list per kind, empty ones included, so a list's kind
// is known from its place alone.
constexpr int32_t kEventTypeCount = 15;

// Packs four characters with the first in the highest byte: "CODE" becomes 0x434F4445. The array
// type of five admits only four characters and the terminator, so a tag of the wrong length does
// not compile.
constexpr uint32_t Tag(const char (&name)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(name[3]));
}

// A block is identified by the address of its first word. Breakpoint requests name instructions by
// addresses in this same range, which is how CodeWordAt finds them again. The result is 0 when
// there is no body.
uint64_t Identity(const CCode* code) {
  if (code == nullptr || code->body == nullptr) return 0;
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(code->body->words));
}

// The length counts bytes, so Identity plus CodeSize is the address just past the block's last
// word.
uint32_t CodeSize(const CCode* code) {
  return code != nullptr && code->body != nullptr && code->body->length > 0 ? static_cast<uint32_t>(code->body->length)
                                                                             : 0;
}

// A u32 written as 0 and patched when its entries are out.
class Patch {
 public:
  // The offset is taken before the 0 is written, so it names the slot itself. An offset also stays
  // valid if the buffer's memory moves while it grows, where a pointer would not.
  explicit Patch(IBuffer* b) : b_(b), at_(b->position) { Debug_WriteU32(b, 0); }
  // Writes into the slot and returns to the end, so later writes go on appending. With a slot at
  // 100 and the end at 340, the value lands at 100 and the position is 340 again. Patches can
  // nest, as in WriteObjects, because each holds its own offset.
  void Set(uint32_t value) const {
    const int32_t end = b_->position;
    b_->Seek(BUFFER_SEEK_START, at_);
    Debug_WriteU32(b_, value);
    b_->Seek(BUFFER_SEEK_START, end);
  }

 private:
  IBuffer* b_;
  int32_t at_;
};

// The names of placed instances with creation code, taken in order over
// every room and then the UI layers.
struct InstanceNames {
  int32_t next = 0;
  // Every call uses up one name, even when it returns "<null>". Callers must therefore call it
  // once for each instance they write and not for those they skip, or all later names would shift
  // to the wrong instances.
  const char* Next() {
    const DebugCompanionState& c = DebugCompanion;
    const int32_t at = next++;
    if (c.instanceOffsets == nullptr || at >= c.instanceCount) return "<null>";
    const uint32_t offset = c.instanceOffsets[at];
    // The name must also end inside the image: with a size of 100 and an offset of 90, a zero byte
    // has to be found among bytes 90 to 99.
    if (offset == 0 || offset >= c.size || memchr(c.image + offset, 0, c.size - offset) == nullptr) return "<null>";
    return reinterpret_cast<const char*>(c.image + offset);
  }
};

// A compiled code block by its package code index; null for none.
CCode* CodeByIndex(int32_t index) {
  if (index < 0) return nullptr;
  for (CCode* code = g_pFirstCode; code != nullptr; code = code->next)
    if (code->index == index && code->body != nullptr) return code;
  return nullptr;
}

// The slot is a position in the code table, whereas CodeByIndex compares the index stored in each
// block. The two numbers need not agree, so the lookups cannot stand in for each other.
CCode* TableCode(int32_t slot) {
  if (slot < 0 || slot >= g_CodeTableCount || g_ppCodeTable == nullptr) return nullptr;
  CCode* code = g_ppCodeTable[slot];
  return code != nullptr && code->body != nullptr ? code : nullptr;
}

void WriteCode(IBuffer* b) {
  Debug_WriteU32(b, Tag("CODE"));
  uint32_t count = 0;
  // The count goes out ahead of the entries, so the list is walked twice and must not change in
  // between.
  for (CCode* code = g_pFirstCode; code != nullptr; code = code->next) ++count;
  Debug_WriteU32(b, count);
  for (CCode* code = g_pFirstCode; code != nullptr; code = code->next) {
    Debug_WriteU32(b, static_cast<uint32_t>(code->index));
    Debug_WriteString(b, code->name);
  }
  ErrorConsole->Output("%d code buffers added (%d)\n", static_cast<int32_t>(count), b->position);
}

void WriteObjects(IBuffer* b) {
  Debug_WriteU32(b, Tag("OBJ_"));
  Patch count(b);
  uint32_t written = 0;
  for (int32_t i = 0; i < ObjectTypeTable.count; ++i) {
    const CObjectType* type = ObjectTypeTable.types != nullptr ? ObjectTypeTable.types[i] : nullptr;
    // Empty slots are passed over, so the number of objects is known only after the loop, and
    // m_index tells the reader which object an entry is.
    if (type == nullptr) continue;
    Debug_WriteU32(b, static_cast<uint32_t>(type->m_index));
    Debug_WriteU32(b, type->m_flags);
    Debug_WriteU32(b, static_cast<uint32_t>(type->m_spriteIndex));
    Debug_WriteU32(b, static_cast<uint32_t>(type->m_maskIndex));
    Debug_WriteU32(b, static_cast<uint32_t>(type->m_depth));
    Debug_WriteU32(b, static_cast<uint32_t>(type->m_parentIndex));
    Debug_WriteString(b, type->m_name);
    for (int32_t kind = 0; kind < kEventTypeCount; ++kind) {
      Patch handlers(b);
      uint32_t n = 0;
      type->m_events.ForEach([&](int64_t key, CEvent* event) {
        // The upper 32 bits of the key are the event kind and the lower 32 are written as they
        // stand: key 0x0000000300000002 goes into list 3 with the value 2. Each kind makes its own
        // pass over the handlers, and a key of kind 15 or above lands in no list.
        if (static_cast<int32_t>(static_cast<uint64_t>(key) >> 32) != kind || event == nullptr) return;
        const CCode* code = event->code;
        Debug_WriteU32(b, static_cast<uint32_t>(key & 0xFFFFFFFF));
        // A handler without code still counts: it gets kNone, address 0 and a null name.
        Debug_WriteU32(b, code != nullptr ? static_cast<uint32_t>(code->index) : kNone);
        Debug_WriteU64(b, Identity(code));
        Debug_WriteString(b, code != nullptr ? code->name : nullptr);
        ++n;
      });
      handlers.Set(n);
    }
    ++written;
  }
  count.Set(written);
}

// Entries come in two shapes: kNone and a name, or an index, start address, end address and name.
// The first word decides whether the addresses follow. Unused slots are written too, so an entry's
// place in the list is its script index.
void WriteScripts(IBuffer* b) {
  Debug_WriteU32(b, Tag("SCRT"));
  Debug_WriteU32(b, static_cast<uint32_t>(ScriptTable.count > 0 ? ScriptTable.count : 0));
  for (int32_t i = 0; i < ScriptTable.count; ++i) {
    const CScript* script = ScriptTable.items[i];
    if (script == nullptr) {
      Debug_WriteU32(b, kNone);
      Debug_WriteString(b, "<unused>");
      continue;
    }
    const char* name = i < ScriptNames.count ? ScriptNames.names[i] : nullptr;
    const CCode* code = script->code;
    if (code == nullptr || code->index < 0) {
      Debug_WriteU32(b, kNone);
      Debug_WriteString(b, name);
      continue;
    }
    // The index is at least 0 here, so the top bit is clear and the word cannot be mistaken for
    // kNone.
    Debug_WriteU32(b, static_cast<uint32_t>(code->index) & 0x7FFFFFFFu);
    Debug_WriteU64(b, Identity(code));
    Debug_WriteU64(b, Identity(code) + CodeSize(code));
    Debug_WriteString(b, name);
  }
}

void WriteBuiltins(IBuffer* b) {
  Debug_WriteU32(b, Tag("FUNC"));
  Debug_WriteU32(b, static_cast<uint32_t>(g_BuiltinCount > 0 ? g_BuiltinCount : 0));
  // No index is written; a builtin's place in this list is its index in g_BuiltinTable.
  for (int32_t i = 0; i < g_BuiltinCount; ++i) Debug_WriteString(b, g_BuiltinTable[i].name);
}

// This section has no tag of its own: its count directly follows the last builtin name. Ids start
// at 100000, so name 7 is sent as 100007.
void WriteVariableNames(IBuffer* b) {
  const VariableNameTable& names = g_InstanceVariableNames;
  Patch count(b);
  int32_t written = 0;
  for (int32_t i = 0; i < names.count; ++i) {
    Debug_WriteS32(b, 100000 + i);
    Debug_WriteString(b, names.names != nullptr ? names.names[i] : nullptr);
    ++written;
  }
  count.Set(static_cast<uint32_t>(written));
  // The first id not described yet: after 40 names, ids 100000 to 100039 have been sent and the
  // limit is 100040.
  g_DebugKnownNameLimit = 100000 + names.count;
}

void WriteRooms(IBuffer* b, InstanceNames& instanceNames) {
  Debug_WriteU32(b, Tag("CCOD"));
  const auto rooms = static_cast<int64_t>(RoomTable.rooms.count);
  Debug_WriteU32(b, static_cast<uint32_t>(rooms));
  for (int64_t r = 0; r < rooms; ++r) {
    CRoom* room = RoomTable.rooms.Room(r);
    if (room == nullptr) {
      Debug_WriteString(b, "");
      // An empty room slot takes the form of a room without creation code and with no instances,
      // so the reader needs no special case and the room numbers stay aligned.
      Debug_WriteU32(b, kNone);
      Debug_WriteU32(b, 0);
      continue;
    }
    Debug_WriteString(b, room->name);
    const CCode* creation = room->creationCode;
    if (creation != nullptr && creation->body != nullptr) {
      // The address follows only a real index; the other branch writes kNone alone.
      Debug_WriteU32(b, static_cast<uint32_t>(creation->index));
      Debug_WriteU64(b, Identity(creation));
    } else {
      Debug_WriteU32(b, kNone);
    }
    Patch count(b);
    uint32_t n = 0;
    InstanceCreationList* list = room->creationList;
    for (int64_t i = 0; list != nullptr && i < list->count; ++i) {
      const InstanceCreationRecord* record = list->Records()[i];
      if (record == nullptr || record->objectIndex < 0) continue;
      const CCode* code = TableCode(record->creationCode);
      // Tested before Next is called, so an instance without creation code uses up no name.
      if (code == nullptr) continue;
      Debug_WriteU32(b, static_cast<uint32_t>(code->index));
      Debug_WriteU64(b, Identity(code));
      Debug_WriteString(b, instanceNames.Next());
      Debug_WriteU32(b, static_cast<uint32_t>(record->objectIndex));
      ++n;
    }
    count.Set(n);
  }
}

// The layer walk calls a plain function with one untyped pointer, so the buffer, the name counter
// and the running count travel together in this struct.
struct LayerWalk {
  IBuffer* b;
  InstanceNames* names;
  uint32_t count = 0;
};

void WriteUILayerInstance(void* context, int32_t objectIndex, int32_t creationCodeId) {
  auto* walk = static_cast<LayerWalk*>(context);
  if (objectIndex < 0) return;
  // The UI layers give the block's own index, not a table slot as the room records do.
  const CCode* code = CodeByIndex(creationCodeId);
  if (code == nullptr) return;
  Debug_WriteU32(walk->b, static_cast<uint32_t>(code->index));
  Debug_WriteU64(walk->b, Identity(code));
  Debug_WriteString(walk->b, walk->names->Next());
  Debug_WriteU32(walk->b, static_cast<uint32_t>(objectIndex));
  walk->count += 1;
}

void WriteUILayers(IBuffer* b, InstanceNames& instanceNames) {
  Debug_WriteU32(b, Tag("UICC"));
  Patch count(b);
  LayerWalk walk{b, &instanceNames};
  UILR_ForEachInstanceEntry(WriteUILayerInstance, &walk);
  count.Set(walk.count);
}

void WriteTimelines(IBuffer* b) {
  Debug_WriteU32(b, Tag("TMLN"));
  const TimelineTableRecord& table = TimelineTable;
  Debug_WriteU32(b, static_cast<uint32_t>(table.count > 0 ? table.count : 0));
  for (int32_t i = 0; i < table.count; ++i) {
    const CTimeLine* timeline = table.timelines != nullptr ? table.timelines[i] : nullptr;
    if (timeline == nullptr) {
      Debug_WriteString(b, "<undefined>");
      Debug_WriteU32(b, 0);
      continue;
    }
    Debug_WriteString(b, table.names != nullptr ? table.names[i] : nullptr);
    Debug_WriteU32(b, static_cast<uint32_t>(timeline->momentCount));
    for (int32_t m = 0; m < timeline->momentCount; ++m) {
      const void* entry = reinterpret_cast<const void*>(timeline->Entry(m));
      const CCode* code = nullptr;
      // Event addresses are even because of their alignment, so an entry with the lowest bit set
      // is no CEvent pointer and must not be followed. Such a moment is written as one without
      // code.
      if (entry != nullptr && (reinterpret_cast<uintptr_t>(entry) & 1) == 0)
        code = static_cast<const CEvent*>(entry)->code;
      Debug_WriteU32(b, timeline->times != nullptr ? static_cast<uint32_t>(timeline->times[m]) : 0);
      Debug_WriteU32(b, code != nullptr ? static_cast<uint32_t>(code->index) : kNone);
      // Written even after kNone, as 0, so every moment has the same size, unlike the script and
      // room entries.
      Debug_WriteU64(b, Identity(code));
    }
  }
}

}  // namespace

// The sections carry no byte lengths, so a reader can find one only by reading everything before
// it. Changing their order or the shape of an entry breaks all that follows.
void Debug_WriteGameDescription(IBuffer* b) {
  Debug_WriteU32(b, Tag("VER_"));
  Debug_WriteU32(b, 22);
  Debug_WriteU32(b, 0);
  WriteCode(b);
  WriteObjects(b);
  WriteScripts(b);
  WriteBuiltins(b);
  WriteVariableNames(b);
  // One counter serves both writers, so the rooms must come first: if they use 12 names, the first
  // UI-layer instance takes the name at index 12.
  InstanceNames names;
  WriteRooms(b, names);
  WriteUILayers(b, names);
  WriteTimelines(b);
}

void Debug_SendGameDescriptionReply(DebugConnection& connection) {
  IBuffer* reply = connection.reply;
  Debug_WriteU32(reply, kDebugPacketMagic);
  Debug_WriteU32(reply, 0);
  Debug_WriteU32(reply, 2);
  Debug_WriteGameDescription(reply);
  Debug_SendAnswer(connection);
}
