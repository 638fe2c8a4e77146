#pragma once
// The contacts a world step gathers, one record per touching pair of bound
// fixtures, run as collision events after the step.
#include <cstdint>
#include <vector>

class CInstance;
struct CPhysicsWorld;
struct PhysicsBoundFixture;

// One manifold in world coordinates (metres); separations are not kept.
struct PhysicsWorldManifold {
  int32_t pointCount = 0;
  float normalX = 0.0f, normalY = 0.0f;
  float pointsX[2] = {0, 0};
  float pointsY[2] = {0, 0};
};

constexpr int32_t kPhysicsManifoldsPerContact = 8;

struct PhysicsContactRecord {
  int32_t manifoldCount = 0;
  PhysicsBoundFixture* fixtureA = nullptr;  // null once that fixture was removed
  PhysicsBoundFixture* fixtureB = nullptr;
  PhysicsWorldManifold worldManifolds[kPhysicsManifoldsPerContact];
};

// A flat array of whole records; grows by 10 and keeps its capacity for the
// world's life. A pair's record is found through an open-addressed index of
// the array, so a frame of many contacts does not search it end to end;
// the index empties itself when the count has gone back to 0.
struct PhysicsContactStack {
  PhysicsContactRecord* records = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  PhysicsContactStack();
  ~PhysicsContactStack();
  PhysicsContactStack(const PhysicsContactStack&) = delete;
  PhysicsContactStack& operator=(const PhysicsContactStack&) = delete;

  // One manifold of the pair (in either order) into its record; a ninth in
  // one frame is dropped with a warning.
  void AddContact(PhysicsBoundFixture* a, PhysicsBoundFixture* b, const PhysicsWorldManifold& manifold);
  // Every record's reference to the fixture becomes null.
  void ForgetFixture(const PhysicsBoundFixture* fixture);

 private:
  struct Slot {
    uint32_t generation = 0;  // the slot is empty unless this is the current one
    int32_t record = 0;
  };
  std::vector<Slot> index_;
  uint32_t generation_ = 0;
  Slot* Find(const PhysicsBoundFixture* a, const PhysicsBoundFixture* b);
  void Reindex();
};

// Whether a contact of the two instances' bodies can run a collision event:
// their objects form a pair of the collision-pair set and one of them is an
// object that exists (or events go to a stand-in runner). With no set any
// two objects may have events for each other. Constant time: the set is
// copied into a hash of its keys, brought up to date by
// PhysicsContact_SyncPairs (once per Box2D step).
bool PhysicsContact_Wanted(const CInstance* a, const CInstance* b);
void PhysicsContact_SyncPairs();

// The instance a record side stands for, or null.
CInstance* PhysicsContact_Instance(const PhysicsBoundFixture* fixture);

// True with the normal of contact point `index` of the collision event being
// run, as seen from the instance (pointing from it towards the other).
bool PhysicsContact_GetData(CPhysicsWorld* world, CInstance* instance, int32_t index, float* normalX, float* normalY);
// The manifold and the point's place in it for a point index, or null.
const PhysicsWorldManifold* PhysicsContact_Point(const PhysicsContactRecord* record, int32_t index,
                                                 int32_t* inManifold);
