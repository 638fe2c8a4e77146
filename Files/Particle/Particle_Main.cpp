// Particle types, emitters, particle creation, bursts, streams and the
// system step. Every draw of the shared generator happens in one fixed
// order per particle and per emitter: changing the order changes every
// effect a seeded game makes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Profile.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/FrameClock.h"
#include "Platform/MathConstants.h"
#include "Platform/Random.h"

namespace {

// Every call advances the shared generator, so adding, removing or reordering a call shifts all
// later random results.
double U() { return Random_Next(1.0); }

// lo + U (hi - lo) when hi > lo, else lo (no draw).
double Range(double lo, double hi) { return hi > lo ? lo + U() * (hi - lo) : lo; }

// Serves both new and cleared types. Only the first three colour parameters are reset, which is
// enough for mode 0, as it reads just the first.
void ApplyTypeDefaults(CParticleType* t) {
  t->sprite = -1;
  t->frame = 0;
  t->animate = 1;
  t->stretch = 0;
  t->random = 0;
  t->shape = 0;
  t->size_xmin = t->size_xmax = t->size_ymin = t->size_ymax = 1.0f;
  t->size_xincr = t->size_yincr = 0.0f;
  t->size_xwiggle = t->size_ywiggle = 0.0f;
  t->xscale = t->yscale = 1.0f;
  t->life_min = t->life_max = 100;
  t->death_type = t->death_number = 0;
  t->step_type = t->step_number = 0;
  t->speed_min = t->speed_max = t->speed_incr = t->speed_wiggle = 0.0f;
  t->dir_min = t->dir_max = t->dir_incr = t->dir_wiggle = 0.0f;
  t->grav_amount = 0.0f;
  t->grav_dir = 270.0f;
  t->ang_min = t->ang_max = t->ang_incr = t->ang_wiggle = 0.0f;
  t->ang_relative = 0;
  t->color_mode = 0;
  t->color_params[0] = t->color_params[1] = t->color_params[2] = 0xFFFFFF;
  t->alpha1 = t->alpha2 = t->alpha3 = 1.0f;
}

// Resets the settings but leaves the created flag and the particle array alone. With number 0 and
// interval 0 the emitter bursts at each step, yet makes nothing and draws no random number.
void ApplyEmitterDefaults(CParticleEmitter* e) {
  e->draining = 0;
  e->name = nullptr;
  e->enabled = 1;
  e->mode = -1;
  e->number = 0.0f;
  e->relative = 0;
  e->delay_min = e->delay_max = e->delay_left = 0.0;
  e->delay_unit = 1;
  e->interval_min = e->interval_max = e->interval_left = 0.0;
  e->interval_unit = 1;
  e->xmin = e->xmax = e->ymin = e->ymax = 0.0f;
  e->distribution = 0;
  e->shape = 0;
  e->parttype = 0;
}

CParticleEmitter* CreatedEmitter(int32_t system, int32_t index) {
  CParticleEmitter* e = ParticleEmitter_Get(system, index);
  return e != nullptr && e->created ? e : nullptr;
}

// Gives the slots before `particles` back to the array: moves the live
// records down to the start of the allocation.
void ReclaimFront(CParticleEmitter* e) {
  // The allocation starts particle_front slots before particles, and capacity counts only from
  // particles on. With 30 slots in front and a capacity of 70, the array gets all 100 back. The
  // ranges may overlap, hence memmove.
  CParticle* block = e->particles - e->particle_front;
  if (e->particle_count > 0)
    std::memmove(block, e->particles, sizeof(CParticle) * static_cast<size_t>(e->particle_count));
  e->particles = block;
  e->particle_capacity += e->particle_front;
  e->particle_front = 0;
}

// Room for `more` particles beyond the count: count + more + 100 slots when
// the capacity is not above count + more. False when the array cannot grow
// (the ceiling, or memory); the message is told once until a growth succeeds.
bool EnsureCapacity(CParticleEmitter* e, int64_t more) {
  // An oversized request is left out of the sum and can never succeed, but it still reaches the
  // message below.
  const bool tooMany = more >= kParticleEmitterMaxParticles;
  const int64_t needed = static_cast<int64_t>(e->particle_count) + (tooMany ? 0 : more);
  // The comparison is strict, so at least one slot beyond the request stays free.
  if (!tooMany && e->particle_capacity > needed) return true;
  const int64_t total = int64_t{e->particle_capacity} + e->particle_front;
  // The front slots are taken back only while as many stay free as are in
  // use, so that the records are moved once per array's worth of deaths.
  if (!tooMany && e->particle_front > 0 && total > needed && total - needed >= e->particle_count) {
    // For example, 100 particles and 1 more in an array of 300 leave 199 slots free, enough to pay
    // for moving 100 records.
    ReclaimFront(e);
    return true;
  }
  // At least doubling keeps a run of small requests (death spawns) from
  // copying the whole array every hundred particles.
  int64_t capacity = needed + 100;
  // With 399 particles in 400 slots and 1 more wanted, the plain rule gives 500 and doubling gives
  // 800, so 800 is used. Doubling stops at the ceiling.
  if (capacity <= kParticleEmitterMaxParticles) {
    capacity = std::max<int64_t>(capacity, std::min<int64_t>(total * 2, kParticleEmitterMaxParticles));
  }
  CParticle* grown = nullptr;
  if (!tooMany && capacity <= kParticleEmitterMaxParticles)
    grown = new (std::nothrow) CParticle[static_cast<size_t>(capacity)];
  if (grown == nullptr) {
    // When growth is refused or memory runs out, the front slots are taken back whatever the move
    // costs, provided they make the request fit.
    if (!tooMany && total > needed) {
      ReclaimFront(e);
      return true;
    }
    if (!g_ParticleSystems.memoryReported) {
      g_ParticleSystems.memoryReported = true;
      const uint64_t slots = static_cast<uint64_t>(e->particle_count) + 100 + static_cast<uint64_t>(more);
      // The byte count saturates instead of wrapping, as a huge request can exceed 64 bits.
      const uint64_t bytes = slots > UINT64_MAX / sizeof(CParticle) ? UINT64_MAX : slots * sizeof(CParticle);
      ErrorConsole->Output("Memory allocation failed: Attempting to allocate %llu bytes\n",
                           static_cast<unsigned long long>(bytes));
    }
    return false;
  }
  g_ParticleSystems.memoryReported = false;
  if (e->particle_count > 0)
    std::memcpy(grown, e->particles, sizeof(CParticle) * static_cast<size_t>(e->particle_count));
  // The array must be freed from its real start, which lies particle_front slots before particles.
  if (e->particles != nullptr) delete[](e->particles - e->particle_front);
  e->particles = grown;
  e->particle_front = 0;
  e->particle_capacity = static_cast<int32_t>(capacity);
  return true;
}

// The count of a spawn number: a negative n is one particle with chance 1/|n|.
int32_t SpawnCount(int32_t n) {
  if (n >= 0) return n;
  const double k = -static_cast<double>(n);
  // For n = -4 the draw is scaled to 0 up to 4, and only values below 1 truncate to 0, giving one
  // time in four. Counts of zero or more draw nothing.
  return static_cast<int64_t>(U() * k) == 0 ? 1 : 0;
}

// Wave from -1 to 1 whose step must be a quarter of the period. With 20 and 5, phase 0 gives -1, 5
// gives 0, 10 gives 1 and 15 gives 0.
float TriangleWave(int64_t phase, int32_t period, float step) {
  float u = static_cast<float>(((phase % period) + period) % period) / step;
  if (u > 2.0f) u = 4.0f - u;
  return u - 1.0f;
}

// Whole part of a non-negative width, kept to the 32-bit range.
int32_t WholeSteps(double width) { return width >= 1.0 ? DoubleToInt32Sat(width) : 0; }

double TimeLeft(int32_t unit, double a, double b) {
  const double lo = a < b ? a : b;
  const double hi = a < b ? b : a;
  const double width = hi - lo;
  // Equal bounds return without a draw, so a fixed delay or interval leaves the generator
  // untouched.
  if (width == 0.0) return lo;
  if (unit == 1) {
    // A range narrower than one step has no whole step to draw from.
    const int32_t steps = WholeSteps(width);
    // Unit 1 adds a whole number of steps to the lower bound: 10 and 15 give 10 +
    // Random_NextInt(5). Bounds in reverse order have been swapped above.
    return steps > 0 ? lo + static_cast<double>(Random_NextInt(steps)) : lo;
  }
  return lo + U() * width;
}

double FrameSeconds() {
  // The delta is scaled by 0.000001, so 16667 becomes about 0.016667. Rounding through float is
  // part of the result, and dropping it would slightly shift when timed bursts fire.
  return static_cast<double>(static_cast<float>(static_cast<double>(g_TimingFrameDelta.load()) * 0.000001));
}

// Builds a rotation and scale about the system's own position. A point maps as x' = m[0] x + m[4]
// y + m[12], so the position (x, y) lands on itself plus the element's offset, whatever the angle
// or scale.
void ComputeMatrix(CParticleSystem* s) {
  const CLayerParticleElement* element = Layer_FindParticleElement(Room_GetCurrent(), s->layerElementId);
  float* m = s->matrix;
  std::memset(m, 0, sizeof s->matrix);
  m[10] = 1.0f;
  m[15] = 1.0f;
  if (element != nullptr) {
    const double a = (static_cast<double>(element->m_angle) + s->angle) * kDegToRad8Digits;
    const double c = std::cos(a), sn = std::sin(a);
    const double sx = element->m_xScale, sy = element->m_yScale;
    m[0] = static_cast<float>(sx * c);
    m[1] = static_cast<float>(-sx * sn);
    m[4] = static_cast<float>(sy * sn);
    m[5] = static_cast<float>(sy * c);
    m[12] = static_cast<float>(-s->x * sx * c - s->y * sy * sn + element->m_x + s->x);
    m[13] = static_cast<float>(s->x * sx * sn - s->y * sy * c + element->m_y + s->y);
  } else {
    // Without an element in the running room only the system's own angle applies, and its position
    // stays fixed.
    const double a = static_cast<double>(s->angle) * kDegToRad8Digits;
    const double c = std::cos(a), sn = std::sin(a);
    m[0] = static_cast<float>(c);
    m[1] = static_cast<float>(-sn);
    m[4] = static_cast<float>(sn);
    m[5] = static_cast<float>(c);
    m[12] = static_cast<float>(-s->x * c - s->y * sn + s->x);
    m[13] = static_cast<float>(s->x * sn - s->y * c + s->y);
  }
}

struct StepContext {
  bool sameTypeSpawn = false;  // reported once the step is over
};

// The colour of a particle that has aged: modes 0 to 2 follow its life,
// the others keep the colour drawn at birth. Inlined into the step.
inline void StepColour(CParticle* p) {
  const int32_t* c = p->color_params;
  // The life must be above 0 here. AgeParticle lets only particles with age below life survive,
  // and the other callers test it first.
  const float t = static_cast<float>(p->age) / static_cast<float>(p->life);
  switch (p->color_mode) {
    case 0: p->colour = static_cast<uint32_t>(c[0]); break;
    case 1:
      p->colour = Colour_Merge(static_cast<uint32_t>(c[0]), static_cast<uint32_t>(c[1]), t < 1.0f ? t : 1.0f);
      break;
    case 2: {
      // Each half of the life blends one pair of colours. At age 30 of 40, t2 is 1.5, so the
      // colour is halfway between the second and the third.
      const float t2 = 2.0f * t < 2.0f ? 2.0f * t : 2.0f;
      p->colour = t2 < 1.0f ? Colour_Merge(static_cast<uint32_t>(c[0]), static_cast<uint32_t>(c[1]), t2)
                            : Colour_Merge(static_cast<uint32_t>(c[1]), static_cast<uint32_t>(c[2]), t2 - 1.0f);
      break;
    }
    default: break;
  }
}

// What the step reads of a particle's type, looked up again only when the
// type changes from one particle to the next.
struct TypeView {
  // No particle has this type, since particles are made only from types that ParticleType_Get
  // finds; the first Look therefore does a real lookup.
  int32_t index = -2;
  const CParticleType* type = nullptr;
  const CSprite* sprite = nullptr;  // set when it has frames to animate

  void Look(int32_t typeIndex) {
    if (typeIndex == index) return;
    index = typeIndex;
    type = ParticleType_Get(typeIndex);
    const CSprite* s = type != nullptr ? Sprite_GetByIndex(type->sprite) : nullptr;
    sprite = s != nullptr && s->m_frameCount >= 1 ? s : nullptr;
  }
};

// Ages one particle and makes what it spawns (appended to the emitter, so
// the array may move). False when it died.
bool AgeParticle(CParticleSystem* s, CParticleEmitter* e, int32_t i, const CParticleType* type, StepContext* ctx) {
  CParticle* p = &e->particles[i];
  const int32_t typeIndex = p->type;
  ++p->age;
  // The position is copied because a spawn may reallocate the array, after which p no longer
  // points at this particle.
  const float x = p->x, y = p->y;
  // The age is raised before the test, so a particle with a life of 1 or less dies in its first
  // ageing.
  if (p->age >= p->life) {
    p->alive = 0;
    if (type != nullptr) {
      const int32_t n = SpawnCount(type->death_number);
      if (n > 0) ParticleEmitter_CreateParticles(s, e, type->death_type, n, false, 0, x, y);
    }
    return false;
  }
  if (type == nullptr) return true;
  // The count is worked out before the type check, so a negative step number uses up a random draw
  // even when the spawn is refused.
  const int32_t n = SpawnCount(type->step_number);
  // A type that spawned itself at each step would multiply without end. Nothing is made, and the
  // attempt is noted for ParticleSystem_Update to report.
  if (type->step_type == typeIndex) {
    if (n > 0) ctx->sameTypeSpawn = true;
    return true;
  }
  if (n > 0) ParticleEmitter_CreateParticles(s, e, type->step_type, n, false, 0, x, y);
  return true;
}

void MoveParticle(CParticle* p, const CParticleType* t) {
  p->xprevious = p->x;
  p->yprevious = p->y;
  p->speed += t->speed_incr;
  // A negative speed increment slows the particle to a stop and never sends it backwards.
  if (p->speed < 0.0f) p->speed = 0.0f;
  p->direction += t->dir_incr;
  p->angle += t->ang_incr;
  if (t->grav_amount != 0.0f) {
    double gx = 0.0, gy = 0.0, vx = 0.0, vy = 0.0;
    // Gravity is added as a vector and the sum turned back into direction and speed, so the pull
    // builds up from step to step in the particle's own fields.
    Particle_MotionToVector(t->grav_dir, t->grav_amount, &gx, &gy);
    Particle_MotionToVector(p->direction, p->speed, &vx, &vy);
    Particle_VectorToMotion(gx + vx, gy + vy, &p->direction, &p->speed);
  }
  // A wiggle of 0 adds nothing: its phase is not worked out.
  double speed = p->speed;
  // The wiggle goes into a local value only. Adding it to p->speed would pile it up step after
  // step.
  if (t->speed_wiggle != 0.0f)
    speed += static_cast<double>(t->speed_wiggle) *
             TriangleWave(static_cast<int64_t>(p->age) + 4 * static_cast<int64_t>(p->seed), 20, 5.0f);
  double dir = p->direction;
  if (t->dir_wiggle != 0.0f)
    dir += static_cast<double>(t->dir_wiggle) *
           TriangleWave(static_cast<int64_t>(p->age) + 3 * static_cast<int64_t>(p->seed), 24, 6.0f);
  // Compared in degrees: a straight mover pays neither the conversion's
  // division nor the trigonometry.
  if (!(dir == p->heading)) {
    // The sine and cosine are kept with the direction they were worked out for, and that direction
    // includes the wiggle.
    p->heading = dir;
    const double radians = dir * kPi / 180.0;
    p->headingCos = std::cos(radians);
    p->headingSin = std::sin(radians);
  }
  p->x = static_cast<float>(p->x + p->headingCos * speed);
  p->y = static_cast<float>(p->y - p->headingSin * speed);
}

void UpdateAppearance(CParticle* p, const CParticleType* t, const CSprite* sprite) {
  p->xsize += t->size_xincr;
  // Shrinking stops at zero, so a negative increment cannot turn the particle inside out.
  if (p->xsize < 0.0f) p->xsize = 0.0f;
  p->ysize += t->size_yincr;
  if (p->ysize < 0.0f) p->ysize = 0.0f;
  // Only particles past the spawn ceiling reach here unaged.
  if (p->age > 0 && p->life > 0) StepColour(p);
  else Particle_UpdateColour(p);
  const float life = static_cast<float>(p->life);
  // Runs from 0 at birth through 1 at mid-life to 2 at the end. With alphas 1, 0.5 and 0, age 30
  // of 40 gives 1.5 and an alpha of 0.25.
  const float tt = p->life > 0 ? 2.0f * static_cast<float>(p->age) / life : 1.0f;
  p->alpha = tt < 1.0f ? t->alpha1 * (1.0f - tt) + t->alpha2 * tt : t->alpha2 * (2.0f - tt) + t->alpha3 * (tt - 1.0f);
  if (sprite == nullptr) return;
  if (!t->animate) {
    p->frame = static_cast<float>(p->subimage);
  } else if (t->stretch) {
    // Spreads the whole animation over the life: 8 frames and a life of 40 put the particle 2
    // frames past its start at age 10.
    if (p->life > 0)
      p->frame = static_cast<float>(p->subimage) +
                 static_cast<float>(p->age) * static_cast<float>(sprite->m_frameCount) / life;
  } else {
    // Skeleton sprites advance by the reciprocal of the game speed, others by one frame a step.
    // The test below avoids dividing by a speed of 0.
    const double r = sprite->m_type == kSpriteSkeleton ? Timing_GetGameSpeed() : 1.0;
    if (r > 0.0) p->frame += static_cast<float>(1.0 / r);
  }
}

// Ageing (with the spawns), compaction, motion and appearance in one walk of
// the array, each particle read once. The particles that spawns make are
// appended and aged in the same walk, down to kParticleSpawnGenerations
// generations; later ones are moved but not aged. Motion and appearance
// draw no random numbers for a particle that has aged (its age is above 0),
// so the draws come in the order of the ageing alone.
void StepParticles(CParticleSystem* s, CParticleEmitter* e, StepContext* ctx) {
  TypeView view;
  int32_t generation = 0;
  int32_t generationEnd = e->particle_count;
  bool ageing = true;
  // The survivors go to slots lead, lead + 1, ...: the dead before the
  // first survivor are dropped by moving the array's start past them.
  int32_t lead = -1;
  int32_t kept = 0;
  // The count is read again on each pass because spawns append to the array during the walk.
  for (int32_t i = 0; i < e->particle_count; ++i) {
    // Reaching the old end means one generation is finished, and whatever was appended meanwhile
    // forms the next. If 10 particles spawn 4, slots 10 to 13 are the first spawned generation.
    if (ageing && i == generationEnd) {
      if (++generation > kParticleSpawnGenerations) ageing = false;
      generationEnd = e->particle_count;
    }
    view.Look(e->particles[i].type);
    if (ageing ? !AgeParticle(s, e, i, view.type, ctx) : e->particles[i].alive != 1) continue;
    if (lead < 0) lead = i;
    const int32_t slot = lead + kept;
    // This pointer has to be taken after AgeParticle, which may move the array. Indices remain
    // valid because growing and reclaiming both keep the order of the records.
    CParticle* p = &e->particles[slot];
    // A survivor is copied down over slots whose particles have already been handled, so nothing
    // unread is lost and the order from old to new is kept.
    if (slot != i) *p = e->particles[i];
    ++kept;
    // Particles whose type was destroyed keep ageing until their life ends, but they no longer
    // move or change.
    if (view.type == nullptr) continue;
    MoveParticle(p, view.type);
    UpdateAppearance(p, view.type, view.sprite);
  }
  e->particle_count = kept;
  if (lead < 0) {
    ReclaimFront(e);  // none survived: nothing to move
    return;
  }
  // With 3 dead in front, particles moves up 3, front grows by 3 and capacity shrinks by 3. Front
  // plus capacity remains the allocated size, which ReclaimFront and EnsureCapacity rely on.
  e->particles += lead;
  e->particle_front += lead;
  e->particle_capacity -= lead;
}

// The delayed burst and the interval stream. False when the step of this
// emitter ends early (a delay counting down or a delayed burst).
bool Emit(CParticleSystem* s, int32_t index, CParticleEmitter* e) {
  if (e->delay_left > 0.0) {
    e->delay_left -= e->delay_unit == 1 ? 1.0 : FrameSeconds();
    // The burst uses the type and number stored by ParticleEmitter_Stream. Once the delay has run
    // out, later steps go on to the interval stream.
    if (e->delay_left <= 0.0) ParticleEmitter_Burst(s->id, index, e->parttype, e->number);
    return false;
  }
  // Mode 1 has no interval stream; its delayed burst above still happens.
  if (e->mode == 1) return true;
  // An interval of 0 falls to or below zero at each step, so the emitter then streams on every
  // one.
  e->interval_left -= e->interval_unit == 1 ? 1.0 : FrameSeconds();
  if (e->interval_left <= 0.0) {
    ParticleEmitter_Burst(s->id, index, e->parttype, e->number);
    // The burst may have grown the system's emitter list.
    ParticleEmitter_NextInterval(s->emitters[static_cast<size_t>(index)]);
  }
  return true;
}

}  // namespace

// ---- Types ----

int32_t ParticleType_Create() {
  std::vector<CParticleType*>& types = g_ParticleSystems.types;
  // The lowest free slot is reused, so the id of a destroyed type can come back for a new one.
  size_t slot = 0;
  while (slot < types.size() && types[slot] != nullptr) ++slot;
  auto* type = new (std::nothrow) CParticleType();
  if (type == nullptr) return -1;
  // Clears the fields that the defaults do not set, such as the last colour parameters. The type
  // must stay plain data for this to be valid.
  std::memset(type, 0, sizeof *type);
  ApplyTypeDefaults(type);
  if (slot == types.size()) types.push_back(type);
  else types[slot] = type;
  return static_cast<int32_t>(slot);
}

CParticleType* ParticleType_Get(int32_t index) {
  const std::vector<CParticleType*>& types = g_ParticleSystems.types;
  // Negative, too large and destroyed indices all give null, so callers need only this one test.
  return index >= 0 && static_cast<size_t>(index) < types.size() ? types[static_cast<size_t>(index)] : nullptr;
}

bool ParticleType_Exists(int32_t index) { return ParticleType_Get(index) != nullptr; }

void ParticleType_Clear(int32_t index) {
  if (CParticleType* t = ParticleType_Get(index)) ApplyTypeDefaults(t);
}

void ParticleType_Destroy(int32_t index) {
  CParticleType* t = ParticleType_Get(index);
  if (t == nullptr) return;
  delete t;
  // The slot is emptied, not erased, because erasing would shift the ids of later types. Living
  // particles keep the index and would follow a new type that takes the slot.
  g_ParticleSystems.types[static_cast<size_t>(index)] = nullptr;
}

void ParticleType_DestroyAll() {
  for (CParticleType* t : g_ParticleSystems.types) delete t;
  g_ParticleSystems.types.clear();
  g_ParticleSystems.types.shrink_to_fit();
  // The effect types live in the same list and are gone too; clearing the flag makes Effect_Init
  // create them anew.
  g_ParticleSystems.effectTypesMade = false;
}

void ParticleType_SetSize(int32_t index, float min, float max, float incr, float wiggle) {
  CParticleType* t = ParticleType_Get(index);
  if (t == nullptr) return;
  t->size_xmin = t->size_ymin = min;
  t->size_xmax = t->size_ymax = max;
  t->size_xincr = t->size_yincr = incr;
  t->size_xwiggle = t->size_ywiggle = wiggle;
}

// ---- Emitters ----

int32_t ParticleEmitter_Create(int32_t system) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (s == nullptr) return -1;
  size_t slot = 0;
  while (slot < s->emitters.size() && (s->emitters[slot]->created || s->emitters[slot]->draining)) ++slot;
  CParticleEmitter* e = nullptr;
  if (slot < s->emitters.size()) {
    // A reused emitter keeps its particle array, so only a new one is zeroed. Its settings are
    // reset below either way.
    e = s->emitters[slot];
  } else {
    e = new (std::nothrow) CParticleEmitter();
    if (e == nullptr) return -1;
    std::memset(e, 0, sizeof *e);
    s->emitters.push_back(e);
  }
  e->created = 1;
  ApplyEmitterDefaults(e);
  ++g_ParticleSystems.createdEmitters;
  return static_cast<int32_t>(slot);
}

// Also returns destroyed emitters, whose slots stay in the list; use CreatedEmitter where only
// living ones count.
CParticleEmitter* ParticleEmitter_Get(int32_t system, int32_t index) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (s == nullptr || index < 0 || static_cast<size_t>(index) >= s->emitters.size()) return nullptr;
  return s->emitters[static_cast<size_t>(index)];
}

bool ParticleEmitter_Exists(int32_t system, int32_t index) { return CreatedEmitter(system, index) != nullptr; }

void ParticleEmitter_Destroy(int32_t system, int32_t index) {
  CParticleEmitter* e = CreatedEmitter(system, index);
  if (e == nullptr) return;
  e->created = 0;
  // The particles are not removed. The system goes on stepping the emitter until none are left and
  // only then frees the slot for reuse. Bursts do nothing meanwhile, as they require the created
  // flag.
  e->draining = 1;
  --g_ParticleSystems.createdEmitters;
}

void ParticleEmitter_DestroyAll(int32_t system) {
  const CParticleSystem* s = ParticleSystem_Get(system);
  if (s == nullptr) return;
  for (int32_t i = static_cast<int32_t>(s->emitters.size()) - 1; i >= 0; --i) ParticleEmitter_Destroy(system, i);
}

void ParticleEmitter_Clear(int32_t system, int32_t index) {
  // Particles already in the air live on; only the settings go back to their defaults.
  if (CParticleEmitter* e = CreatedEmitter(system, index)) ApplyEmitterDefaults(e);
}

void ParticleEmitter_Enable(int32_t system, int32_t index, bool enabled) {
  if (CParticleEmitter* e = CreatedEmitter(system, index)) e->enabled = enabled ? 1 : 0;
}

void ParticleEmitter_SetRelative(int32_t system, int32_t index, bool relative) {
  if (CParticleEmitter* e = CreatedEmitter(system, index)) e->relative = relative ? 1 : 0;
}

void ParticleEmitter_SetRegion(int32_t system, int32_t index, int32_t shape, int32_t distribution, float xmin,
                               float xmax, float ymin, float ymax) {
  CParticleEmitter* e = CreatedEmitter(system, index);
  if (e == nullptr) return;
  e->shape = shape;
  e->distribution = distribution;
  e->xmin = xmin;
  e->xmax = xmax;
  e->ymin = ymin;
  e->ymax = ymax;
}

void ParticleEmitter_Burst(int32_t system, int32_t index, int32_t type, float number) {
  CParticleSystem* s = ParticleSystem_Get(system);
  CParticleEmitter* e = CreatedEmitter(system, index);
  if (s == nullptr || e == nullptr || !e->enabled) return;
  ParticleEmitter_BurstRegion(s, e, e->shape, e->distribution, type, e->xmin, e->ymin, e->xmax - e->xmin,
                              e->ymax - e->ymin, number);
}

void ParticleEmitter_Stream(int32_t system, int32_t index, int32_t type, float number) {
  if (ParticleSystem_Get(system) == nullptr) {
    ErrorConsole->Output("part_emitter_stream :: particle system does not exist!");
    return;
  }
  CParticleEmitter* e = ParticleEmitter_Get(system, index);
  if (e == nullptr) {
    ErrorConsole->Output("part_emitter_stream :: specified emitter does not exist");
    return;
  }
  // Nothing is made here. The values are stored, and Emit uses them when the delay or interval
  // next runs out.
  e->parttype = type;
  e->number = number;
}

void ParticleEmitter_SetDelay(int32_t system, int32_t index, int32_t unit, double min, double max) {
  CParticleEmitter* e = CreatedEmitter(system, index);
  if (e == nullptr) return;
  e->delay_min = min;
  e->delay_max = max;
  e->delay_unit = unit;
  // Setting the delay restarts the countdown at once with a fresh draw.
  ParticleEmitter_NextDelay(e);
}

void ParticleEmitter_SetInterval(int32_t system, int32_t index, int32_t unit, double min, double max) {
  CParticleEmitter* e = CreatedEmitter(system, index);
  if (e == nullptr) return;
  e->interval_min = min;
  e->interval_max = max;
  e->interval_unit = unit;
  ParticleEmitter_NextInterval(e);
}

void ParticleEmitter_NextDelay(CParticleEmitter* e) {
  e->delay_left = TimeLeft(e->delay_unit, e->delay_min, e->delay_max);
}

void ParticleEmitter_NextInterval(CParticleEmitter* e) {
  e->interval_left = TimeLeft(e->interval_unit, e->interval_min, e->interval_max);
}

void ParticleEmitter_CreateParticles(CParticleSystem* s, CParticleEmitter* e, int32_t typeIndex, int32_t n,
                                     bool useColour, uint32_t colour, float x, float y) {
  // A request the array cannot grow for makes nothing.
  if (!EnsureCapacity(e, n > 0 ? n : 0) || n < 1) return;
  const CParticleType* t = ParticleType_Get(typeIndex);
  if (t == nullptr) return;
  for (int32_t i = 0; i < n; ++i) {
    // The capacity for all n was secured above, so the array cannot move inside this loop and the
    // pointer holds.
    CParticle* p = &e->particles[e->particle_count];
    p->x = p->xprevious = x;
    p->y = p->yprevious = y;
    p->alive = 1;
    p->type = typeIndex;
    // The draws run in the order speed, direction, angle, life, colour, size, start frame, seed.
    // Range skips the draw when its bounds are equal or reversed, so a type's settings decide how
    // many are used.
    p->speed = static_cast<float>(Range(t->speed_min, t->speed_max));
    p->direction = static_cast<float>(Range(t->dir_min, t->dir_max));
    p->angle = static_cast<float>(Range(t->ang_min, t->ang_max));
    p->life = DoubleToInt32Sat(Range(static_cast<float>(t->life_min), static_cast<float>(t->life_max)));
    p->age = 0;
    p->color_mode = t->color_mode;
    std::memcpy(p->color_params, t->color_params, sizeof p->color_params);
    Particle_UpdateColour(p);
    p->alpha = t->alpha1;
    // One draw serves both axes, so a particle keeps the proportions between its width and height
    // ranges. It is made even when the bounds are equal.
    const double u = U();
    p->xsize = static_cast<float>(t->size_xmin + (static_cast<double>(t->size_xmax) - t->size_xmin) * u);
    p->ysize = static_cast<float>(t->size_ymin + (static_cast<double>(t->size_ymax) - t->size_ymin) * u);
    p->subimage = t->random ? static_cast<int32_t>(Random_NextInt(10000)) : t->frame;
    p->frame = static_cast<float>(p->subimage);
    // Global-space particles are not turned by the system's matrix when drawn, so its rotation
    // goes into the direction at birth.
    if (s->global_space) p->direction += static_cast<float>(std::atan2(s->matrix[4], s->matrix[0]) * kRadToDeg7Digits);
    // The seed offsets the wiggle waves, so particles born together do not swing in step.
    p->seed = static_cast<int32_t>(Random_NextInt(100000));
    // NaN equals nothing, so the first move is certain to work out the sine and cosine.
    p->heading = std::numeric_limits<double>::quiet_NaN();
    // The fixed colour replaces the type's colour after the draws, so both ways of creating use
    // the same number of random values. Mode 0 then holds it for life.
    if (useColour) {
      p->color_mode = 0;
      p->color_params[0] = static_cast<int32_t>(colour);
      p->colour = colour;
    }
    ++e->particle_count;
  }
}

void ParticleEmitter_BurstRegion(CParticleSystem* s, CParticleEmitter* e, int32_t shape, int32_t distribution,
                                 int32_t type, float x, float y, float width, float height, float number) {
  // A relative number is a density. A region of 200 by 100 with number 5 gives 20000 * 5 *
  // 0.00003, about 3 particles.
  if (e->relative) number = static_cast<float>(width * height * number * 0.00003);
  int64_t n = 0;
  if (std::isnan(number)) return;
  if (number < 0.0f) {
    // Between -1 and 0 there is no chance to draw from: nothing.
    const double k = std::fabs(std::trunc(static_cast<double>(number)));
    if (k < 1.0) return;
    const int32_t kk = DoubleToInt32Sat(k);
    // A number of -4 makes one particle one time in four and otherwise nothing.
    if (Random_NextInt(kk) != 0) return;
    n = 1;
  } else {
    const double whole = std::trunc(static_cast<double>(number));
    n = DoubleToInt64Sat(whole);
    const double f = static_cast<double>(number) - whole;
    // The fraction is the chance of one more: 2.25 gives two particles, and a third about a
    // quarter of the time.
    if (f > 0.0 && U() <= f) ++n;
  }
  if (n == 0) return;
  // Room for the whole burst is made at once, and if there is none the burst makes nothing rather
  // than a part.
  if (!EnsureCapacity(e, n)) return;
  // The region is an origin and two edge vectors, so a point is origin + a * u + c * v with a and
  // c from 0 to 1.
  double ox = x, oy = y, ux = width, uy = 0.0, vx = 0.0, vy = height;
  if (s->global_space) {
    // Global-space particles need room coordinates, so the origin and both edges go through the
    // system's matrix. The edges leave out the translation because they are directions, not
    // points.
    const float* m = s->matrix;
    const double px = static_cast<double>(x) + s->x, py = static_cast<double>(y) + s->y;
    ox = m[0] * px + m[4] * py + m[12];
    oy = m[1] * px + m[5] * py + m[13];
    ux = m[0] * static_cast<double>(width);
    uy = m[1] * static_cast<double>(width);
    vx = m[4] * static_cast<double>(height);
    vy = m[5] * static_cast<double>(height);
  }
  for (int64_t i = 0; i < n; ++i) {
    double a = 0.0, b = 0.0;
    // Points outside the shape are thrown away and drawn again, so the number of draws varies for
    // shapes 1 and 2.
    for (;;) {
      a = Particle_RandomInRange(distribution, 0.0f, 1.0f);
      b = Particle_RandomInRange(distribution, 0.0f, 1.0f);
      // Distribution 2 favours low and high values on both axes, which alone would crowd the
      // corners. Making one axis uniform spreads the particles along the edges.
      if (distribution == 2 && shape != 3) {
        if (U() < 0.5) a = U();
        else b = U();
      }
      // Keeps points within 0.5 of the centre of the unit square, which the edge vectors stretch
      // into an ellipse.
      if (shape == 1 && (a - 0.5) * (a - 0.5) + (b - 0.5) * (b - 0.5) > 0.25) continue;
      // Keeps the diamond that joins the midpoints of the sides.
      if (shape == 2 && std::fabs(a - 0.5) + std::fabs(b - 0.5) > 0.5) continue;
      break;
    }
    // Shape 3 uses the same fraction on both axes, giving a line from the region's first corner to
    // the opposite one. The second value is drawn all the same.
    const double c = shape == 3 ? a : b;
    ParticleEmitter_CreateParticles(s, e, type, 1, false, 0, static_cast<float>(ox + a * ux + c * vx),
                                    static_cast<float>(oy + a * uy + c * vy));
  }
}

// ---- Particles ----

void Particle_UpdateColour(CParticle* p) {
  const int32_t* c = p->color_params;
  // An aged particle draws no random number here. The modes below run at birth, and modes 3 to 5
  // then keep their colour.
  if (p->age > 0 && p->life > 0) {
    StepColour(p);
    return;
  }
  const auto channel = [](int32_t lo, int32_t hi) {
    const double l = static_cast<uint32_t>(lo), h = static_cast<uint32_t>(hi);
    return h > l ? l + U() * (h - l) : l;
  };
  switch (p->color_mode) {
    case 3: {
      const auto r = static_cast<uint32_t>(static_cast<int64_t>(channel(c[0], c[1])));
      const auto g = static_cast<uint32_t>(static_cast<int64_t>(channel(c[2], c[3])));
      const auto b = static_cast<uint32_t>(static_cast<int64_t>(channel(c[4], c[5])));
      // Red goes in the low byte, then green, then blue, each cut to eight bits.
      p->colour = (r & 255u) | (g & 255u) << 8 | (b & 255u) << 16;
      break;
    }
    case 4: {
      const auto clamp = [](double v) { return static_cast<float>(v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v); };
      const float h = clamp(channel(c[0], c[1]));
      const float sat = clamp(channel(c[2], c[3]));
      const float v = clamp(channel(c[4], c[5]));
      p->colour = Colour_MakeHSV(h, sat, v);
      break;
    }
    // A single draw mixes all channels, so the colour lies on the line between the two given.
    case 5: p->colour = Colour_Merge(static_cast<uint32_t>(c[0]), static_cast<uint32_t>(c[1]), static_cast<float>(U())); break;
    default: p->colour = static_cast<uint32_t>(c[0]); break;
  }
}

float Particle_RandomInRange(int32_t distribution, float lo, float hi) {
  const double r = static_cast<double>(hi) - lo;
  if (!(r > 0.0)) return lo;
  if (distribution == 1 || distribution == 2) {
    double x = 0.0;
    do {
      // Rejection sampling of a bell curve: x is uniform from -3 to 3 and is kept with probability
      // exp(-x * x / 2). The loop uses a varying number of draws.
      x = (U() - 0.5) * 6.0;
    } while (!(std::exp(-x * x / 2.0) > U()));
    if (distribution == 1) return static_cast<float>(lo + (x + 3.0) * (1.0 / 6.0) * r);
    // Wrapping the negative half moves the peak from the middle to both ends: -0.5 becomes 5.5,
    // about 0.92 of the range, while 0.5 stays near 0.08.
    if (x < 0.0) x += 6.0;
    return static_cast<float>(lo + x * (1.0 / 6.0) * r);
  }
  return static_cast<float>(lo + U() * r);
}

void Particle_MotionToVector(float direction, float speed, double* vx, double* vy) {
  const double d = static_cast<double>(direction) * kPi / 180.0;
  *vx = static_cast<double>(speed) * std::cos(d);
  *vy = -(static_cast<double>(speed) * std::sin(d));
}

void Particle_VectorToMotion(double vx, double vy, float* direction, float* speed) {
  // A zero vector keeps the direction it had.
  double dir = *direction;
  if (vx == 0.0) {
    if (vy > 0.0) dir = 270.0;
    else if (vy < 0.0) dir = 90.0;
  } else {
    const double t = std::atan2(vy, vx) * 180.0 / kPi;
    // The angle is mirrored because y grows downwards: the vector (1, 1) has an atan2 of 45 and
    // becomes direction 315, down and to the right.
    dir = t > 0.0 ? 360.0 - t : -t;
  }
  // Brings the direction into 0 to 360: -90 has a floor of -1, and subtracting -360 gives 270.
  dir -= 360.0 * static_cast<double>(DoubleToInt32Sat(std::floor(dir / 360.0)));
  *direction = static_cast<float>(dir);
  *speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
}

// ---- Systems ----

namespace {
CParticleEmitter* EmitterForPoints(int32_t id, int32_t type, CParticleSystem** out) {
  CParticleSystem* s = ParticleSystem_Get(id);
  if (s == nullptr) {
    ErrorConsole->Output("part_particles_create :: particle system does not exist!");
    return nullptr;
  }
  if (!ParticleType_Exists(type)) {
    ErrorConsole->Output("part_particles_create :: particle type does not exist!");
    return nullptr;
  }
  *out = s;
  // Loose particles join the first emitter that is both enabled and created; one is made only if
  // there is none. They then step and draw with that emitter's own particles.
  for (CParticleEmitter* e : s->emitters)
    if (e->enabled && e->created) return e;
  const int32_t index = ParticleEmitter_Create(id);
  return index >= 0 ? s->emitters[static_cast<size_t>(index)] : nullptr;
}
}  // namespace

void ParticleSystem_CreateParticles(int32_t id, int32_t type, int32_t n, float x, float y) {
  CParticleSystem* s = nullptr;
  if (CParticleEmitter* e = EmitterForPoints(id, type, &s)) ParticleEmitter_CreateParticles(s, e, type, n, false, 0, x, y);
}

void ParticleSystem_CreateParticlesColour(int32_t id, int32_t type, uint32_t colour, int32_t n, float x, float y) {
  CParticleSystem* s = nullptr;
  if (CParticleEmitter* e = EmitterForPoints(id, type, &s))
    ParticleEmitter_CreateParticles(s, e, type, n, true, colour & 0xFFFFFFu, x, y);
}

void ParticleSystem_Update(int32_t id) {
  CParticleSystem* s = ParticleSystem_Get(id);
  if (s == nullptr) return;
  ++s->steps;
  // Must come before the emitters are stepped, since births and bursts in a global-space system
  // read this matrix.
  ComputeMatrix(s);
  StepContext ctx;
  for (size_t i = 0; i < s->emitters.size(); ++i) {
    CParticleEmitter* e = s->emitters[i];
    // Disabled emitters are frozen: their particles neither age nor move until they are enabled
    // again.
    if (!e->enabled || (!e->created && !e->draining)) continue;
    StepParticles(s, e, &ctx);
    if (!Emit(s, static_cast<int32_t>(i), e)) continue;
    e = s->emitters[i];
    // A destroyed emitter with no particles left gives up its slot here, and
    // ParticleEmitter_Create may then reuse it.
    if (e->particle_count == 0) e->draining = 0;
  }
  // Told after the walk: a report that throws leaves no emitter half stepped.
  if (ctx.sameTypeSpawn) QVError("Error: a particle cannot spawn another of the same type");
}

void ParticleSystem_UpdateAll() {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_PARTICLE_UPDATE_ALL);
  // An update may destroy systems: both arrays are walked by position, their
  // sizes read again after each system.
  for (size_t i = 0; i < g_ParticleSystems.direct.size(); ++i) {
    const CParticleSystem* system = g_ParticleSystems.direct[i];
    // Only systems with automatic updating are stepped here; empty entries in the array are passed
    // over.
    if (system != nullptr && system->automaticUpdate) ParticleSystem_Update(system->id);
  }
  for (size_t i = 0; i < g_ParticleSystems.high.size(); ++i) {
    const CParticleSystem* system = g_ParticleSystems.high[i];
    if (system != nullptr && system->automaticUpdate) ParticleSystem_Update(system->id);
  }
}
