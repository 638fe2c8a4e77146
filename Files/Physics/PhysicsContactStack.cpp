/*
 * Gathers contacts into one record per fixture pair and lets callers filter and query them.
 * AddContact finds a pair's record through index_, an open-addressed hash whose slots count as
 * filled only while their generation equals generation_, so a new frame discards them all without
 * clearing. Apart from that, s_Pairs mirrors the object-pair keys of g_CollisionPass for
 * PhysicsContact_Wanted, and PhysicsContact_SyncPairs has to run again when those keys change.
 * PhysicsContact_GetData reads the world's current contact record.
 */
#include "Files/Physics/PhysicsContactStack.h"

#include <cstring>
#include <utility>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Box2D.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr int32_t kContactGrowth = 10;
}

PhysicsContactStack::PhysicsContactStack() {
  records = static_cast<PhysicsContactRecord*>(
      MemoryManager::Alloc(sizeof(PhysicsContactRecord) * kContactGrowth, __FILE__, __LINE__, true));
  if (records != nullptr) capacity = kContactGrowth;
}

PhysicsContactStack::~PhysicsContactStack() { MemoryManager::Free(records); }

namespace {

bool SamePair(const PhysicsContactRecord& r, const PhysicsBoundFixture* a, const PhysicsBoundFixture* b) {
  return (r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a);
}

size_t PairHash(const PhysicsBoundFixture* a, const PhysicsBoundFixture* b) {
  auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  // Ordering the addresses gives (a, b) and (b, a) the same hash, as SamePair accepts either
  // order.
  if (x > y) std::swap(x, y);
  uint64_t h = (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(y) + 0x632BE59BD9B4E019ull);
  h ^= h >> 29;
  return static_cast<size_t>(h * 0xBF58476D1CE4E5B9ull >> 17);
}

}  // namespace

// The slot of the pair's record, or the empty slot where it would go.
PhysicsContactStack::Slot* PhysicsContactStack::Find(const PhysicsBoundFixture* a, const PhysicsBoundFixture* b) {
  // The mask works because Reindex makes the size a power of two. index_ must not be empty here,
  // and it needs a free slot or the probe for an unknown pair would not end.
  const size_t mask = index_.size() - 1;
  for (size_t at = PairHash(a, b) & mask;; at = (at + 1) & mask) {
    Slot& slot = index_[at];
    // A slot from an older generation counts as empty and ends the probe. Slots are not released
    // singly within a generation, so a probe chain has no gaps.
    if (slot.generation != generation_) return &slot;
    if (slot.record < count && SamePair(records[slot.record], a, b)) return &slot;
  }
}

void PhysicsContactStack::Reindex() {
  size_t size = 64;
  while (size < static_cast<size_t>(capacity) * 4) size *= 2;
  index_.assign(size, Slot{});
  ++generation_;
  for (int32_t k = 0; k < count; ++k) {
    Slot* slot = Find(records[k].fixtureA, records[k].fixtureB);
    slot->generation = generation_;
    slot->record = k;
  }
}

// Merges further manifolds of a known pair into its record; only a new pair takes a new one. A
// manifold beyond kPhysicsManifoldsPerContact is dropped with a warning, and the record keeps
// those it has.
void PhysicsContactStack::AddContact(PhysicsBoundFixture* a, PhysicsBoundFixture* b,
                                     const PhysicsWorldManifold& manifold) {
  // A new frame's first contact: every slot of the last one is stale.
  if (count == 0) ++generation_;
  if (index_.size() < static_cast<size_t>(capacity) * 2 || index_.empty()) Reindex();
  Slot* slot = Find(a, b);
  if (slot->generation == generation_) {
    PhysicsContactRecord& r = records[slot->record];
    if (r.manifoldCount == kPhysicsManifoldsPerContact) {
      ErrorConsole->Output("WARNING: Too many manifolds in collision\n");
      return;
    }
    r.worldManifolds[r.manifoldCount++] = manifold;
    return;
  }
  if (count == capacity) {
    const int32_t grown = capacity + kContactGrowth;
    auto* more = static_cast<PhysicsContactRecord*>(
        MemoryManager::Alloc(sizeof(PhysicsContactRecord) * static_cast<uint64_t>(grown), __FILE__, __LINE__, true));
    // Nothing has been written to the slot yet, so giving up here leaves the records and the index
    // consistent; only this contact is lost.
    if (more == nullptr) return;
    for (int32_t k = 0; k < count; ++k) more[k] = records[k];
    MemoryManager::Free(records);
    records = more;
    capacity = grown;
    if (index_.size() < static_cast<size_t>(capacity) * 2) {
      Reindex();
      // Reindex replaced the slot array, so the pointer found earlier is no longer valid.
      slot = Find(a, b);
    }
  }
  slot->generation = generation_;
  slot->record = count;
  PhysicsContactRecord& r = records[count++];
  // The storage is reused from frame to frame, so the old contents are cleared first.
  r = PhysicsContactRecord{};
  r.manifoldCount = 1;
  r.fixtureA = a;
  r.fixtureB = b;
  r.worldManifolds[0] = manifold;
}

// Fixtures are nulled in place instead of removing the record, because index_ refers to records by
// position. PhysicsContact_Instance then yields null for that side.
void PhysicsContactStack::ForgetFixture(const PhysicsBoundFixture* fixture) {
  for (int32_t k = 0; k < count; ++k) {
    if (records[k].fixtureA == fixture) records[k].fixtureA = nullptr;
    if (records[k].fixtureB == fixture) records[k].fixtureB = nullptr;
  }
}

namespace {

// The collision-pair set's keys as last seen, and an open-addressed table of
// them (a power of two at least twice their count; kNoKey marks a free
// slot, and a key equal to it is looked up in the copy instead).
struct PairTable {
  std::vector<uint64_t> keys;
  std::vector<uint64_t> slots;
  bool synced = false;
};
PairTable s_Pairs;
constexpr uint64_t kNoKey = ~0ull;

size_t KeyHash(uint64_t key) {
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDull;
  key ^= key >> 33;
  return static_cast<size_t>(key);
}

uint64_t ObjectPairKey(int32_t a, int32_t b) {
  const auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  // The smaller index goes in the low half, so the order of the arguments does not matter: (7, 3)
  // and (3, 7) both give 0x0000000700000003. Compared as unsigned, -1 is the largest value, and
  // (-1, -1) gives kNoKey.
  const uint32_t lo = ua < ub ? ua : ub, hi = ua < ub ? ub : ua;
  return static_cast<uint64_t>(lo) | (static_cast<uint64_t>(hi) << 32);
}

bool PairTableHas(uint64_t key) {
  if (key == kNoKey) {
    for (uint64_t k : s_Pairs.keys)
      if (k == key) return true;
    return false;
  }
  // At least half the slots are free, so the probe reaches either the key or a free slot. The
  // table must have been built by PhysicsContact_SyncPairs, as size() - 1 is no valid mask for an
  // empty one.
  const size_t mask = s_Pairs.slots.size() - 1;
  for (size_t at = KeyHash(key) & mask;; at = (at + 1) & mask) {
    const uint64_t k = s_Pairs.slots[at];
    if (k == key) return true;
    if (k == kNoKey) return false;
  }
}

}  // namespace

void PhysicsContact_SyncPairs() {
  const CollisionPassState& s = g_CollisionPass;
  const auto count = static_cast<size_t>(s.pairKeyCount > 0 && s.pairKeys != nullptr ? s.pairKeyCount : 0);
  // Comparing the contents makes repeated calls cheap: the table is rebuilt only when a key, the
  // order or the count differs.
  if (s_Pairs.synced && s_Pairs.keys.size() == count &&
      (count == 0 || std::memcmp(s_Pairs.keys.data(), s.pairKeys, count * sizeof(uint64_t)) == 0))
    return;
  s_Pairs.keys.assign(s.pairKeys, s.pairKeys + count);
  size_t size = 16;
  while (size < count * 2) size *= 2;
  s_Pairs.slots.assign(size, kNoKey);
  const size_t mask = size - 1;
  for (uint64_t key : s_Pairs.keys) {
    // Stored in a slot this key would look free, so it stays only in the keys copy, where
    // PairTableHas searches for it.
    if (key == kNoKey) continue;
    size_t at = KeyHash(key) & mask;
    while (s_Pairs.slots[at] != kNoKey && s_Pairs.slots[at] != key) at = (at + 1) & mask;
    s_Pairs.slots[at] = key;
  }
  s_Pairs.synced = true;
}

bool PhysicsContact_Wanted(const CInstance* a, const CInstance* b) {
  // The dispatch skips a side without an instance.
  if (a == nullptr || b == nullptr) return false;
  // Without an object on either side no event can be found.
  if (a->i_objectType == nullptr && b->i_objectType == nullptr && !Event_HasRunner()) return false;
  // Covers the first query only; later changes to the key set are not noticed here.
  if (!s_Pairs.synced) PhysicsContact_SyncPairs();
  // No set was built: any two objects may have events for each other.
  if (s_Pairs.keys.empty()) return true;
  return PairTableHas(ObjectPairKey(a->i_objindex, b->i_objindex));
}

CInstance* PhysicsContact_Instance(const PhysicsBoundFixture* fixture) {
  if (fixture == nullptr || fixture->owner == nullptr || fixture->owner->body == nullptr) return nullptr;
  return Box2D_BodyInstance(fixture->owner->body);
}

// Treats the points of all manifolds as one run. With manifolds of 2 and 1 points, index 2 is
// point 0 of the second. Past the end it returns null and leaves inManifold unwritten.
const PhysicsWorldManifold* PhysicsContact_Point(const PhysicsContactRecord* record, int32_t index,
                                                 int32_t* inManifold) {
  if (record == nullptr || index < 0) return nullptr;
  int32_t before = 0;
  for (int32_t m = 0; m < record->manifoldCount; ++m) {
    const PhysicsWorldManifold& manifold = record->worldManifolds[m];
    if (index < before + manifold.pointCount) {
      *inManifold = index - before;
      return &manifold;
    }
    before += manifold.pointCount;
  }
  return nullptr;
}

// Needs a current contact in which the instance takes part. When it returns false, nx and ny are
// left as they were.
bool PhysicsContact_GetData(CPhysicsWorld* world, CInstance* instance, int32_t index, float* nx, float* ny) {
  if (world == nullptr || instance == nullptr) return false;
  const PhysicsContactRecord* r = world->currentContact;
  if (r == nullptr) return false;
  const CInstance* a = PhysicsContact_Instance(r->fixtureA);
  const CInstance* b = PhysicsContact_Instance(r->fixtureB);
  if (instance != a && instance != b) return false;
  int32_t at = 0;
  const PhysicsWorldManifold* m = PhysicsContact_Point(r, index, &at);
  if (m == nullptr) return false;
  // Seen from the side owning fixture B the normal turns round.
  const bool sideB = r->fixtureB != nullptr && r->fixtureB->owner == instance->i_physicsObject;
  *nx = sideB ? -m->normalX : m->normalX;
  *ny = sideB ? -m->normalY : m->normalY;
  return true;
}
