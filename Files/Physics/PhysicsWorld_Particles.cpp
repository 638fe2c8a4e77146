// The world's particle routines at the script face: room units, degrees,
// engine colours and categories turned into the particle system's terms;
// the group slots; the export into buffers; sprite drawing per particle.
#include <algorithm>
#include <cmath>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RValue.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MathConstants.h"

namespace {

// The integer part of alpha x 255, kept to its low byte (1.5 gives 126).
uint8_t AlphaByte(float alpha) {
  const float v = std::trunc(alpha * 255.0f);
  // Written as a negated range test so that NaN, which fails both comparisons, also ends up as 0;
  // converting such a value to an integer would be undefined.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<uint8_t>(static_cast<int64_t>(v) & 0xFF);
}

// The packed colour holds red in its low byte, then green, then blue: 0x0000FF is pure red. The
// top byte is ignored, as alpha comes in separately.
ParticleColour Colour(uint32_t colour, float alpha) {
  return {static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
          static_cast<uint8_t>((colour >> 16) & 0xFF), AlphaByte(alpha)};
}

// A particle with no flags passes whatever the type mask, and category 0 lets every category
// through. With mask 4, flags 6 pass and flags 2 do not.
bool Drawn(uint32_t flags, int32_t data, uint32_t typeMask, int32_t category) {
  return (flags == 0 || (flags & typeMask) != 0) && (category == 0 || category == data);
}

// The frame an image index picks, with its texture; false when the sprite
// has nothing to draw.
struct Frame {
  // Both pointers are borrowed from the sprite and texture tables; the origin is in unscaled
  // sprite pixels.
  TexturePageEntry* entry;
  CTexture* texture;
  float originX, originY;
};
bool SpriteFrame(int32_t sprite, int32_t subimage, Frame* out) {
  CSprite* s = Sprite_GetByIndex(sprite);
  if (s == nullptr || s->m_frameCount <= 0 || s->m_entries == nullptr || s->m_entryCount <= 0) return false;
  // The index wraps in both directions. With 4 frames, 5 gives 1; -1 leaves a remainder of -1,
  // which the next line turns into 3.
  int32_t frame = subimage % s->m_frameCount;
  if (frame < 0) frame += s->m_frameCount;
  // The entry table can be shorter than the frame count, so the wrapped index is checked against
  // it separately.
  if (frame >= s->m_entryCount) return false;
  TexturePageEntry* e = s->m_entries[frame];
  if (e == nullptr) return false;
  // A zero size is raised to 1 in the entry itself, so the change outlasts this call.
  if (e->targetWidth == 0) e->targetWidth = 1;
  if (e->targetHeight == 0) e->targetHeight = 1;
  CTexture* t = GR_Texture_GetForDraw(e->texturePage, false, false, false, true);
  if (t == nullptr) return false;
  *out = {e, t, static_cast<float>(s->m_xorigin), static_cast<float>(s->m_yorigin)};
  return true;
}

// The quads in reservations of the batch: one when they fit 16,384
// vertices, else 2,730 quads at a time. `corners` writes a particle's four
// corners (TL TR BR BL) and colours.
constexpr int32_t kOneReservation = 16384;
// Draws the particles that pass the filter as two triangles each. It runs in two passes, counting
// first because a reservation needs its exact vertex count up front; `corners` is called once per
// drawn particle with its index.
template <typename Corners>
void DrawQuads(const PhysicsParticleSystem& ps, uint32_t typeMask, int32_t category, const Frame& f,
               Corners corners) {
  const int32_t n = ps.Count();
  int32_t remaining = 0;
  for (int32_t i = 0; i < n; ++i)
    remaining += Drawn(ps.flags[static_cast<size_t>(i)], ps.userData[static_cast<size_t>(i)], typeMask, category);
  const TexturePageEntry* e = f.entry;
  // Texture coordinates are the frame's page rectangle in texels times the reciprocal texture
  // size, and are shared by all the quads.
  const float uL = static_cast<float>(e->sourceX) * f.texture->reciprocalWidth;
  const float vT = static_cast<float>(e->sourceY) * f.texture->reciprocalHeight;
  const float uR = static_cast<float>(e->sourceX + e->sourceWidth) * f.texture->reciprocalWidth;
  const float vB = static_cast<float>(e->sourceY + e->sourceHeight) * f.texture->reciprocalHeight;
  const float z = GR_Depth;
  // Declared outside the reservation loop so that a second reservation carries on at the particle
  // where the first one stopped.
  int32_t i = 0;
  while (remaining > 0) {
    // 3,000 quads need 18,000 vertices, too many for one reservation, so 2,730 go first and the
    // other 270 in a second round.
    const int32_t quads = remaining * 6 <= kOneReservation ? remaining : Graphics::kQuadsPerReservation;
    auto* v = static_cast<VertexTextured*>(
        Graphics::AllocVerts(kPrimTriangleList, f.texture->gpuObject, kVertexFormatTextured, quads * 6));
    // Without vertices the rest of the particles are dropped; quads already written to earlier
    // reservations stay in the batch.
    if (v == nullptr) return;
    // There is no test of i against the particle count: the loop ends because the first pass
    // counted with this same filter. Flags and categories must therefore not change in between,
    // not even through `corners`.
    for (int32_t q = 0; q < quads; ++i) {
      if (!Drawn(ps.flags[static_cast<size_t>(i)], ps.userData[static_cast<size_t>(i)], typeMask, category)) continue;
      float p[8];
      uint32_t c[4];
      corners(i, p, c);
      v[0] = {uL, vT, c[0], p[0], p[1], z};
      v[1] = {uR, vT, c[1], p[2], p[3], z};
      v[2] = {uR, vB, c[2], p[4], p[5], z};
      // The second triangle is BR BL TL, so it reuses two corners of the first.
      v[3] = v[2];
      v[4] = {uL, vB, c[3], p[6], p[7], z};
      v[5] = v[0];
      v += 6;
      ++q;
    }
    remaining -= quads;
  }
}

}  // namespace

int32_t CPhysicsWorld::CreateParticle(uint32_t f, uint32_t colour, int32_t category, float x, float y, float vx,
                                      float vy, float alpha) {
  // The world is locked while Box2D is inside a step; particles are not added then and the result
  // is 0.
  if (IsLocked()) return 0;
  const float s = pixelToMetreScale;
  return particles.CreateParticle(f, {x * s, y * s}, {vx * s, vy * s}, Colour(colour, alpha), category);
}

void CPhysicsWorld::DeleteParticle(int32_t index) {
  const bool inside = index < particles.Count() && index >= 0;
  g_PhysicsAssertHandler(inside, L"index<m_count && index>=0");
  // The range is tested again here, so a handler that returns does not let a bad index through.
  if (inside) particles.DestroyParticle(index);
}

// Opens the sequence begin, shape, end: it fills the pending definition but leaves its shape as it
// was. One of the shape setters should follow before EndParticleGroup builds the group.
void CPhysicsWorld::BeginParticleGroup(uint32_t f, uint32_t groupFlags, uint32_t colour, int32_t category, float x,
                                       float y, float angle, float vx, float vy, float angularVelocity, float alpha,
                                       float strength) {
  const float s = pixelToMetreScale;
  ParticleGroupDef& d = pendingGroup;
  d.flags = f;
  d.groupFlags = groupFlags;
  d.position = {x * s, y * s};
  // Degrees become radians with the sign turned: 90 gives about -1.571.
  d.angle = -angle * kPiF / 180.0f;
  d.linearVelocity = {vx * s, vy * s};
  d.angularVelocity = angularVelocity * kPiF / 180.0f;
  d.colour = Colour(colour, alpha);
  d.strength = strength;
  d.destroyAutomatically = true;
  d.userData = category;
}

void CPhysicsWorld::SetParticleGroupCircle(float radius) {
  // A negative radius counts as its size: -20 at a scale of 0.1 gives 2 metres.
  pendingGroup.shape.SetCircle(std::fabs(radius * pixelToMetreScale));
}

void CPhysicsWorld::SetParticleGroupBox(float w, float h) {
  // A side of exactly zero becomes one room unit before scaling, so that the box does not collapse
  // to a line.
  if (w == 0.0f) w = 1.0f;
  if (h == 0.0f) h = 1.0f;
  pendingGroup.shape.SetBox(w * pixelToMetreScale, h * pixelToMetreScale);
}

// Has to come before the points, since AddParticleGroupPoint ignores them unless the pending shape
// is a polygon.
void CPhysicsWorld::SetParticleGroupPolygon() { pendingGroup.shape.SetEmptyPolygon(); }

void CPhysicsWorld::AddParticleGroupPoint(float x, float y) {
  ParticleShape& shape = pendingGroup.shape;
  // Points past kParticlePolygonMax are dropped silently and the polygon keeps the earlier ones.
  if (shape.kind != ParticleShape::Polygon || static_cast<int32_t>(shape.vertices.size()) >= kParticlePolygonMax)
    return;
  shape.vertices.push_back({x * pixelToMetreScale, y * pixelToMetreScale});
}

int32_t CPhysicsWorld::EndParticleGroup() {
  ParticleShape& shape = pendingGroup.shape;
  if (shape.kind == ParticleShape::Polygon) {
    // The points are copied first so that SetPolygon does not read its input from the vector of
    // the very shape it is setting.
    const std::vector<ParticleVec> points = shape.vertices;
    shape.SetPolygon(points.data(), static_cast<int32_t>(points.size()));
  }
  // In a locked world no group is made; TakeSlot then gets null and its answer is passed on.
  ParticleGroup* group = IsLocked() ? nullptr : particles.CreateGroup(pendingGroup);
  return particles.TakeSlot(group);
}

void CPhysicsWorld::JoinParticleGroups(int32_t a, int32_t b) {
  ParticleGroup* ga = particles.Slot(a);
  ParticleGroup* gb = particles.Slot(b);
  // Comparing the groups rather than the slot numbers also catches two slots that name the same
  // group.
  if (ga == nullptr || gb == nullptr || ga == gb) return;
  if (!IsLocked()) particles.JoinGroups(ga, gb);
  // Slot b is cleared so that it does not go on naming a group that was joined into the other;
  // slot a keeps the result.
  particles.slots[static_cast<size_t>(b)] = nullptr;
}

void CPhysicsWorld::DeleteParticleGroup(int32_t slot) {
  ParticleGroup* g = particles.Slot(slot);
  if (g == nullptr) return;
  if (!IsLocked()) particles.DestroyGroupParticles(g);
  // The slot is indexed directly here, which is reached only after Slot has returned a group for
  // it.
  particles.slots[static_cast<size_t>(slot)] = nullptr;
}

void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius) {
  if (IsLocked()) return;
  ParticleShape shape;
  shape.SetCircle(radius * pixelToMetreScale);
  // The circle is built around its own origin and placed by the position argument; a circle needs
  // no angle.
  particles.DestroyInShape(shape, {x * pixelToMetreScale, y * pixelToMetreScale}, 0.0f);
}

void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
  if (IsLocked()) return;
  ParticleShape shape;
  shape.SetBox(halfWidth * pixelToMetreScale, halfHeight * pixelToMetreScale);
  particles.DestroyInShape(shape, {x * pixelToMetreScale, y * pixelToMetreScale}, 0.0f);
}

void CPhysicsWorld::DeleteParticlesInPolygon(const float* points, int32_t count) {
  // Keeps the count within the fixed array below. `points` holds x, y pairs, so it must have two
  // floats for each point used.
  count = std::max(0, std::min(count, kParticlePolygonMax));
  ParticleVec ps[kParticlePolygonMax];
  for (int32_t i = 0; i < count; ++i) ps[i] = {points[2 * i] * pixelToMetreScale, points[2 * i + 1] * pixelToMetreScale};
  ParticleShape shape;
  shape.SetPolygon(ps, count);
  // The corners are already world positions, hence the zero offset and angle.
  if (!IsLocked()) particles.DestroyInShape(shape, {0.0f, 0.0f}, 0.0f);
}

// Replaces the whole flag word instead of adding bits, so flags a particle had before are lost
// unless they are in f. Category 0 reaches all particles.
void CPhysicsWorld::SetParticleFlagsByCategory(int32_t category, uint32_t f) {
  for (int32_t i = 0; i < particles.Count(); ++i)
    if (category == 0 || particles.userData[static_cast<size_t>(i)] == category) particles.flags[static_cast<size_t>(i)] = f;
}

// Writes the half-open range start to end at the buffer's current position, particle by particle.
// The bits of `fields` pick the values, in a fixed order: flags, position, velocity, colour,
// category. Fields 3 gives flags, x, y for each particle.
void CPhysicsWorld::GetParticleData(IBuffer* buffer, uint32_t fields, int32_t start, int32_t end) {
  const int32_t count = particles.Count();
  // A range that does not fit is refused whole, not trimmed: with 10 particles, 5 to 12 writes
  // nothing.
  if (buffer == nullptr || start < 0 || start >= count || start > end || end > count) return;
  const int32_t noted = buffer->position;
  const float inv = 1.0f / pixelToMetreScale;
  RValue v;
  auto put = [&](int32_t type, double value) {
    SetRValueReal(&v, value);
    return buffer->Write(type, &v) == BUFFER_OK;
  };
  for (int32_t i = start; i < end; ++i) {
    const auto k = static_cast<size_t>(i);
    const ParticleVec p = particles.positions[k], vel = particles.velocities[k];
    const ParticleColour c = particles.colours[k];
    // Alpha is on top and blue lowest, the reverse red and blue order of the colours taken by
    // CreateParticle: opaque red comes out as 0xFFFF0000.
    const uint32_t argb = static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 |
                          static_cast<uint32_t>(c.g) << 8 | c.b;
    // The chain stops at the first failed write, so a particle may be left partly written when
    // space runs out.
    const bool written = ((fields & 1) == 0 || put(BUFFER_U32, particles.flags[k])) &&
                         ((fields & 2) == 0 || (put(BUFFER_F32, p.x * inv) && put(BUFFER_F32, p.y * inv))) &&
                         ((fields & 4) == 0 || (put(BUFFER_F32, vel.x * inv) && put(BUFFER_F32, vel.y * inv))) &&
                         ((fields & 8) == 0 || put(BUFFER_U32, argb)) &&
                         ((fields & 16) == 0 || put(BUFFER_S32, particles.userData[k]));
    if (!written) break;  // the buffer is full: the rest is left out
  }
  // Puts the position back to where the writing began, also after an early stop, so that the
  // caller can read the data from there.
  buffer->Seek(BUFFER_SEEK_START, noted);
}

// Position and angle come straight from the group; the other values need its statistics, which are
// worked out after the first switch so that the simple queries skip them. An empty slot gives 0.
float CPhysicsWorld::ParticleGroupValue(int32_t slot, GroupValue which) const {
  const ParticleGroup* g = particles.Slot(slot);
  if (g == nullptr) return 0.0f;
  const float inv = 1.0f / pixelToMetreScale;
  switch (which) {
    case GroupValue::X: return g->position.x * inv;
    case GroupValue::Y: return g->position.y * inv;
    // Going through sine and cosine brings an angle that has grown over many turns back to -180 to
    // 180: 270 degrees comes out as -90.
    case GroupValue::Angle: return std::atan2(std::sin(g->angle), std::cos(g->angle)) * 180.0f / kPiF;
    default: break;
  }
  const ParticleGroupStatistics st = particles.Statistics(*g);
  switch (which) {
    case GroupValue::Mass: return st.mass;
    case GroupValue::Inertia: return st.inertia;
    case GroupValue::CentreX: return st.centre.x * inv;
    case GroupValue::CentreY: return st.centre.y * inv;
    case GroupValue::VelocityX: return st.linearVelocity.x * inv;
    case GroupValue::VelocityY: return st.linearVelocity.y * inv;
    case GroupValue::AngularVelocity: return st.angularVelocity * 180.0f / kPiF;
    default: return 0.0f;
  }
}

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subimage) {
  Frame f;
  if (!SpriteFrame(sprite, subimage, &f)) return;
  const TexturePageEntry* e = f.entry;
  // Offset from the particle to the frame's top left corner: a frame trimmed by 4 pixels in a
  // sprite with its origin at 16 starts at -12.
  const float dx = static_cast<float>(e->targetX) - f.originX, dy = static_cast<float>(e->targetY) - f.originY;
  const float w = e->targetWidth, h = e->targetHeight;
  const float inv = 1.0f / pixelToMetreScale;
  DrawQuads(particles, typeMask, category, f, [&](int32_t i, float p[8], uint32_t c[4]) {
    const ParticleVec pos = particles.positions[static_cast<size_t>(i)];
    const ParticleColour pc = particles.colours[static_cast<size_t>(i)];
    const float l = pos.x * inv + dx, t = pos.y * inv + dy, r = l + w, b = t + h;
    const float lx[4] = {l, r, r, l}, ly[4] = {t, t, b, b};
    for (int k = 0; k < 4; ++k) p[2 * k] = lx[k], p[2 * k + 1] = ly[k];
    // Packs the colour back with red lowest, the layout that Colour takes apart.
    const uint32_t colour = static_cast<uint32_t>(pc.b) << 16 | static_cast<uint32_t>(pc.g) << 8 | pc.r;
    GR_Draw_GetQuadColours(colour, static_cast<float>(pc.a) / 255.0f, c);
  });
}

// Draws all chosen particles with one colour, alpha, scale and angle; the particles' own colours
// are not read. The corner offsets are therefore worked out once and just moved to each particle.
void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subimage,
                                     float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  Frame f;
  if (!SpriteFrame(sprite, subimage, &f)) return;
  const TexturePageEntry* e = f.entry;
  // Scaling is about the sprite origin: origin 16, frame offset 4 and scale 2 give a left edge at
  // -24. A negative scale mirrors the quad.
  const float l = -(f.originX - static_cast<float>(e->targetX)) * xscale;
  const float t = -(f.originY - static_cast<float>(e->targetY)) * yscale;
  const float r = static_cast<float>(e->targetWidth) * xscale + l, b = static_cast<float>(e->targetHeight) * yscale + t;
  const float lx[4] = {l, r, r, l}, ly[4] = {t, t, b, b};
  // The angle is in radians, as it goes straight to cos and sin; below 0.001 the corners are only
  // shifted.
  const bool turned = std::fabs(angle) >= 0.001f;
  const float ca = std::cos(angle), sa = std::sin(angle);
  uint32_t colours[4];
  GR_Draw_GetQuadColours(colour, alpha, colours);
  const float inv = 1.0f / pixelToMetreScale;
  DrawQuads(particles, typeMask, category, f, [&](int32_t i, float p[8], uint32_t c[4]) {
    const ParticleVec pos = particles.positions[static_cast<size_t>(i)];
    const float px = pos.x * inv, py = pos.y * inv;
    for (int k = 0; k < 4; ++k) {
      if (turned) {
        // Turns the corner about the particle: at a quarter turn the offset (10, 0) becomes (0,
        // -10).
        p[2 * k] = px + ca * lx[k] + sa * ly[k];
        p[2 * k + 1] = py - sa * lx[k] + ca * ly[k];
      } else {
        p[2 * k] = px + lx[k];
        p[2 * k + 1] = py + ly[k];
      }
      c[k] = colours[k];
    }
  });
}
