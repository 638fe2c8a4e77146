/*
 * Turns script calls into vertex formats and hands them to the draw path by id. A format lives in
 * s_Store.building while the add builtins append elements to it; ending it gives it an id, moves
 * it into the map and derives its input elements. From then on it is found through
 * VertexFormat_Get, either by the builtins or by the layout cache's hook. The calls must come as
 * begin, add, end, with one format open at a time, because the builder functions all work on that
 * single shared record.
 */
#include "Files/Graphics/Graphics_VertexFormat.h"

#include <cstring>
#include <utility>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/CHashMap.h"
#include "Platform/MemoryManager.h"

namespace {

// The cache is null or points at a record in the map, so whatever frees records must clear it too.
// The record in building is not in the map and has no id of its own yet. nextBit is the bit for
// the next element; it is 0 while no format is open, and also once 32 elements have used up the
// word.
struct FormatStore {
  CLinkedHashMap<VertexFormat> formats;
  VertexFormat* cache = nullptr;
  VertexFormat* building = nullptr;
  uint32_t nextBit = 0;
  int32_t serial = 0;  // never reused within the process
};
FormatStore s_Store;

// A colour is read as normalised, so a byte of 255 reaches the shader as 1.0, while the other byte
// type keeps the integer 255.
host::gpu::Format DeviceFormat(int32_t type) {
  using host::gpu::Format;
  switch (type) {
    case kVertexTypeFloat1: return Format::R32Float;
    case kVertexTypeFloat2: return Format::R32G32Float;
    case kVertexTypeFloat3: return Format::R32G32B32Float;
    case kVertexTypeFloat4: return Format::R32G32B32A32Float;
    case kVertexTypeColour: return Format::RGBA8Unorm;
    case kVertexTypeUByte4: return Format::RGBA8Uint;
    default: return Format::Unknown;
  }
}

// Types 1 to 4 are that many floats; the byte types are one 4-byte word.
int32_t Components(int32_t type) { return type >= kVertexTypeFloat1 && type <= kVertexTypeFloat4 ? type : 1; }

// An unknown id and a format ended without elements both give an empty view. The view points at
// the format's own array, so it must not be used after that format is freed.
VertexFormatView LookupForLayout(uint32_t id) {
  VertexFormat* f = VertexFormat_Get(static_cast<int32_t>(id));
  if (f == nullptr || f->inputElements == nullptr) return {nullptr, 0};
  return {f->inputElements, f->elementCount};
}

// The layout cache finds user formats through this hook.
[[maybe_unused]] const bool s_LookupInstalled = (g_VertexFormatLookup = &LookupForLayout, true);

// Leaves the map and the cache alone, so callers detach the record from both first.
void Dispose(VertexFormat* f) {
  VertexFormat_FreeInputElements(f);
  MemoryManager::Free(f->elements);
  MemoryManager::Free(f);
}

}  // namespace

uint32_t VertexFormat_TypeSize(int32_t type) {
  switch (type) {
    case kVertexTypeFloat1: return 4;
    case kVertexTypeFloat2: return 8;
    case kVertexTypeFloat3: return 12;
    case kVertexTypeFloat4: return 16;
    case kVertexTypeColour:
    case kVertexTypeUByte4: return 4;
    default: return 0;
  }
}

// Remembers the last record found, so repeated lookups of one id skip the hash map. Callers test
// the result for null.
VertexFormat* VertexFormat_Get(int32_t id) {
  if (s_Store.cache != nullptr && s_Store.cache->id == id) return s_Store.cache;
  s_Store.cache = s_Store.formats.Find(id);
  return s_Store.cache;
}

VertexFormat* VertexFormat_Building() { return s_Store.building; }

// Appends to the open format and keeps its totals in step. Adding a 3D position, a colour and a
// texture coordinate gives offsets 0, 12 and 16, a stride of 24, bits 1, 2 and 4, and a usageMask
// of 2 + 4 + 16 = 22.
void VertexFormat_AddElement(int32_t type, int32_t usage) {
  VertexFormat* f = s_Store.building;
  if (f == nullptr) return;
  if (f->elementCount == f->elementCapacity) {
    // The capacity goes 8, 16, 32 and so on, which keeps reallocations rare.
    const int32_t grown = f->elementCapacity == 0 ? 8 : f->elementCapacity * 2;
    f->elements = static_cast<VertexElement*>(MemoryManager::Realloc(
        f->elements, sizeof(VertexElement) * static_cast<size_t>(grown), __FILE__, __LINE__, false));
    f->elementCapacity = grown;
  }
  // Elements are packed without padding, so the stride so far is the next offset.
  const uint32_t offset = f->stride;
  f->elements[f->elementCount++] = {offset, type, usage, s_Store.nextBit};
  f->elementMask |= s_Store.nextBit;
  f->stride = offset + VertexFormat_TypeSize(type);
  // Shifting by a negative amount or by 32 or more is undefined, hence the range test.
  if (usage >= 0 && usage < 32) f->usageMask |= 1u << usage;
  // After the 32nd element the bit is shifted out and leaves 0, which AddFixed reads as a full
  // format.
  s_Store.nextBit <<= 1;
}

// Works on the open format only, so it has to run before building is set to null.
void VertexFormat_BuildInputElements() {
  VertexFormat* f = s_Store.building;
  if (f == nullptr) return;
  // Lets the function run again on the same format without leaking the earlier array.
  VertexFormat_FreeInputElements(f);
  if (f->elementCount == 0) return;
  f->inputElements = static_cast<VertexFormatElement*>(MemoryManager::Alloc(
      sizeof(VertexFormatElement) * static_cast<size_t>(f->elementCount), __FILE__, __LINE__, true));
  for (int32_t i = 0; i < f->elementCount; ++i) {
    const VertexElement& e = f->elements[i];
    int32_t index = 0;
    // The index counts earlier elements of the same usage. Position, texcoord, colour, texcoord
    // get 0, 0, 0, 1, which tells the two texture coordinates apart.
    for (int32_t k = 0; k < i; ++k) index += f->elements[k].usage == e.usage ? 1 : 0;
    f->inputElements[i] = {e.usage, index, DeviceFormat(e.type), e.offset};
  }
}

void VertexFormat_FreeInputElements(VertexFormat* format) {
  if (format == nullptr) return;
  MemoryManager::Free(format->inputElements);
  format->inputElements = nullptr;
}

void VertexFormat_Free(VertexFormat* format) {
  if (format == nullptr) return;
  // A stale cache would let VertexFormat_Get return freed memory for this id.
  if (s_Store.cache == format) s_Store.cache = nullptr;
  s_Store.formats.Remove(format->id);
  Dispose(format);
}

void VertexFormat_FreeAll() {
  // Flushed before any record goes, so queued drawing does not outlive its format.
  Graphics::FlushBatch();
  CLinkedHashMap<VertexFormat>& map = s_Store.formats;
  if (map.buckets != nullptr) {
    // mask is the last bucket index, so the bound is inclusive: a mask of 7 means buckets 0 to 7.
    for (int32_t b = 0; b <= map.mask; ++b) {
      while (map.buckets[b].first != nullptr) {
        // The record is taken from the node before Unlink, as the node may not be used afterwards.
        VertexFormat* f = map.buckets[b].first->value;
        map.Unlink(map.buckets[b].first);
        Dispose(f);
      }
    }
  }
  s_Store.cache = nullptr;
}

void VertexFormat_FreeAllAndBuilding() {
  VertexFormat_FreeAll();
  // The open format is not in the map, so VertexFormat_FreeAll does not reach it.
  if (s_Store.building != nullptr) Dispose(s_Store.building);
  s_Store.building = nullptr;
  s_Store.nextBit = 0;
}

void VertexFormat_ResetState() {
  VertexFormat_FreeAllAndBuilding();
  // Ids start over from here, so an id kept from before the reset could name a different format
  // later.
  s_Store.serial = 0;
}

void VertexFormat_SwapBytes(const VertexFormat* format, uint8_t* data, int32_t count, int32_t offset, int32_t size,
                            bool wrap) {
  if (format == nullptr || data == nullptr || count <= 0 || format->stride == 0) return;
  const int64_t stride = format->stride;
  int64_t n = count;
  if (size >= 0) {
    // Unwrapped, only whole vertices after offset count: size 100, offset 10 and stride 24 give 90
    // / 24 = 3. Wrapped, the whole buffer is usable wherever it starts, but no more than that,
    // since a byte reached twice would be swapped back.
    const int64_t fits = wrap ? size / stride : (size - static_cast<int64_t>(offset)) / stride;
    if (fits < n) n = fits;
  } else if (wrap) {
    // Wrapping takes positions modulo size, which needs a real size.
    return;
  }
  if (n <= 0 || offset < 0 || (wrap && size == 0)) return;
  for (int64_t v = 0; v < n; ++v) {
    const int64_t base = offset + v * stride;
    for (int32_t i = 0; i < format->elementCount; ++i) {
      const VertexElement& e = format->elements[i];
      for (int32_t c = 0; c < Components(e.type); ++c) {
        const int64_t at = base + e.offset + 4 * c;
        uint8_t* p[4];
        // Each byte is placed on its own because a wrapped component can straddle the end: at
        // position 48 of a 50-byte buffer the four bytes are 48, 49, 0 and 1.
        for (int k = 0; k < 4; ++k) p[k] = data + (wrap ? (at + k) % size : at + k);
        std::swap(*p[0], *p[3]);
        std::swap(*p[1], *p[2]);
      }
    }
  }
}

// The builtins share the store's serial and element bit, so they live here.
namespace {

void Begin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*) {
  FreeRValue(result);
  // Set before the checks, so the result is -1 on failure and success alike.
  SetRValueReal(result, -1.0);
  if (argc != 0) {
    QVError("vertex_format_begin(): Illegal argument count");
    return;
  }
  if (s_Store.building != nullptr) {
    QVError("vertex_format_begin(): Can't start a new format, still creating another one.");
    return;
  }
  // Nothing here fills in the counts, masks or pointers; VertexFormat_AddElement relies on them
  // starting at zero.
  s_Store.building = static_cast<VertexFormat*>(MemoryManager::Alloc(sizeof(VertexFormat), __FILE__, __LINE__, true));
  s_Store.nextBit = 1;
}

// Shared body of the fixed builtins. With a format open, a zero nextBit can only mean that 32
// elements are in it, so the two tests must stay in this order.
template <int32_t Type, int32_t Usage>
void AddFixed(const char* name) {
  if (s_Store.building == nullptr) {
    QVError("%s(): haven't started a new format.", name);
    return;
  }
  if (s_Store.nextBit == 0) {
    QVError("%s(): Too many elements", name);
    return;
  }
  VertexFormat_AddElement(Type, Usage);
}

void AddPosition(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  AddFixed<kVertexTypeFloat2, kVertexUsagePosition>("vertex_format_add_position");
}
void AddPosition3d(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  AddFixed<kVertexTypeFloat3, kVertexUsagePosition>("vertex_format_add_position_3d");
}
void AddNormal(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  AddFixed<kVertexTypeFloat3, kVertexUsageNormal>("vertex_format_add_normal");
}
void AddColour(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  AddFixed<kVertexTypeColour, kVertexUsageColour>("vertex_format_add_colour");
}
void AddTexcoord(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  AddFixed<kVertexTypeFloat2, kVertexUsageTexcoord>("vertex_format_add_textcoord");
}

// The arguments are checked before the open format, so an illegal type or usage is reported even
// when no format was begun.
void AddCustom(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t type = QVGI32(args, 0);
  int32_t usage = QVGI32(args, 1);
  if (type < 1 || type > 6) {
    QVError("vertex_format_add_custom(): illegal types");
    return;
  }
  if (usage < 1 || usage > 14) {
    QVError("vertex_format_add_custom(): illegal usage");
    return;
  }
  // Without a format begun there is nothing to add to.
  if (s_Store.building == nullptr) return;
  // Usages 5 and 6 are stored as texture coordinates, so they share the index count with real
  // ones.
  if (usage == 5 || usage == 6) usage = kVertexUsageTexcoord;
  VertexFormat_AddElement(type, usage);
}

void End(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  VertexFormat* f = s_Store.building;
  if (f == nullptr) {
    QVError("vertex_format_end(): Can't end format, you haven't started one yet.");
    return;
  }
  // The serial is combined with the user bit, bit 24: the first format gets 0x1000000 and the
  // third 0x1000002.
  f->id = static_cast<int32_t>(kVertexFormatUserBit | static_cast<uint32_t>(s_Store.serial++));
  s_Store.formats.Add(f->id, f);
  VertexFormat_BuildInputElements();
  s_Store.building = nullptr;
  s_Store.nextBit = 0;
  FreeRValue(result);
  SetRValueRef(result, RefKind::VertexFormat, f->id);
}

void Delete(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Flushed first, so that queued drawing is done with the format before it goes. An id that finds
  // nothing ends at the null test in VertexFormat_Free.
  Graphics::FlushBatch();
  VertexFormat_Free(VertexFormat_Get(QVGRef(args, 0, RefKind::VertexFormat)));
}

// A new plain struct in value; null when none could be made.
QVObjectBase* NewStruct(RValue* value) {
  JS_NewStruct(value);
  return GetRValueKind(value) == VALUE_OBJECT ? value->pObj : nullptr;
}

// Builds the answer in a local value and touches result only at the end, so an unknown format
// leaves result as it was.
void GetInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const VertexFormat* f = VertexFormat_Get(QVGRef(args, 0, RefKind::VertexFormat));
  if (f == nullptr) return;
  RValue info;
  SetRValueUndefined(&info);
  QVObjectBase* object = NewStruct(&info);
  if (object == nullptr) return;
  QVObjectBase::AddReal(object, "stride", f->stride);
  QVObjectBase::AddReal(object, "num_elements", f->elementCount);
  RValue elements;
  SetRValueUndefined(&elements);
  if (ScriptArray* array = AllocScriptArray()) {
    elements.pArray = array;
    elements.kind = VALUE_ARRAY;
  }
  for (int32_t i = 0; i < f->elementCount; ++i) {
    RValue item;
    SetRValueUndefined(&item);
    QVObjectBase* e = NewStruct(&item);
    if (e == nullptr) continue;
    QVObjectBase::AddReal(e, "usage", f->elements[i].usage);
    QVObjectBase::AddReal(e, "type", f->elements[i].type);
    QVObjectBase::AddReal(e, "size", VertexFormat_TypeSize(f->elements[i].type));
    QVObjectBase::AddReal(e, "offset", f->elements[i].offset);
    SetVariableArrayElement(&elements, &item, nullptr, i);
    // The array has its own hold on the struct by now; this drops the local one.
    FreeRValue(&item);
  }
  QVObjectBase::AddRValue(object, "elements", &elements, ERV_Default);
  FreeRValue(&elements);
  // result takes over the struct that info holds, which is why info itself is not freed.
  FreeRValue(result);
  *result = info;
}

}  // namespace

void VertexFormat_RegisterFunctions() {
  // Alternative spellings share one function. The number is the argument count.
  static const FunctionEntry kFunctions[] = {
      {"vertex_format_begin", Begin, 0},
      {"vertex_format_delete", Delete, 1},
      {"vertex_format_end", End, 0},
      {"vertex_format_add_position", AddPosition, 0},
      {"vertex_format_add_position_3d", AddPosition3d, 0},
      {"vertex_format_add_colour", AddColour, 0},
      {"vertex_format_add_color", AddColour, 0},
      {"vertex_format_add_normal", AddNormal, 0},
      {"vertex_format_add_textcoord", AddTexcoord, 0},
      {"vertex_format_add_texcoord", AddTexcoord, 0},
      {"vertex_format_add_custom", AddCustom, 2},
      {"vertex_format_get_info", GetInfo, 1},
  };
  Function_AddTable(kFunctions);
}
