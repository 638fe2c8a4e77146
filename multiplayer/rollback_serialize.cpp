/*
 * Turns script values into the bytes of a rollback snapshot by recursion: SerializeRValue writes a
 * kind word and passes arrays and objects to their own writers, which return to it for elements,
 * members and a method's bound self. One RollbackSerializer carries the state shared across a
 * snapshot: the ids given out so far, the instance positions and the stack of member lists. The
 * instance positions must be filled in before the first value is written. Fields carry no tags, so
 * the order of the writes is the format and a reader has to follow it exactly. A false result
 * travels up at once and leaves the bytes already written in the buffer.
 */
#include "multiplayer/rollback_serialize.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Base/RefKind.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Method.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/Sequence/AnimCurve_Class.h"

namespace {

// The size of T is the width of the field in the format, so the wrappers below fix T rather than
// leave it to the type of an argument.
template <typename T>
void Put(IBuffer* buffer, T value) {
  buffer->WriteBytes(&value, sizeof(T), 1);
}

}  // namespace

void RollbackWrite_U8(IBuffer* buffer, uint8_t value) { Put(buffer, value); }
void RollbackWrite_S16(IBuffer* buffer, int16_t value) { Put(buffer, value); }
void RollbackWrite_U32(IBuffer* buffer, uint32_t value) { Put(buffer, value); }
void RollbackWrite_S32(IBuffer* buffer, int32_t value) { Put(buffer, value); }
void RollbackWrite_F32(IBuffer* buffer, float value) { Put(buffer, value); }
void RollbackWrite_F64(IBuffer* buffer, double value) { Put(buffer, value); }
void RollbackWrite_U64(IBuffer* buffer, uint64_t value) { Put(buffer, value); }
void RollbackWrite_String(IBuffer* buffer, const char* text) { buffer->WriteString(text); }

bool CompareMemberIds(const RollbackMember& a, const RollbackMember& b) { return a.id < b.id; }

// Ids count up from 0 in the order of first writing. The first array met is written as marker 0,
// id 0 and its body; meeting it again gives marker 1 and id 0 with no body. The root is tested
// first and takes no id, so it does not shift the numbering.
bool SerializeObjectHeader(RollbackSerializer* s, IBuffer* buffer, QVObjectBase* root, const void* identity) {
  if (root != nullptr && identity == root) {
    RollbackWrite_U8(buffer, ROLLBACK_REF_ROOT);
    return true;
  }
  auto found = s->objectIds.find(identity);
  if (found != s->objectIds.end()) {
    RollbackWrite_U8(buffer, ROLLBACK_REF_BACK);
    RollbackWrite_S32(buffer, found->second);
    return true;
  }
  // Recorded before the body, so a cycle back to this object is a back reference.
  const int32_t id = static_cast<int32_t>(s->nextObjectId++);
  s->objectIds.emplace(identity, id);
  RollbackWrite_U8(buffer, ROLLBACK_REF_NEW);
  RollbackWrite_S32(buffer, id);
  return false;
}

bool SerializeArray(RollbackSerializer* s, IBuffer* buffer, QVObjectBase* root, ScriptArray* array) {
  // A null array has its own marker and a zero length, which keeps it distinct from an empty
  // array: that one takes an id and can be referred back to.
  if (array == nullptr) {
    RollbackWrite_U8(buffer, ROLLBACK_REF_NULL_ARRAY);
    RollbackWrite_S32(buffer, 0);
    return true;
  }
  if (SerializeObjectHeader(s, buffer, root, array->holder)) return true;
  const int32_t length = array->length;
  RollbackWrite_S32(buffer, length);
  for (int32_t i = 0; i < length; ++i)
    if (!SerializeRValue(s, buffer, root, &array->items[i])) return false;
  return true;
}

void SerializeCurvePointBody(RollbackSerializer*, IBuffer* buffer, const CurvePoint* point) {
  RollbackWrite_F32(buffer, point->posx);
  RollbackWrite_F32(buffer, point->value);
  RollbackWrite_F32(buffer, point->inDx);
  RollbackWrite_F32(buffer, point->inDy);
  RollbackWrite_F32(buffer, point->outDx);
  RollbackWrite_F32(buffer, point->outDy);
}

void SerializeAnimCurveChannelBody(RollbackSerializer* s, IBuffer* buffer, const AnimationCurveChannel* channel) {
  RollbackWrite_String(buffer, channel->m_name);
  RollbackWrite_S32(buffer, channel->m_type);
  RollbackWrite_S32(buffer, channel->m_iterations);
  RollbackWrite_S32(buffer, static_cast<int32_t>(channel->m_points.size()));
  for (const CurvePoint* p : channel->m_points) {
    if (p != nullptr) {
      SerializeCurvePointBody(s, buffer, p);
      continue;
    }
    // An empty slot still takes its six fields, so the count stays true.
    for (int k = 0; k < 6; ++k) RollbackWrite_F32(buffer, 0.0f);
  }
}

// The channel count comes before m_createdInIDE, not directly before the channels it counts.
void SerializeAnimCurveBody(RollbackSerializer* s, IBuffer* buffer, const AnimationCurve* curve) {
  RollbackWrite_String(buffer, curve->m_name);
  RollbackWrite_S32(buffer, static_cast<int32_t>(curve->m_channels.size()));
  RollbackWrite_S32(buffer, curve->m_createdInIDE);
  for (const AnimationCurveChannel* c : curve->m_channels) {
    if (c != nullptr) {
      SerializeAnimCurveChannelBody(s, buffer, c);
      continue;
    }
    // An empty slot: a channel without name or points.
    RollbackWrite_String(buffer, nullptr);
    for (int k = 0; k < 4; ++k) RollbackWrite_S32(buffer, 0);
  }
}

bool SerializeNamedValue(RollbackSerializer* s, IBuffer* buffer, QVObjectBase* root, int32_t id,
                         const RValue* value) {
  // Tested before the name goes out, so a refusal leaves no name without a value. The name is
  // written instead of the id, so the bytes do not depend on how variable ids were numbered.
  if (GetRValueKind(value) == VALUE_UNSET) return false;
  RollbackWrite_String(buffer, Variable_GetName(id));
  return SerializeRValue(s, buffer, root, value);
}

bool SerializeMembers(RollbackSerializer* s, IBuffer* buffer, QVObjectBase* root, const VarSlotMap* members,
                      int32_t* count) {
  *count = 0;
  if (members == nullptr) return true;
  // Nested lists push past this one's end and shrink back to it, so its
  // entries stay in place while they are written.
  std::vector<RollbackMember>& list = s->members;
  const size_t base = list.size();
  members->ForEach([&](int32_t id, RValue* value) {
    if (value != nullptr && GetRValueKind(value) != VALUE_UNSET) list.push_back({id, value});
  });
  const size_t end = list.size();
  // Sorting makes the bytes independent of the order in which the map is walked. Only this call's
  // entries are sorted, since those below base belong to the lists still being written further
  // out.
  std::stable_sort(list.begin() + static_cast<ptrdiff_t>(base), list.end(), CompareMemberIds);
  bool ok = true;
  for (size_t k = base; k < end && ok; ++k) {
    // Copied out because a nested list may push entries and make the vector reallocate, which
    // would leave a reference dangling. With three entries at 0 to 2, a nested object's members
    // start at 3 and are cut off again before entry 1 is read.
    const RollbackMember m = list[k];
    ok = SerializeNamedValue(s, buffer, root, m.id, m.value);
  }
  list.resize(base);
  if (ok) *count = static_cast<int32_t>(end - base);
  return ok;
}

bool SerializeMemberList(RollbackSerializer* s, IBuffer* buffer, QVObjectBase* root, const VarSlotMap* members) {
  // Kept as an offset, not a pointer, because writing the entries may grow the buffer and move its
  // data.
  const int32_t at = buffer->position;
  RollbackWrite_S32(buffer, 0);
  int32_t count = 0;
  if (!SerializeMembers(s, buffer, root, members, &count)) return false;
  // The count is known only now: written over the placeholder.
  memcpy(buffer->data + at, &count, 4);
  return true;
}

bool SerializeObject(RollbackSerializer* s, IBuffer* buffer, QVObjectBase* root, QVObjectBase* object) {
  RollbackWrite_S32(buffer, object == nullptr ? 1 : 0);
  if (object == nullptr) return true;
  RollbackWrite_S32(buffer, static_cast<int32_t>(object->m_kind));
  // Instances leave before the header step, so they get no object id and their members are not
  // written here. The root is written as -1 instead of its id, so a record can be decoded into an
  // instance with another id.
  if (object->m_kind == OBJECT_KIND_INSTANCE) {
    const auto* instance = static_cast<const CInstance*>(object);
    RollbackWrite_S32(buffer, object == root ? -1 : instance->i_id);
    RollbackWrite_S32(buffer, instance->i_objindex);
    return true;
  }
  // The object's kind is already written at this point, so it stands before a back reference too.
  if (SerializeObjectHeader(s, buffer, root, object)) return true;
  switch (object->m_kind) {
    case OBJECT_KIND_FUNCTION: {
      const auto* method = static_cast<const FunctionObject*>(object);
      RollbackWrite_S32(buffer, GetMethodFunctionId(method));
      const bool bound = method->m_boundSelf.kind != VALUE_UNSET;
      RollbackWrite_S32(buffer, bound ? 1 : 0);
      if (bound && !SerializeRValue(s, buffer, root, &method->m_boundSelf)) return false;
      break;
    }
    case OBJECT_KIND_ANIMCURVE: SerializeAnimCurveBody(s, buffer, static_cast<const AnimationCurve*>(object)); break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
      SerializeAnimCurveChannelBody(s, buffer, static_cast<const AnimationCurveChannel*>(object));
      break;
    case OBJECT_KIND_ANIMCURVE_POINT: SerializeCurvePointBody(s, buffer, static_cast<const CurvePoint*>(object)); break;
    default: break;
  }
  // Members follow the special body of methods and curves as well; for kinds without a case above
  // they are the whole body.
  return SerializeMemberList(s, buffer, root, object->m_members);
}

bool SerializeRValue(RollbackSerializer* s, IBuffer* buffer, QVObjectBase* root, const RValue* value) {
  const uint32_t kind = GetRValueKind(value);
  if (kind == VALUE_REF) {
    // A reference holds its type in the upper 32 bits and its index in the lower:
    // 0x0000000200000005 is type 2, index 5. The unsigned cast keeps the shift from spreading a
    // sign bit.
    const auto type = static_cast<RefKind>(static_cast<uint64_t>(value->v64) >> 32);
    int32_t index = value->v32;
    if (type == RefKind::Instance && !s->instanceMap.empty()) {
      // With instance 100007 at position 2 of the list, the reference is written with index 2, so
      // it can be matched to whichever instance is rebuilt from that record.
      auto found = s->instanceMap.find(index);
      if (found == s->instanceMap.end()) {
        // Not a saved instance: it reads back as undefined.
        RollbackWrite_U32(buffer, VALUE_UNDEFINED);
        return true;
      }
      index = found->second;
    }
    RollbackWrite_U32(buffer, value->kind);
    RollbackWrite_S32(buffer, index);
    // The reference type too, so non-instance references come back as themselves.
    RollbackWrite_U32(buffer, static_cast<uint32_t>(type));
    return true;
  }
  RollbackWrite_U32(buffer, value->kind);
  switch (kind) {
    case VALUE_REAL:
    // A bool is stored in val as a double, so it takes the same 8 bytes as a real number.
    case VALUE_BOOL: RollbackWrite_F64(buffer, value->val); return true;
    case VALUE_STRING: {
      const char* text = value->pRefString != nullptr ? value->pRefString->text : nullptr;
      RollbackWrite_String(buffer, text);
      return true;
    }
    case VALUE_ARRAY: return SerializeArray(s, buffer, root, value->pArray);
    // A pointer is written as its 64 bits; what it points to is not followed.
    case VALUE_PTR:
    case VALUE_INT64: RollbackWrite_U64(buffer, static_cast<uint64_t>(value->v64)); return true;
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT: return SerializeObject(s, buffer, root, value->pObj);
    case VALUE_INT32: RollbackWrite_S32(buffer, value->v32); return true;
    default:
      QVError("Can't serialize RValue with kind=%d (%s).", static_cast<int32_t>(value->kind),
              GetRValueKindName(value));
      return true;
  }
}
