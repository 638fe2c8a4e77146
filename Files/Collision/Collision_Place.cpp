/*
 * Answers whether self would collide at another position, and moves or turns self according to the
 * answer. A test moves self to the trial position, searches the tree of its collision space or
 * walks the instances directly, and puts it back. The tree visitors report through
 * g_CollisionQuery, so one query must finish before another starts. The movement commands are
 * loops or case choices over Command_PlaceFree and Command_PlaceEmpty, and they alone leave self
 * somewhere else.
 */
#include "Files/Collision/Collision_Place.h"

#include <cmath>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Collision/Collision_Query.h"
#include "Files/Collision/Collision_Tree.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MathConstants.h"

namespace {

// Null (after the report) when self is not an instance.
CInstance* SelfInstance(QVObjectBase* self) {
  if (self == nullptr || self->m_kind != OBJECT_KIND_INSTANCE) {
    QVError("current self is not an instance");
    return nullptr;
  }
  return static_cast<CInstance*>(self);
}

bool Live(const CInstance* inst) { return (inst->i_flags & kInstanceNotLive) == 0; }

// Tree entries are untyped and need not be instances, so the kind is checked before the cast.
CInstance* AsInstance(void* data) {
  auto* base = static_cast<QVObjectBase*>(data);
  return base != nullptr && base->m_kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(base) : nullptr;
}

void SearchWithBox(CInstance* self, CCollisionTree::Visitor visit) {
  CCollisionTree* tree = GetCollisionTree(Instance_CollisionSpace(self));
  float box[4];
  Collision_NormaliseBox(self->i_bbox, box);
  // While set, CollisionTree_UpdateInstance leaves this tree alone, so box updates during the
  // visit cannot change the nodes being walked. It is a plain flag, not a counter: a nested search
  // of the same tree would clear it too early.
  tree->m_busy = 1;
  int32_t count = 0;
  CCollisionTree::SearchNode(tree->Root(), box, visit, self, &count);
  tree->m_busy = 0;
}

bool PlaceVisit(void* data, void* context) {
  CInstance* inst = AsInstance(data);
  auto* self = static_cast<CInstance*>(context);
  if (inst == nullptr || inst == self || !Live(inst)) return true;
  if (!Collision_TargetMatches(inst, g_CollisionQuery.target)) return true;
  if (!inst->CollisionInstance(self, false)) return true;
  // False ends the search at the first hit; with a list it is true and the search collects the
  // rest.
  return Collision_TakeHit(inst);
}

template <bool kSolidOnly>
bool FreeVisit(void* data, void* context) {
  CInstance* inst = AsInstance(data);
  auto* self = static_cast<CInstance*>(context);
  if (inst == nullptr || !Live(inst) || inst->i_id == self->i_id) return true;
  if (kSolidOnly && (inst->i_flags & INSTANCE_SOLID) == 0) return true;
  if (!inst->CollisionInstance(self, false)) return true;
  // One hit settles the answer, so the search stops here.
  g_CollisionQuery.free = false;
  return false;
}

template <bool kSolidOnly>
bool FreeAt(CInstance* self, float x, float y) {
  // Comes before the move so that the entries of other instances, and self's own, match their real
  // positions.
  FlushCollisionTreeUpdates();
  const float ox = self->i_x, oy = self->i_y;
  self->SetPosition(x, y);
  if ((self->i_flags & INSTANCE_BBOX_DIRTY) != 0) self->Compute_BoundingBox(true);
  g_CollisionQuery.free = true;
  g_CollisionQuery.target = -3;
  SearchWithBox(self, FreeVisit<kSolidOnly>);
  self->SetPosition(ox, oy);
  return g_CollisionQuery.free;
}

// With all set, any instance blocks; otherwise only solid ones do.
bool Free(CInstance* self, bool all, float x, float y) {
  return all ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

void Negate(CInstance* self, float* component) {
  // Zero stays as it is: negating it would give -0 and a needless recomputation of direction and
  // speed.
  if (*component == 0.0f) return;
  *component = -*component;
  self->UpdateDirectionSpeed();
}

}  // namespace

int32_t Collision_RoundToInt(float v) {
  const float r = std::nearbyint(v);
  // Written as a negated range test so that NaN, which fails both comparisons, is caught too. The
  // upper bound is exclusive because 2147483648 no longer fits, and casting it would be undefined.
  if (!(r >= -2147483648.0f && r < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(r);
}

CInstance* Command_InstancePlace(QVObjectBase* selfObject, int32_t target, CDsList* list, float x, float y) {
  if (Room_GetCurrent() == nullptr) return nullptr;
  CInstance* self = SelfInstance(selfObject);
  if (self == nullptr) return nullptr;
  CObjectType* object = nullptr;
  // 1 means search the tree, 2 walk the instances directly, and -1 that there is nothing to hit.
  const int32_t d = PrepareCollisionTree(target, &object);
  if (d == -1) return nullptr;
  const float ox = self->i_x, oy = self->i_y;
  if (d == 1) {
    FlushCollisionTreeUpdates();
    // Brings the box up to date before it is saved, so the copy put back below belongs to the old
    // position.
    if ((self->i_flags & INSTANCE_BBOX_DIRTY) != 0) self->Compute_BoundingBox(true);
    float saved[4];
    memcpy(saved, self->i_bbox, sizeof saved);
    self->SetPosition(x, y);
    // Self's own tree entry stays where it was.
    if ((self->i_flags & INSTANCE_BBOX_DIRTY) != 0) self->Compute_BoundingBox(false);
    CollisionQueryState& q = g_CollisionQuery;
    q.list = list;
    q.result = nullptr;
    q.target = target;
    SearchWithBox(self, PlaceVisit);
    CInstance* result = q.result;
    // Cleared so that no later query can pick up this result or add to the caller's list.
    q.result = nullptr;
    q.list = nullptr;
    self->SetPosition(ox, oy);
    memcpy(self->i_bbox, saved, sizeof saved);
    return result;
  }
  self->SetPosition(x, y);
  const int32_t space = Instance_CollisionSpace(self);
  CollisionQueryState& q = g_CollisionQuery;
  q.list = list;
  q.result = nullptr;
  // The trees are not used on this path, so the space that a tree would imply is compared by hand.
  // Passing true has the boxes refreshed, which is why there is no flush.
  auto test = [&](CInstance* inst) {
    if (!Live(inst) || Instance_CollisionSpace(inst) != space) return true;
    if (!inst->CollisionInstance(self, true)) return true;
    return Collision_TakeHit(inst);
  };
  if (target >= 100000) {
    if (CInstance* inst = Instance_FindById(target)) test(inst);
  } else if (object != nullptr) {
    for (CObjectInstanceNode* n = object->m_allInstances; n != nullptr && n->instance != nullptr;) {
      // With a list given, hits go there and the returned result stays null.
      CObjectInstanceNode* next = n->next;
      if (!test(n->instance)) break;
      n = next;
    }
  }
  CInstance* result = q.result;
  q.result = nullptr;
  q.list = nullptr;
  self->SetPosition(ox, oy);
  return result;
}

bool Command_PlaceMeeting(QVObjectBase* self, int32_t target, float x, float y) {
  // No list is passed, so the search can stop at the first hit.
  return Command_InstancePlace(self, target, nullptr, x, y) != nullptr;
}

bool Command_PlaceEmpty(QVObjectBase* selfObject, float x, float y) {
  if (Room_GetCurrent() == nullptr) return true;
  CInstance* self = SelfInstance(selfObject);
  if (self == nullptr) return true;
  // Non-solid instances without collision events may not be in the trees yet. The first query with
  // target -3 inserts them; place_free needs no such step, as it looks only for solid ones.
  PrepareCollisionTree(-3, nullptr);
  return FreeAt<false>(self, x, y);
}

bool Command_PlaceFree(QVObjectBase* selfObject, float x, float y) {
  CInstance* self = SelfInstance(selfObject);
  if (self == nullptr) return true;
  if ((CollisionTreeFlagMask & INSTANCE_MANAGED) == 0) return FreeAt<true>(self, x, y);
  // Managed instances are not in the trees while a rollback game runs.
  CRoom* room = Room_GetCurrent();
  const float ox = self->i_x, oy = self->i_y;
  self->SetPosition(x, y);
  const int32_t space = Instance_CollisionSpace(self);
  bool free = true;
  for (CInstance* inst = room != nullptr ? room->activeInstances : nullptr; inst != nullptr && free;
       inst = inst->i_nextInRoom) {
    if (Instance_CollisionSpace(inst) != space || (inst->i_flags & INSTANCE_SOLID) == 0) continue;
    if (inst->CollisionInstance(self, true)) free = false;
  }
  self->SetPosition(ox, oy);
  return free;
}

bool Collision_StandsAt(const CInstance* self, float x, float y) {
  const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  return same(self->i_x, x) && same(self->i_y, y);
}

void Command_MoveSnap(QVObjectBase* selfObject, float h, float v) {
  CInstance* self = SelfInstance(selfObject);
  if (self == nullptr) return;
  // Ties go to the even multiple: with h = 16, x = 23 snaps to 16, while 24 and 40 both snap to
  // 32. A step of zero or less leaves that axis alone.
  const float x = h > 0.0f ? static_cast<float>(Collision_RoundToInt(self->i_x / h)) * h : self->i_x;
  const float y = v > 0.0f ? static_cast<float>(Collision_RoundToInt(self->i_y / v)) * v : self->i_y;
  self->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed) {
  if (self == nullptr) return;
  // The offset to the point first serves as the speed vector, which sets the direction.
  const float h = x - self->i_x;
  if (h != self->i_hspeed) {
    self->i_hspeed = h;
    self->UpdateDirectionSpeed();
  }
  const float v = y - self->i_y;
  if (v != self->i_vspeed) {
    self->i_vspeed = v;
    self->UpdateDirectionSpeed();
  }
  // Has to come last, since deriving direction and speed from the vector would replace it. From
  // (0, 0) to (3, 4) with speed 10, the vector (3, 4) has length 5 and is then stretched to (6,
  // 8).
  if (speed != self->i_speed) {
    self->i_speed = speed;
    self->UpdateHVSpeed();
  }
}

namespace {

struct Steps {
  int32_t count;
  float dx, dy;
};

Steps StepsFor(float direction, float maximum) {
  const float a = direction * kPiF / 180.0f;
  // Steps are one unit long. Y grows downwards, hence the minus: direction 90 gives dy = -1. A
  // maximum of zero or less means 1000 steps, while 0.4 rounds to no step at all.
  return {maximum > 0.0f ? Collision_RoundToInt(maximum) : 1000, std::cos(a), -std::sin(a)};
}

}  // namespace

void Command_MoveContact(QVObjectBase* selfObject, bool all, float direction, float maximum) {
  CInstance* self = SelfInstance(selfObject);
  if (self == nullptr) return;
  const Steps s = StepsFor(direction, maximum);
  // Self already in contact is not moved.
  if (!Free(self, all, self->i_x, self->i_y)) return;
  for (int32_t i = 1; i <= s.count; ++i) {
    const float nx = self->i_x + s.dx, ny = self->i_y + s.dy;
    // Tested before moving, so self ends on the last free position.
    if (!Free(self, all, nx, ny)) return;
    const float x = self->i_x, y = self->i_y;
    self->SetPosition(nx, ny);
    // At large coordinates a unit step can vanish in float rounding: 33554432 + 1 is still
    // 33554432. Further steps would then repeat the same test.
    if (Collision_StandsAt(self, x, y)) return;
  }
}

void Command_MoveOutside(QVObjectBase* selfObject, bool all, float direction, float maximum) {
  CInstance* self = SelfInstance(selfObject);
  if (self == nullptr) return;
  const Steps s = StepsFor(direction, maximum);
  if (Free(self, all, self->i_x, self->i_y)) return;
  for (int32_t i = 1; i <= s.count; ++i) {
    const float x = self->i_x, y = self->i_y;
    self->SetPosition(x + s.dx, y + s.dy);
    // If the steps run out first, self stays at the last position even though it still collides.
    if (Free(self, all, self->i_x, self->i_y) || Collision_StandsAt(self, x, y)) return;
  }
}

void Command_MoveBounce(QVObjectBase* selfObject, bool advanced, bool all) {
  CInstance* self = SelfInstance(selfObject);
  if (self == nullptr) return;
  bool collided = false;
  if (!Free(self, all, self->i_x, self->i_y)) {
    // The bounce is worked out from the previous position when the current one is already blocked.
    self->SetPosition(self->i_xprevious, self->i_yprevious);
    collided = true;
  }
  const float cx = self->i_x, cy = self->i_y;
  if (advanced) {
    const float speed = self->i_speed;
    // NaN and huge directions round to the smallest integer: times ten in 64 bits.
    const float base = static_cast<float>(int64_t{Collision_RoundToInt(self->i_direction / 10.0f)} * 10);
    auto freeAt = [&](float angle) {
      const float r = angle * kPiF / 180.0f;
      return Free(self, all, cx + std::cos(r) * speed, cy - std::sin(r) * speed);
    };
    // Tries up to 35 angles ten degrees apart, starting beside base, and returns the first free
    // one. Each blocked angle also records that there was a contact.
    auto scan = [&](float step) {
      float a = base;
      for (int32_t k = 0; k < 35; ++k) {
        a += step;
        if (freeAt(a)) return std::make_pair(a, true);
        collided = true;
      }
      return std::make_pair(base + 35.0f * step, false);
    };
    const auto down = scan(-10.0f);
    const auto up = scan(10.0f);
    // Nothing was blocked on either side and self did not overlap, so there is nothing to bounce
    // off.
    if (up.second && !collided) return;
    // The two first free angles outline the surface, and the direction is mirrored on it. Heading
    // 50 into a wall on the right, they are -90 and 90, which gives 130. With no free angle they
    // are base - 350 and base + 350, which turns self straight back.
    float d = std::fmod(down.first + up.first + 180.0f - base, 360.0f);
    if (d < 0.0f) d += 360.0f;
    self->i_direction = d;
    self->UpdateHVSpeed();
    return;
  }
  // All three tests come before any change of sign, since each reads the current speeds.
  const bool fh = Free(self, all, cx + self->i_hspeed, cy);
  const bool fv = Free(self, all, cx, cy + self->i_vspeed);
  const bool fhv = Free(self, all, cx + self->i_hspeed, cy + self->i_vspeed);
  if (!fh && !fv) {
    Negate(self, &self->i_hspeed);
    Negate(self, &self->i_vspeed);
  } else if (!fh) {
    Negate(self, &self->i_hspeed);
  } else if (!fv) {
    // The last case is a corner: each axis is free alone but the diagonal is not, so both speeds
    // are reversed.
    Negate(self, &self->i_vspeed);
  } else if (!fhv) {
    Negate(self, &self->i_hspeed);
    Negate(self, &self->i_vspeed);
  }
}
