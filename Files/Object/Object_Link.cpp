// Linking the object table after the package is read: parents and children,
// the events each object inherits, and collision events widened to the
// descendants of their other object.
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Type.h"
#include "Platform/FrameClock.h"

namespace {

constexpr int32_t kMaxParentIndex = 100000;
constexpr uint32_t kCollisionsExpanded = 0x40;

bool IsCollisionKey(int64_t key) { return static_cast<int32_t>(static_cast<uint64_t>(key) >> 32) == EVENT_COLLISION; }
int32_t OtherIndex(int64_t key) { return static_cast<int32_t>(static_cast<uint32_t>(key)); }

template <typename Visit>
void ForEachType(Visit visit) {
  for (int32_t i = 0; i < ObjectTypeTable.count; ++i)
    if (CObjectType* type = ObjectTypeTable.types[i]) visit(type);
}

// Each key resolves to the nearest definition up the chain: the parent is
// visited before the grandparent and keys already held are never replaced.
void InheritEvents(CObjectType* type) {
  for (int32_t a = type->m_parentIndex; a >= 0;) {
    const CObjectType* ancestor = Object_FindByIndex(a);
    if (ancestor == nullptr) return;
    ancestor->m_events.ForEach([&](int64_t key, CEvent* event) {
      if (!type->m_events.Contains(key)) type->m_events.Insert(key, event);
    });
    a = ancestor->m_parentIndex;
  }
}

// The collision event `event` also fires for every descendant of `other`,
// except below a descendant the object has an event of its own for.
void ExpandToChildren(CObjectType* type, CEvent* event, const CObjectType* other) {
  std::vector<const CObjectType*> pending{other};
  while (!pending.empty()) {
    const CObjectType* at = pending.back();
    pending.pop_back();
    at->m_children.ForEach([&](int32_t, CObjectType* child) {
      const int64_t key = Event_Key(EVENT_COLLISION, child->m_index);
      if (type->m_events.Contains(key)) return;
      type->m_events.Insert(key, event);
      pending.push_back(child);
    });
  }
}

void ExpandOne(CObjectType* type) {
  struct Entry {
    CEvent* event;
    const CObjectType* other;
  };
  std::vector<Entry> scratch;
  type->m_events.ForEach([&](int64_t key, CEvent* event) {
    if (!IsCollisionKey(key)) return;
    const CObjectType* other = Object_FindByIndex(OtherIndex(key));
    if (other != nullptr && other->m_children.count > 0) scratch.push_back({event, other});
  });
  for (const Entry& e : scratch) ExpandToChildren(type, e.event, e.other);
  if (const CObjectType* parent = type->m_parent) {
    parent->m_events.ForEach([&](int64_t key, CEvent* event) {
      if (IsCollisionKey(key) && Object_FindByIndex(OtherIndex(key)) != nullptr && !type->m_events.Contains(key))
        type->m_events.Insert(key, event);
    });
  }
  type->m_flags |= kCollisionsExpanded;
}

// Ancestors first, so an heir takes the widened events of its parent.
void ExpandCollisionEvents(CObjectType* type) {
  std::vector<CObjectType*> chain;
  for (CObjectType* t = type; t != nullptr && (t->m_flags & kCollisionsExpanded) == 0; t = t->m_parent)
    chain.push_back(t);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) ExpandOne(*it);
}

}  // namespace

void Object_LinkTypes() {
  ForEachType([](CObjectType* type) {
    const int32_t p = type->m_parentIndex;
    type->m_parent = p >= 0 && p < kMaxParentIndex ? Object_FindByIndex(p) : nullptr;
    if (type->m_parent != nullptr) type->m_parent->m_children.Insert(type->m_index, type);
  });
  const int64_t start = Timing_GetTime();
  ForEachType(InheritEvents);
  ForEachType(ExpandCollisionEvents);
  ReleaseConsole->Output("Collision Event time(microsecs)=%ld\n", static_cast<long>(Timing_GetTime() - start));
}
