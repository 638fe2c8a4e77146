/*
 * Turns the running game into one flat block of bytes and back. The layout is fixed by order
 * alone: 8 bytes of frame, 4 of room, the instance count and its records, the synchronised inputs,
 * then the random state. Saving writes that order, Walker steps through it without building
 * anything, and loading walks the whole block before it changes the game. A change to what is
 * written for a value or an instance therefore has to be matched in Walker. Packing and unpacking
 * only wrap such a block and never look inside it.
 */
#include "multiplayer/rollback_snapshot.h"

#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/Code/RValue.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_State.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"
#include "multiplayer/rollback_deserialize.h"
#include "multiplayer/rollback_input.h"
#include "multiplayer/rollback_managed.h"
#include "multiplayer/rollback_serialize.h"
#include "multiplayer/rollback_state.h"

RollbackRoomSwitchFn RollbackRoomSwitch = nullptr;

namespace {

// g_Random is written and read as raw memory, so its size is part of the snapshot layout.
static_assert(sizeof(RandomState) == 72, "the random state travels as 72 bytes");
// Eight bytes of frame followed by four of room.
constexpr int32_t kHeaderBytes = 12;
constexpr int32_t kRandomBytes = 72;
// The fixed part of an instance record before and after its path block.
constexpr int32_t kRecordHead = 184;
// Present only when the flag in the last four bytes of the record head is not zero.
constexpr int32_t kPathBytes = 52;
constexpr int32_t kRecordTail = 6;
// Deeper nesting is refused: reading it back would exhaust the stack.
constexpr int32_t kMostNesting = 2000;

// Gives callers a block of their own from the engine allocator, independent of the buffer or
// temporary the bytes came from. The result is null when the allocation fails.
uint8_t* CopyBlock(const uint8_t* bytes, int32_t length) {
  auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(length), __FILE__, __LINE__, false));
  if (block != nullptr && length > 0) memcpy(block, bytes, static_cast<size_t>(length));
  return block;
}

// A buffer holding a copy of the bytes, all of them used.
struct SnapshotBuffer {
  CBuffer buffer;
  // A length of zero or less still allocates one byte, but the size set below stays 0.
  SnapshotBuffer(const uint8_t* bytes, int32_t length) : buffer(length > 0 ? length : 1, BUFFER_FIXED, 1) {
    if (length > 0) memcpy(buffer.data, bytes, static_cast<size_t>(length));
    // The bytes were copied straight into the data, so size, used size and read position are set
    // by hand.
    buffer.size = length > 0 ? length : 0;
    buffer.usedSize = buffer.size;
    buffer.position = 0;
  }
};

// A cursor over the snapshot bytes. Each reader checks the bytes left before it moves, so pos
// never passes length, and a false result travels up unchanged through the nested calls.
struct Walker {
  const uint8_t* data;
  int32_t length;
  int32_t pos = 0;
  const char* reason = nullptr;
  int32_t at = 0;

  // Only the first failure is kept, with the position where it happened. Returning false lets a
  // reader fail and leave in one statement.
  bool Fail(const char* why) {
    if (reason == nullptr) {
      reason = why;
      at = pos;
    }
    return false;
  }
  bool Take(int32_t n) {
    // Comparing against the bytes left, rather than adding n to pos, keeps a huge n from
    // overflowing.
    if (n < 0 || length - pos < n) return Fail("the snapshot ends early");
    pos += n;
    return true;
  }
  bool S32(int32_t* out) {
    if (length - pos < 4) return Fail("the snapshot ends early");
    memcpy(out, data + pos, 4);
    pos += 4;
    return true;
  }
  bool U8(uint8_t* out) {
    if (length - pos < 1) return Fail("the snapshot ends early");
    *out = data[pos++];
    return true;
  }
  bool String() {
    // Texts are stored with their terminating zero. The search is bounded by the bytes left, and
    // pos ends just after the zero.
    const void* end = pos < length ? memchr(data + pos, 0, static_cast<size_t>(length - pos)) : nullptr;
    if (end == nullptr) return Fail("a text runs past the end");
    pos = static_cast<int32_t>(static_cast<const uint8_t*>(end) - data) + 1;
    return true;
  }
  // Reads an element count, where `each` is a number of bytes every element is expected to need.
  // With 400 bytes left, a count of 1000 at 5 bytes each asks for 5000 and is refused before any
  // loop starts. The product is taken in 64 bits so that it cannot wrap.
  bool Count(int32_t* n, int32_t each) {
    const int32_t start = pos;
    if (!S32(n)) return false;
    if (*n < 0 || static_cast<int64_t>(*n) * each > length - pos) {
      // Back to the count itself, so the reported byte is where the bad number stands.
      pos = start;
      return Fail("a count larger than the bytes left");
    }
    return true;
  }

  bool Members(int32_t depth) {
    int32_t n;
    // The least a member can take is 5 bytes: the zero of an empty name and the 4 bytes of a
    // value's kind.
    if (!Count(&n, 5)) return false;
    for (int32_t k = 0; k < n; ++k)
      if (!String() || !Value(depth)) return false;
    return true;
  }
  // Marker and body of an array or object; true when all was read.
  bool Object(int32_t depth, int32_t objectKind, bool array) {
    uint8_t marker;
    if (!U8(&marker)) return false;
    // Marker 1 is followed by four bytes and nothing else, and 2 or anything above 3 by nothing at
    // all. Markers 0 and 3 both carry a body, but only 0 has four more bytes in front of it.
    if (marker == 1) return Take(4);
    if (marker == 2 || marker > 3) return true;
    if (marker == 0 && !Take(4)) return false;
    if (array) {
      int32_t n;
      // An element takes at least the four bytes of its kind, which is all that a kind without
      // payload has.
      if (!Count(&n, 4)) return false;
      for (int32_t k = 0; k < n; ++k)
        if (!Value(depth)) return false;
      return true;
    }
    // Functions have extra fields only under marker 0: four bytes, then a number that says, when
    // not zero, that one more value follows.
    if (objectKind == OBJECT_KIND_FUNCTION && marker == 0) {
      int32_t bound;
      if (!Take(4) || !S32(&bound)) return false;
      if (bound != 0 && !Value(depth)) return false;
    } else if (objectKind == OBJECT_KIND_ANIMCURVE) {
      int32_t channels;
      if (!String() || !Count(&channels, 17) || !Take(4)) return false;
      for (int32_t c = 0; c < channels; ++c)
        if (!Channel()) return false;
    } else if (objectKind == OBJECT_KIND_ANIMCURVE_CHANNEL) {
      if (!Channel()) return false;
    } else if (objectKind == OBJECT_KIND_ANIMCURVE_POINT) {
      if (!Take(24)) return false;
    }
    // Every object kind ends with its named members, after whatever fields its kind put first.
    return Members(depth);
  }
  bool Channel() {
    int32_t points;
    if (!String() || !Take(8) || !Count(&points, 24)) return false;
    // Count has already shown that 24 bytes for each point are there, so this product cannot
    // overflow.
    return Take(24 * points);
  }
  // One value: its kind, then a payload whose size depends on the kind. Arrays and objects call
  // back into this method one level deeper, which is what the nesting limit counts.
  bool Value(int32_t depth) {
    if (depth > kMostNesting) return Fail("values nested too deep");
    int32_t kind;
    if (!S32(&kind)) return false;
    // Bits outside the mask do not affect the layout and are ignored.
    switch (static_cast<uint32_t>(kind) & KIND_MASK) {
      case VALUE_REAL:
      case VALUE_BOOL:
      case VALUE_PTR:
      case VALUE_INT64: return Take(8);
      case VALUE_INT32: return Take(4);
      case VALUE_REF: return Take(8);
      case VALUE_STRING: return String();
      case VALUE_ARRAY: return Object(depth + 1, OBJECT_KIND_ARRAY, true);
      case VALUE_OBJECT: {
        int32_t isNull, objectKind;
        if (!S32(&isNull)) return false;
        if (isNull != 0) return true;
        if (!S32(&objectKind)) return false;
        // An instance is held as 8 bytes, not as its members, so the walk does not descend into
        // it.
        if (objectKind == OBJECT_KIND_INSTANCE) return Take(8);
        return Object(depth + 1, objectKind, false);
      }
      // Other kinds are taken to have no payload, so the walk goes on right after the kind.
      default: return true;
    }
  }
  // One instance: 180 bytes, the path flag, 52 path bytes if the flag is set, 6 more bytes, then
  // the members. The smallest record is 184 + 6 + 4 = 194 bytes, with no path and a member count
  // of 0.
  bool Record() {
    int32_t hasPath;
    if (!Take(kRecordHead - 4) || !S32(&hasPath)) return false;
    if (hasPath != 0 && !Take(kPathBytes)) return false;
    return Take(kRecordTail) && Members(0);
  }
};

// The snapshot does not store this length. It comes from the live input table, so a snapshot made
// with a table of another size fails the check on its total length.
int32_t InputBytes() { return RollbackInputTables.syncedLastFrame.size(); }

}  // namespace

bool Rollback_CheckSnapshot(const uint8_t* state, int32_t length, const char** reason, int32_t* at) {
  // A null state or a length of zero or less is walked as an empty snapshot, which fails at byte
  // 0.
  Walker w{state, state != nullptr && length > 0 ? length : 0};
  int32_t room = -1;
  bool ok = w.Take(kHeaderBytes - 4) && w.S32(&room);
  // Only a room of the game can be entered.
  if (ok && !Room_Exists(room)) {
    // Step back to the room number, so that the failure is reported at byte 8.
    w.pos = kHeaderBytes - 4;
    ok = w.Fail("the room is no room of the game");
  }
  int32_t count = 0;
  if (ok) ok = w.Count(&count, kRecordHead + kRecordTail + 4);
  for (int32_t k = 0; ok && k < count; ++k) ok = w.Record();
  if (ok) ok = w.Take(InputBytes()) && w.Take(kRandomBytes);
  // The parts must fill the block exactly; leftover bytes mean that the lengths assumed here are
  // not those it was written with.
  if (ok && w.pos != w.length) ok = w.Fail("bytes left after the random state");
  *reason = w.reason;
  *at = w.at;
  return ok;
}

bool Rollback_SaveGameState(uint8_t** state, int32_t* length, uint8_t** idList, int32_t* idListLength) {
  CBuffer buffer(128, BUFFER_GROW, 1);
  RollbackWrite_U64(&buffer, static_cast<uint64_t>(RollbackState.currentFrame));
  RollbackWrite_S32(&buffer, CurrentEvent.room);
  int32_t count = 0;
  WriteManagedInstances(&buffer, idList, idListLength, &count);
  // Written without a length, since the reader takes the size from its own table.
  const RollbackInputBlock& inputs = RollbackInputTables.syncedLastFrame;
  if (inputs.size() > 0) buffer.WriteBytes(inputs.bytes.data(), 1, inputs.size());
  buffer.WriteBytes(&g_Random, 1, kRandomBytes);
  *length = buffer.position;
  *state = CopyBlock(buffer.data, buffer.position);
  return true;
}

// The packed bytes are copied into a fresh block for the caller and the temporary is freed on both
// paths. Empty or null input is refused with null and 0 in the outputs.
bool Rollback_CompressGameState(const uint8_t* state, int32_t length, uint8_t** out, int32_t* outLength) {
  *out = nullptr;
  *outLength = 0;
  if (state == nullptr || length <= 0) return false;
  SnapshotBuffer b(state, length);
  int32_t packedLength = 0;
  uint8_t* packed = b.buffer.Compress(0, length, &packedLength);
  if (packed == nullptr || packedLength <= 0) {
    MemoryManager::Free(packed);
    return false;
  }
  *out = CopyBlock(packed, packedLength);
  *outLength = packedLength;
  MemoryManager::Free(packed);
  return *out != nullptr;
}

// The unpacked size comes from the buffer, not from the caller. The content is not examined here;
// that happens when the state is loaded.
bool Rollback_DecompressGameState(const uint8_t* data, int32_t length, uint8_t** out, int32_t* outLength) {
  *out = nullptr;
  *outLength = 0;
  if (data == nullptr || length <= 0) return false;
  SnapshotBuffer b(data, length);
  int32_t unpackedLength = 0;
  uint8_t* unpacked = b.buffer.Decompress(&unpackedLength);
  if (unpacked == nullptr || unpackedLength <= 0) {
    MemoryManager::Free(unpacked);
    return false;
  }
  *out = CopyBlock(unpacked, unpackedLength);
  *outLength = unpackedLength;
  MemoryManager::Free(unpacked);
  return *out != nullptr;
}

bool Rollback_LoadGameState(const uint8_t* state, int32_t length, const uint8_t* idList, int32_t idListLength) {
  const char* reason = nullptr;
  int32_t at = 0;
  if (!Rollback_CheckSnapshot(state, length, &reason, &at)) {
    int64_t frame = 0;
    // The frame is only for the message, and is given as 0 when fewer than 8 bytes exist.
    if (state != nullptr && length >= 8) memcpy(&frame, state, 8);
    ErrorConsole->Output("Rollback state of frame %lld could not be loaded: %s at byte %d\n",
                         static_cast<long long>(frame), reason, at);
    return false;
  }
  SnapshotBuffer b(state, length);
  IBuffer* buffer = &b.buffer;
  RollbackDeserializer header;
  const auto frame = static_cast<int64_t>(RollbackRead_U64(&header, buffer));
  RollbackState.currentFrame = frame;
  // The current frame is held in two places, which have to agree after a load.
  RollbackFrameCopies::SetCurrent(frame);
  // Read in every case to move the buffer on to the instances, though only a load without an id
  // list acts on it.
  const int32_t room = RollbackRead_S32(&header, buffer);
  if (idList == nullptr) {
    if (room != CurrentEvent.room && RollbackRoomSwitch != nullptr) RollbackRoomSwitch(room);
    // Cleared after the room switch, so that managed instances created by entering the room go too
    // and the restore below starts from none.
    Room_ClearManagedInstances();
  }
  RestoreManagedInstances(buffer, idList, idListLength);
  RollbackInputBlock& inputs = RollbackInputTables.syncedLastFrame;
  if (inputs.size() > 0) buffer->ReadBytes(inputs.bytes.data(), inputs.size());
  // Written last, so any random numbers drawn while the room was entered or instances were remade
  // leave no trace in the stream.
  buffer->ReadBytes(&g_Random, kRandomBytes);
  return true;
}

void PrintRollbackInstanceLine(const CInstance* instance) {
  ErrorConsole->Output("- %s, x: %4f, y: %4f\n", Object_GetName(instance->i_objindex), instance->i_x, instance->i_y);
}

// The header is read before the full check, so frame and room are still printed for a snapshot
// that is broken further on. Inputs and random state are read into locals, leaving the live tables
// as they are.
void PrintRollbackStateSummary(const uint8_t* state, int32_t length) {
  SnapshotBuffer b(state, length);
  IBuffer* buffer = &b.buffer;
  RollbackDeserializer header;
  const uint64_t frame = RollbackRead_U64(&header, buffer);
  const int32_t room = RollbackRead_S32(&header, buffer);
  if (header.fault) {
    ErrorConsole->Output("** state summary **\n(snapshot ends at byte %d)\n", length);
    return;
  }
  ErrorConsole->Output("** state summary **\n");
  ErrorConsole->Output("current frame: %d, current room: %d\n", static_cast<int32_t>(frame), room);
  ErrorConsole->Output("size: %d bytes\n\n", length);
  const char* reason = nullptr;
  int32_t at = 0;
  if (!Rollback_CheckSnapshot(state, length, &reason, &at)) {
    // Nothing past the fault is read.
    ErrorConsole->Output("(snapshot ends at byte %d)\n", at);
    return;
  }
  std::vector<CInstance*> instances;
  ReadDetachedInstances(buffer, &instances);
  ErrorConsole->Output("number of instances: %d\n", static_cast<int32_t>(instances.size()));
  for (const CInstance* i : instances) PrintRollbackInstanceLine(i);
  // The list owns these instances only for the printing above.
  FreeDetachedInstances(&instances);
  ErrorConsole->Output("\n");
  std::vector<uint8_t> inputs(static_cast<size_t>(InputBytes()), 0);
  if (!inputs.empty()) buffer->ReadBytes(inputs.data(), static_cast<int32_t>(inputs.size()));
  ErrorConsole->Output("\ninput data:\n");
  for (uint8_t byte : inputs) ErrorConsole->Output("%02x ", byte);
  ErrorConsole->Output("\n");
  RandomState random{};
  buffer->ReadBytes(&random, kRandomBytes);
  ErrorConsole->Output("random state:\n");
  ErrorConsole->Output("seed: %d\n", static_cast<int32_t>(random.seed));
  ErrorConsole->Output("index: %d\n", static_cast<int32_t>(random.index));
  ErrorConsole->Output("state: ");
  for (uint32_t word : random.state) ErrorConsole->Output("%04x ", word);
  ErrorConsole->Output("\n");
}

void Rollback_LogGameState(const char*, const uint8_t* state, int32_t length) {
  ErrorConsole->Output("--------------------------\n");
  PrintRollbackStateSummary(state, length);
  ErrorConsole->Output("\n");
  for (int32_t k = 0; k < length; ++k) {
    ErrorConsole->Output("%02x ", state[k]);
    // Rows of 32 bytes: the break comes after k = 31, 63 and so on.
    if (k % 32 == 31) ErrorConsole->Output("\n");
  }
  ErrorConsole->Output("\n--------------------------\n");
}
