// Particle drawing: each particle as a sprite frame, an embedded shape
// image, or one of the particle textures written straight into the vertex
// batch. Blend states change only where the additive flag changes between
// consecutive particles, so runs of like particles stay in one batch.
#include <cmath>
#include <cstring>

#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Particle/Particle_Textures.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MathConstants.h"

namespace {

constexpr uint32_t kBlendSourceAlpha = 5;
constexpr uint32_t kBlendOne = 2;

// Triangle wave with a period of 16, running from -1 up to 1 and back. Phase 0 gives -1, 4 gives
// 0, 8 gives 1 and 12 gives 0. The second modulo brings negative phases into range, so -1 counts
// as 15 and gives -0.75.
float Wave16(int64_t phase) {
  float u = static_cast<float>(((phase % 16) + 16) % 16) * 0.25f;
  if (u > 2.0f) u = 4.0f - u;
  return u - 1.0f;
}

// Multiplies the three low bytes one by one, with 255 as the neutral value. Division rounds down,
// so 128 times 128 gives 64. The top byte of the result is zero whatever the inputs hold there.
uint32_t MultiplyColour(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t ca = (a >> shift) & 255u, cb = (b >> shift) & 255u;
    out |= (ca * cb / 255u) << shift;
  }
  return out;
}

// The four blend states as they were before the first additive particle.
struct SavedBlend {
  uint32_t src, dest, srcAlpha, destAlpha;
  bool additive = false;

  SavedBlend()
      : src(RenderStateManager::GetRenderState(RS_SRCBLEND)),
        dest(RenderStateManager::GetRenderState(RS_DESTBLEND)),
        srcAlpha(RenderStateManager::GetRenderState(RS_SRCBLENDALPHA)),
        destAlpha(RenderStateManager::GetRenderState(RS_DESTBLENDALPHA)) {}
  // Passing false puts back the states read at construction, so the object has to be built before
  // any blend change and Set(false) has to come last. Both callers that build a DrawPass end that
  // way.
  void Set(bool on) {
    if (on == additive) return;
    additive = on;
    RenderStateManager::SetRenderState(RS_SRCBLEND, on ? kBlendSourceAlpha : src);
    RenderStateManager::SetRenderState(RS_DESTBLEND, on ? kBlendOne : dest);
    RenderStateManager::SetRenderState(RS_SRCBLENDALPHA, on ? kBlendSourceAlpha : srcAlpha);
    RenderStateManager::SetRenderState(RS_DESTBLENDALPHA, on ? kBlendOne : destAlpha);
  }
};

void DrawTextureQuad(DeviceTexture* texture, float px, float py, float sx, float sy, float angleDegrees,
                     uint32_t colour, float alpha) {
  // Centred on whole pixels, towards zero.
  const float cx = std::trunc(px), cy = std::trunc(py);
  // Half extents of a 64 by 64 quad at scale 1; a scale of 0.5 gives corners 16 units from the
  // centre.
  const float l = -32.0f * sx, r = 32.0f * sx, t = -32.0f * sy, b = 32.0f * sy;
  float x[4] = {l, r, r, l}, y[4] = {t, t, b, b};  // top-left, top-right, bottom-right, bottom-left
  if (std::fabs(angleDegrees) >= 0.0001f) {
    const double a = static_cast<double>(angleDegrees) * kDegToRad8Digits;
    const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    for (int i = 0; i < 4; ++i) {
      const float dx = x[i], dy = y[i];
      // Screen y grows downwards, so these signs turn the quad anticlockwise for a positive angle:
      // at 90 degrees the corner offset (32, 0) becomes (0, -32), which is up.
      x[i] = c * dx + s * dy;
      y[i] = -s * dx + c * dy;
    }
  }
  uint32_t colours[4];
  GR_Draw_GetQuadColours(colour, alpha, colours);
  auto* v = static_cast<VertexTextured*>(Graphics::AllocVerts(kPrimTriangleList, texture, kVertexFormatTextured, 6));
  if (v == nullptr) return;
  const float z = GR_Depth;
  v[0] = {0.0f, 0.0f, colours[0], cx + x[0], cy + y[0], z};
  v[1] = {1.0f, 0.0f, colours[1], cx + x[1], cy + y[1], z};
  v[2] = {1.0f, 1.0f, colours[2], cx + x[2], cy + y[2], z};
  // The two triangles are corners 0, 1, 2 and 2, 3, 0, so the shared corners are copied.
  v[3] = v[2];
  v[4] = {0.0f, 1.0f, colours[3], cx + x[3], cy + y[3], z};
  v[5] = v[0];
}

struct DrawPass {
  SavedBlend blend;
};

void DrawRange(DrawPass* pass, CParticleSystem* system, CParticleEmitter* emitter, int32_t first, int32_t end,
               int32_t step, uint32_t colour, float alpha) {
  const float ox = system->global_space ? 0.0f : system->x;
  const float oy = system->global_space ? 0.0f : system->y;
  for (int32_t i = first; i != end; i += step) {
    // A step that does not land exactly on end would run past it. With 5 particles, first 0, end 5
    // and step 2, the index goes 0, 2, 4, 6 and this check stops it.
    if (i < 0 || i >= emitter->particle_count) break;
    const CParticle& p = emitter->particles[i];
    if (p.life < 1) continue;
    const CParticleType* t = ParticleType_Get(p.type);
    if (t == nullptr) continue;
    CSprite* sprite = t->sprite >= 0 ? Sprite_GetByIndex(t->sprite) : nullptr;
    const TexturePageEntry* image = nullptr;
    DeviceTexture* texture = nullptr;
    if (sprite != nullptr) {
      // A sprite that exists but has no frames hides the particle. Only a missing sprite falls
      // back to the type's shape.
      if (sprite->m_frameCount < 1) continue;
    } else {
      if (t->shape < 0 || t->shape >= kParticleShapeCount) continue;
      image = g_ParticleShapeImages[t->shape];
      if (image == nullptr) {
        texture = g_ParticleShapeTextures[t->shape];
        if (texture == nullptr) continue;
      }
    }
    // The seed shifts the phase so that particles of equal age do not wiggle together, and the
    // angle uses twice the seed to run apart from the size. The sums are widened to 64 bits so
    // they cannot overflow.
    const float wa = Wave16(static_cast<int64_t>(p.age) + 2 * static_cast<int64_t>(p.seed));
    const float ws = Wave16(static_cast<int64_t>(p.age) + p.seed);
    const float angle = p.angle + (t->ang_relative ? p.direction : 0.0f) + t->ang_wiggle * wa;
    const float sx = t->xscale * (p.xsize + t->size_xwiggle * ws);
    const float sy = t->yscale * (p.ysize + t->size_ywiggle * ws);
    // Set only after the checks above, so a skipped particle never causes a blend change.
    pass->blend.Set(t->additive != 0);
    const uint32_t c = MultiplyColour(MultiplyColour(p.colour, colour), system->colour);
    const float a = p.alpha * system->alpha * alpha;
    const float x = p.x + ox, y = p.y + oy;
    if (sprite != nullptr) {
      sprite->DrawExt(p.frame, x, y, sx, sy, angle, c, a);
    } else if (image != nullptr) {
      // This call takes the angle in radians, while the sprite and texture paths take degrees. The
      // origin of 32, 32 is the same centre that DrawTextureQuad uses.
      GR_TPE_DrawExt(const_cast<TexturePageEntry*>(image), c, 32.0f, 32.0f, x, y, sx, sy,
                     static_cast<float>(angle * kDegToRad8Digits), a);
    } else {
      DrawTextureQuad(texture, x, y, sx, sy, angle, c, a);
    }
  }
}

void DrawSystem(DrawPass* pass, CParticleSystem* system, uint32_t colour, float alpha) {
  for (CParticleEmitter* e : system->emitters) {
    if (!e->enabled) continue;
    const int32_t n = e->particle_count;
    if (n == 0) continue;
    // Spawning appends to the array, so index 0 is the oldest particle. Walking forwards paints
    // newer particles over older ones; the other branch walks from n - 1 down to 0, with -1 as its
    // end.
    if (system->oldtonew) DrawRange(pass, system, e, 0, n, 1, colour, alpha);
    else DrawRange(pass, system, e, n - 1, -1, -1, colour, alpha);
  }
}

}  // namespace

void ParticleEmitter_Draw(CParticleSystem* system, CParticleEmitter* emitter, int32_t first, int32_t end,
                          int32_t step, uint32_t colour, float alpha) {
  if (system == nullptr || emitter == nullptr || step == 0) return;
  DrawPass pass;
  DrawRange(&pass, system, emitter, first, end, step, colour, alpha);
  pass.blend.Set(false);
}

void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha) {
  CParticleSystem* system = ParticleSystem_Get(id);
  if (system == nullptr) return;
  // Global-space particles are in room coordinates already.
  const bool identity = system->global_space && Graphics::HasDevice();
  float saved[16];
  if (identity) {
    // Vertices already batched belong to the old world matrix, so they go out before it changes.
    // The second flush does the same for the particles before the saved matrix returns.
    Graphics::FlushBatch();
    std::memcpy(saved, g_MatrixBlock.m[kMatrixWorld], sizeof saved);
    Graphics::SetWorldIdentity();
  }
  DrawPass pass;
  DrawSystem(&pass, system, colour & 0xFFFFFFu, alpha);
  pass.blend.Set(false);
  if (identity) {
    Graphics::FlushBatch();
    Graphics::SetMatrix(kMatrixWorld, saved);
  }
}

void ParticleSystem_DrawElement(const CLayerParticleElement* element) {
  if (element == nullptr) return;
  const CParticleSystem* system = ParticleSystem_Get(element->m_systemID);
  if (system == nullptr || !system->automaticDraw) return;
  float saved[16];
  std::memcpy(saved, g_MatrixBlock.m[kMatrixWorld], sizeof saved);
  // Places a local-space system by its own matrix. For a global-space system ParticleSystem_Draw
  // swaps in the identity while it draws, then restores this matrix.
  Graphics::SetMatrix(kMatrixWorld, system->matrix);
  ParticleSystem_Draw(system->id, element->m_blend & 0xFFFFFFu, element->m_alpha);
  Graphics::SetMatrix(kMatrixWorld, saved);
}
