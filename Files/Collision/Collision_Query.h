#pragma once
// The instance-side cores of the collision and instance-finding builtins:
// which instances of a target meet a point, rectangle, ellipse or line, lie
// at a point, how many a target has and which is nearest or furthest. The
// rectangle and line cores fill the trees on demand and search them.
//
// Targets: -3 every instance, 100000 and up an instance id, 0 to 99999 an
// object with its descendants; other negative values match nothing. With a
// list every hit is appended (as a pointer value) and the result is null.
#include <cstdint>

class CInstance;
class CObjectType;
class CDsList;
struct QVObjectBase;

// Shared by the tree visitors of one core at a time.
struct CollisionQueryState {
  int32_t target = 0;
  CInstance* result = nullptr;
  CDsList* list = nullptr;
  CInstance* self = nullptr;
  bool precise = false;
  bool notMe = false;
  bool free = true;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
extern CollisionQueryState g_CollisionQuery;

// -1 nothing to test, 1 search the tree, 2 walk the instances directly.
int32_t PrepareCollisionTree(int32_t target, CObjectType** object);
// Inserts an instance with its (recomputed when dirty) box into its tree.
void CollisionTree_InsertInstance(CInstance* instance);
// Live, and of the target.
bool Collision_TargetMatches(const CInstance* instance, int32_t target);
// Appends the hit to the list and goes on, or records it and stops (false).
bool Collision_TakeHit(CInstance* instance);

CInstance* Command_CollisionPoint(CInstance* self, int32_t target, bool precise, bool notMe, CDsList* list, float x,
                                  float y);
CInstance* Command_CollisionRectangle(CInstance* self, int32_t space, int32_t target, bool precise, bool notMe,
                                      CDsList* list, float x1, float y1, float x2, float y2);
CInstance* Command_CollisionEllipse(CInstance* self, int32_t target, bool precise, bool notMe, CDsList* list, float x1,
                                    float y1, float x2, float y2);
CInstance* Command_CollisionLine(CInstance* self, int32_t space, int32_t target, bool precise, bool notMe,
                                 CDsList* list, float x1, float y1, float x2, float y2);
CInstance* Command_InstancePosition(int32_t space, int32_t target, CDsList* list, float x, float y);
int32_t Command_InstanceNumber(int32_t target);
CInstance* Command_InstanceNearest(int32_t target, float x, float y);
CInstance* Command_InstanceFurthest(int32_t target, float x, float y);

bool CollisionRectangle_Visit(void* data, void* context);
bool CollisionLine_Visit(void* data, void* context);
