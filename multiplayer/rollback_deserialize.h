#pragma once
// Reads back the value encoding of rollback snapshots: strings, arrays,
// structs, methods and animation curves are rebuilt, back references tied to
// the objects already rebuilt, instance ids turned into live instances and
// stored reference indices into references again. Every read is bounded by
// the buffer's size: a short stream sets the fault flag and reads zeros.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Files/ScriptObject/QVObjectBase.h"

class IBuffer;
class CInstance;

struct RollbackPendingRef {
  RValue* value;  // a slot that outlives the read (a member or element slot)
  QVObjectBase* container;  // for the write barrier; may be null
  int32_t id;
  int32_t objectIndex;
};

struct RollbackDeserializer {
  RollbackDeserializer() = default;
  // The snapshot's instance-id list; empty means mapping off.
  RollbackDeserializer(const int32_t* ids, int32_t count);

  std::vector<int32_t> instanceIds;
  std::unordered_map<int32_t, QVObjectBase*> objects;
  std::vector<RollbackPendingRef> pending;
  // A read went past the end of the buffer.
  bool fault = false;
};

// Bounded reads at the buffer's position, which they advance.
uint8_t RollbackRead_U8(RollbackDeserializer* d, IBuffer* buffer);
int16_t RollbackRead_S16(RollbackDeserializer* d, IBuffer* buffer);
uint32_t RollbackRead_U32(RollbackDeserializer* d, IBuffer* buffer);
int32_t RollbackRead_S32(RollbackDeserializer* d, IBuffer* buffer);
float RollbackRead_F32(RollbackDeserializer* d, IBuffer* buffer);
double RollbackRead_F64(RollbackDeserializer* d, IBuffer* buffer);
uint64_t RollbackRead_U64(RollbackDeserializer* d, IBuffer* buffer);
// The text inside the buffer (valid while it is), or null with the fault set.
const char* RollbackRead_String(RollbackDeserializer* d, IBuffer* buffer);

// Container: the object that will hold the value (write barrier), or null.
// False only when a nested element, member or curve part failed.
bool DeserializeRValue(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* root, QVObjectBase* container,
                       RValue* out);
// True when the value is complete (back reference, root, malformed marker);
// false when a new object was made and its body follows.
bool DeserializeObjectHeader(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* root, QVObjectBase* container,
                             RValue* out, int32_t objectKind);
bool DeserializeArray(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* root, QVObjectBase* container,
                      RValue* out);
bool DeserializeObject(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* root, QVObjectBase* container,
                       RValue* out);
// s32 count, then the entries stored into the object.
bool DeserializeMembers(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* root, QVObjectBase* object);
bool DeserializeNamedValue(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* root, QVObjectBase* object);
bool DeserializeAnimCurveBody(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* curve);
bool DeserializeAnimCurveChannelBody(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* channel);
bool DeserializeCurvePointBody(RollbackDeserializer* d, IBuffer* buffer, QVObjectBase* point);
// The created object in out (for kind 5 the array); false with out
// undefined when the kind cannot be created.
bool CreateObjectOfKind(RValue* out, int32_t objectKind, QVObjectBase* container);
CInstance* FindInstanceById(int32_t id);
void ResolvePendingInstanceRefs(RollbackDeserializer* d);
