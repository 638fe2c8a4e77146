#pragma once
// The byte encoding of script values in a rollback snapshot: each value is
// its kind word and a payload; arrays and objects other than instances are
// written in full once per snapshot and then as back references, instances
// by id (or by their position in the snapshot's instance list).
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "Files/ScriptObject/QVObjectBase.h"

class IBuffer;
struct ScriptArray;
class AnimationCurve;
class AnimationCurveChannel;
class CurvePoint;

// ReferenceKind: the marker before an array or object.
enum RollbackReferenceKind : uint8_t {
  ROLLBACK_REF_NEW = 0,
  ROLLBACK_REF_BACK = 1,
  ROLLBACK_REF_ROOT = 2,
  ROLLBACK_REF_NULL_ARRAY = 3,
};

struct RollbackMember {
  int32_t id;
  const RValue* value;
};

struct RollbackSerializer {
  uint32_t nextObjectId = 0;
  // Arrays by their holder, other objects by themselves.
  std::unordered_map<const void*, int32_t> objectIds;
  // Instance id -> position in the snapshot's instance list; mapping is on
  // when it holds an entry.
  std::map<int32_t, int32_t> instanceMap;
  // Member lists being written, innermost last: one block for the snapshot.
  std::vector<RollbackMember> members;
};

// The fixed-size fields, little-endian, straight into the buffer.
void RollbackWrite_U8(IBuffer* buffer, uint8_t value);
void RollbackWrite_S16(IBuffer* buffer, int16_t value);
void RollbackWrite_U32(IBuffer* buffer, uint32_t value);
void RollbackWrite_S32(IBuffer* buffer, int32_t value);
void RollbackWrite_F32(IBuffer* buffer, float value);
void RollbackWrite_F64(IBuffer* buffer, double value);
void RollbackWrite_U64(IBuffer* buffer, uint64_t value);
// A missing text is written as the buffer writes one (04 00).
void RollbackWrite_String(IBuffer* buffer, const char* text);

// Root: the instance whose record is being written, or null.
bool SerializeRValue(RollbackSerializer* s, IBuffer* buffer, QVObjectBase* root, const RValue* value);
// True when a back reference or the root marker was written (nothing
// follows); false when a new id was given and the caller writes the body.
bool SerializeObjectHeader(RollbackSerializer* s, IBuffer* buffer, QVObjectBase* root, const void* identity);
bool SerializeArray(RollbackSerializer* s, IBuffer* buffer, QVObjectBase* root, ScriptArray* array);
bool SerializeObject(RollbackSerializer* s, IBuffer* buffer, QVObjectBase* root, QVObjectBase* object);
// The entries (not the count) sorted by variable id; count gets their number.
bool SerializeMembers(RollbackSerializer* s, IBuffer* buffer, QVObjectBase* root, const VarSlotMap* members,
                      int32_t* count);
// The count, the entries, and the count written over its placeholder.
bool SerializeMemberList(RollbackSerializer* s, IBuffer* buffer, QVObjectBase* root, const VarSlotMap* members);
// Refuses (false, nothing written) a value of unset kind.
bool SerializeNamedValue(RollbackSerializer* s, IBuffer* buffer, QVObjectBase* root, int32_t id,
                         const RValue* value);
void SerializeAnimCurveBody(RollbackSerializer* s, IBuffer* buffer, const AnimationCurve* curve);
void SerializeAnimCurveChannelBody(RollbackSerializer* s, IBuffer* buffer, const AnimationCurveChannel* channel);
void SerializeCurvePointBody(RollbackSerializer* s, IBuffer* buffer, const CurvePoint* point);

bool CompareMemberIds(const RollbackMember& a, const RollbackMember& b);
