// The IDE's reads of instances, structs, arrays, data structures, buffers,
// textures and flex-panel nodes, and its edits of data-structure elements.
// Identities the IDE sends back are used only while the collector still
// holds the object or array they name.
#include <cstdint>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Debug/Debug_Commands.h"
#include "Files/Debug/Debug_GameData.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/FlexPanel/FlexPanel_Nodes.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/FlexPanel/FlexPanel_Struct.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

namespace {

// Sent in place of a buffer's size when Debug_ReadBuffers has nothing to show; no other field
// follows it for that entry.
constexpr uint32_t kMissing = 0xFFFFFFFFu;
constexpr int32_t kBufferPage = 1024;
// Debug_ReadStructs answers an object whose m_kind is above this as not found.
constexpr int32_t kLargestStructKind = 29;

// Counted request lists stop where the bytes left cannot hold one more entry.
uint32_t EntriesThatFit(DebugRequestReader& in, uint32_t count, int32_t entrySize) {
  // With 30 bytes left and entries of 8 bytes, 3 fit, so a count of 100 becomes 3 and a count of 2
  // stays 2. The callers write the reduced count into the reply, so it matches the entries that
  // follow.
  const auto fit = static_cast<uint32_t>(in.Left() / entrySize);
  return count < fit ? count : fit;
}

// Compares the identity with the address of each object in the collector's table and returns the
// table's own pointer. The number sent is never dereferenced, so a stale one gives null. The cost
// is a scan of the whole table for each lookup.
QVObjectBase* LiveObject(uint64_t identity) {
  if (identity == 0) return nullptr;
  const GCObjectTable& t = g_GCObjectTable;
  for (int32_t i = 0; i < t.capacity && t.objects != nullptr; ++i) {
    QVObjectBase* o = t.objects[i];
    if (o != nullptr && reinterpret_cast<uintptr_t>(o) == identity) return o;
  }
  return nullptr;
}

// An array's identity is the address of its ScriptArray, not of the ArrayObject that holds it, so
// the scan looks through the array objects and compares their m_array. Debug_WriteRValue sends
// that same address for an array value.
ScriptArray* LiveArray(uint64_t identity) {
  if (identity == 0) return nullptr;
  const GCObjectTable& t = g_GCObjectTable;
  for (int32_t i = 0; i < t.capacity && t.objects != nullptr; ++i) {
    QVObjectBase* o = t.objects[i];
    if (o == nullptr || o->m_kind != OBJECT_KIND_ARRAY) continue;
    ScriptArray* a = static_cast<ArrayObject*>(o)->m_array;
    if (a != nullptr && reinterpret_cast<uintptr_t>(a) == identity) return a;
  }
  return nullptr;
}

}  // namespace

void Debug_ReadInstances(IBuffer* reply, DebugRequestReader& in) {
  // The count is read before EntriesThatFit runs, so the bytes left are those after the count
  // word.
  const uint32_t n = EntriesThatFit(in, in.U32(), 4);
  Debug_WriteU32(reply, n);
  ErrorSuppressScope quiet;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t id = in.U32();
    // The id is echoed before the lookup, so an instance that is gone still gets an entry: its id
    // and a 0.
    Debug_WriteU32(reply, id);
    CInstance* inst = Instance_FindById(static_cast<int32_t>(id));
    if (inst == nullptr) {
      Debug_WriteU32(reply, 0);
      continue;
    }
    Debug_WriteU32(reply, 1);
    Debug_WriteInstanceData(reply, inst);
  }
}

void Debug_ReadStructs(IBuffer* reply, DebugRequestReader& in) {
  const uint32_t n = EntriesThatFit(in, in.U32(), 8);
  Debug_WriteU32(reply, n);
  ErrorSuppressScope quiet;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t identity = in.U64();
    Debug_WriteU64(reply, identity);
    QVObjectBase* object = LiveObject(identity);
    // The null test must come first, as the kind is read through the pointer. Both cases give the
    // identity followed by a 0.
    if (object == nullptr || static_cast<int32_t>(object->m_kind) > kLargestStructKind) {
      Debug_WriteU32(reply, 0);
      continue;
    }
    Debug_WriteU32(reply, 1);
    Debug_WriteStructVariables(reply, object);
  }
}

void Debug_ReadArrays(IBuffer* reply, DebugRequestReader& in) {
  const uint32_t n = EntriesThatFit(in, in.U32(), 12);
  Debug_WriteU32(reply, n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t identity = in.U64();
    // Each entry is 12 bytes: the identity and one more word. The word must be read to bring the
    // reader to the next entry, but its value has no effect, as the whole array is sent.
    in.S32();
    Debug_WriteU64(reply, identity);
    const ScriptArray* array = LiveArray(identity);
    // An array that is gone, has no storage or is empty is answered with length 0 and no values.
    const int32_t length = array != nullptr && array->items != nullptr && array->length > 0 ? array->length : 0;
    // The entry holds the length, a 0 and the length again, then that many values.
    Debug_WriteU32(reply, static_cast<uint32_t>(length));
    Debug_WriteU32(reply, 0);
    Debug_WriteU32(reply, static_cast<uint32_t>(length));
    for (int32_t k = 0; k < length; ++k) Debug_WriteRValue(reply, &array->items[k]);
  }
}

void Debug_ReadDataStructures(IBuffer* reply, DebugRequestReader& in) {
  const uint32_t n = EntriesThatFit(in, in.U32(), 12);
  Debug_WriteU32(reply, n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t kind = in.U32();
    const auto index = static_cast<int32_t>(in.U32());
    const auto start = static_cast<int32_t>(in.U32());
    Debug_WriteU32(reply, kind);
    Debug_WriteU32(reply, static_cast<uint32_t>(index));
    // The start is echoed as 0 when negative, yet the page writers get the raw value, because for
    // them a negative start asks for the whole structure.
    Debug_WriteU32(reply, static_cast<uint32_t>(start < 0 ? 0 : start));
    switch (kind) {
      case 0: Debug_WriteDSListPage(reply, index, start); break;
      case 1: GetDSMap(reply, index, start); break;
      case 2: Debug_WriteDSStackPage(reply, index, start); break;
      case 3: Debug_WriteDSQueuePage(reply, index, start); break;
      case 4: Debug_WriteDSPriorityPage(reply, index, start); break;
      case 5: Debug_WriteDSGridPage(reply, index, start); break;
      // An unknown kind gets the three echoed words and no page.
      default: break;
    }
  }
}

void Debug_ReadBuffers(IBuffer* reply, DebugRequestReader& in) {
  const int32_t asked = in.S32();
  // The count is signed here, so a negative one is taken as 0 before it is cast, rather than
  // becoming a huge unsigned number.
  const uint32_t n = EntriesThatFit(in, asked > 0 ? static_cast<uint32_t>(asked) : 0, 8);
  Debug_WriteU32(reply, n);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t index = in.S32();
    const int32_t page = static_cast<int32_t>(in.U32());
    Debug_WriteU32(reply, static_cast<uint32_t>(index));
    const IBuffer* buffer = Buffer_GetByIndex(index);
    // The request and reply buffers are left out. Copying the reply into itself would read from
    // storage that grows during the write.
    if (buffer == nullptr || buffer == in.buffer || buffer == reply) {
      Debug_WriteU32(reply, kMissing);
      continue;
    }
    const int32_t size = buffer->size;
    // The product is formed in 64 bits, since a large page number times 1024 would overflow 32.
    int64_t offset = static_cast<int64_t>(page < 0 ? 0 : page) * kBufferPage;
    // A page past the end falls back to the last one. For a size of 2500 and page 5 the offset
    // 5120 becomes 2499 / 1024 * 1024 = 2048, and the count is then 452. An empty buffer gives
    // offset 0 and count 0.
    if (offset >= size) offset = size > 0 ? static_cast<int64_t>((size - 1) / kBufferPage) * kBufferPage : 0;
    int64_t count = size - offset;
    if (count > kBufferPage) count = kBufferPage;
    if (count < 0) count = 0;
    Debug_WriteU32(reply, static_cast<uint32_t>(size));
    Debug_WriteU32(reply, static_cast<uint32_t>(buffer->type));
    Debug_WriteU32(reply, static_cast<uint32_t>(buffer->alignment));
    Debug_WriteU32(reply, static_cast<uint32_t>(buffer->position));
    Debug_WriteU32(reply, static_cast<uint32_t>(offset));
    Debug_WriteU32(reply, static_cast<uint32_t>(count));
    if (count > 0) reply->WriteBytes(buffer->data + offset, 1, static_cast<int32_t>(count));
  }
}

// Reads the whole request before it acts, then hands the value to the setter for the kind. The
// reply is a single word: 1 when the element was stored, 0 when the request was cut short, a
// position was negative, the kind is unknown or the setter refused.
void Debug_WriteDataStructureElement(IBuffer* reply, DebugRequestReader& in) {
  const uint32_t kind = in.U32();
  const auto index = static_cast<int32_t>(in.U32());
  const auto position = static_cast<int32_t>(in.U32());
  // Used for grids alone, where position is the column and this is the row. It must not be
  // negative for the other kinds either.
  const auto second = static_cast<int32_t>(in.U32());
  const uint32_t valueType = in.U32();
  RValue value;
  SetRValueUndefined(&value);
  // Type 1 carries a text; every other type is read as a 64-bit real.
  if (valueType == 1) {
    uint32_t length = 0;
    const uint8_t* text = in.Text(&length);
    // The text may come without its zero: the copy ends it.
    const std::string copy(text != nullptr ? reinterpret_cast<const char*>(text) : "", length);
    SetRValueString(&value, copy.c_str());
  } else {
    SetRValueReal(&value, in.F64());
  }
  int32_t written = 0;
  // The reader's ok flag is tested once after all the reads, so a value from a truncated request
  // never reaches a structure.
  if (in.ok && position >= 0 && second >= 0) {
    switch (kind) {
      case 0: written = Debug_SetDSListValue(index, position, &value); break;
      case 1: written = Debug_SetDSMapValue(index, position, &value); break;
      case 2: written = Debug_SetDSStackValue(index, position, &value); break;
      case 3: written = Debug_SetDSQueueValue(index, position, &value); break;
      case 4: written = Debug_SetDSPriorityValue(index, position, &value); break;
      case 5: written = Debug_SetDSGridValue(index, position, second, &value); break;
      default: break;
    }
  }
  // The setters store copies, so the local value is released here whether or not it was stored.
  FreeRValue(&value);
  Debug_WriteU32(reply, written != 0 ? 1u : 0u);
}

void Debug_ReadTextures(IBuffer* reply, DebugRequestReader& in) {
  const int32_t asked = in.S32();
  const uint32_t n = EntriesThatFit(in, asked > 0 ? static_cast<uint32_t>(asked) : 0, 8);
  Debug_WriteU32(reply, n);
  for (uint32_t i = 0; i < n; ++i) {
    const auto id = static_cast<int32_t>(in.U32());
    const bool isTexture = in.U32() != 0;
    // An entry names either a texture or a surface; a surface is resolved to the texture behind
    // it. The reply gives both ids, with -1 as the surface when a texture was asked for.
    const int32_t textureId = isTexture ? id : GR_Surface_GetTexture(id);
    const int32_t surfaceId = isTexture ? -1 : id;
    DeviceTexture* texture = nullptr;
    if (textureId >= 0 && textureId < g_Textures.count()) {
      const CTexture& t = g_Textures.entries[static_cast<size_t>(textureId)];
      // Free slots and borrowed textures leave the pointer null and are answered with -1.
      if (t.inUse != 0 && t.borrowed == 0) texture = t.gpuObject;
    }
    uint32_t* pixels = nullptr;
    if (texture != nullptr && texture->format == kTextureFormatRGBA8 && texture->width > 0 && texture->height > 0) {
      // What is still batched lands in the texture first.
      Graphics::Flush();
      pixels = Graphics::ReadTexturePixels(texture, 0, 0, texture->width, texture->height);
    }
    // Four bytes per pixel, counted in 64 bits: 32768 by 32768 gives 4294967296, which does not
    // fit the 32-bit length WriteBytes takes and is refused below.
    const int64_t bytes = pixels != nullptr ? int64_t{texture->width} * texture->height * 4 : 0;
    if (pixels == nullptr || bytes > INT32_MAX) {
      MemoryManager::Free(pixels);
      // A failed entry is this one word, without the id that was asked for.
      Debug_WriteS32(reply, -1);
      continue;
    }
    Debug_WriteS32(reply, textureId);
    Debug_WriteS32(reply, surfaceId);
    Debug_WriteU32(reply, static_cast<uint32_t>(texture->width));
    Debug_WriteU32(reply, static_cast<uint32_t>(texture->height));
    Debug_WriteU32(reply, static_cast<uint32_t>(bytes));
    reply->WriteBytes(pixels, 1, static_cast<int32_t>(bytes));
    MemoryManager::Free(pixels);
  }
}

void Debug_ReadFlexNodes(IBuffer* reply, DebugRequestReader& in) {
  const uint32_t n = EntriesThatFit(in, in.U32(), 8);
  Debug_WriteU32(reply, n);
  ErrorSuppressScope quiet;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t sent = in.U64();
    Debug_WriteU64(reply, sent);
    // Only the low 32 bits of the identity select the node, though all 64 are echoed.
    flex::Node* node = FlexPanel_NodeAt(static_cast<int32_t>(static_cast<uint32_t>(sent)));
    if (node == nullptr) {
      Debug_WriteU32(reply, 0);
      continue;
    }
    // The node is turned into a temporary struct so that the struct writer can list its fields.
    // The struct must stay until they are written and is released on both paths.
    RValue made;
    SetRValueUndefined(&made);
    FlexPanel_NodeToStruct(node, &made);
    if (GetRValueKind(&made) != VALUE_OBJECT || made.pObj == nullptr) {
      Debug_WriteU32(reply, 0);
    } else {
      Debug_WriteU32(reply, 1);
      Debug_WriteStructVariables(reply, made.pObj);
    }
    FreeRValue(&made);
  }
}
