#pragma once
// The particle system a physics world owns: our own solver, in metres and
// seconds. Particles live in parallel buffers; a group is a contiguous range
// of them, kept contiguous when zombies are compacted and when groups are
// joined. The motion is approximate (a grid of neighbours, a density and
// pressure pass, damping, gravity, pushes out of fixtures); the operations
// and their results are exact.
#include <cstdint>
#include <vector>

class b2World;

// Particle flags. Zombie, wall, viscous, powder and tensile act on the
// motion; the others are stored and reported only.
constexpr uint32_t PARTICLE_ZOMBIE = 1u << 1;
constexpr uint32_t PARTICLE_WALL = 1u << 2;
constexpr uint32_t PARTICLE_VISCOUS = 1u << 5;
constexpr uint32_t PARTICLE_POWDER = 1u << 6;
constexpr uint32_t PARTICLE_TENSILE = 1u << 7;

// The most vertices a particle polygon holds.
constexpr int32_t kParticlePolygonMax = 32;
// Whatever the maximum count says, a system holds at most this many
// particles: a huge group shape cannot take all memory.
constexpr int32_t kParticleCeiling = 1000000;

struct ParticleVec {
  float x, y;
};
struct ParticleColour {
  uint8_t r, g, b, a;
};

// A circle about the origin or a convex polygon, in its own frame.
struct ParticleShape {
  enum Kind : uint8_t { None, Circle, Polygon };
  Kind kind = None;
  float radius = 0.0f;
  std::vector<ParticleVec> vertices;  // polygons: counter-clockwise once built
  std::vector<ParticleVec> normals;  // one per edge, outward

  void SetCircle(float r);
  void SetBox(float halfWidth, float halfHeight);
  // An empty polygon to add vertices to.
  void SetEmptyPolygon();
  // The convex hull of the points (near-equal points welded); fewer than
  // three distinct points, or points on one line, give a 2 x 2 box.
  void SetPolygon(const ParticleVec* points, int32_t count);
  // Whether the point, given in the shape's frame, lies inside (edges count).
  bool Contains(ParticleVec p) const;
};

struct ParticleGroupDef {
  uint32_t flags = 0, groupFlags = 0;
  ParticleVec position{0.0f, 0.0f};
  float angle = 0.0f;
  ParticleVec linearVelocity{0.0f, 0.0f};
  float angularVelocity = 0.0f;
  ParticleColour colour{0, 0, 0, 0};
  float strength = 1.0f;
  bool destroyAutomatically = true;
  int32_t userData = 0;
  ParticleShape shape;
};

struct ParticleGroup {
  int32_t first = 0, last = 0;  // the index range [first, last)
  uint32_t groupFlags = 0;
  float strength = 1.0f;
  int32_t userData = 0;
  ParticleVec position{0.0f, 0.0f};  // the group's transform
  float angle = 0.0f;
  bool destroyAutomatically = true;
  int32_t Count() const { return last - first; }
};

struct ParticleGroupStatistics {
  float mass = 0, inertia = 0;
  ParticleVec centre{0, 0}, linearVelocity{0, 0};
  float angularVelocity = 0;
};

// Contacts a particle makes with the neighbours after it in the step's
// search: its nearest this many of at most kParticleContactCandidates looked
// at (a fluid at rest has about six neighbours in reach).
constexpr int32_t kParticleContactsEach = 16;
constexpr int32_t kParticleContactCandidates = 64;

class PhysicsParticleSystem {
 public:
  PhysicsParticleSystem() = default;
  PhysicsParticleSystem(const PhysicsParticleSystem&) = delete;
  PhysicsParticleSystem& operator=(const PhysicsParticleSystem&) = delete;
  ~PhysicsParticleSystem();

  int32_t Count() const { return static_cast<int32_t>(positions.size()); }
  // The new particle's index; -1 when the maximum count (or the ceiling)
  // is reached.
  int32_t CreateParticle(uint32_t flags, ParticleVec position, ParticleVec velocity, ParticleColour colour,
                         int32_t userData);
  // Marks the particle a zombie; it goes at the next step. 0 <= index < count.
  void DestroyParticle(int32_t index);
  // Marks every particle inside the shape placed at (position, angle).
  void DestroyInShape(const ParticleShape& shape, ParticleVec position, float angle);
  // The group's particles fill its shape on a grid of the particle stride,
  // until the maximum count; a shape spanning over 10 million grid cells
  // makes an empty group.
  ParticleGroup* CreateGroup(const ParticleGroupDef& def);
  // b's particles move next to a's and join it; b is destroyed.
  void JoinGroups(ParticleGroup* a, ParticleGroup* b);
  void DestroyGroupParticles(ParticleGroup* group);
  ParticleGroupStatistics Statistics(const ParticleGroup& group) const;
  // A group that no longer exists (or null) is not live.
  bool IsLive(const ParticleGroup* group) const;

  // The engine's group ids: slots of this table; a destroyed group's slot
  // is emptied. Empty slots are reused first; the table grows by half.
  std::vector<ParticleGroup*> slots;
  int32_t TakeSlot(ParticleGroup* group);
  ParticleGroup* Slot(int32_t id) const;

  // Settings: radius (metres), density, damping, gravity scale, maximum
  // count (0: no maximum).
  void SetRadius(float radius);
  float Radius() const { return diameter_ * 0.5f; }
  float Diameter() const { return diameter_; }
  float Stride() const { return 0.75f * diameter_; }
  float ParticleMass() const { return density * Stride() * Stride(); }
  float density = 1.0f;
  float damping = 1.0f;
  float gravityScale = 1.0f;
  int32_t maxCount = 0;

  // One step of h seconds under gravity (gx, gy): zombies go first, then
  // the forces; the fixtures of the world (may be null) stop the moves.
  void Step(b2World* world, float h, float gx, float gy);

  // The buffers, by particle index.
  std::vector<ParticleVec> positions, velocities;
  std::vector<uint32_t> flags;
  std::vector<ParticleColour> colours;
  std::vector<int32_t> userData;
  std::vector<ParticleGroup*> groupOf;  // null for single particles

  // True when every live group covers its own contiguous range and the
  // particles' group entries agree with the ranges.
  bool GroupsContiguous() const;
  int32_t GroupCount() const { return static_cast<int32_t>(groups_.size()); }
  // The pairs the last step found in contact.
  int32_t ContactCount() const { return static_cast<int32_t>(contacts_.size()); }

 private:
  struct Contact {
    int32_t a, b;
    float weight;
    ParticleVec normal;
  };
  bool Full() const;
  void Append(uint32_t flags, ParticleVec position, ParticleVec velocity, ParticleColour colour, int32_t userData,
              ParticleGroup* group);
  void RemoveZombies();
  void RebuildRanges();
  void DestroyGroup(ParticleGroup* group);
  void FindContacts();
  void ApplyForces(float h);

  float diameter_ = 1.0f;
  std::vector<ParticleGroup*> groups_;  // live groups
  // Scratch of the step, kept for its capacity.
  std::vector<Contact> contacts_;
  struct Proxy {
    int32_t cellX, cellY, index;
  };
  std::vector<Proxy> proxies_;
  std::vector<float> weights_;
  std::vector<ParticleVec> accumulation_;
};
