#pragma once
// Object types and the object table: the package's "OBJT" chunk becomes one
// CObjectType per index position, with its events, and the engine's internal
// object is appended after them. Linking gives every object its parent, its
// children and the events it inherits.
#include <cstdint>
#include <vector>

#include "Files/Base/EventNumbers.h"
#include "Platform/CHashMap.h"

class CInstance;
struct CCode;
struct PackageView;

// One event definition; heirs share the record of the object that defines it.
struct CEvent {
  CCode* code;  // null when the event has no code
  int32_t owner;  // index of the defining object
};

constexpr int64_t Event_Key(int32_t type, int32_t number) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) |
                              static_cast<uint64_t>(static_cast<int64_t>(number)));
}

namespace object_detail {
// The event hash, with 0 (the empty mark) moved to 1 so no key is
// unstorable; finds compare the key, so the two never mix.
inline uint32_t HashEventKey(int64_t key) {
  const uint32_t h = hashmap_detail::HashInt64Key(key);
  return h != 0 ? h : 1u;
}
using EventRules = hashmap_detail::Rules<int64_t, CEvent*, HashEventKey, hashmap_detail::EqualInt64, true, true, false>;
}  // namespace object_detail

class CObjectType;
class CEventMap : public CHashMapLong<object_detail::EventRules, 8> {
  using Base = CHashMapLong<object_detail::EventRules, 8>;

 public:
  CEventMap() { Init(8); }
  // Every change is counted, so a record found in the map can be kept
  // until the next one (the draw pass keeps each object's Draw event).
  bool Insert(int64_t key, CEvent* event) {
    ++changes;
    return Base::Insert(key, event);
  }
  bool Remove(int64_t key) {
    ++changes;
    return Base::Remove(key);
  }
  bool Delete(int64_t key) { return Remove(key); }
  void RemoveAt(int32_t pos) {
    ++changes;
    Base::RemoveAt(pos);
  }
  void Clear(bool dispose, bool keepSlots) {
    ++changes;
    Base::Clear(dispose, keepSlots);
  }
  uint32_t changes = 0;
};
class CChildMap : public CHashMapLong<hashmap_detail::ExactIntRules<CObjectType*>, 4> {
 public:
  CChildMap() { Init(4); }
};

struct CObjectInstanceNode {
  CObjectInstanceNode* next;
  CInstance* instance;
  CObjectInstanceNode* previous;
  int64_t creationStamp;  // the instance's, so walks that skip newer ones need not load it
};

constexpr uint32_t OBJECT_TYPE_COLLISION_FLAGS = 0x28;
constexpr uint32_t OBJECT_TYPE_QUERIED = 0x20;
constexpr uint32_t OBJECT_TYPE_SOLID = 0x1;
constexpr uint32_t OBJECT_TYPE_VISIBLE = 0x2;
constexpr uint32_t OBJECT_TYPE_PERSISTENT = 0x4;
constexpr uint32_t OBJECT_TYPE_MANAGED = 0x80;

class CObjectType {
 public:
  const char* m_name = nullptr;  // null when the package gives none or an empty one
  int32_t m_index = -1;
  CObjectType* m_parent = nullptr;  // the ancestor chain
  // The object's own instances, and those of it and every descendant, in the
  // order they joined.
  CObjectInstanceNode* m_instances = nullptr;
  CObjectInstanceNode* m_instancesLast = nullptr;
  int32_t m_instanceCount = 0;
  CObjectInstanceNode* m_allInstances = nullptr;
  CObjectInstanceNode* m_allInstancesLast = nullptr;
  int32_t m_allInstanceCount = 0;
  uint32_t m_flags = 0;
  int32_t m_spriteIndex = -1;
  int32_t m_depth = 0;
  int32_t m_parentIndex = -1;
  int32_t m_maskIndex = -1;
  // Physics properties of new instances' bodies.
  bool m_usesPhysics = false;
  bool m_sensor = false;
  bool m_awake = false;
  bool m_kinematic = false;
  int32_t m_physicsShape = 0;
  int32_t m_collisionGroup = 0;
  float m_density = 0.0f;
  float m_restitution = 0.0f;
  float m_linearDamping = 0.0f;
  float m_angularDamping = 0.0f;
  float m_friction = 0.0f;
  int32_t m_physicsPointCount = 0;
  float* m_physicsPoints = nullptr;  // x, y pairs
  // Its own events and, after linking, those it inherits: one lookup finds
  // either.
  CEventMap m_events;
  // The direct children by index, filled when the types are linked.
  CChildMap m_children;
  mutable const CEvent* m_drawEvent = nullptr;
  mutable uint32_t m_drawEventAt = ~0u;  // the map's change count it was found at

  CEvent* GetEvent(int32_t type, int32_t number) const;
  // GetEvent(EVENT_DRAW, 0), looked up once per change of the event map:
  // the draw pass asks for it for every instance it draws.
  const CEvent* DrawEvent() const {
    if (m_drawEventAt != m_events.changes) [[unlikely]] {
      m_drawEvent = GetEvent(EVENT_DRAW, 0);
      m_drawEventAt = m_events.changes;
    }
    return m_drawEvent;
  }
  // The record only when this object defines it.
  CEvent* GetOwnEvent(int32_t type, int32_t number) const;
  // A record without code counts.
  bool HasEvent(int32_t type, int32_t number) const { return GetEvent(type, number) != nullptr; }

  // Appends to the own list and to the with-descendants lists up the chain.
  void AddInstance(CInstance* instance);
  // Takes the instance out of every list AddInstance put it in; an instance
  // not listed is skipped.
  void RemoveInstance(CInstance* instance);
  void ClearInstanceLists();
  // True when the index is among the object's ancestors (not the object itself).
  bool HasAncestor(int32_t ancestor) const;

  // Back to the defaults of a new record: flags, sprite, depth, parent, mask
  // and name, no instances, no events. The index, the children and the
  // physics fields stay.
  void Reset();
  // Fills the record from a checked "OBJT" entry (Reset first; the name is
  // set apart).
  bool LoadFromRecord(const PackageView& image, uint32_t record, int32_t version);
  // Stores a copy of the text; null or empty leaves no name.
  void SetName(const char* text);
  // Stores the text itself, which the record then owns.
  void TakeName(char* text);
  // Brings the subtree into the collision trees: flag 0x20 on every object
  // below that has neither collision flag yet.
  void MarkQueried();
  // Drops every entry of the event map that another object defines.
  void RemoveInheritedEvents();
};

// The game's object types by index (filled by the package reader).
struct ObjectTypeTableRecord {
  int32_t count = 0;
  CObjectType** types = nullptr;
  int32_t internalIndex = -1;  // the engine's own object, after the package's
  bool loaded = false;  // the records belong to the table (Object_FreeAll frees them)
};
extern ObjectTypeTableRecord ObjectTypeTable;

CObjectType* Object_FindByIndex(int32_t index);
// "<undefined>" when the index names no object type.
const char* Object_GetName(int32_t index);

constexpr const char* kInternalObjectPrefix = "__QVInternalObject__";

// Shared by the record and the table code.
namespace object_detail {
constexpr uint32_t kDefaultFlags = 0x12;
// A copy from the engine allocator; null for null or empty text.
char* CopyText(const char* text);
// A record with the defaults; null when memory ran out.
CObjectType* NewType(int32_t index);
void FreeEvent(CEvent* event);
// Frees the records the object defines that no other object holds.
void ReleaseOwnEvents(const CObjectType* type);
// Its instances keep no pointer to it; the record and its name are freed.
void FreeType(CObjectType* type);
// Takes the object out of the parent tree and its subtree's instances out
// of the lists above it.
void DetachType(CObjectType* type);
}  // namespace object_detail

// Appends the internal object after the last index; its index, -1 when
// memory ran out.
int32_t Object_CreateInternal();

// Checks every offset the loader follows and the parent chains before
// anything is read; false (with the reason on the error console) refuses the
// package. codeCount is the number of code entries, -1 when there is no code.
bool Object_CheckChunk(const PackageView& image, uint32_t body, uint32_t length, int32_t version, int32_t codeCount);
// Builds the table from a checked chunk, links it and appends the internal
// object.
bool Object_LoadChunk(const PackageView& image, uint32_t body, int32_t version);
// Parents and children, inherited events, collision events widened to the
// other object's descendants.
void Object_LinkTypes();
// Frees what the loader made: records, names, events and their code.
void Object_FreeAll();

// An empty table (before the package is read).
void Object_Init();
// Takes the object out of the table and frees it; false when there is none.
bool Object_Delete(int32_t index);
// Deletes the engine's internal object.
void Object_RemoveInternal();
// Appends the index of every named object that is not the internal one.
void Object_GetIds(std::vector<int32_t>& ids);
// Empties both instance lists of every object (a saved game refills them).
void Object_ClearInstanceLists();

bool Object_Exists(int32_t index);
// The first object with exactly that name; -1 when none. Unnamed objects never match.
int32_t Object_FindByName(const char* name);
