/*
 * Keeps bounding boxes in the collision trees up to date and turns overlaps into collision events
 * once per pass. CollisionMarkDirty queues a changed instance on two linked lists, one for tree
 * entries to refresh and one for candidates to test. HandleCollision flushes the first list, lets
 * the candidates search their trees, and runs events only when the searches are over, since events
 * can move instances. The lists, the found pairs and the pass number are shared through
 * g_CollisionPass. CreateColPairs sets the object type flag that lets an instance become a
 * candidate, so it has to run before instances are marked.
 */
#include "Files/Collision/Collision_Pass.h"

#include <cinttypes>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Base/PackageState.h"
#include "Files/Code/Code_Profile.h"
#include "Files/Collision/Collision_Tree.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Object/Object_Type.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/FrameClock.h"
#include "Platform/MemoryManager.h"

// The list operations reach an instance's neighbours through a member pointer, so it must be set
// before the first push. The two lists use different links, which lets one instance be on both at
// once.
CollisionPassState g_CollisionPass = [] {
  CollisionPassState s;
  s.pending.link = &CInstance::i_pendingLink;
  s.candidates.link = &CInstance::i_candidateLink;
  return s;
}();
// While 0, CollisionTree_UpdateInstance admits only solid instances and those whose object type
// has a collision flag. PrepareCollisionTree sets it to 1 for a query on all instances, and from
// then on the others are admitted too.
uint8_t CollisionTreeMode = 0;

namespace {

// CollisionTree_UpdateInstance and RebuildCollisionTrees pass over instances whose object type
// lacks this bit.
constexpr uint32_t kObjectInTrees = 0x10;
constexpr uint32_t kObjectCollides = 0x8;
// Set by a query on the object type; clearing it makes the next such query insert the instances
// again.
constexpr uint32_t kObjectQueried = 0x20;

}  // namespace

uint32_t CollisionTreeFlagMask = 0;

bool Collision_WholePixel() { return GameOptions.boundingBoxCompatibility; }

// out must not be the same array as box, because box[0] is read again after out[0] is written.
// {10, 0, 4, 5} becomes {4, 0, 10, 5}; done in place, the 10 would be lost.
void Collision_NormaliseBox(const float* box, float* out) {
  out[0] = box[0] < box[2] ? box[0] : box[2];
  out[2] = box[0] < box[2] ? box[2] : box[0];
  out[1] = box[1] < box[3] ? box[1] : box[3];
  out[3] = box[1] < box[3] ? box[3] : box[1];
}

// ---- the instance lists ----

void CollisionInstanceList::PushFront(CInstance* instance) {
  // The old link is overwritten unread, so the instance must not be on a list that uses the same
  // link. Callers unlink it first.
  CInstanceLink& l = instance->*link;
  l.previous = nullptr;
  l.next = first;
  l.owner = this;
  if (first != nullptr) (first->*link).previous = instance;
  else last = instance;
  first = instance;
}

void CollisionInstanceList::Unlink(CInstance* instance) {
  CInstanceLink& l = instance->*link;
  // The owner tells apart lists that share a link. Unlinking from a list the instance is not on
  // does nothing, so callers need no check of their own.
  if (l.owner != this) return;
  if (l.previous != nullptr) (l.previous->*link).next = l.next;
  else first = l.next;
  if (l.next != nullptr) (l.next->*link).previous = l.previous;
  else last = l.previous;
  l = CInstanceLink{nullptr, nullptr, nullptr};
}

bool CollisionInstanceList::Contains(const CInstance* instance) const { return (instance->*link).owner == this; }

void CollisionInstanceList::Clear() {
  for (CInstance* i = first; i != nullptr;) {
    // Read before the link is reset, or the walk would end after one instance.
    CInstance* next = (i->*link).next;
    i->*link = CInstanceLink{nullptr, nullptr, nullptr};
    i = next;
  }
  first = last = nullptr;
}

// ---- the pair set ----

namespace {

// Returns false both for a key already present and for a failed allocation. The linear scan keeps
// keys unique, so a pair with events on both sides is stored once.
bool PairSet_Insert(uint64_t key) {
  CollisionPassState& s = g_CollisionPass;
  for (int32_t i = 0; i < s.pairKeyCount; ++i)
    if (s.pairKeys[i] == key) return false;
  if (s.pairKeyCount == s.pairKeyCapacity) {
    const int32_t grown = s.pairKeyCapacity < 16 ? 16 : s.pairKeyCapacity * 2;
    auto* keys = static_cast<uint64_t*>(
        MemoryManager::Realloc(s.pairKeys, sizeof(uint64_t) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false));
    // The old array stays in place on failure; only this key is left out.
    if (keys == nullptr) return false;
    s.pairKeys = keys;
    s.pairKeyCapacity = grown;
  }
  s.pairKeys[s.pairKeyCount++] = key;
  return true;
}

// Order-independent: (7, 3) and (3, 7) both give low 3 and high 7. ManagedPass splits the key the
// same way, low half first.
uint64_t PairKey(int32_t a, int32_t b) {
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  const uint32_t lo = ua < ub ? ua : ub, hi = ua < ub ? ub : ua;
  return static_cast<uint64_t>(lo) | (static_cast<uint64_t>(hi) << 32);
}

// Each object's collision events, in the map's slot order.
template <typename Visit>
void ForEachCollisionEvent(CObjectType* type, Visit visit) {
  // An event key holds the event type in its upper 32 bits and, for collisions, the other object's
  // index in the lower 32.
  type->m_events.ForEach([&](int64_t key, CEvent*) {
    if (static_cast<int32_t>(static_cast<uint64_t>(key) >> 32) != EVENT_COLLISION) return;
    visit(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(key))));
  });
}

}  // namespace

bool CollisionPairSet_Contains(int32_t objectA, int32_t objectB) {
  const uint64_t key = PairKey(objectA, objectB);
  for (int32_t i = 0; i < g_CollisionPass.pairKeyCount; ++i)
    if (g_CollisionPass.pairKeys[i] == key) return true;
  return false;
}

void CreateColPairs() {
  const int64_t start = Timing_GetTime();
  const int32_t n = ObjectTypeTable.count;
  bool physics = false;
  for (int32_t i = 0; i < n; ++i) {
    const CObjectType* type = Object_FindByIndex(i);
    if (type != nullptr && type->m_usesPhysics) physics = true;
  }
  // The pair set is read by ManagedPass and CollisionPairSet_Contains; without one of these
  // conditions it stays empty and only the type flags are set.
  const bool pairPass = (GeneralInfo.facilityMask & (1ull << 57)) != 0 || g_AnyObjectManaged || physics;
  int32_t counted = 0;
  for (int32_t i = 0; i < n; ++i) {
    CObjectType* type = Object_FindByIndex(i);
    if (type == nullptr) continue;
    bool first = true;
    ForEachCollisionEvent(type, [&](int32_t other) {
      // Counts object types with at least one collision event, not events; first drops after the
      // first one.
      if (pairPass && first) counted += 1;
      first = false;
      type->m_flags |= kObjectCollides;
      CObjectType* partner = Object_FindByIndex(other);
      if (partner == nullptr) return;
      // The partner is flagged even if it has no event of its own. Otherwise, when only the
      // partner moved, it would not become a candidate and the contact could be missed.
      partner->m_flags |= kObjectCollides;
      if (pairPass) PairSet_Insert(PairKey(i, other));
    });
  }
  // Microseconds. The division by 1000 drops the rest before the second one, so 1234567 is printed
  // as 1.234 seconds.
  const int64_t elapsed = Timing_GetTime() - start;
  ReleaseConsole->Output(
      "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d final size "
      "%d\n",
      static_cast<double>(elapsed / 1000) / 1000.0, static_cast<long long>(elapsed), n, 0, counted, 0,
      g_CollisionPass.pairKeyCount);
}

// ---- marking and the tree entries ----

void CollisionMarkDirty(CInstance* instance) {
  if (instance == nullptr || instance->i_objectType == nullptr) return;
  // Solid instances count even without collision events, because place tests look for them in the
  // trees.
  if ((instance->i_objectType->m_flags & OBJECT_TYPE_COLLISION_FLAGS) == 0 && (instance->i_flags & INSTANCE_SOLID) == 0)
    return;
  CollisionInstanceList& pending = g_CollisionPass.pending;
  // Unlinking first moves an instance that is already queued to the front instead of linking it
  // twice.
  pending.Unlink(instance);
  pending.PushFront(instance);
  MarkForCollisionEvents(instance);
}

void MarkForCollisionEvents(CInstance* instance) {
  if (instance == nullptr || instance->i_objectType == nullptr) return;
  // Narrower than the test in CollisionMarkDirty: a solid instance without collision events gets
  // its tree entry refreshed but does not search for partners.
  if ((instance->i_objectType->m_flags & kObjectCollides) == 0) return;
  CollisionInstanceList& candidates = g_CollisionPass.candidates;
  candidates.Unlink(instance);
  candidates.PushFront(instance);
}

void FlushCollisionTreeUpdates() {
  CollisionInstanceList& pending = g_CollisionPass.pending;
  while (CInstance* inst = pending.first) {
    // Unlinked first: the recomputation may mark it again.
    pending.Unlink(inst);
    if ((inst->i_flags & kInstanceNotLive) == 0) inst->Compute_BoundingBox(true);
  }
}

void CollisionTree_RemoveInstance(CInstance* instance) {
  if (instance == nullptr) return;
  if ((instance->i_flags & INSTANCE_IN_COLLISION_TREE) != 0) {
    float box[4];
    // The entry is looked up by box, so i_bbox must still be the box it was inserted with.
    Collision_NormaliseBox(instance->i_bbox, box);
    GetCollisionTree(Instance_CollisionSpace(instance))->Remove(box, instance);
    instance->i_flags &= ~INSTANCE_IN_COLLISION_TREE;
  }
  // Done even when the instance has no tree entry, so that neither list keeps a pointer to it.
  g_CollisionPass.pending.Unlink(instance);
  g_CollisionPass.candidates.Unlink(instance);
}

void Collision_RemoveInstance(CInstance* instance) { CollisionTree_RemoveInstance(instance); }

void CollisionTree_UpdateInstance(CInstance* instance, const float* previousBox) {
  const uint32_t f = instance->i_flags;
  // A dead instance that still has an entry goes on to the later checks; one without an entry has
  // nothing to move.
  if ((f & INSTANCE_IN_COLLISION_TREE) == 0 && (f & kInstanceNotLive) != 0) return;
  const CObjectType* type = instance->i_objectType;
  if (type == nullptr) return;
  CCollisionTree* tree = GetCollisionTree(Instance_CollisionSpace(instance));
  // A query is walking this tree. The update is dropped here, not queued, since changing nodes
  // would upset the walk.
  if (tree->m_busy != 0) return;
  if ((type->m_flags & kObjectInTrees) == 0) return;
  if (CollisionTreeMode == 0 && (type->m_flags & OBJECT_TYPE_COLLISION_FLAGS) == 0 && (f & INSTANCE_SOLID) == 0) return;
  if ((f & CollisionTreeFlagMask) != 0) return;
  float box[4];
  // previousBox is read only when there is an entry to remove.
  if ((f & INSTANCE_IN_COLLISION_TREE) != 0) {
    Collision_NormaliseBox(previousBox, box);
    tree->Remove(box, instance);
  }
  Collision_NormaliseBox(instance->i_bbox, box);
  tree->Insert(box, box + 2, instance);
  instance->i_flags |= INSTANCE_IN_COLLISION_TREE;
}

void ResetCollisionTrees() {
  for (int32_t s = 0; s < 3; ++s) {
    CollisionTree_Delete(s);
    GetCollisionTree(s);
  }
  g_CollisionPass.pending.Clear();
  g_CollisionPass.candidates.Clear();
}

void RebuildCollisionTrees(bool clearQueriedFlags) {
  for (int32_t s = 0; s < 3; ++s) {
    CollisionTree_Delete(s);
    GetCollisionTree(s);
  }
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  if (clearQueriedFlags) {
    for (int32_t i = 0; i < ObjectTypeTable.count; ++i)
      if (CObjectType* type = Object_FindByIndex(i)) type->m_flags &= ~kObjectQueried;
  }
  for (CInstance* inst = room->activeInstances; inst != nullptr;) {
    CInstance* next = inst->i_nextInRoom;
    // The old entries went with the deleted trees. With the flag still set, the next update would
    // try to remove an entry that is not there.
    inst->i_flags &= ~INSTANCE_IN_COLLISION_TREE;
    inst->i_flags |= INSTANCE_BBOX_DIRTY;
    CollisionMarkDirty(inst);
    const bool excluded = (inst->i_flags & g_CollisionPass.exclusionMask) != 0 || inst->i_objectType == nullptr ||
                          (inst->i_objectType->m_flags & kObjectInTrees) == 0;
    if (!excluded) inst->Compute_BoundingBox(true);
    inst = next;
  }
  // Inactive instances are not inserted, but their flags would be just as stale.
  for (CInstance* inst = room->inactiveInstances; inst != nullptr; inst = inst->i_nextInRoom)
    inst->i_flags &= ~INSTANCE_IN_COLLISION_TREE;
}

bool Instance_InCollisionSpace(const void* object, int32_t space) {
  // Space 3 stands for any space. Anything that is not an instance belongs to space 0.
  if (space == 3) return true;
  const auto* base = static_cast<const QVObjectBase*>(object);
  if (base != nullptr && base->m_kind == OBJECT_KIND_INSTANCE)
    return Instance_CollisionSpace(static_cast<const CInstance*>(base)) == space;
  return space == 0;
}

// ---- the pass ----

void CollisionPairs_Add(CInstance* a, CInstance* b) {
  CollisionPassState& s = g_CollisionPass;
  if (s.pairCount == s.pairCapacity) {
    // The first allocation holds 64 pairs, then 128, 256 and so on. If it fails, the pair is
    // dropped and the existing ones are kept.
    const int32_t grown = 2 * (s.pairCapacity > 32 ? s.pairCapacity : 32);
    auto* pairs = static_cast<CollisionPair*>(MemoryManager::Realloc(
        s.pairs, sizeof(CollisionPair) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false));
    if (pairs == nullptr) return;
    s.pairs = pairs;
    s.pairCapacity = grown;
  }
  s.pairs[s.pairCount++] = {a, b};
}

namespace {

bool HasCollisionWith(const CInstance* self, const CInstance* other) {
  const CObjectType* type = self->i_objectType;
  if (type == nullptr) return false;
  return type->GetEvent(EVENT_COLLISION, other->i_objindex) != nullptr;
}

}  // namespace

bool CollisionPair_Visit(void* found, void* querying) {
  auto* b = static_cast<CInstance*>(found);
  auto* a = static_cast<CInstance*>(querying);
  // A stamp equal to the current pass means b has already searched and reported this pair. If a
  // and b are both candidates and a goes first, the pair is added as (a, b), and b's own search
  // then skips a.
  if (b == a || b->i_collisionStamp == g_CollisionPass.stamp) return true;
  if (HasCollisionWith(a, b) || HasCollisionWith(b, a)) CollisionPairs_Add(a, b);
  return true;
}

namespace {

void BackToPrevious(CInstance* inst) {
  inst->SetPosition(inst->i_xprevious, inst->i_yprevious);
  // A path follower must also step back along its path, or the next path step would start from
  // beyond the contact.
  if (PathTimelineState* r = inst->i_pathTimeline) r->pathPosition = r->pathPositionPrevious;
}

// Solid contact: back to the previous positions, the events, and with
// whole-pixel geometry one more step that is undone if they still overlap.
// That last test refreshes the boxes: the ones it would read otherwise are
// from before the return, so the step would always be undone.
void ResolvePair(CInstance* a, CInstance* b) {
  if (((a->i_flags | b->i_flags) & INSTANCE_SOLID) != 0) {
    BackToPrevious(a);
    BackToPrevious(b);
  }
  RunInstanceEvent(a, b, EVENT_COLLISION, b->i_objindex);
  RunInstanceEvent(b, a, EVENT_COLLISION, a->i_objindex);
  // Solidity is read again because the events may have changed it.
  if (!Collision_WholePixel() || ((a->i_flags | b->i_flags) & INSTANCE_SOLID) == 0) return;
  a->StepMovement();
  b->StepMovement();
  a->SetPosition(a->i_x + a->i_hspeed, a->i_y + a->i_vspeed);
  b->SetPosition(b->i_x + b->i_hspeed, b->i_y + b->i_vspeed);
  if (a->CollisionInstance(b, true)) {
    BackToPrevious(a);
    BackToPrevious(b);
  }
}

void ManagedPass() {
  CollisionPassState& s = g_CollisionPass;
  for (int32_t k = 0; k < s.pairKeyCount; ++k) {
    const uint64_t key = s.pairKeys[k];
    CObjectType* A = Object_FindByIndex(static_cast<int32_t>(key & 0xFFFFFFFFu));
    CObjectType* B = Object_FindByIndex(static_cast<int32_t>(key >> 32));
    if (A == nullptr || B == nullptr) continue;
    // Pairs without a managed type are left to the tree search.
    if (((A->m_flags | B->m_flags) & OBJECT_TYPE_MANAGED) == 0) continue;
    for (CObjectInstanceNode* na = A->m_instances; na != nullptr;) {
      // Taken before the events run, as is nextB, because an event may change the instance lists.
      CObjectInstanceNode* nextA = na->next;
      CInstance* a = na->instance;
      if (a != nullptr && (a->i_flags & kInstanceNotLive) == 0) {
        for (CObjectInstanceNode* nb = B->m_instances; nb != nullptr;) {
          CObjectInstanceNode* nextB = nb->next;
          CInstance* b = nb->instance;
          if (b != nullptr && (b->i_flags & kInstanceNotLive) == 0 && a->CollisionInstance(b, true)) ResolvePair(a, b);
          nb = nextB;
        }
      }
      na = nextA;
    }
  }
}

}  // namespace

void ProcessCollisionPair(const CollisionPair& pair) {
  CInstance* a = pair.a;
  CInstance* b = pair.b;
  // The search only compared boxes, and events of earlier pairs may have moved either instance, so
  // the contact is tested again now.
  if (!a->CollisionInstance(b, false)) return;
  if (((a->i_flags | b->i_flags) & INSTANCE_DEACTIVATED) != 0) return;
  // b may have been found without moving itself; this makes it search in the next pass.
  MarkForCollisionEvents(b);
  ResolvePair(a, b);
}

void HandleCollision() {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_HANDLE_COLLISION);
  CollisionPassState& s = g_CollisionPass;
  // The array is reused from pass to pass; only the count starts over.
  s.pairCount = 0;
  // Shares the candidate link, so an instance has to leave the candidate list before it is pushed
  // here.
  CollisionInstanceList keep;
  keep.link = &CInstance::i_candidateLink;
  FlushCollisionTreeUpdates();
  for (CInstance* a = s.candidates.first; a != nullptr;) {
    CInstance* next = a->i_candidateLink.next;
    if ((a->i_flags & kInstanceNotLive) != 0) {
      s.candidates.Unlink(a);
      a = next;
      continue;
    }
    CCollisionTree* tree = GetCollisionTree(Instance_CollisionSpace(a));
    float box[4];
    Collision_NormaliseBox(a->i_bbox, box);
    tree->Search(box, box + 2, CollisionPair_Visit, a);
    s.candidates.Unlink(a);
    const CSprite* sprite = a->GetCollisionSprite();
    // With several precise masks the overlap can change while the instance stands still and
    // nothing marks it, so it remains a candidate.
    if ((a->i_flags & INSTANCE_PRECISE_BBOX) != 0 && sprite != nullptr && sprite->m_maskCount > 1) keep.PushFront(a);
    a->i_collisionStamp = s.stamp;
    a = next;
  }
  // Raised only after the last search, so that stamps from this pass no longer match in the next
  // one.
  s.stamp += 1;
  s.candidates.Clear();
  // Kept instances go back on the candidate list, each linked first.
  while (CInstance* k = keep.first) {
    keep.Unlink(k);
    // Pushing to the front twice restores the order: a, b, c is kept as c, b, a and comes back as
    // a, b, c.
    s.candidates.PushFront(k);
  }
  // The pairs hold bare pointers, so the instances must stay allocated until this loop ends,
  // whatever the events do.
  for (int32_t i = 0; i < s.pairCount; ++i) ProcessCollisionPair(s.pairs[i]);
  if ((CollisionTreeFlagMask & INSTANCE_MANAGED) != 0) ManagedPass();
}

void Collision_Shutdown() {
  CollisionTrees_Free();
  // Clearing walks the instances' own links, so the instances must still exist at this point.
  g_CollisionPass.pending.Clear();
  g_CollisionPass.candidates.Clear();
  MemoryManager::Free(g_CollisionPass.pairs);
  MemoryManager::Free(g_CollisionPass.pairKeys);
  g_CollisionPass.pairs = nullptr;
  g_CollisionPass.pairKeys = nullptr;
  // With count and capacity both 0, the next insertion allocates again.
  g_CollisionPass.pairCount = g_CollisionPass.pairCapacity = 0;
  g_CollisionPass.pairKeyCount = g_CollisionPass.pairKeyCapacity = 0;
  g_CollisionPass.stamp = 0;
  g_CollisionPass.exclusionMask = 0x108003;
  CollisionTreeMode = 0;
}
