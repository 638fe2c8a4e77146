/*
 * Simulates a particle fluid whose data lies in parallel arrays, one entry per particle in each.
 * Groups own contiguous index ranges of those arrays, and each operation that moves particles has
 * to restore those ranges. Destroying only marks a particle; the next Step removes the marked ones
 * first, then adds gravity, finds close pairs on a grid, turns them into velocity changes, limits
 * the speeds and hands the arrays to Box2D_MoveParticles. Particle indices therefore hold only
 * until a removal or a joining of groups shifts them.
 */
#include "Files/Physics/Physics_Particles.h"

#include <algorithm>
#include <cmath>

#include "Files/Physics/Physics_Box2D.h"

namespace {

// Strengths of the force terms (per unit weight, scaled by the critical
// velocity, the speed that crosses one diameter in a step).
constexpr float kPressureStrength = 0.05f;
constexpr float kViscousStrength = 0.25f;
constexpr float kPowderStrength = 0.5f;
constexpr float kTensionPressure = 0.1f;
constexpr float kTensionNormal = 0.2f;
// Summed contact weight below which a particle exerts no pressure; kMaxWeight caps the sum, so one
// particle contributes at most 5 - 1 = 4.
constexpr float kMinWeight = 1.0f;
constexpr float kMaxWeight = 5.0f;
// Points closer than this (squared, metres) are one point of a polygon.
constexpr float kWeldDistanceSquared = 0.0025f;
// Cells past this from the origin are all one cell: no overflow on huge or
// broken positions.
constexpr float kCellLimit = 1.0e8f;
// The most grid cells a group's shape is searched over.
constexpr double kMaxFillCells = 1.0e7;

float Cross(ParticleVec a, ParticleVec b) { return a.x * b.y - a.y * b.x; }
float Dot(ParticleVec a, ParticleVec b) { return a.x * b.x + a.y * b.y; }
ParticleVec Sub(ParticleVec a, ParticleVec b) { return {a.x - b.x, a.y - b.y}; }

// Maps a coordinate to its grid cell: 1.2 with cells of 0.5 is cell 2, and -0.1 is cell -1. The
// negated comparison also catches a value that is not a number, whose cast to an integer would be
// undefined.
int32_t CellOf(float v, float inverseCell) {
  const float c = std::floor(v * inverseCell);
  if (!(c > -kCellLimit)) return static_cast<int32_t>(-kCellLimit);
  if (!(c < kCellLimit)) return static_cast<int32_t>(kCellLimit);
  return static_cast<int32_t>(c);
}

}  // namespace

// ---- shapes ----

void ParticleShape::SetCircle(float r) {
  kind = Circle;
  radius = r;
  vertices.clear();
  normals.clear();
}

// Corners run in the order that SetPolygon also produces, with normals[i] pointing out of the edge
// from corner i to the next. Contains relies on that pairing.
void ParticleShape::SetBox(float hw, float hh) {
  kind = Polygon;
  radius = 0.0f;
  vertices = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  normals = {{0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}};
}

void ParticleShape::SetEmptyPolygon() {
  kind = Polygon;
  radius = 0.0f;
  vertices.clear();
  normals.clear();
}

// Builds the convex hull of the points. Those past kParticlePolygonMax, those that are not finite
// and those within 0.05 metres of one already kept are dropped, so the result can have fewer
// corners than were passed in.
void ParticleShape::SetPolygon(const ParticleVec* points, int32_t count) {
  count = std::min(count, kParticlePolygonMax);
  std::vector<ParticleVec> ps;
  for (int32_t i = 0; i < count; ++i) {
    const ParticleVec v = points[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) continue;
    bool unique = true;
    for (const ParticleVec& q : ps) {
      const ParticleVec d = Sub(v, q);
      if (Dot(d, d) < kWeldDistanceSquared) unique = false;
    }
    if (unique) ps.push_back(v);
  }
  // Gift wrapping from the right-most (then lowest) point.
  std::vector<ParticleVec> hull;
  if (ps.size() >= 3) {
    size_t start = 0;
    for (size_t i = 1; i < ps.size(); ++i)
      if (ps[i].x > ps[start].x || (ps[i].x == ps[start].x && ps[i].y < ps[start].y)) start = i;
    size_t current = start;
    // One corner is added per round until the walk is back at the start. The bound ends the loop
    // even if rounding keeps it from getting there.
    for (size_t guard = 0; guard <= ps.size(); ++guard) {
      hull.push_back(ps[current]);
      size_t next = 0;
      for (size_t j = 1; j < ps.size(); ++j) {
        if (next == current) {
          next = j;
          continue;
        }
        const ParticleVec r = Sub(ps[next], ps[current]), v = Sub(ps[j], ps[current]);
        const float c = Cross(r, v);
        // A point to the right of the candidate edge replaces it. Of points in one line the
        // farthest wins, so points along an edge do not become corners.
        if (c < 0.0f || (c == 0.0f && Dot(v, v) > Dot(r, r))) next = j;
      }
      current = next;
      if (current == start) break;
    }
  }
  // Fewer than three corners, or no area: the default box.
  float area = 0.0f;
  // This is twice the area, and it is positive for the winding that the hull walk gives.
  for (size_t i = 0; i < hull.size(); ++i) area += Cross(hull[i], hull[(i + 1) % hull.size()]);
  if (hull.size() < 3 || !(area > 1.0e-12f)) {
    SetBox(1.0f, 1.0f);
    return;
  }
  kind = Polygon;
  radius = 0.0f;
  vertices = hull;
  normals.clear();
  for (size_t i = 0; i < hull.size(); ++i) {
    const ParticleVec e = Sub(hull[(i + 1) % hull.size()], hull[i]);
    const float len = std::sqrt(Dot(e, e));
    // Turns the edge a quarter turn outwards: the edge (2, 0) gives (0, -1). The length is not
    // zero because the hull's points were kept apart above.
    normals.push_back({e.y / len, -e.x / len});
  }
}

// Takes a point in the shape's own frame; a point exactly on the border counts as inside. For a
// polygon it has to lie behind each edge, which works only for a convex outline.
bool ParticleShape::Contains(ParticleVec p) const {
  if (kind == Circle) return Dot(p, p) <= radius * radius;
  if (kind != Polygon || vertices.size() < 3 || normals.size() != vertices.size()) return false;
  for (size_t i = 0; i < vertices.size(); ++i)
    if (Dot(normals[i], Sub(p, vertices[i])) > 0.0f) return false;
  return true;
}

// ---- the system ----

PhysicsParticleSystem::~PhysicsParticleSystem() {
  // The system owns its groups, so pointers held elsewhere are invalid after this.
  for (ParticleGroup* g : groups_) delete g;
}

void PhysicsParticleSystem::SetRadius(float radius) { diameter_ = 2.0f * radius; }

// The one place where particles are added. The arrays share one index, so a new per-particle array
// has to be extended here, in the rotation in JoinGroups and in RemoveZombies.
void PhysicsParticleSystem::Append(uint32_t f, ParticleVec p, ParticleVec v, ParticleColour c, int32_t data,
                                   ParticleGroup* group) {
  positions.push_back(p);
  velocities.push_back(v);
  flags.push_back(f);
  colours.push_back(c);
  userData.push_back(data);
  groupOf.push_back(group);
}

bool PhysicsParticleSystem::Full() const {
  // A maxCount of zero or less means no limit of its own; kParticleCeiling holds either way.
  return (maxCount > 0 && Count() >= maxCount) || Count() >= kParticleCeiling;
}

int32_t PhysicsParticleSystem::CreateParticle(uint32_t f, ParticleVec p, ParticleVec v, ParticleColour c,
                                              int32_t data) {
  if (Full()) return -1;
  Append(f, p, v, c, data, nullptr);
  return Count() - 1;
}

void PhysicsParticleSystem::DestroyParticle(int32_t index) {
  // Only marks the particle, so the other indices stay valid until the next Step. An index out of
  // range is ignored.
  if (index >= 0 && index < Count()) flags[static_cast<size_t>(index)] |= PARTICLE_ZOMBIE;
}

// Marks the particles inside a shape placed at a position and angle. Each particle is turned back
// by the angle, not the shape forward: at 90 degrees an offset of (0, 1) becomes (1, 0) in the
// shape's frame.
void PhysicsParticleSystem::DestroyInShape(const ParticleShape& shape, ParticleVec at, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  for (size_t i = 0; i < positions.size(); ++i) {
    // Into the shape's frame.
    const ParticleVec d = Sub(positions[i], at);
    if (shape.Contains({c * d.x + s * d.y, -s * d.x + c * d.y})) flags[i] |= PARTICLE_ZOMBIE;
  }
}

// Fills the shape with particles on a grid of Stride() spacing. The group is registered and
// returned even when no particle fits or the system is full, so the result can be empty but is not
// null.
ParticleGroup* PhysicsParticleSystem::CreateGroup(const ParticleGroupDef& def) {
  auto* group = new ParticleGroup;
  group->groupFlags = def.groupFlags;
  group->strength = def.strength;
  group->userData = def.userData;
  group->position = def.position;
  group->angle = def.angle;
  group->destroyAutomatically = def.destroyAutomatically;
  // New particles go at the end of the arrays, so the group's range starts here and stays
  // contiguous while it is filled.
  group->first = group->last = Count();
  groups_.push_back(group);
  const ParticleShape& shape = def.shape;
  float lowX = 0, lowY = 0, highX = 0, highY = 0;
  if (shape.kind == ParticleShape::Circle) {
    lowX = lowY = -shape.radius;
    highX = highY = shape.radius;
  } else if (shape.kind == ParticleShape::Polygon && !shape.vertices.empty()) {
    lowX = highX = shape.vertices[0].x;
    lowY = highY = shape.vertices[0].y;
    for (const ParticleVec& v : shape.vertices) {
      lowX = std::min(lowX, v.x), highX = std::max(highX, v.x);
      lowY = std::min(lowY, v.y), highY = std::max(highY, v.y);
    }
  }
  const float stride = Stride();
  // A shape too large for the stride (or broken numbers) is not searched;
  // whole-number steps, as a float sum could stop growing.
  const double cells = ((static_cast<double>(highX) - lowX) / stride + 1.0) *
                       ((static_cast<double>(highY) - lowY) / stride + 1.0);
  // Grid coordinates below 2^23 strides: each step moves a float.
  const double reach = std::max(std::max(std::fabs(lowX), std::fabs(highX)), std::max(std::fabs(lowY), std::fabs(highY)));
  if (shape.kind != ParticleShape::None && stride > 0.0f && std::isfinite(cells) && cells < kMaxFillCells &&
      reach / stride < 8388608.0) {
    const float c = std::cos(def.angle), s = std::sin(def.angle);
    // The grid is aligned to whole strides from the shape's origin, not to its edge: a low side of
    // -1 with a stride of 0.3 starts at -1.2.
    const float x0 = std::floor(lowX / stride) * stride, y0 = std::floor(lowY / stride) * stride;
    for (int64_t iy = 0; !Full(); ++iy) {
      const float y = y0 + static_cast<float>(iy) * stride;
      if (!(y < highY)) break;
      for (int64_t ix = 0; !Full(); ++ix) {
        const float x = x0 + static_cast<float>(ix) * stride;
        if (!(x < highX)) break;
        if (!shape.Contains({x, y})) continue;
        const ParticleVec p{def.position.x + c * x - s * y, def.position.y + s * x + c * y};
        const ParticleVec r = Sub(p, def.position);
        // The spin adds a velocity at right angles to the offset from the group's position: 2
        // radians per second at offset (1, 0) adds (0, 2).
        const ParticleVec v{def.linearVelocity.x - def.angularVelocity * r.y,
                            def.linearVelocity.y + def.angularVelocity * r.x};
        Append(def.flags, p, v, def.colour, def.userData, group);
      }
    }
  }
  group->last = Count();
  return group;
}

// Moves b's particles into a and deletes b, so the caller's pointer to b is dead afterwards. Group
// a keeps its own strength and user data and gains b's flags.
void PhysicsParticleSystem::JoinGroups(ParticleGroup* a, ParticleGroup* b) {
  if (a == b || !IsLive(a) || !IsLive(b)) return;
  // Rotate b's range next to a's in every buffer.
  auto rotate = [&](int32_t first, int32_t middle, int32_t last) {
    auto go = [&](auto& v) { std::rotate(v.begin() + first, v.begin() + middle, v.begin() + last); };
    go(positions), go(velocities), go(flags), go(colours), go(userData), go(groupOf);
  };
  // With a at 0..2 and b at 5..6, the order becomes 0 1 2 5 6 3 4. With b before a, it is moved up
  // to end where a begins. Groups in between shift as a block and stay contiguous.
  if (b->first >= a->last) rotate(a->last, b->first, b->last);
  else rotate(b->first, b->last, a->first);
  // Has to come before DestroyGroup, or particles would keep a pointer to the deleted group.
  for (int32_t i = 0; i < Count(); ++i)
    if (groupOf[static_cast<size_t>(i)] == b) groupOf[static_cast<size_t>(i)] = a;
  a->groupFlags |= b->groupFlags;
  b->first = b->last = 0;
  DestroyGroup(b);
  RebuildRanges();
}

void PhysicsParticleSystem::DestroyGroupParticles(ParticleGroup* group) {
  if (!IsLive(group)) return;
  for (int32_t i = group->first; i < group->last; ++i) flags[static_cast<size_t>(i)] |= PARTICLE_ZOMBIE;
}

// Adds up mass, centre and mean velocity in a first pass; the second needs those results to
// measure offsets and relative velocities. An empty group skips both divisions.
ParticleGroupStatistics PhysicsParticleSystem::Statistics(const ParticleGroup& g) const {
  ParticleGroupStatistics st;
  const float m = ParticleMass();
  for (int32_t i = g.first; i < g.last; ++i) {
    const ParticleVec p = positions[static_cast<size_t>(i)], v = velocities[static_cast<size_t>(i)];
    st.mass += m;
    st.centre.x += m * p.x, st.centre.y += m * p.y;
    st.linearVelocity.x += m * v.x, st.linearVelocity.y += m * v.y;
  }
  if (st.mass > 0.0f) {
    const float inv = 1.0f / st.mass;
    st.centre.x *= inv, st.centre.y *= inv;
    st.linearVelocity.x *= inv, st.linearVelocity.y *= inv;
  }
  for (int32_t i = g.first; i < g.last; ++i) {
    const ParticleVec p = Sub(positions[static_cast<size_t>(i)], st.centre);
    const ParticleVec v = Sub(velocities[static_cast<size_t>(i)], st.linearVelocity);
    st.inertia += m * Dot(p, p);
    st.angularVelocity += m * Cross(p, v);
  }
  // Angular momentum over inertia: two particles of mass 1 at x = 1 and x = -1, moving at 2 in
  // opposite directions along y, give 4 / 2 = 2. A single particle has no inertia about itself and
  // is not divided.
  if (st.inertia > 0.0f) st.angularVelocity /= st.inertia;
  return st;
}

// Compares addresses without reading through the pointer, so it can be asked about a group that
// may already be deleted.
bool PhysicsParticleSystem::IsLive(const ParticleGroup* group) const {
  return group != nullptr && std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

// Reuses the lowest free slot and grows the table when there is none, from 0 to 1, 3, 6 and then
// 10 entries. Slots do not move, so an id stays with its group until the group is destroyed and
// may then be given out again.
int32_t PhysicsParticleSystem::TakeSlot(ParticleGroup* group) {
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i] == nullptr) {
      slots[i] = group;
      return static_cast<int32_t>(i);
    }
  }
  const auto old = static_cast<int32_t>(slots.size());
  slots.resize(static_cast<size_t>((old + 1) * 3 / 2), nullptr);
  slots[static_cast<size_t>(old)] = group;
  return old;
}

ParticleGroup* PhysicsParticleSystem::Slot(int32_t id) const {
  return id >= 0 && id < static_cast<int32_t>(slots.size()) ? slots[static_cast<size_t>(id)] : nullptr;
}

// The group has to be in groups_, since erasing the end iterator is undefined, and no particle may
// still point to it. Clearing its slots makes Slot return null for its id.
void PhysicsParticleSystem::DestroyGroup(ParticleGroup* group) {
  groups_.erase(std::find(groups_.begin(), groups_.end(), group));
  for (ParticleGroup*& s : slots)
    if (s == group) s = nullptr;
  delete group;
}

// Recovers the ranges from groupOf alone. It takes the first and last particle of each group, so
// it is right only while the group's particles are adjacent. Groups without particles end up as
// the empty range 0..0.
void PhysicsParticleSystem::RebuildRanges() {
  for (ParticleGroup* g : groups_) g->first = g->last = -1;
  for (int32_t i = 0; i < Count(); ++i) {
    ParticleGroup* g = groupOf[static_cast<size_t>(i)];
    if (g == nullptr) continue;
    if (g->first < 0) g->first = i;
    g->last = i + 1;
  }
  for (ParticleGroup* g : groups_)
    if (g->first < 0) g->first = g->last = 0;
}

void PhysicsParticleSystem::RemoveZombies() {
  bool any = false;
  for (uint32_t f : flags) any |= (f & PARTICLE_ZOMBIE) != 0;
  if (!any) return;
  // Stable compaction keeps each group's survivors together.
  size_t n = 0;
  for (size_t i = 0; i < flags.size(); ++i) {
    if ((flags[i] & PARTICLE_ZOMBIE) != 0) continue;
    // n is never ahead of i, so no entry is overwritten before it has been read. With particle 1
    // of 0..3 marked, old 2 and 3 become 1 and 2.
    positions[n] = positions[i];
    velocities[n] = velocities[i];
    flags[n] = flags[i];
    colours[n] = colours[i];
    userData[n] = userData[i];
    groupOf[n] = groupOf[i];
    ++n;
  }
  positions.resize(n), velocities.resize(n), flags.resize(n), colours.resize(n), userData.resize(n), groupOf.resize(n);
  RebuildRanges();
  // Runs backwards because DestroyGroup erases from groups_. The ranges have to be rebuilt first,
  // as Count() depends on them.
  for (size_t k = groups_.size(); k-- > 0;) {
    ParticleGroup* g = groups_[k];
    if (g->destroyAutomatically && g->Count() == 0) DestroyGroup(g);
  }
}

// Checks the range invariant in both directions and changes nothing: each index in a group's range
// names that group, and each grouped particle lies inside the range of a live group.
bool PhysicsParticleSystem::GroupsContiguous() const {
  for (const ParticleGroup* g : groups_) {
    if (g->first < 0 || g->last < g->first || g->last > Count()) return false;
    for (int32_t i = g->first; i < g->last; ++i)
      if (groupOf[static_cast<size_t>(i)] != g) return false;
  }
  for (int32_t i = 0; i < Count(); ++i) {
    const ParticleGroup* g = groupOf[static_cast<size_t>(i)];
    if (g != nullptr && (!IsLive(g) || i < g->first || i >= g->last)) return false;
  }
  return true;
}

// ---- the step ----

void PhysicsParticleSystem::FindContacts() {
  contacts_.clear();
  const float d = diameter_;
  if (!(d > 0.0f)) return;
  // Cells are one diameter wide, so two particles in contact are in the same cell or in
  // neighbouring ones.
  const float inverse = 1.0f / d;
  proxies_.clear();
  for (int32_t i = 0; i < Count(); ++i) {
    const ParticleVec p = positions[static_cast<size_t>(i)];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    proxies_.push_back({CellOf(p.x, inverse), CellOf(p.y, inverse), i});
  }
  auto before = [](const Proxy& a, const Proxy& b) {
    return a.cellY != b.cellY ? a.cellY < b.cellY : a.cellX < b.cellX;
  };
  // Sorted by row and then by column, so the cells searched below are consecutive runs of the
  // list. Only later entries are looked at, which finds a pair from one side and not twice.
  std::sort(proxies_.begin(), proxies_.end(), before);
  const float dd = d * d;
  // Each particle's nearest few of the next neighbours it looks at, nearest
  // first: a crowd on one spot costs a step linear in its size.
  struct Near {
    int32_t index;
    float q;
  };
  Near nearest[kParticleContactsEach];
  int32_t found = 0, looked = 0;
  auto consider = [&](int32_t a, int32_t b) {
    ++looked;
    const ParticleVec delta = Sub(positions[static_cast<size_t>(b)], positions[static_cast<size_t>(a)]);
    const float q = Dot(delta, delta);
    if (q >= dd) return;
    // Once the list is full, a candidate no nearer than the last entry is dropped; a nearer one
    // replaces that entry and is moved forward to its place.
    if (found == kParticleContactsEach && q >= nearest[found - 1].q) return;
    int32_t at = found < kParticleContactsEach ? found++ : found - 1;
    for (; at > 0 && nearest[at - 1].q > q; --at) nearest[at] = nearest[at - 1];
    nearest[at] = {b, q};
  };
  const size_t count = proxies_.size();
  for (size_t k = 0; k < count; ++k) {
    const Proxy& p = proxies_[k];
    found = looked = 0;
    // The same row: this cell after p, and the next cell.
    for (size_t j = k + 1; j < count && looked < kParticleContactCandidates && proxies_[j].cellY == p.cellY &&
                           proxies_[j].cellX <= p.cellX + 1;
         ++j)
      consider(p.index, proxies_[j].index);
    // The row below: three cells.
    const Proxy low{p.cellX - 1, p.cellY + 1, 0};
    // The next row sorts after p, so the search can start at k. The count in looked carries on
    // from the same row, so both searches share one limit.
    auto it = std::lower_bound(proxies_.begin() + static_cast<std::ptrdiff_t>(k), proxies_.end(), low, before);
    for (; it != proxies_.end() && looked < kParticleContactCandidates && it->cellY == p.cellY + 1 &&
           it->cellX <= p.cellX + 1;
         ++it)
      consider(p.index, it->index);
    const ParticleVec from = positions[static_cast<size_t>(p.index)];
    for (int32_t n = 0; n < found; ++n) {
      const ParticleVec delta = Sub(positions[static_cast<size_t>(nearest[n].index)], from);
      const float dist = std::sqrt(nearest[n].q);
      // Particles on one spot push along an arbitrary fixed normal.
      const ParticleVec normal =
          dist > 1.0e-9f ? ParticleVec{delta.x / dist, delta.y / dist} : ParticleVec{0.0f, -1.0f};
      // The weight is 1 when the particles coincide and falls to 0 at one diameter: half a
      // diameter apart gives 0.5. The normal points from the first particle to the second.
      contacts_.push_back({p.index, nearest[n].index, 1.0f - dist * inverse, normal});
    }
  }
}

// Changes velocities only. The contacts from FindContacts have to be current, and h has to be
// positive because critical divides by it; Step sees to both.
void PhysicsParticleSystem::ApplyForces(float h) {
  const size_t n = positions.size();
  const float critical = diameter_ / h;
  weights_.assign(n, 0.0f);
  for (const Contact& c : contacts_) {
    weights_[static_cast<size_t>(c.a)] += c.weight;
    weights_[static_cast<size_t>(c.b)] += c.weight;
  }
  // Pressure: crowded particles push apart.
  const float pressure = kPressureStrength * critical * 0.5f;
  for (const Contact& c : contacts_) {
    // Pressure starts once the summed weight passes 1. With a critical speed of 30, sums of 3 and
    // 2 and a contact weight of 0.5, the push is 0.75 * 0.5 * (2 + 1) = 1.125 for each side.
    const float wa = std::max(0.0f, std::min(weights_[static_cast<size_t>(c.a)], kMaxWeight) - kMinWeight);
    const float wb = std::max(0.0f, std::min(weights_[static_cast<size_t>(c.b)], kMaxWeight) - kMinWeight);
    const float f = pressure * c.weight * (wa + wb);
    ParticleVec& va = velocities[static_cast<size_t>(c.a)];
    ParticleVec& vb = velocities[static_cast<size_t>(c.b)];
    va.x -= f * c.normal.x, va.y -= f * c.normal.y;
    vb.x += f * c.normal.x, vb.y += f * c.normal.y;
  }
  // Damping of the approach speed, at most half of it per side.
  for (const Contact& c : contacts_) {
    ParticleVec& va = velocities[static_cast<size_t>(c.a)];
    ParticleVec& vb = velocities[static_cast<size_t>(c.b)];
    const float vn = Dot(Sub(vb, va), c.normal);
    if (vn >= 0.0f) continue;
    // vn is negative here, so k is too, and the signs below slow the approach. With damping 1,
    // weight 0.5 and vn = -4, k is -1 and the approach drops to 2. The cap of one half per side
    // stops the pair at most and cannot reverse it.
    const float k = std::min(0.5f * std::max(damping, 0.0f) * c.weight, 0.5f) * vn;
    va.x += k * c.normal.x, va.y += k * c.normal.y;
    vb.x -= k * c.normal.x, vb.y -= k * c.normal.y;
  }
  bool tensile = false;
  for (const Contact& c : contacts_) {
    const uint32_t f = flags[static_cast<size_t>(c.a)] | flags[static_cast<size_t>(c.b)];
    ParticleVec& va = velocities[static_cast<size_t>(c.a)];
    ParticleVec& vb = velocities[static_cast<size_t>(c.b)];
    // One flagged particle is enough, since f joins both sides' flags. Each side moves towards the
    // other's velocity by at most a quarter of the difference.
    if ((f & PARTICLE_VISCOUS) != 0) {
      const ParticleVec dv = Sub(vb, va);
      const float k = kViscousStrength * c.weight;
      va.x += k * dv.x, va.y += k * dv.y;
      vb.x -= k * dv.x, vb.y -= k * dv.y;
    }
    if ((f & PARTICLE_POWDER) != 0) {
      const float minWeight = 0.25f;
      // Powder pushes only when the particles are closer than three quarters of a diameter.
      if (c.weight > minWeight) {
        const float k = kPowderStrength * critical * (c.weight - minWeight) * 0.5f;
        va.x -= k * c.normal.x, va.y -= k * c.normal.y;
        vb.x += k * c.normal.x, vb.y += k * c.normal.y;
      }
    }
    tensile |= (f & PARTICLE_TENSILE) != 0;
  }
  if (tensile) {
    // Surface tension: the weighted normals pull the surface together.
    accumulation_.assign(n, ParticleVec{0.0f, 0.0f});
    for (const Contact& c : contacts_) {
      if (((flags[static_cast<size_t>(c.a)] | flags[static_cast<size_t>(c.b)]) & PARTICLE_TENSILE) == 0) continue;
      // Largest at half overlap, 0.25, and zero at both ends. The sums have to be complete for all
      // contacts before the second loop reads them.
      const float k = (1.0f - c.weight) * c.weight;
      accumulation_[static_cast<size_t>(c.a)].x -= k * c.normal.x;
      accumulation_[static_cast<size_t>(c.a)].y -= k * c.normal.y;
      accumulation_[static_cast<size_t>(c.b)].x += k * c.normal.x;
      accumulation_[static_cast<size_t>(c.b)].y += k * c.normal.y;
    }
    for (const Contact& c : contacts_) {
      if (((flags[static_cast<size_t>(c.a)] | flags[static_cast<size_t>(c.b)]) & PARTICLE_TENSILE) == 0) continue;
      // While the two sums together are below 2 the first term is negative and draws the pair
      // together; above 2 it pushes them apart.
      const float hsum = weights_[static_cast<size_t>(c.a)] + weights_[static_cast<size_t>(c.b)];
      const ParticleVec s = Sub(accumulation_[static_cast<size_t>(c.b)], accumulation_[static_cast<size_t>(c.a)]);
      const float fn =
          (kTensionPressure * (hsum - 2.0f) + kTensionNormal * Dot(s, c.normal)) * critical * c.weight * 0.5f;
      ParticleVec& va = velocities[static_cast<size_t>(c.a)];
      ParticleVec& vb = velocities[static_cast<size_t>(c.b)];
      va.x -= fn * c.normal.x, va.y -= fn * c.normal.y;
      vb.x += fn * c.normal.x, vb.y += fn * c.normal.y;
    }
  }
}

// Advances the system by h seconds. Marked particles go first, so they take no part in contacts,
// and a step that is not positive still removes them but moves nothing.
void PhysicsParticleSystem::Step(b2World* world, float h, float gx, float gy) {
  RemoveZombies();
  if (positions.empty() || !(h > 0.0f)) return;
  const size_t n = positions.size();
  const float ax = h * gravityScale * gx, ay = h * gravityScale * gy;
  for (size_t i = 0; i < n; ++i) {
    velocities[i].x += ax;
    velocities[i].y += ay;
  }
  FindContacts();
  ApplyForces(h);
  // No particle crosses more than a diameter a step.
  const float critical = diameter_ / h;
  const float limit = critical * critical;
  for (size_t i = 0; i < n; ++i) {
    ParticleVec& v = velocities[i];
    // Walls are stopped after the forces have run, so they still push their neighbours but gather
    // no speed of their own.
    if ((flags[i] & PARTICLE_WALL) != 0) {
      v = {0.0f, 0.0f};
      continue;
    }
    const float q = Dot(v, v);
    if (q > limit) {
      // Scales the velocity down and keeps its direction. With a diameter of 0.5 and 60 steps a
      // second the limit is 30, so a speed of 60 gives sqrt(900 / 3600) = 0.5.
      const float k = std::sqrt(limit / q);
      v.x *= k, v.y *= k;
    } else if (!(q <= limit)) {
      v = {0.0f, 0.0f};  // not a number
    }
  }
  Box2D_MoveParticles(world, h, static_cast<int32_t>(n), positions.data(), velocities.data(), flags.data());
}
