// Deactivating and activating instances, through two cached walks of the
// current room's lists. A cache is rebuilt when any list changed (every
// link and unlink raises the flags), when the room or space differs, or
// when a visitor must see each instance.
#include <cstdlib>

#include "Files/Code/Code_Args.h"
#include "Files/Function/Function_Game_Handlers.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

constexpr uint32_t kLiveMask = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED;
constexpr int32_t kAllSpaces = 3;

// The instances found by one walk, with the space and room they were gathered for. A rebuild sets
// count to 0 but keeps the buffer, so capacity never shrinks. The pointers are borrowed from the
// room's lists.
struct InstanceCache {
  CInstance** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t space = -1;
  const CRoom* room = nullptr;

  // Capacity goes 32, 64, 128 and so on. If realloc fails, the old buffer and count stay valid and
  // the instance is left out.
  void Push(CInstance* i) {
    if (count == capacity) {
      const int32_t grown = capacity == 0 ? 32 : capacity * 2;
      auto* bigger = static_cast<CInstance**>(std::realloc(items, sizeof(CInstance*) * grown));
      if (bigger == nullptr) return;
      items = bigger;
      capacity = grown;
    }
    items[count++] = i;
  }
};

InstanceCache s_active;
InstanceCache s_inactive;

// A Visitor takes nothing but the instance, so the region reaches it through this shared record.
// FillRegion must run before the walk starts.
struct RegionTestRecord {
  bool inside = false;
  float left = 0, top = 0, right = 0, bottom = 0;
} RegionTest;

using Visitor = void (*)(CInstance*);

bool Live(const CInstance* i) { return (i->i_flags & kLiveMask) == 0; }
// Exactly the deactivated flag of the three: an instance that is also destroyed or excluded counts
// as neither live nor deactivated.
bool Deactivated(const CInstance* i) { return (i->i_flags & kLiveMask) == INSTANCE_DEACTIVATED; }
bool InSpace(const CInstance* i, int32_t space) { return space == kAllSpaces || Instance_CollisionSpace(i) == space; }

// The visitor runs before the next link is read, so it must leave the instance linked where it is.
// The cache may afterwards hold instances whose flags the visitor has changed.
void Collect(InstanceCache& cache, CInstance* first, bool (*select)(const CInstance*), int32_t space,
             Visitor visit) {
  for (CInstance* i = first; i != nullptr; i = i->i_nextInRoom) {
    if (!select(i) || !InSpace(i, space)) continue;
    if (visit != nullptr) visit(i);
    cache.Push(i);
  }
}

// A visitor forces a rebuild because a cached list would be returned without calling it.
bool Stale(const InstanceCache& cache, bool changed, int32_t space, Visitor visit) {
  return changed || visit != nullptr || cache.space != space || cache.room != Room_GetCurrent();
}

InstanceCache& GetActiveInstanceList(int32_t space, Visitor visit) {
  InstanceCache& c = s_active;
  if (!Stale(c, InstanceListsChanged.active, space, visit)) return c;
  c.space = space;
  c.count = 0;
  c.room = Room_GetCurrent();
  // Cleared before the walk, so that a change made by a visitor raises it again and the next call
  // rebuilds.
  InstanceListsChanged.active = false;
  if (c.room == nullptr) return c;
  Collect(c, c.room->activeInstances, Live, space, visit);
  // While ActivationSet is not empty, the inactive list can hold instances whose flags already say
  // live, so it is searched too.
  if (ActivationSet.count > 0) Collect(c, c.room->inactiveInstances, Live, space, visit);
  return c;
}

InstanceCache& GetDeactivatedInstanceList(int32_t space, Visitor visit) {
  InstanceCache& c = s_inactive;
  if (!Stale(c, InstanceListsChanged.inactive, space, visit)) return c;
  c.space = space;
  c.count = 0;
  c.room = Room_GetCurrent();
  InstanceListsChanged.inactive = false;
  if (c.room == nullptr) return c;
  if (ActivationSet.count > 0) Collect(c, c.room->activeInstances, Deactivated, space, visit);
  Collect(c, c.room->inactiveInstances, Deactivated, space, visit);
  return c;
}

// Boxes that touch the region's edge count as inside.
bool OutsideRegion(const float* box) {
  const RegionTestRecord& r = RegionTest;
  return box[2] < r.left || box[0] > r.right || box[3] < r.top || box[1] > r.bottom;
}

void DeactivateRegion_Visit(CInstance* i) {
  if (!Live(i)) return;
  // A moved instance may still carry its old box, which would be tested against the region at the
  // wrong place.
  if ((i->i_flags & INSTANCE_BBOX_DIRTY) != 0) i->Compute_BoundingBox(true);
  // With inside true this deactivates the boxes that touch the region, with inside false those
  // wholly outside it.
  if (OutsideRegion(i->i_bbox) != RegionTest.inside) i->Deactivate();
}

void ActivateRegion_Visit(CInstance* i) {
  bool outside;
  // Without a sprite or mask there is no box to test, so the instance's position stands in for it;
  // a position on the edge counts as inside.
  if (Sprite_Get(i->i_spriteindex) != nullptr || Sprite_Get(i->i_maskindex) != nullptr) {
    if ((i->i_flags & INSTANCE_BBOX_DIRTY) != 0) i->Compute_BoundingBox(true);
    outside = OutsideRegion(i->i_bbox);
  } else {
    const RegionTestRecord& r = RegionTest;
    outside = i->i_x < r.left || i->i_x > r.right || i->i_y < r.top || i->i_y > r.bottom;
  }
  if (outside != RegionTest.inside && Deactivated(i)) i->Activate();
}

// The optional space comes right after the registered arguments.
int32_t SpaceArgument(CInstance* self, int32_t argc, RValue* args, int32_t registered) {
  // With one argument registered, an argc of 2 makes args[1] the space; any other count falls back
  // on the caller's own space.
  return argc == registered + 1 ? QVGI32(args, registered) : CallerCollisionSpace(self);
}

void ReactivateSelf(CInstance* self) {
  CInstance* s = InstanceOf(self);
  if (s != nullptr && (s->i_flags & (INSTANCE_DESTROYED | INSTANCE_EXCLUDED)) == 0) s->Activate();
}

void FillRegion(RValue* args) {
  RegionTest.inside = QVGB(args, 4);
  RegionTest.left = QVGF(args, 0);
  RegionTest.top = QVGF(args, 1);
  // Scripts pass a width and height: left 10 and width 20 give right 30.
  RegionTest.right = RegionTest.left + QVGF(args, 2);
  RegionTest.bottom = RegionTest.top + QVGF(args, 3);
}

// A negative object matches every object. The flags are checked again for each entry, since a
// reused cache can hold instances activated after it was built.
void ActivateAllOf(int32_t space, int32_t object) {
  InstanceCache& c = GetDeactivatedInstanceList(space, nullptr);
  // Activation changes the flags the cache depends on: walk a stable count.
  const int32_t n = c.count;
  for (int32_t k = 0; k < n; ++k) {
    CInstance* i = c.items[k];
    if (Deactivated(i) && (object < 0 || Instance_IsOfObject(i, object))) i->Activate();
  }
}

}  // namespace

void F_InstanceDeactivateAll(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  const bool notMe = QVGB(args, 0);
  InstanceCache& c = GetActiveInstanceList(SpaceArgument(self, argc, args, 1), nullptr);
  const int32_t n = c.count;
  for (int32_t k = 0; k < n; ++k)
    if (Live(c.items[k])) c.items[k]->Deactivate();
  // Self was deactivated with the rest if it was in the chosen space, so it is brought back
  // afterwards.
  if (notMe) ReactivateSelf(self);
}

void F_InstanceDeactivateObject(RValue*, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  const int32_t target = QVGI32(args, 0);
  const int32_t space = SpaceArgument(self, argc, args, 1);
  WithIterator it;
  WithIterator_Init(&it, target, self, other, 0);
  for (CInstance* i; (i = WithIterator_Next(&it)) != nullptr; WithIterator_Skip(&it))
    if (InstanceOf(i) != nullptr && Live(i) && InSpace(i, space)) i->Deactivate();
}

void F_InstanceDeactivateRegion(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  FillRegion(args);
  const bool notMe = QVGB(args, 5);
  // The visitor does the deactivating during the walk, so the returned list is not needed.
  GetActiveInstanceList(SpaceArgument(self, argc, args, 6), DeactivateRegion_Visit);
  CInstance* s = InstanceOf(self);
  // Self is brought back only if it carries the deactivated flag after the walk.
  if (notMe && s != nullptr && (s->i_flags & INSTANCE_DEACTIVATED) != 0) ReactivateSelf(s);
}

void F_InstanceActivateAll(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  ActivateAllOf(SpaceArgument(self, argc, args, 0), -1);
}

void F_InstanceActivateObject(RValue*, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  const int32_t target = QVGI32(args, 0);
  const int32_t space = SpaceArgument(self, argc, args, 1);
  // Self and other are activated whatever their space; the space argument matters only for the two
  // calls that go through ActivateAllOf.
  if (target == TARGET_SELF || target == TARGET_OTHER) return ReactivateSelf(target == TARGET_SELF ? self : other);
  if (target == TARGET_ALL) return ActivateAllOf(space, -1);
  // Numbers from 0 up to INSTANCE_ID_BASE are object indexes; what is left is looked up as an
  // instance id.
  if (target >= 0 && target < INSTANCE_ID_BASE) return ActivateAllOf(space, target);
  CInstance* i = Instance_FindById(target);
  if (i != nullptr && Deactivated(i)) i->Activate();
}

void F_InstanceActivateRegion(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  FillRegion(args);
  // As with deactivating a region, the work is done by the visitor. The optional space is argument
  // 5 here, as there is no notMe argument.
  GetDeactivatedInstanceList(SpaceArgument(self, argc, args, 5), ActivateRegion_Visit);
}
