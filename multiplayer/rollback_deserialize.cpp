/*
 * Rebuilds script values from the byte stream of a rollback snapshot. DeserializeRValue reads a
 * kind word and hands arrays and objects to their own readers, which call back into it for
 * elements, members and bound selves. One RollbackDeserializer goes through the whole read and
 * carries the id-to-object table, the instance references still unresolved and a sticky fault
 * flag. ResolvePendingInstanceRefs comes last, once the instances exist and while the queued slots
 * are still in place.
 */
#include "multiplayer/rollback_deserialize.h"

#include <cstring>

#include "Files/Base/RefKind.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Core.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Option/Option_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "Platform/MemoryManager.h"
#include "multiplayer/rollback_serialize.h"

namespace {

// Class name given to structs made by CreateObjectOfKind; scratch structs from BodyTarget go
// without it.
constexpr char kPlainStructClass[] = "___struct___";

// The smallest encodings, which bound the counts a stream may claim.
constexpr int32_t kSmallestValue = 4;  // a kind word
// One terminator byte plus the 4-byte kind word makes 5.
constexpr int32_t kSmallestMember = 1 + kSmallestValue;  // an empty name and a value
// Six 4-byte floats, the exact amount DeserializeCurvePointBody reads.
constexpr int32_t kPointBytes = 24;
constexpr int32_t kSmallestChannel = 1 + 16;

// Never negative: a position at or past the end gives 0. A negative position would give more than
// the size, so the readers test for that themselves.
int32_t Remaining(const IBuffer* buffer) {
  return buffer->position < buffer->size ? buffer->size - buffer->position : 0;
}

// Reads all of T or nothing. With size 10 and position 8, a 4-byte read finds 2 bytes left, sets
// the fault, moves the position to 10 and returns 0.
template <typename T>
T Get(RollbackDeserializer* d, IBuffer* buffer) {
  T value{};
  const int32_t n = static_cast<int32_t>(sizeof(T));
  if (buffer->position < 0 || Remaining(buffer) < n) {
    d->fault = true;
    // Parking at the end makes later reads fail too, so no smaller value is picked out of the
    // leftover tail.
    buffer->position = buffer->size;
    return value;
  }
  // Copied rather than cast, because names of varying length leave the position at unaligned
  // offsets.
  memcpy(&value, buffer->data + buffer->position, sizeof(T));
  buffer->position += n;
  return value;
}

// A count the bytes left can hold, at least `each` bytes per item.
bool CountFits(RollbackDeserializer* d, IBuffer* buffer, int32_t count, int32_t each) {
  // The product is taken in 64 bits: a count of 1073741824 at 4 bytes each is 4294967296, which
  // would wrap to 0 in 32 bits and pass.
  if (count >= 0 && static_cast<int64_t>(count) * each <= Remaining(buffer)) return true;
  d->fault = true;
  buffer->position = buffer->size;
  return false;
}

// Overwrites out without releasing what it held. Under copy-on-write the new holder must be
// counted, or a later write would treat the shared array as having one holder fewer.
void HoldArray(RValue* out, ScriptArray* array) {
  out->pArray = array;
  out->flags = 0;
  out->kind = VALUE_ARRAY;
  if (g_ArrayCopyOnWrite && array != nullptr) array->refcount += 1;
}

// Stores and reports the reference together. The object may be null, as when DeserializeObject
// passes on an instance lookup that found nothing.
void HoldObject(RValue* out, QVObjectBase* object, QVObjectBase* container) {
  SetRValueObject(out, object);
  GC_WriteBarrier(container, object);
}

// The object a body is read into: the one just made, or a scratch struct
// for a kind that could not be made, dropped afterwards.
QVObjectBase* BodyTarget(const RValue* out, int32_t objectKind, bool* scratch) {
  *scratch = false;
  // The kind must match as well, since the caller casts the target to the class that belongs to
  // objectKind.
  if (GetRValueKind(out) == VALUE_OBJECT && out->pObj != nullptr &&
      out->pObj->m_kind == static_cast<uint32_t>(objectKind))
    return out->pObj;
  *scratch = true;
  // Members are still read into this struct when the real object is missing, which keeps the
  // stream position in step with the values that follow.
  return QVObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
}

// Stream order is function index, bound flag, then the bound self if the flag is non-zero. The
// method itself is built by calling the method builtin with the container as its self argument.
bool ReadMethod(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* root, QVObjectBase* container, RValue* out,
                int32_t id) {
  const int32_t function = RollbackRead_S32(d, buffer);
  RValue args[2];
  if (container != nullptr) SetRValueObject(&args[0], container);
  else SetRValueUndefined(&args[0]);
  SetRValueReal(&args[1], function);
  auto* self = reinterpret_cast<CInstance*>(root);
  F_Method(out, self, self, 2, args);
  auto* method = GetRValueKind(out) == VALUE_OBJECT && out->pObj != nullptr &&
                         out->pObj->m_kind == OBJECT_KIND_FUNCTION
                     ? static_cast<FunctionObject*>(out->pObj)
                     : nullptr;
  if (method != nullptr) GC_WriteBarrier(container, method);
  // Read even when no method was made, because the flag and the self behind it are in the stream
  // either way.
  const bool bound = RollbackRead_S32(d, buffer) != 0;
  // Without a container the method is the shared unbound one: never rebound.
  const bool rebind = method != nullptr && container != nullptr;
  // The builtin was given the container as self, but the snapshot records its own. The old self is
  // released and unset first, so an unbound record leaves it unset and a bound one is read into an
  // empty slot.
  if (rebind) {
    FreeRValue(&method->m_boundSelf);
    SetRValueUnset(&method->m_boundSelf);
    method->ForgetEntry();
  }
  if (bound) {
    RValue self_;
    SetRValueUndefined(&self_);
    // Without a rebind the self is read into a local. Queued references may point at that local,
    // so the list is cut back to this length before it goes out of scope.
    const size_t before = d->pending.size();
    const bool ok = DeserializeRValue(d, buffer, root, method, rebind ? &method->m_boundSelf : &self_);
    if (!rebind) {
      d->pending.resize(before);
      FreeRValue(&self_);
    }
    if (!ok) return false;
  }
  if (method != nullptr) d->objects[id] = method;
  return true;
}

}  // namespace

// A null list or a count of zero leaves the mapping off, and stored instance indices then pass
// through unchanged.
RollbackDeserializer::RollbackDeserializer(const int32_t* ids, int32_t count) {
  if (ids != nullptr && count > 0) instanceIds.assign(ids, ids + count);
}

uint8_t RollbackRead_U8(RollbackDeserializer* d, IBuffer* buffer) { return Get<uint8_t>(d, buffer); }
int16_t RollbackRead_S16(RollbackDeserializer* d, IBuffer* buffer) { return Get<int16_t>(d, buffer); }
uint32_t RollbackRead_U32(RollbackDeserializer* d, IBuffer* buffer) { return Get<uint32_t>(d, buffer); }
int32_t RollbackRead_S32(RollbackDeserializer* d, IBuffer* buffer) { return Get<int32_t>(d, buffer); }
float RollbackRead_F32(RollbackDeserializer* d, IBuffer* buffer) { return Get<float>(d, buffer); }
double RollbackRead_F64(RollbackDeserializer* d, IBuffer* buffer) { return Get<double>(d, buffer); }
uint64_t RollbackRead_U64(RollbackDeserializer* d, IBuffer* buffer) { return Get<uint64_t>(d, buffer); }

// Searches for the terminator within the bytes left, so an unterminated text is a fault rather
// than a read past the end.
const char* RollbackRead_String(RollbackDeserializer* d, IBuffer* buffer) {
  const int32_t left = Remaining(buffer);
  // Clamped to the size, so the pointer stays inside the data even when the position lies beyond
  // it.
  const uint8_t* at = buffer->data + (buffer->position < buffer->size ? buffer->position : buffer->size);
  const void* end = left > 0 ? memchr(at, 0, static_cast<size_t>(left)) : nullptr;
  if (buffer->position < 0 || end == nullptr) {
    d->fault = true;
    buffer->position = buffer->size;
    return nullptr;
  }
  // The extra 1 steps over the terminator: a two-letter text at position 5 leaves the position at
  // 8.
  buffer->position += static_cast<int32_t>(static_cast<const uint8_t*>(end) - at) + 1;
  return reinterpret_cast<const char*>(at);
}

CInstance* FindInstanceById(int32_t id) {
  WithIterator it;
  WithIterator_Init(&it, id, nullptr, nullptr, 0);
  return WithIterator_Next(&it);
}

// For an array, out must already carry the array kind, which DeserializeRValue stamps before it
// dispatches. Earlier contents of out are overwritten, not released.
bool CreateObjectOfKind(RValue* out, int32_t objectKind, QVObjectBase* container) {
  QVObjectBase* made = nullptr;
  switch (objectKind) {
    case OBJECT_KIND_STRUCT: {
      made = QVObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
      if (made == nullptr) break;
      // The struct initialiser works on a value, so out is filled here already; HoldObject below
      // sets it again and adds the write barrier.
      SetRValueObject(out, made);
      JS_InitStructObject(out);
      made->m_class = kPlainStructClass;
      break;
    }
    case OBJECT_KIND_ARRAY: {
      // Only an array value holds an array; elsewhere the kind is refused.
      if (GetRValueKind(out) != VALUE_ARRAY) break;
      ScriptArray* array = AllocScriptArray();
      if (array == nullptr) break;
      array->owner = g_CurrentArrayOwner;
      out->pArray = array;
      out->flags = 0;
      out->kind = VALUE_ARRAY;
      // The barrier and the id table deal in objects, so the array's holder object stands for it.
      // The early return keeps HoldObject from turning the array value into an object value.
      GC_WriteBarrier(container, array->holder);
      return true;
    }
    // Outside the curve table: a snapshot is loaded every few frames, and a
    // table slot would root each copy for good.
    case OBJECT_KIND_ANIMCURVE: made = new AnimationCurve(); break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL: made = new AnimationCurveChannel(); break;
    case OBJECT_KIND_ANIMCURVE_POINT: made = new CurvePoint(); break;
    default: break;
  }
  if (made == nullptr) {
    QVError("No idea how to create OBJECT_KIND=%d.", objectKind);
    // An undefined result is what makes BodyTarget choose a scratch struct and DeserializeArray
    // drop its elements.
    SetRValueUndefined(out);
    return false;
  }
  HoldObject(out, made, container);
  return true;
}

// After a new object the stream goes on with a body; after a back or root reference it goes
// straight to the next value. The return value tells the caller which, and mixing them up would
// misread the rest.
bool DeserializeObjectHeader(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* root, QVObjectBase* container,
                             RValue* out, int32_t objectKind) {
  const uint8_t marker = RollbackRead_U8(d, buffer);
  switch (marker) {
    case ROLLBACK_REF_NEW: {
      const int32_t id = RollbackRead_S32(d, buffer);
      // A method has extra fields between its id and its members, so ReadMethod reads them and
      // enters the id in the table itself.
      if (objectKind == OBJECT_KIND_FUNCTION) {
        ReadMethod(d, buffer, root, container, out, id);
        return false;
      }
      // Entered before the body is read, so a struct with id 3 whose member refers back to 3 finds
      // itself. A kind that could not be made gets no entry, and later references to its id become
      // undefined.
      if (CreateObjectOfKind(out, objectKind, container))
        d->objects[id] = GetRValueKind(out) == VALUE_ARRAY ? out->pArray->holder : out->pObj;
      return false;
    }
    case ROLLBACK_REF_BACK: {
      const int32_t id = RollbackRead_S32(d, buffer);
      auto found = d->objects.find(id);
      if (found == d->objects.end()) {
        QVError("RefID %d has no object (malformed input?).", id);
        SetRValueUndefined(out);
        return true;
      }
      QVObjectBase* object = found->second;
      // An array value shares the existing array instead of copying it, so a write through one
      // reference is seen through the other. In other cases the stored object itself is held.
      if (object->m_kind == OBJECT_KIND_ARRAY && GetRValueKind(out) == VALUE_ARRAY) {
        HoldArray(out, static_cast<ArrayObject*>(object)->m_array);
        GC_WriteBarrier(container, object);
      } else {
        HoldObject(out, object, container);
      }
      return true;
    }
    case ROLLBACK_REF_ROOT: HoldObject(out, root, container); return true;
    // No id follows this marker, so the new object is not entered in the table; the caller goes on
    // to read its length or body.
    case ROLLBACK_REF_NULL_ARRAY: CreateObjectOfKind(out, objectKind, container); return false;
    default:
      QVError("Invalid ReferenceKind %d (malformed input?).", marker);
      SetRValueUndefined(out);
      return true;
  }
}

bool DeserializeArray(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* root, QVObjectBase* container,
                      RValue* out) {
  if (DeserializeObjectHeader(d, buffer, root, container, out, OBJECT_KIND_ARRAY)) return true;
  const int32_t length = RollbackRead_S32(d, buffer);
  // Checked before the resize, so a false length cannot cause a huge allocation: with 40 bytes
  // left, at most 10 elements are accepted.
  if (!CountFits(d, buffer, length, kSmallestValue)) return false;
  if (GetRValueKind(out) != VALUE_ARRAY || out->pArray == nullptr) {
    // Nothing was made to hold the elements: read them and drop them.
    for (int32_t i = 0; i < length; ++i) {
      RValue element;
      SetRValueUndefined(&element);
      const size_t before = d->pending.size();
      const bool ok = DeserializeRValue(d, buffer, root, nullptr, &element);
      // Entries queued during this read may point at the local element, which is about to go.
      d->pending.resize(before);
      FreeRValue(&element);
      if (!ok) return false;
    }
    return true;
  }
  ScriptArray* array = out->pArray;
  // Sized once, before the first element is read: queued references keep the addresses of these
  // items, which must not move afterwards.
  if (!ResizeRValueArray(array, length)) return false;
  for (int32_t i = 0; i < length; ++i) {
    RValue* element = &array->items[i];
    // DeserializeRValue overwrites its target without releasing it, so the old element is freed
    // first.
    FreeRValue(element);
    if (!DeserializeRValue(d, buffer, root, array->holder, element)) return false;
  }
  return true;
}

bool DeserializeCurvePointBody(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* object) {
  auto* point = static_cast<CurvePoint*>(object);
  point->posx = RollbackRead_F32(d, buffer);
  point->value = RollbackRead_F32(d, buffer);
  point->inDx = RollbackRead_F32(d, buffer);
  point->inDy = RollbackRead_F32(d, buffer);
  point->outDx = RollbackRead_F32(d, buffer);
  point->outDy = RollbackRead_F32(d, buffer);
  return !d->fault;
}

// Reads the name, type, iterations and point count, then the points. The text lies inside the
// buffer, so the channel gets its own copy.
bool DeserializeAnimCurveChannelBody(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* object) {
  auto* channel = static_cast<AnimationCurveChannel*>(object);
  const char* name = RollbackRead_String(d, buffer);
  MemoryManager::Free(channel->m_name);
  channel->m_name = DuplicateString(name);
  channel->m_type = RollbackRead_S32(d, buffer);
  channel->m_iterations = RollbackRead_S32(d, buffer);
  const int32_t count = RollbackRead_S32(d, buffer);
  if (!CountFits(d, buffer, count, kPointBytes)) return false;
  std::vector<CurvePoint*> points;
  points.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    auto* point = new CurvePoint();
    if (point == nullptr) return false;
    // The result can be ignored in the loop: the fault flag stays set and the final return reports
    // it.
    DeserializeCurvePointBody(d, buffer, point);
    GC_WriteBarrier(channel, point);
    points.push_back(point);
  }
  channel->SetPoints(std::move(points));
  return !d->fault;
}

// The channel count comes before the created-in-IDE flag in the stream, so both are read before
// the count is checked and used.
bool DeserializeAnimCurveBody(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* object) {
  auto* curve = static_cast<AnimationCurve*>(object);
  const char* name = RollbackRead_String(d, buffer);
  MemoryManager::Free(curve->m_name);
  curve->m_name = DuplicateString(name);
  const int32_t count = RollbackRead_S32(d, buffer);
  curve->m_createdInIDE = RollbackRead_S32(d, buffer) != 0 ? 1 : 0;
  if (!CountFits(d, buffer, count, kSmallestChannel)) return false;
  std::vector<AnimationCurveChannel*> channels;
  channels.reserve(static_cast<size_t>(count));
  bool ok = true;
  // Stops after the first channel that fails, but that channel is still added, and the curve
  // receives what was read so far.
  for (int32_t i = 0; i < count && ok; ++i) {
    auto* channel = new AnimationCurveChannel();
    if (channel == nullptr) return false;
    ok = DeserializeAnimCurveChannelBody(d, buffer, channel);
    GC_WriteBarrier(curve, channel);
    channels.push_back(channel);
  }
  curve->SetChannels(std::move(channels));
  return ok;
}

// Reads the value into a temporary and then stores it under its name, so queued references to the
// temporary must be moved to the member slot.
bool DeserializeNamedValue(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* root, QVObjectBase* object) {
  const char* name = RollbackRead_String(d, buffer);
  if (name == nullptr) return false;
  RValue value;
  SetRValueUndefined(&value);
  const size_t before = d->pending.size();
  const bool ok = DeserializeRValue(d, buffer, root, object, &value);
  RValue* slot = ok ? QVObjectBase::AddRValue(object, name, &value, ERV_Default) : nullptr;
  // Pending instance values read into the temporary now live in the slot.
  size_t kept = before;
  // With 2 entries queued before, a missing instance adds entry 2 pointing at the temporary, and
  // it is redirected to the slot. If the store failed, it is dropped and the list is back to 2.
  // Entries for nested slots are kept unchanged.
  for (size_t i = before; i < d->pending.size(); ++i) {
    RollbackPendingRef ref = d->pending[i];
    if (ref.value == &value) {
      if (slot == nullptr) continue;
      ref.value = slot;
      ref.container = object;
    }
    d->pending[kept++] = ref;
  }
  d->pending.resize(kept);
  FreeRValue(&value);
  return ok;
}

// Stops at the first failed entry; members stored before it remain on the object.
bool DeserializeMembers(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* root, QVObjectBase* object) {
  const int32_t count = RollbackRead_S32(d, buffer);
  if (!CountFits(d, buffer, count, kSmallestMember)) return false;
  for (int32_t i = 0; i < count; ++i)
    if (!DeserializeNamedValue(d, buffer, root, object)) return false;
  return true;
}

// Begins with a null flag, where non-zero ends the value, then the object kind. Instances are
// stored by id; other kinds follow with a header, a body where the kind has one, and members.
bool DeserializeObject(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* root, QVObjectBase* container,
                       RValue* out) {
  if (RollbackRead_S32(d, buffer) != 0) {
    SetRValueObject(out, nullptr);
    return true;
  }
  const int32_t objectKind = RollbackRead_S32(d, buffer);
  if (objectKind == OBJECT_KIND_INSTANCE) {
    const int32_t id = RollbackRead_S32(d, buffer);
    const int32_t objectIndex = RollbackRead_S32(d, buffer);
    // An id of -1 stands for the root itself, so no lookup is made.
    if (id == -1) {
      HoldObject(out, root, container);
      return true;
    }
    CInstance* instance = FindInstanceById(id);
    HoldObject(out, instance, container);
    // The slot holds a null object until ResolvePendingInstanceRefs runs, so out must stay at the
    // same address until then.
    if (instance == nullptr) d->pending.push_back({out, container, id, objectIndex});
    return true;
  }
  if (DeserializeObjectHeader(d, buffer, root, container, out, objectKind)) return true;
  bool scratch = false;
  QVObjectBase* target = BodyTarget(out, objectKind, &scratch);
  if (target == nullptr) return false;
  bool ok = true;
  if (!scratch) {
    switch (objectKind) {
      case OBJECT_KIND_ANIMCURVE: ok = DeserializeAnimCurveBody(d, buffer, target); break;
      case OBJECT_KIND_ANIMCURVE_CHANNEL: ok = DeserializeAnimCurveChannelBody(d, buffer, target); break;
      case OBJECT_KIND_ANIMCURVE_POINT: ok = DeserializeCurvePointBody(d, buffer, target); break;
      default: break;
    }
  }
  const size_t before = d->pending.size();
  // Curves, channels and points carry members too, after their own body.
  if (ok) ok = DeserializeMembers(d, buffer, root, target);
  // What a scratch struct took in never reaches the game.
  if (scratch) d->pending.resize(before);
  return ok;
}

// Clears out without releasing it, so callers pass a fresh or freed value. The kind is stamped
// before dispatch because array creation checks it.
bool DeserializeRValue(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* root, QVObjectBase* container,
                       RValue* out) {
  out->v64 = 0;
  out->flags = 0;
  const uint32_t kindWord = RollbackRead_U32(d, buffer);
  out->kind = kindWord;
  switch (kindWord & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL: out->val = RollbackRead_F64(d, buffer); return true;
    // Going through uint32_t leaves the upper half zero: -1 is stored as 0x00000000FFFFFFFF.
    case VALUE_INT32: out->v64 = static_cast<uint32_t>(RollbackRead_S32(d, buffer)); return true;
    case VALUE_PTR:
    case VALUE_INT64: out->v64 = static_cast<int64_t>(RollbackRead_U64(d, buffer)); return true;
    case VALUE_STRING: {
      const char* text = RollbackRead_String(d, buffer);
      CreateRValueString(out, text != nullptr ? text : "");
      // The whole stored word is put back, including bits outside KIND_MASK that the setter does
      // not know about.
      out->kind = kindWord;
      return true;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_REF: {
      int32_t index = RollbackRead_S32(d, buffer);
      const auto type = static_cast<RefKind>(RollbackRead_U32(d, buffer));
      // The stored index is a place in the id list. With ids {100007, 100012}, index 1 becomes
      // 100012; index 2 is reported and kept as 2.
      if (type == RefKind::Instance && !d->instanceIds.empty()) {
        const auto size = static_cast<int32_t>(d->instanceIds.size());
        if (index >= 0 && index < size) {
          index = d->instanceIds[static_cast<size_t>(index)];
        } else {
          QVError("Instance mapping is enabled but we tried to deserialise an out of range index. %d is not in [0, %d].",
                  index, size);
        }
      }
      SetRValueRef(out, type, index);
      out->kind = kindWord;
      return true;
    }
    case VALUE_ARRAY: return DeserializeArray(d, buffer, root, container, out);
    case VALUE_OBJECT: return DeserializeObject(d, buffer, root, container, out);
    default:
      QVError("Invalid RValue in deserialisation.");
      // Kept as undefined: a vec or iterator kind with no payload behind it
      // would be released as if it held one.
      SetRValueUndefined(out);
      return true;
  }
}

// Retries the lookups that failed during the read. A slot whose instance is still missing is
// reported and keeps its null object.
void ResolvePendingInstanceRefs(RollbackDeserializer* d) {
  for (const RollbackPendingRef& ref : d->pending) {
    CInstance* instance = FindInstanceById(ref.id);
    if (instance != nullptr) {
      HoldObject(ref.value, instance, ref.container);
      continue;
    }
    QVError("Couldn't find instance %d of object %d (%s) referenced in rollback data.", ref.id, ref.objectIndex,
            Object_GetName(ref.objectIndex));
  }
  d->pending.clear();
}
