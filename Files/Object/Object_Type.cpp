/*
 * Turns package records into CObjectType entries and keeps the lists that tie a type to its
 * instances. Object_CheckChunk follows the offsets first; LoadFromRecord then reads them without
 * testing again, so the check has to pass before the load. Event records are shared: heirs keep
 * the definer's pointer in their own maps, and ReleaseOwnEvents searches ObjectTypeTable before it
 * frees one. An instance stands in its own type's list and in a second list on that type and each
 * ancestor, so adding and removing must see the same m_parent chain; DetachType mends the lists
 * above before it cuts the link.
 */
#include "Files/Object/Object_Type.h"

#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_State.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Main.h"
#include "Files/Base/PackageView.h"
#include "Platform/MemoryManager.h"

namespace {

using object_detail::kDefaultFlags;
constexpr int32_t kMaxParentIndex = 100000;  // from here an index names an instance

// Event lists follow the fixed fields and 8 bytes per shape point. Version 9 with 4 points gives
// 0x54 + 32 = 0x74; below version 6 the points are ignored.
uint32_t EventPartOffset(int32_t version, uint32_t points) {
  if (version < 6) return 0x24;
  return (version < 9 ? 0x48 : 0x54) + 8 * points;
}

// The constant false lets a check report and refuse in one return. Index -1 stands for the chunk
// itself.
bool Fail(const char* what, int32_t index) {
  ErrorConsole->Output("Error loading game data: object %d: %s\n", index, what);
  return false;
}

// A counted table of u32 offsets at `at`, inside the image.
bool CountedOffsets(const PackageView& image, uint32_t at, uint32_t* count) {
  if (!image.Range(at, 4)) return false;
  *count = image.U32(at);
  // The product is formed in 64 bits: a count of 0x40000000 would wrap to a table length of 0 in
  // 32 bits.
  return image.Range(at + 4ull, 4ull * *count);
}

// Walks the same path as LoadFromRecord: fixed fields, physics, event lists, entries, actions. A
// new read there needs its range tested here.
bool CheckRecord(const PackageView& image, uint32_t record, int32_t index, int32_t version, int32_t codeCount,
                 int32_t* parent) {
  if (!image.Range(record, 0x24)) return Fail("the record lies outside the package", index);
  if (!image.Text(image.U32(record))) return Fail("the name lies outside the package", index);
  *parent = image.I32(record + 0x1C);
  uint32_t points = 0;
  if (version >= 6) {
    if (!image.Range(record, 0x48)) return Fail("the physics fields lie outside the package", index);
    points = image.U32(record + 0x44);
    // Keeps 8 * points within the image size before EventPartOffset multiplies it.
    if (points > image.size / 8) return Fail("the shape point count is too large", index);
  }
  const uint64_t events = static_cast<uint64_t>(record) + EventPartOffset(version, points);
  if (events > UINT32_MAX) return Fail("the event lists lie outside the package", index);
  uint32_t types = 0;
  // The points, and in version 9 the fields from 0x48 to 0x54, lie between the part tested above
  // and this count, so finding the count inside the image covers them too.
  if (!CountedOffsets(image, static_cast<uint32_t>(events), &types))
    return Fail("the event lists lie outside the package", index);
  for (uint32_t t = 0; t < types; ++t) {
    uint32_t list = image.U32(static_cast<uint32_t>(events) + 4 + 4 * t), entries = 0;
    if (!CountedOffsets(image, list, &entries)) return Fail("an event list lies outside the package", index);
    for (uint32_t e = 0; e < entries; ++e) {
      const uint32_t entry = image.U32(list + 4 + 4 * e);
      if (!image.Range(entry, 12)) return Fail("an event entry lies outside the package", index);
      const uint32_t action = image.U32(entry + 8);
      if (!image.Range(action, 0x24)) return Fail("an event action lies outside the package", index);
      const int32_t code = image.I32(action + 0x20);
      // -1 means an event without code. With 10 entries, -1 and 0 to 9 pass; a codeCount of -1
      // turns the test off.
      if (code != -1 && codeCount >= 0 && (code < 0 || code >= codeCount))
        return Fail("an event names a code entry that does not exist", index);
    }
  }
  return true;
}

// The parent chains must end: a chain that comes back to an object would
// make every walk up the ancestors endless.
bool CheckParents(const std::vector<int32_t>& parents, const std::vector<bool>& present) {
  const int32_t n = static_cast<int32_t>(parents.size());
  // A parent that is negative, beyond the table, from kMaxParentIndex up or in an empty slot ends
  // the chain.
  auto parentOf = [&](int32_t i) {
    const int32_t p = parents[static_cast<size_t>(i)];
    return p >= 0 && p < n && p < kMaxParentIndex && present[static_cast<size_t>(p)] ? p : -1;
  };
  std::vector<uint8_t> state(static_cast<size_t>(n), 0);  // 0 unseen, 1 on the current chain, 2 ends
  for (int32_t i = 0; i < n; ++i) {
    if (!present[static_cast<size_t>(i)]) continue;
    // With parents 1, 2, -1 the walk from object 0 marks 0, 1 and 2 as on the chain, and the
    // second loop turns them to 2. Objects 1 and 2 then stop at once, so the whole check stays
    // linear.
    int32_t a = i;
    while (a >= 0 && state[static_cast<size_t>(a)] == 0) {
      state[static_cast<size_t>(a)] = 1;
      a = parentOf(a);
    }
    // Earlier chains were all turned to 2, so meeting a 1 means this walk came back to itself.
    // With 0 under 1 and 1 under 0, it stops at 0.
    if (a >= 0 && state[static_cast<size_t>(a)] == 1) return Fail("its parents form a cycle", a);
    for (int32_t b = i; b >= 0 && state[static_cast<size_t>(b)] == 1; b = parentOf(b))
      state[static_cast<size_t>(b)] = 2;
  }
  return true;
}

// Compares record pointers, not keys, across every other type's map, because heirs hold the very
// same record.
bool HeldByAnother(const CObjectType* type, const CEvent* event) {
  for (int32_t i = 0; i < ObjectTypeTable.count; ++i) {
    const CObjectType* other = ObjectTypeTable.types[i];
    if (other == nullptr || other == type) continue;
    bool held = false;
    other->m_events.ForEach([&](int64_t, CEvent* e) { held = held || e == event; });
    if (held) return true;
  }
  return false;
}

// A later entry with the same key replaces the earlier one, whose record
// nothing else holds yet.
void AddOwnEvent(CObjectType* type, int64_t key, CEvent* event) {
  if (auto* slot = type->m_events.Find(key)) object_detail::FreeEvent(slot->value);
  // A failed insert leaves no map holding the record, so it is freed here.
  if (!type->m_events.Insert(key, event)) object_detail::FreeEvent(event);
}

}  // namespace

namespace object_detail {

char* CopyText(const char* text) {
  // Callers get null for missing text, empty text and a failed allocation alike.
  if (text == nullptr || text[0] == '\0') return nullptr;
  const size_t length = strlen(text) + 1;
  auto* copy = static_cast<char*>(MemoryManager::CheckedAlloc(length, __FILE__, __LINE__, false));
  if (copy != nullptr) memcpy(copy, text, length);
  return copy;
}

CObjectType* NewType(int32_t index) {
  void* mem = MemoryManager::CheckedAlloc(sizeof(CObjectType), __FILE__, __LINE__, true);
  if (mem == nullptr) return nullptr;
  // Built in place in engine memory, so FreeType has to call the destructor by hand and return the
  // memory to the same allocator.
  auto* type = new (mem) CObjectType();
  type->m_index = index;
  type->m_flags = kDefaultFlags;
  return type;
}

// The code object came from new and the record from the engine allocator, so each is released its
// own way. Maps are not touched; a caller must see that none keeps the pointer.
void FreeEvent(CEvent* event) {
  if (event == nullptr) return;
  delete event->code;
  MemoryManager::Free(event);
}

// The records the object defines, before its map lets go of them: those no
// heir holds are freed now; the others go with the table.
void ReleaseOwnEvents(const CObjectType* type) {
  std::vector<CEvent*> own;
  type->m_events.ForEach([&](int64_t, CEvent* event) {
    if (event != nullptr && event->owner == type->m_index) own.push_back(event);
  });
  if (own.empty()) return;
  // One record may stand under several keys. Sorting puts equal pointers side by side, so A, B, A
  // becomes A, B and each is freed once.
  std::sort(own.begin(), own.end());
  own.erase(std::unique(own.begin(), own.end()), own.end());
  for (CEvent* event : own)
    if (!HeldByAnother(type, event)) FreeEvent(event);
}

// Leaves tree links, the ancestors' lists and the event records alone; DetachType and
// ReleaseOwnEvents deal with those.
void FreeType(CObjectType* type) {
  // Instances that outlive the table keep no pointer into it.
  for (CObjectInstanceNode* node = type->m_instances; node != nullptr; node = node->next)
    if (node->instance->i_objectType == type) node->instance->i_objectType = nullptr;
  type->ClearInstanceLists();
  free(type->m_physicsPoints);
  MemoryManager::Free(const_cast<char*>(type->m_name));
  type->~CObjectType();
  MemoryManager::Free(type);
}

}  // namespace object_detail

// m_index must be set beforehand, since it becomes the owner of each event. A false return means
// memory ran out, and the events read so far stay in the map.
bool CObjectType::LoadFromRecord(const PackageView& image, uint32_t record, int32_t version) {
  // Drops the name as well, so a name has to be set after this call.
  Reset();
  CObjectType* type = this;
  const uint32_t sprite = image.U32(record + 0x04);
  // With bits 28 to 30 clear, the top bit is a marker and not part of the index: 0x80000005 gives
  // sprite 5 and raises the marker. 0xFFFFFFFF has those bits set and stays -1.
  if ((sprite & 0x70000000u) == 0) {
    g_ObjectSpriteMarker |= sprite & 0x80000000u;
    type->m_spriteIndex = static_cast<int32_t>(sprite & 0x7FFFFFFFu);
  } else {
    type->m_spriteIndex = static_cast<int32_t>(sprite);
  }
  // Clears as well as sets, because the defaults already hold a bit: 0x12 with a zero field at
  // 0x08 becomes 0x10.
  auto flag = [&](uint32_t field, uint32_t bit) {
    if (image.U32(record + field) != 0) type->m_flags |= bit;
    else type->m_flags &= ~bit;
  };
  flag(0x10, 0x1);
  flag(0x08, 0x2);
  flag(0x18, 0x4);
  flag(0x0C, OBJECT_TYPE_MANAGED);
  // Only raised here: one managed object is enough, and a later unmanaged one must not lower it.
  if (image.U32(record + 0x0C) != 0) g_AnyObjectManaged = true;
  type->m_depth = image.I32(record + 0x14);
  type->m_parentIndex = image.I32(record + 0x1C);
  type->m_maskIndex = image.I32(record + 0x20);
  uint32_t points = 0;
  type->m_usesPhysics = false;
  // Reset leaves the physics fields, so points from an earlier load are freed here. Pointer and
  // count go to empty together, which keeps them in step if the allocation below fails.
  free(type->m_physicsPoints);
  type->m_physicsPoints = nullptr;
  type->m_physicsPointCount = 0;
  if (version >= 6) {
    type->m_usesPhysics = image.U32(record + 0x24) != 0;
    type->m_sensor = image.U32(record + 0x28) != 0;
    type->m_physicsShape = image.I32(record + 0x2C);
    type->m_density = ReadLEF32(image.base + record + 0x30);
    type->m_restitution = ReadLEF32(image.base + record + 0x34);
    type->m_collisionGroup = image.I32(record + 0x38);
    type->m_linearDamping = ReadLEF32(image.base + record + 0x3C);
    type->m_angularDamping = ReadLEF32(image.base + record + 0x40);
    points = image.U32(record + 0x44);
    if (version >= 9) {
      type->m_friction = ReadLEF32(image.base + record + 0x48);
      type->m_awake = image.U32(record + 0x4C) != 0;
      type->m_kinematic = image.U32(record + 0x50) != 0;
    } else {
      // Records before version 9 carry neither value, so fixed ones are used.
      type->m_friction = 0.2f;
      type->m_awake = true;
    }
    const uint32_t at = record + (version >= 9 ? 0x54 : 0x48);
    if (points > 0) {
      type->m_physicsPoints = static_cast<float*>(malloc(sizeof(float) * 2 * points));
      if (type->m_physicsPoints == nullptr) return false;
      memcpy(type->m_physicsPoints, image.base + at, sizeof(float) * 2 * points);
      type->m_physicsPointCount = static_cast<int32_t>(points);
    }
  }
  // Must give the same offset that CheckRecord tested, hence the shared function.
  const uint32_t events = record + EventPartOffset(version, points);
  const uint32_t types = image.U32(events);
  for (uint32_t t = 0; t < types; ++t) {
    const uint32_t list = image.U32(events + 4 + 4 * t);
    const uint32_t entries = image.U32(list);
    for (uint32_t e = 0; e < entries; ++e) {
      const uint32_t entry = image.U32(list + 4 + 4 * e);
      // The event type is the list's position in the table, not a stored field: number 3 in the
      // third list gets the key for type 2, number 3.
      const int32_t number = image.I32(entry);
      const int32_t code = image.I32(image.U32(entry + 8) + 0x20);
      auto* event = static_cast<CEvent*>(MemoryManager::CheckedAlloc(sizeof(CEvent), __FILE__, __LINE__, true));
      if (event == nullptr) return false;
      event->owner = type->m_index;
      // Without code the record is still stored, so HasEvent reports the event.
      event->code = code != -1 && g_CodeChunkPresent ? new CCode(code) : nullptr;
      AddOwnEvent(type, Event_Key(static_cast<int32_t>(t), number), event);
    }
  }
  return true;
}

// Expects body and length to describe bytes inside the image; only what the chunk points to is
// tested.
bool Object_CheckChunk(const PackageView& image, uint32_t body, uint32_t length, int32_t version, int32_t codeCount) {
  if (length < 4) return Fail("the chunk has no count", -1);
  const uint64_t count = image.U32(body);
  // A 12-byte chunk has room for (12 - 4) / 4 = 2 offsets. This also bounds the two vectors below,
  // and the second test keeps every index within int32_t.
  if (count * 4 > length - 4 || count >= static_cast<uint64_t>(INT32_MAX))
    return Fail("the count exceeds the chunk", -1);
  std::vector<int32_t> parents(count, -1);
  std::vector<bool> present(count, false);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * i);
    // A zero offset leaves an empty slot, which keeps its index and ends any chain that leads to
    // it.
    if (record == 0) continue;
    present[i] = true;
    if (!CheckRecord(image, record, static_cast<int32_t>(i), version, codeCount, &parents[i])) return false;
  }
  // Comes last because a parent may have a higher index than its child.
  return CheckParents(parents, present);
}

CEvent* CObjectType::GetEvent(int32_t type, int32_t number) const {
  auto* slot = m_events.Find(Event_Key(type, number));
  return slot != nullptr ? slot->value : nullptr;
}

CEvent* CObjectType::GetOwnEvent(int32_t type, int32_t number) const {
  CEvent* event = GetEvent(type, number);
  // An inherited record carries the ancestor's index as owner and so gives null here.
  return event != nullptr && event->owner == m_index ? event : nullptr;
}

namespace {

void Append(CObjectInstanceNode** first, CObjectInstanceNode** last, int32_t* count, CInstance* instance) {
  auto* node = static_cast<CObjectInstanceNode*>(
      MemoryManager::CheckedAlloc(sizeof(CObjectInstanceNode), __FILE__, __LINE__, true));
  // Without a node the list and its count stay as they were.
  if (node == nullptr) return;
  node->instance = instance;
  node->creationStamp = instance->i_creationStamp;
  node->previous = *last;
  node->next = nullptr;
  if (*last != nullptr) (*last)->next = node;
  else *first = node;
  *last = node;
  *count += 1;
}

// Stops at the first match, which is enough because AddInstance lists an instance once. Removing
// the only node sets both ends to null.
void Unlink(CObjectInstanceNode** first, CObjectInstanceNode** last, int32_t* count, const CInstance* instance) {
  for (CObjectInstanceNode* node = *first; node != nullptr; node = node->next) {
    if (node->instance != instance) continue;
    if (node->previous != nullptr) node->previous->next = node->next;
    else *first = node->next;
    if (node->next != nullptr) node->next->previous = node->previous;
    else *last = node->previous;
    MemoryManager::Free(node);
    *count -= 1;
    return;
  }
}

void FreeNodes(CObjectInstanceNode** first, CObjectInstanceNode** last, int32_t* count) {
  for (CObjectInstanceNode* node = *first; node != nullptr;) {
    // Read before the node is freed.
    CObjectInstanceNode* next = node->next;
    MemoryManager::Free(node);
    node = next;
  }
  *first = *last = nullptr;
  *count = 0;
}

// The parent chain, bounded: the loader refuses cycles, and the bound keeps
// hand-built tables from hanging a walk.
template <typename Visit>
void ForSelfAndAncestors(CObjectType* type, Visit visit) {
  // Starts with the type itself; null visits nothing, which DetachType relies on for an object
  // without a parent. A chain without cycles has at most count types, so the bound cuts none
  // short.
  for (int32_t guard = ObjectTypeTable.count + 1; type != nullptr && guard-- > 0; type = type->m_parent) visit(type);
}

}  // namespace

void CObjectType::AddInstance(CInstance* instance) {
  // An instance stands in one object's lists, once: an object change, an
  // activation and a commit in one update may each ask for it.
  if (instance->i_objectListed == this) return;
  // Without this the instance would stay in the old object's lists and in those of its ancestors.
  if (instance->i_objectListed != nullptr) instance->i_objectListed->RemoveInstance(instance);
  Append(&m_instances, &m_instancesLast, &m_instanceCount, instance);
  // For C under B under A, an instance of C gets one node in C's own list and one in the second
  // list of each of C, B and A, four in all.
  ForSelfAndAncestors(this, [&](CObjectType* t) {
    Append(&t->m_allInstances, &t->m_allInstancesLast, &t->m_allInstanceCount, instance);
  });
  instance->i_objectListed = this;
}

void CObjectType::RemoveInstance(CInstance* instance) {
  Unlink(&m_instances, &m_instancesLast, &m_instanceCount, instance);
  // Follows the present m_parent links, so the chain must be the one the instance was added
  // through.
  ForSelfAndAncestors(this, [&](CObjectType* t) {
    Unlink(&t->m_allInstances, &t->m_allInstancesLast, &t->m_allInstanceCount, instance);
  });
  if (instance->i_objectListed == this) instance->i_objectListed = nullptr;
}

// The ancestors' lists keep their nodes, so clearing one type alone needs those unlinked first, as
// DetachType does. Instances of descendants keep their i_objectListed, which names another type.
void CObjectType::ClearInstanceLists() {
  for (CObjectInstanceNode* node = m_instances; node != nullptr; node = node->next)
    if (node->instance->i_objectListed == this) node->instance->i_objectListed = nullptr;
  FreeNodes(&m_instances, &m_instancesLast, &m_instanceCount);
  FreeNodes(&m_allInstances, &m_allInstancesLast, &m_allInstanceCount);
}

// Goes by m_parentIndex rather than m_parent, so it works before linking. An index without a type
// ends the search with false.
bool CObjectType::HasAncestor(int32_t ancestor) const {
  int32_t guard = ObjectTypeTable.count + 1;
  for (int32_t p = m_parentIndex; p >= 0 && guard-- > 0;) {
    if (p == ancestor) return true;
    const CObjectType* parent = Object_FindByIndex(p);
    if (parent == nullptr) return false;
    p = parent->m_parentIndex;
  }
  return false;
}

void CObjectType::Reset() {
  m_flags = object_detail::kDefaultFlags;
  m_spriteIndex = -1;
  m_depth = 0;
  m_parentIndex = -1;
  m_maskIndex = -1;
  m_parent = nullptr;
  SetName(nullptr);
  ClearInstanceLists();
  // Must come before the map is cleared, since it finds the records there, and it needs m_index
  // unchanged to tell which are the object's own.
  object_detail::ReleaseOwnEvents(this);
  // Also raises the change count, so DrawEvent looks its record up again instead of returning a
  // freed one.
  m_events.Clear(false, true);
}

// The copy is made before the old name is freed, so the object's own m_name may be passed.
void CObjectType::SetName(const char* text) { TakeName(object_detail::CopyText(text)); }

// The text must come from the engine allocator, because it is later given to MemoryManager::Free.
void CObjectType::TakeName(char* text) {
  MemoryManager::Free(const_cast<char*>(m_name));
  m_name = text;
}

void CObjectType::MarkQueried() {
  // Either flag, 0x20 or 0x08, ends the walk here, and the children are not visited from this
  // object.
  if ((m_flags & OBJECT_TYPE_COLLISION_FLAGS) != 0) return;
  // Flagged before the children, so a hand-made cycle ends here too.
  m_flags |= OBJECT_TYPE_QUERIED;
  m_children.ForEach([](int32_t, CObjectType* child) { child->MarkQueried(); });
}

// Keys are gathered first so that the map does not change while it is being walked. The records
// are not freed, as their defining objects own them.
void CObjectType::RemoveInheritedEvents() {
  std::vector<int64_t> inherited;
  m_events.ForEach([&](int64_t key, CEvent* event) {
    if (event == nullptr || event->owner != m_index) inherited.push_back(key);
  });
  for (int64_t key : inherited) m_events.Remove(key);
}

namespace object_detail {

// The lists above must be mended while m_parent still leads to them. The type's own lists stay for
// FreeType to clear.
void DetachType(CObjectType* type) {
  // Its subtree's instances leave the lists above it, which reached them
  // through this object only.
  for (CObjectInstanceNode* node = type->m_allInstances; node != nullptr; node = node->next)
    ForSelfAndAncestors(type->m_parent, [&](CObjectType* t) {
      Unlink(&t->m_allInstances, &t->m_allInstancesLast, &t->m_allInstanceCount, node->instance);
    });
  if (type->m_parent != nullptr) type->m_parent->m_children.Remove(type->m_index);
  type->m_parent = nullptr;
  // The children become roots, though their m_parentIndex keeps its value.
  type->m_children.ForEach([](int32_t, CObjectType* child) { child->m_parent = nullptr; });
}

}  // namespace object_detail
