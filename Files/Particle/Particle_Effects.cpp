// The effect shortcuts.
#include "Files/Particle/Particle_Effects.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Platform/FrameClock.h"
#include "Platform/Random.h"

namespace {

int32_t SizeIndex(int32_t size) { return size == 0 ? 0 : size == 2 ? 2 : 1; }

// The type slots: kind 0 six (burst, core per size), kinds 1 to 9 three, 10 and 11 one.
int32_t Slot(int32_t kind, int32_t size) {
  // Kind 0 uses pairs, 0 and 1, 2 and 3, 4 and 5: the even slot is the burst and the next one the
  // core.
  if (kind == 0) return size * 2;
  // Kind 1 takes slots 6 to 8 and kind 9 takes 30 to 32, which leaves 33 and 34 for kinds 10 and
  // 11. Kind 3 uses slot 13 for all its sizes, so a call with another size also changes the
  // gravity and fade of its particles still alive.
  if (kind <= 9) return 6 + (kind - 1) * 3 + (kind == 3 ? 1 : size);
  return 33 + (kind - 10);
}

// A lifetime in steps divided by f, rounded to the nearest, halves to even.
int32_t Life(float steps, float f) {
  const double v = std::nearbyint(static_cast<double>(steps) / f);
  // The negated comparison also catches NaN, which would otherwise reach the integer cast.
  if (!(v > -2147483648.0)) return INT32_MIN;
  return v < 2147483647.0 ? static_cast<int32_t>(v) : INT32_MAX;
}

// Both axes get the same values, and the wiggle is cleared because the type is reused from call to
// call.
void Size(CParticleType* t, float min, float max, float incr) {
  t->size_xmin = t->size_ymin = min;
  t->size_xmax = t->size_ymax = max;
  t->size_xincr = t->size_yincr = incr;
  t->size_xwiggle = t->size_ywiggle = 0.0f;
}
void Lives(CParticleType* t, float min, float max, float f) {
  t->life_min = Life(min, f);
  t->life_max = Life(max, f);
}
void Speed(CParticleType* t, float min, float max, float incr, float wiggle) {
  t->speed_min = min;
  t->speed_max = max;
  t->speed_incr = incr;
  t->speed_wiggle = wiggle;
}
void Direction(CParticleType* t, float min, float max, float wiggle) {
  t->dir_min = min;
  t->dir_max = max;
  t->dir_incr = 0.0f;
  t->dir_wiggle = wiggle;
}
void Angle(CParticleType* t, float min, float max, bool relative) {
  t->ang_min = min;
  t->ang_max = max;
  t->ang_incr = t->ang_wiggle = 0.0f;
  t->ang_relative = relative;
}
void Alpha(CParticleType* t, float a1, float a2, float a3) {
  t->alpha1 = a1;
  t->alpha2 = a2;
  t->alpha3 = a3;
}

// The type of the slot with its sprite off and its shape set; null when the slot holds none.
CParticleType* Shaped(int32_t slot, int32_t shape) {
  CParticleType* t = ParticleType_Get(g_ParticleSystems.effectTypes[slot]);
  if (t == nullptr) return nullptr;
  // Only the sprite and shape are reset here. Every other field keeps its value from the last call
  // or from the type's defaults, so a kind must set each field whose value it varies.
  t->sprite = -1;
  t->shape = shape;
  return t;
}

template <typename T, size_t N = 3>
T Pick(const T (&v)[N], int32_t s) {
  // The index must come from SizeIndex, which yields 0 to 2; there is no bounds check.
  return v[s];
}

void Make(int32_t system, int32_t slot, int32_t n, uint32_t colour, float x, float y) {
  ParticleSystem_CreateParticlesColour(system, g_ParticleSystems.effectTypes[slot], colour, n, x, y);
}

// Kinds 4 and 5: n particles scattered over a square of half-side a.
void Scatter(int32_t system, int32_t slot, int32_t s, uint32_t colour, float x, float y) {
  // ParticleSystem_CreateParticlesColour puts all its particles on one point, so each scattered
  // particle needs a call of its own. The x offset is drawn before the y offset, and swapping them
  // would change seeded results.
  const int32_t n = Pick<int32_t>({6, 11, 16}, s);
  const int32_t a = Pick<int32_t>({5, 15, 30}, s);
  for (int32_t i = 0; i < n; ++i) {
    const float px = x - static_cast<float>(a) + static_cast<float>(Random_NextInt(2 * a));
    const float py = y - static_cast<float>(a) + static_cast<float>(Random_NextInt(2 * a));
    Make(system, slot, 1, colour, px, py);
  }
}

void CreateSystem(int32_t* id, float depth) {
  // A system that still lives is kept with its particles and its depth; the rest runs only when
  // the id no longer names one.
  if (ParticleSystem_Get(*id) != nullptr) return;
  *id = -1;
  CLayerParticleElement* element = ParticleSystem_NewLayerElement(-1);
  // A room that is ending gives none; the next room places the system.
  if (element != nullptr || ParticleSystem_RoomEnding()) *id = ParticleSystem_Create(-1, true, element, -1);
  // The element was placed on the automatic layer of depth 0. This call records the real depth and
  // queues the move, which happens when the queued depth changes are applied.
  ParticleSystem_SetDepth(*id, depth);
}

}  // namespace

// Cheap enough to run before every effect: living systems are kept, and the types are made once
// until ParticleType_DestroyAll clears the flag.
void Effect_Init() {
  CreateSystem(&g_ParticleSystems.effectBelow, kEffectBelowDepth);
  CreateSystem(&g_ParticleSystems.effectAbove, kEffectAboveDepth);
  if (g_ParticleSystems.effectTypesMade) return;
  g_ParticleSystems.effectTypesMade = true;
  for (int32_t& t : g_ParticleSystems.effectTypes) t = ParticleType_Create();
}

float Effect_SpeedFactorFor(double gameSpeed, int32_t measuredFps) {
  // NaN becomes 0 and large speeds are capped before the cast, since converting a double that does
  // not fit an int32_t is undefined.
  const double clamped = std::isnan(gameSpeed) ? 0.0 : std::min(gameSpeed, 2147483647.0);
  const int32_t g = static_cast<int32_t>(clamped);
  if (g <= 30 || measuredFps <= 30) return 1.0f;
  // At a game speed of 60 with 55 frames measured the ratio is about 1.09, so the factor is 30 /
  // 60 = 0.5. With 40 measured the ratio is 1.5 and the factor becomes 30 / 40 = 0.75.
  if (static_cast<double>(g) / measuredFps < 1.2) return 30.0f / static_cast<float>(g);
  return 30.0f / static_cast<float>(measuredFps);
}

float Effect_GetSpeedFactor() { return Effect_SpeedFactorFor(Timing_GetGameSpeed(), g_FramesLastSecond.load()); }

void Effect_Clear() {
  ParticleSystem_ClearParticles(g_ParticleSystems.effectBelow);
  ParticleSystem_ClearParticles(g_ParticleSystems.effectAbove);
}

int32_t Effect_LayerSystem(CLayer* layer) {
  // The id of a system that died at a room end may have gone to another
  // system since: only the one made for this layer is the layer's. The mark
  // is the system's own, so a layer of a room not running (whose system
  // lives in the running room) keeps its one system.
  const CParticleSystem* own = ParticleSystem_Get(layer->m_effectSystem);
  if (own == nullptr || !own->layerEffect || own->effectLayerId != layer->m_id) {
    // The stored id is replaced even when creation fails, and the caller then receives -1.
    layer->m_effectSystem = ParticleSystem_CreateOnLayer(layer->m_id, false, -1);
    if (CParticleSystem* made = ParticleSystem_Get(layer->m_effectSystem)) {
      made->layerEffect = true;
      made->effectLayerId = layer->m_id;
    }
  }
  return layer->m_effectSystem;
}

void Effect_Create(int32_t system, int32_t kind, int32_t size, uint32_t colour, float x, float y) {
  // Needed even when the caller brings its own system, because the types in effectTypes are made
  // here.
  Effect_Init();
  // The unsigned cast turns negative kinds into huge values, so one comparison rejects both ends
  // and Slot gets only 0 to 11.
  if (static_cast<uint32_t>(kind) > 11u) return;
  const int32_t s = SizeIndex(size);
  // Speeds are multiplied by f and lifetimes divided by it. At f = 0.5 a particle meant to move 4
  // a step for 12 steps moves 2 a step for 24, covering the same 48 units.
  const float f = Effect_GetSpeedFactor();
  const int32_t slot = Slot(kind, s);
  switch (kind) {
    case 0: {
      const float sizeOf = Pick<float>({0.1f, 0.3f, 0.4f}, s);
      if (CParticleType* t = Shaped(slot, 10)) {
        Size(t, sizeOf, sizeOf, Pick<float>({0.05f, 0.1f, 0.2f}, s) * f);
        Lives(t, Pick<float>({10, 12, 15}, s), Pick<float>({15, 17, 20}, s), f);
        const float speed = Pick<float>({2, 4, 7}, s) * f;
        Speed(t, speed, speed, Pick<float>({-0.1f, -0.18f, -0.2f}, s) * f, 0.0f);
        Direction(t, 0, 360, 0);
        Angle(t, 0, 360, false);
        Alpha(t, 0.6f, 0.3f, 0.0f);
      }
      if (CParticleType* t = Shaped(slot + 1, 10)) {
        Size(t, sizeOf, sizeOf, Pick<float>({0.1f, 0.2f, 0.4f}, s) * f);
        const float life = Pick<float>({15, 17, 20}, s);
        Lives(t, life, life, f);
        Angle(t, 0, 360, false);
        Alpha(t, 0.8f, 0.4f, 0.0f);
      }
      Make(system, slot, 20, colour, x, y);
      // One core particle goes on top of the burst, made with colour 0 instead of the caller's
      // colour. Its type sets no speed, so it stays where it is.
      Make(system, slot + 1, 1, 0, x, y);
      return;
    }
    case 1:
    case 2:
      if (CParticleType* t = Shaped(slot, 6)) {
        const float incr = kind == 1 ? Pick<float>({0.15f, 0.25f, 0.4f}, s) : Pick<float>({0.2f, 0.35f, 0.6f}, s);
        Size(t, 0, 0, incr * f);
        Lives(t, Pick<float>({10, 13, 18}, s), Pick<float>({12, 15, 20}, s), f);
        Alpha(t, 1.0f, 0.5f, 0.0f);
        if (kind == 2) {
          t->xscale = 1.0f;
          // Kind 2 is kind 1 with other growth rates and half the height.
          t->yscale = 0.5f;
        }
      }
      Make(system, slot, 1, colour, x, y);
      return;
    case 3:
      if (CParticleType* t = Shaped(slot, 8)) {
        Size(t, 0.1f, 0.2f, 0.0f);
        Lives(t, Pick<float>({15, 20, 30}, s), Pick<float>({25, 30, 40}, s), f);
        Speed(t, 0.5f * f, Pick<float>({3, 6, 8}, s) * f, 0.0f, 0.0f);
        Direction(t, 0, 360, 0);
        t->grav_amount = Pick<float>({0.1f, 0.15f, 0.17f}, s) * f;
        // Direction 270 points down the screen, because motion subtracts the sine from y.
        t->grav_dir = 270.0f;
        Alpha(t, 1.0f, 0.7f, 0.4f);
      }
      Make(system, slot, Pick<int32_t>({75, 150, 250}, s), colour, x, y);
      return;
    case 4:
    case 5:
      if (CParticleType* t = Shaped(slot, 10)) {
        Size(t, Pick<float>({0.2f, 0.4f, 0.4f}, s), Pick<float>({0.4f, 0.7f, 1.0f}, s), -0.01f * f);
        const float life = Pick<float>({25, 30, 50}, s);
        Lives(t, life, life, f);
        Alpha(t, 0.4f, 0.2f, 0.0f);
        if (kind == 5) {
          Speed(t, Pick<float>({3, 5, 6}, s) * f, Pick<float>({4, 6, 7}, s) * f, 0.0f, 0.0f);
          // Kind 5 differs from kind 4 only in this motion straight up.
          Direction(t, 90, 90, 0);
        }
      }
      Scatter(system, slot, s, colour, x, y);
      return;
    case 6:
    case 7:
    case 8:
      if (CParticleType* t = Shaped(slot, kind == 6 ? 4 : kind == 7 ? 9 : 8)) {
        const float min = Pick<float>({0.4f, 0.75f, 1.2f}, s);
        // For the small size of kind 6 the maximum lies below the minimum. Creation interpolates
        // sizes without ordering them, so the result falls between 0.4 and 0.3.
        const float max = kind == 6 && s == 0 ? 0.3f : min;
        // The shrinking is matched to the lifetime: 0.4 / 0.02 is 20 steps, 0.75 / 0.03 is 25 and
        // 1.2 / 0.04 is 30, the lives set below. Change one and the particle vanishes early or is
        // cut off while still visible.
        Size(t, min, max, Pick<float>({-0.02f, -0.03f, -0.04f}, s) * f);
        const float life = Pick<float>({20, 25, 30}, s);
        Lives(t, life, life, f);
        Angle(t, 0, 360, false);
      }
      Make(system, slot, 1, colour, x, y);
      return;
    case 9:
      if (CParticleType* t = Shaped(slot, 10)) {
        const float sizeOf = Pick<float>({2, 4, 8}, s);
        Size(t, sizeOf, sizeOf, 0.0f);
        t->xscale = 1.0f;
        t->yscale = 0.5f;
        Lives(t, 100, 100, f);
        // Fades in from nothing to 0.3 at mid-life and out again.
        Alpha(t, 0.0f, 0.3f, 0.0f);
      }
      Make(system, slot, 1, colour, x, y);
      return;
    default: break;
  }
  // Rain and snow fall over the running room.
  const CRoom* room = g_CurrentRoom;
  if (room == nullptr) return;
  const float width = static_cast<float>(room->width), height = static_cast<float>(room->height);
  if (CParticleType* t = Shaped(slot, kind == 10 ? 3 : 13)) {
    if (kind == 10) {
      Size(t, 0.2f, 0.3f, 0.0f);
      Angle(t, 0, 0, true);
      Speed(t, 7.0f * f, 7.0f * f, 0.0f, 0.0f);
      Direction(t, 260, 260, 0);
      Alpha(t, 0.4f, 0.4f, 0.4f);
      // The life follows the room height so that a drop can cross it: for a height of 600 it is
      // 120 steps at 7 a step, or 840 units, when f is 1.
      Lives(t, height * 0.2f, height * 0.2f, f);
    } else {
      Size(t, 0.1f, 0.25f, 0.0f);
      Angle(t, 0, 360, false);
      Speed(t, 2.5f * f, 3.0f * f, 0.0f, 0.0f);
      Direction(t, 240, 300, 20);
      Alpha(t, 0.6f, 0.6f, 0.6f);
      Lives(t, height * 0.5f, height * 0.5f, f);
    }
  }
  const int32_t n = kind == 10 ? Pick<int32_t>({2, 5, 9}, s) : Pick<int32_t>({1, 3, 7}, s);
  const float shift = kind == 10 ? 0.0f : -60.0f;
  for (int32_t i = 0; i < n; ++i) {
    const float py = -30.0f + 20.0f * static_cast<float>(Random_Next(1.0));
    // Spawning reaches beyond the room's width. For a width of 1000, rain starts between 0 and
    // 1200, since direction 260 drifts left, and snow between -60 and 1140. The height, drawn
    // first, lies from -30 to -10, above the top edge.
    const float px = 1.2f * width * static_cast<float>(Random_Next(1.0)) + shift;
    Make(system, slot, 1, colour, px, py);
  }
}
