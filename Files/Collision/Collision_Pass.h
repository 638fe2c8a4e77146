#pragma once
// The collision pass: objects with collision events are marked at game
// start, moved or reshaped instances are queued for a tree refresh and as
// candidates, and each step the candidates search their trees, the found
// pairs are tested precisely and get their collision events.
#include <cstdint>

class CInstance;
struct CInstanceLink;

// An engine-wide list of instances linked through one of their links.
struct CollisionInstanceList {
  CInstance* first = nullptr;
  CInstance* last = nullptr;
  CInstanceLink CInstance::*link = nullptr;

  void PushFront(CInstance* instance);
  void Unlink(CInstance* instance);
  bool Contains(const CInstance* instance) const;
  void Clear();
};

struct CollisionPair {
  CInstance* a;
  CInstance* b;
};

struct CollisionPassState {
  CollisionInstanceList pending;  // tree entries to refresh
  CollisionInstanceList candidates;  // to test in the next pass
  CollisionPair* pairs = nullptr;
  int32_t pairCount = 0;
  int32_t pairCapacity = 0;
  int32_t stamp = 0;  // number of the current pass
  uint32_t exclusionMask = 0x108003;  // left out of a rebuild
  // Pairs of object indices that may collide: low | high << 32.
  uint64_t* pairKeys = nullptr;
  int32_t pairKeyCount = 0;
  int32_t pairKeyCapacity = 0;
};
extern CollisionPassState g_CollisionPass;

// Instances with any of these flags never collide.
constexpr uint32_t kInstanceNotLive = 0x100003;

// The whole-pixel collision option of the game's options.
bool Collision_WholePixel();
// Instances with any of these flags stay out of the collision trees (a
// rollback game adds the managed flag) and are tested one by one instead.
extern uint32_t CollisionTreeFlagMask;

void CreateColPairs();
bool CollisionPairSet_Contains(int32_t objectA, int32_t objectB);
void MarkForCollisionEvents(CInstance* instance);
void FlushCollisionTreeUpdates();
void CollisionTree_RemoveInstance(CInstance* instance);
// Moves the entry from the previous box to the current one, when the
// instance qualifies for its tree.
void CollisionTree_UpdateInstance(CInstance* instance, const float* previousBox);
void ResetCollisionTrees();
void RebuildCollisionTrees(bool clearQueriedFlags);
bool Instance_InCollisionSpace(const void* object, int32_t space);
void HandleCollision();
void CollisionPairs_Add(CInstance* a, CInstance* b);
bool CollisionPair_Visit(void* found, void* querying);
void ProcessCollisionPair(const CollisionPair& pair);
// Frees the trees, the pair array and the pair set; empties the lists.
void Collision_Shutdown();
// The box with min <= max on both axes.
void Collision_NormaliseBox(const float* box, float* out);
