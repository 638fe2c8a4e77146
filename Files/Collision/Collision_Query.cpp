/*
 * Finds the instances hit by a point, ellipse, rectangle or line, and counts or ranks instances by
 * distance. Rectangle and line queries let PrepareCollisionTree choose between a tree search and a
 * direct walk; points and ellipses are always walked. Tree visitors are plain functions, so a
 * query's parameters and its result travel through g_CollisionQuery, which allows one query at a
 * time. A target is -3 for all instances, an instance id from 100000 up, or else an object index.
 * Hits go to a list if one is given; otherwise the first hit ends the query.
 */
#include "Files/Collision/Collision_Query.h"

#include "Files/Code/RValue.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Collision/Collision_Tree.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Lists.h"

CollisionQueryState g_CollisionQuery;

namespace {

// The queried bit 0x20 together with 0x8, the bit Collision_Pass.cpp sets on types with collision
// events. Types with either one are treated as already present in the trees.
constexpr uint32_t kTreeKept = 0x28;
constexpr uint32_t kQueried = 0x20;

bool Live(const CInstance* inst) { return (inst->i_flags & kInstanceNotLive) == 0; }

bool HasCollisionSprite(const CInstance* inst) {
  // A mask index of 0 or more takes the place of the sprite.
  const int32_t index = inst->i_maskindex >= 0 ? inst->i_maskindex : inst->i_spriteindex;
  return Sprite_Get(index) != nullptr;
}

// Children are marked along with their parent, so that a later query on a child does not insert
// its instances a second time.
void MarkQueried(CObjectType* type) {
  type->m_flags |= kQueried;
  type->m_children.ForEach([](int32_t, CObjectType* child) {
    if (child != nullptr && (child->m_flags & kTreeKept) == 0) MarkQueried(child);
  });
}

// Candidates of a direct walk, in order, until visit returns false.
template <typename Visit>
void ForEachCandidate(CInstance* self, int32_t target, bool notMe, const CObjectType* object, Visit visit) {
  CRoom* room = Room_GetCurrent();
  if (target == -3) {
    // The room is not checked here; callers have to return early when there is none.
    for (CInstance* i = room->activeInstances; i != nullptr;) {
      // Read before the visit, so the walk does not depend on the instance afterwards.
      CInstance* next = i->i_nextInRoom;
      if (!visit(i)) return;
      i = next;
    }
  } else if (target >= 100000) {
    // Looking for self by id while leaving self out can have no match.
    if (notMe && self != nullptr && self->i_id == target) return;
    if (CInstance* i = Instance_FindById(target)) visit(i);
  } else if (target >= 0) {
    if (object == nullptr) object = Object_FindByIndex(target);
    if (object == nullptr) return;
    for (CObjectInstanceNode* n = object->m_allInstances; n != nullptr && n->instance != nullptr;) {
      CObjectInstanceNode* next = n->next;
      if (!visit(n->instance)) return;
      n = next;
    }
  }
}

// The direct walk: self (with not-me), dead instances and, with a space of
// 0 to 2, instances of other spaces are skipped.
template <typename Test>
CInstance* DirectWalk(CInstance* self, int32_t target, bool notMe, int32_t space, CDsList* list,
                      const CObjectType* object, Test test) {
  CInstance* result = nullptr;
  ForEachCandidate(self, target, notMe, object, [&](CInstance* inst) {
    if (notMe && inst == self) return true;
    if (!Live(inst)) return true;
    // A negative space accepts instances of every space.
    if (space >= 0 && Instance_CollisionSpace(inst) != space) return true;
    if (!test(inst)) return true;
    // With a list the walk goes on to the end and the function returns null, so callers have to
    // look at the list rather than the result.
    if (list != nullptr) {
      RValue v{};
      v.ptr = inst;
      v.kind = VALUE_PTR;
      list->Add(&v);
      return true;
    }
    result = inst;
    return false;
  });
  return result;
}

using TreeSearch = void (*)(CCollisionTree* tree);

CInstance* SearchTree(int32_t space, TreeSearch search) {
  CCollisionTree* tree = GetCollisionTree(space);
  // Keeps CollisionTree_UpdateInstance from rearranging the tree during the walk.
  tree->m_busy = 1;
  search(tree);
  tree->m_busy = 0;
  CInstance* result = g_CollisionQuery.result;
  // Result and list are dropped so that a later query cannot return an old instance or add to a
  // list its caller may have freed.
  g_CollisionQuery.result = nullptr;
  g_CollisionQuery.list = nullptr;
  return result;
}

void BeginQuery(CInstance* self, int32_t target, bool precise, bool notMe, CDsList* list, float x1, float y1, float x2,
                float y2) {
  CollisionQueryState& q = g_CollisionQuery;
  q.target = target;
  q.result = nullptr;
  q.list = list;
  q.self = self;
  q.precise = precise;
  q.notMe = notMe;
  q.x1 = x1, q.y1 = y1, q.x2 = x2, q.y2 = y2;
}

}  // namespace

bool Collision_TargetMatches(const CInstance* inst, int32_t target) {
  if (target == -3) return true;
  // Ids are compared exactly. Negative targets other than -3 match nothing.
  if (target >= 100000) return inst->i_id == target;
  if (target < 0) return false;
  return Instance_IsOfObject(inst, target);
}

// The return value is the visitor's answer to the tree: true to go on collecting, false to stop
// with this single result.
bool Collision_TakeHit(CInstance* inst) {
  if (CDsList* list = g_CollisionQuery.list) {
    RValue v{};
    v.ptr = inst;
    v.kind = VALUE_PTR;
    list->Add(&v);
    return true;
  }
  g_CollisionQuery.result = inst;
  return false;
}

void CollisionTree_InsertInstance(CInstance* inst) {
  CCollisionTree* tree = GetCollisionTree(Instance_CollisionSpace(inst));
  // With false the box is recomputed without touching the tree, which leaves the one insertion to
  // the lines below.
  if ((inst->i_flags & INSTANCE_BBOX_DIRTY) != 0) inst->Compute_BoundingBox(false);
  float box[4];
  Collision_NormaliseBox(inst->i_bbox, box);
  tree->Insert(box, box + 2, inst);
  inst->i_flags |= INSTANCE_IN_COLLISION_TREE;
}

// Returns 1 when the trees can answer the query, 2 when the caller must walk the instances itself,
// and -1 when there is nothing to find. The trees are filled on demand: the first query on an
// object type inserts its instances and marks the type, and later ones only see the mark.
int32_t PrepareCollisionTree(int32_t target, CObjectType** objectOut) {
  CObjectType* object = target >= 0 && target < 100000 ? Object_FindByIndex(target) : nullptr;
  // Written before any return, so the caller has the object for its direct walk as well.
  if (objectOut != nullptr) *objectOut = object;
  // Managed instances are kept out of the trees while the flag mask names them, so a tree search
  // would miss them.
  if ((CollisionTreeFlagMask & INSTANCE_MANAGED) != 0 && object != nullptr && (object->m_flags & OBJECT_TYPE_MANAGED) != 0)
    return 2;
  // A single id is looked up directly, which beats any search.
  if (target >= 100000) return 2;
  const uint32_t exclusion = g_CollisionPass.exclusionMask;
  if (target == -3) {
    if (CollisionTreeMode != 0) return 1;
    // Set once; later queries on all instances return at the check above, and
    // CollisionTree_UpdateInstance then admits new instances by itself.
    CollisionTreeMode = 1;
    for (int32_t i = 0; i < ObjectTypeTable.count; ++i) {
      CObjectType* type = Object_FindByIndex(i);
      if (type == nullptr || (type->m_flags & kTreeKept) != 0) continue;
      type->m_flags |= kQueried;
      if (type->m_allInstanceCount <= 0 || type->m_instanceCount <= 0) continue;
      for (CObjectInstanceNode* n = type->m_instances; n != nullptr && n->instance != nullptr; n = n->next)
        if ((n->instance->i_flags & exclusion) == 0 && HasCollisionSprite(n->instance))
          CollisionTree_InsertInstance(n->instance);
    }
    return 1;
  }
  // Covers unknown object indices and negative targets other than -3.
  if (object == nullptr) return -1;
  if (object->m_allInstanceCount == 0) return -1;
  // With fewer instances than the tree has levels, walking them is cheaper than descending. One
  // instance against a root at level 2 is walked.
  if (object->m_allInstanceCount < GetCollisionTree(0)->Root()->level ||
      object->m_allInstanceCount < GetCollisionTree(1)->Root()->level)
    return 2;
  // Already inserted, either for this type or by a query on all instances.
  if ((object->m_flags & kTreeKept) != 0 || CollisionTreeMode != 0) return 1;
  MarkQueried(object);
  for (CObjectInstanceNode* n = object->m_allInstances; n != nullptr && n->instance != nullptr; n = n->next)
    if ((n->instance->i_flags & exclusion) == 0) CollisionTree_InsertInstance(n->instance);
  return 1;
}

// ---- tree visitors ----

namespace {

// Returns true to pass over an entry and continue. The cheap checks come first and the shape test
// last, because it may have to compare masks.
bool VisitCommon(void* data, bool (*test)(CInstance*, const CollisionQueryState&)) {
  auto* base = static_cast<QVObjectBase*>(data);
  if (base == nullptr || base->m_kind != OBJECT_KIND_INSTANCE) return true;
  auto* inst = static_cast<CInstance*>(base);
  const CollisionQueryState& q = g_CollisionQuery;
  if (!Live(inst) || !Collision_TargetMatches(inst, q.target)) return true;
  if (q.notMe && inst == q.self) return true;
  if (!test(inst, q)) return true;
  return Collision_TakeHit(inst);
}

}  // namespace

bool CollisionRectangle_Visit(void* data, void*) {
  return VisitCommon(data, [](CInstance* i, const CollisionQueryState& q) {
    return i->CollisionRectangle(q.x1, q.y1, q.x2, q.y2, q.precise);
  });
}

bool CollisionLine_Visit(void* data, void*) {
  return VisitCommon(data, [](CInstance* i, const CollisionQueryState& q) {
    return i->CollisionLine(q.x1, q.y1, q.x2, q.y2, q.precise);
  });
}

// ---- the cores ----

CInstance* Command_CollisionPoint(CInstance* self, int32_t target, bool precise, bool notMe, CDsList* list, float x,
                                  float y) {
  if (Room_GetCurrent() == nullptr) return nullptr;
  // The -1 lets instances of all spaces through.
  return DirectWalk(self, target, notMe, -1, list, nullptr,
                    [&](CInstance* i) { return i->CollisionPoint(x, y, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, int32_t target, bool precise, bool notMe, CDsList* list, float x1,
                                    float y1, float x2, float y2) {
  if (Room_GetCurrent() == nullptr) return nullptr;
  return DirectWalk(self, target, notMe, -1, list, nullptr,
                    [&](CInstance* i) { return i->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePosition(int32_t space, int32_t target, CDsList* list, float x, float y) {
  if (Room_GetCurrent() == nullptr) return nullptr;
  // Uses precise shapes and has no self to leave out.
  return DirectWalk(nullptr, target, false, space, list, nullptr,
                    [&](CInstance* i) { return i->CollisionPoint(x, y, true); });
}

namespace {

// The rectangle and line cores: a direct walk when the target has few
// instances, else the tree of the space with its pending entries refreshed.
template <typename Test>
CInstance* TreeCore(CInstance* self, int32_t space, int32_t target, bool precise, bool notMe, CDsList* list,
                    const float* q, bool refuseOwnId, Test test, TreeSearch search) {
  if (Room_GetCurrent() == nullptr) return nullptr;
  CObjectType* object = nullptr;
  const int32_t d = PrepareCollisionTree(target, &object);
  if (d == -1) return nullptr;
  if (d == 2) return DirectWalk(self, target, notMe, space, list, object, test);
  // The boxes in the tree must be current before the search. The direct walk above does not read
  // the tree and needs no flush.
  FlushCollisionTreeUpdates();
  BeginQuery(self, target, precise, notMe, list, q[0], q[1], q[2], q[3]);
  if (refuseOwnId && notMe && self != nullptr && self->i_id == target) {
    g_CollisionQuery.list = nullptr;
    return nullptr;
  }
  return SearchTree(space, search);
}

}  // namespace

CInstance* Command_CollisionRectangle(CInstance* self, int32_t space, int32_t target, bool precise, bool notMe,
                                      CDsList* list, float x1, float y1, float x2, float y2) {
  const float q[4] = {x1, y1, x2, y2};
  return TreeCore(
      self, space, target, precise, notMe, list, q, true,
      [&](CInstance* i) { return i->CollisionRectangle(x1, y1, x2, y2, precise); },
      [](CCollisionTree* tree) {
        const CollisionQueryState& s = g_CollisionQuery;
        // The corners may come in any order, but the tree needs minimum before maximum: (10, 0) to
        // (4, 5) is searched as 4, 0, 10, 5. The visitor still passes the original corners to the
        // instance.
        const float box[4] = {s.x1 < s.x2 ? s.x1 : s.x2, s.y1 < s.y2 ? s.y1 : s.y2, s.x1 < s.x2 ? s.x2 : s.x1,
                              s.y1 < s.y2 ? s.y2 : s.y1};
        int32_t count = 0;
        CCollisionTree::SearchNode(tree->Root(), box, CollisionRectangle_Visit, nullptr, &count);
      });
}

CInstance* Command_CollisionLine(CInstance* self, int32_t space, int32_t target, bool precise, bool notMe,
                                 CDsList* list, float x1, float y1, float x2, float y2) {
  const float q[4] = {x1, y1, x2, y2};
  return TreeCore(
      self, space, target, precise, notMe, list, q, false,
      [&](CInstance* i) { return i->CollisionLine(x1, y1, x2, y2, precise); },
      [](CCollisionTree* tree) {
        const CollisionQueryState& s = g_CollisionQuery;
        float start[2], delta[2];
        // The segment is walked as a start and a delta, so only nodes it crosses are opened, not
        // all those within its bounding box.
        CCollisionTree::LineStartDelta(s.x1, s.y1, s.x2, s.y2, start, delta);
        int32_t count = 0;
        CCollisionTree::SearchLineNode(tree->Root(), start, delta, CollisionLine_Visit, nullptr, &count);
      });
}

// For an object index, three sources are added up, with flags keeping an instance from being
// counted twice: the object's own list, instances changing object in this step, and those just
// activated. Other negative targets give 0.
int32_t Command_InstanceNumber(int32_t target) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return 0;
  int32_t n = 0;
  if (target == -3) {
    for (CInstance* i = room->activeInstances; i != nullptr; i = i->i_nextInRoom) n += Live(i) ? 1 : 0;
    return n;
  }
  if (target >= 100000) {
    const CInstance* i = Instance_FindById(target);
    return i != nullptr && Live(i) ? 1 : 0;
  }
  const CObjectType* object = target >= 0 ? Object_FindByIndex(target) : nullptr;
  if (object == nullptr) return 0;
  // Instances with a pending change are left out here and counted below under their new object.
  // One going from A to B thus counts for B and no longer for A.
  for (CObjectInstanceNode* node = object->m_allInstances; node != nullptr && node->instance != nullptr;
       node = node->next)
    if ((node->instance->i_flags & (kInstanceNotLive | INSTANCE_OBJECT_CHANGE_PENDING)) == 0) n += 1;
  for (int32_t k = 0; k < ChangedInstances.count; ++k) {
    const CInstance* i = ChangedInstances.items[k];
    if (Live(i) && Instance_IsOfObject(i, target)) n += 1;
  }
  if (const ActivationNode* head = ActivationSet.head) {
    const ActivationNode* node = head;
    // The nodes form a ring, so the walk ends on coming back to the head. The head itself must be
    // handled first, hence the do loop.
    do {
      const CInstance* i = node->instance;
      // Activated and changed in one step, it was counted with the changed instances.
      if (i != nullptr && Live(i) &&
          (i->i_flags & (INSTANCE_IN_INACTIVE_LIST | INSTANCE_OBJECT_CHANGE_PENDING)) == INSTANCE_IN_INACTIVE_LIST &&
          Instance_IsOfObject(i, target))
        n += 1;
      node = node->next;
    } while (node != head);
  }
  return n;
}

namespace {

template <typename Better>
CInstance* Extreme(int32_t target, float x, float y, float start, Better better) {
  // An instance id gives null, as there is nothing to compare.
  if (Room_GetCurrent() == nullptr || target >= 100000) return nullptr;
  CInstance* best = nullptr;
  float bestDistance = start;
  ForEachCandidate(nullptr, target, false, nullptr, [&](CInstance* i) {
    if (!Live(i)) return true;
    const float dy = i->i_y - y, dx = i->i_x - x;
    // Squared distances sort the same way as real ones, so no root is taken: an offset of (3, 4)
    // counts as 25.
    const float d = dy * dy + dx * dx;
    // The comparisons are strict, so of several instances at equal distance the first in walking
    // order wins.
    if (better(d, bestDistance)) {
      bestDistance = d;
      best = i;
    }
    return true;
  });
  return best;
}

}  // namespace

CInstance* Command_InstanceNearest(int32_t target, float x, float y) {
  // Starts at the largest float, so any smaller squared distance is taken; one that overflows to
  // infinity is not.
  return Extreme(target, x, y, 3.4028235e38f, [](float d, float best) { return d < best; });
}

// Starts below zero so that an instance exactly at the point, at distance 0, can still be the
// result.
CInstance* Command_InstanceFurthest(int32_t target, float x, float y) {
  return Extreme(target, x, y, -1.0f, [](float d, float best) { return d > best; });
}
