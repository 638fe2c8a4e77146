#pragma once
// The particle records: types (shared descriptions), emitters (owners of
// live particles, with their region and stream), particles, and the
// systems that are stepped and drawn as a unit. Colours are 0xBBGGRR.
// Main thread only.
#include <cstdint>
#include <vector>

struct CParticleType {
  int32_t sprite;  // -1: the built-in shape
  int32_t frame;
  uint8_t animate;
  uint8_t stretch;
  uint8_t random;
  int32_t shape;  // 0 .. 13
  float size_xmin, size_xmax, size_ymin, size_ymax;
  float size_xincr, size_yincr;
  float size_xwiggle, size_ywiggle;
  float xscale, yscale;
  int32_t life_min, life_max;
  int32_t death_type, death_number;
  int32_t step_type, step_number;
  float speed_min, speed_max, speed_incr, speed_wiggle;
  float dir_min, dir_max, dir_incr, dir_wiggle;
  float grav_amount, grav_dir;
  float ang_min, ang_max, ang_incr, ang_wiggle;
  uint8_t ang_relative;
  // 0 one colour, 1 two, 2 three, 3 rgb ranges, 4 hsv ranges, 5 a mix of two.
  int32_t color_mode;
  int32_t color_params[6];
  float alpha1, alpha2, alpha3;
  uint8_t additive;
};

struct CParticle {
  uint8_t alive;
  int32_t type;
  int32_t age;
  int32_t life;
  float x, y;
  float xprevious, yprevious;
  float speed, direction, angle;
  int32_t color_mode;
  int32_t color_params[6];
  uint32_t colour;
  float alpha;
  float xsize, ysize;
  int32_t subimage;
  float frame;
  int32_t seed;  // 0 .. 99,999: the wiggles' phase
  // The heading last moved along (degrees) with its cos and sin, kept while
  // it does not change so that a straight mover costs no trigonometry. NaN:
  // none yet.
  double heading;
  double headingCos, headingSin;
};

struct CParticleEmitter {
  // The particles live in one array of records, reused after a death:
  // slots 0 .. particle_count - 1 are alive. Deaths at the front of the
  // array (the oldest, in a steady stream) move `particles` up its
  // allocation instead of copying every survivor down: the allocation
  // starts particle_front slots before it, and particle_capacity counts
  // from `particles`.
  int32_t particle_capacity;
  CParticle* particles;
  int32_t particle_count;
  int32_t particle_front;
  uint8_t created;  // exists for scripts
  uint8_t draining;  // destroyed, still owning particles
  const char* name;  // shared with the emitter resource; not owned
  uint8_t enabled;
  int32_t mode;  // 0 stream, 1 burst, -1 not set by an asset
  float number;
  uint8_t relative;
  double delay_min, delay_max, delay_left;
  int32_t delay_unit;  // 0 seconds, 1 steps
  double interval_min, interval_max, interval_left;
  int32_t interval_unit;
  float xmin, xmax, ymin, ymax;
  int32_t distribution;  // 0 linear, 1 gaussian, 2 inverse gaussian
  int32_t shape;  // 0 rectangle, 1 ellipse, 2 diamond, 3 line
  int32_t parttype;

  // Frees the particle array (from the start of its allocation).
  void FreeParticles() {
    delete[](particles != nullptr ? particles - particle_front : nullptr);
    particles = nullptr;
    particle_front = 0;
    particle_capacity = 0;
    particle_count = 0;
  }
};

struct CParticleSystem {
  int32_t id = -1;
  int32_t resourceIndex = -1;  // the resource it was made from; -1 none
  std::vector<CParticleEmitter*> emitters;  // owned; a slot per emitter index
  uint8_t oldtonew = 1;  // 1 oldest first
  float depth = 0.0f;
  float x = 0.0f, y = 0.0f;
  bool automaticUpdate = true;
  bool automaticDraw = true;
  uint32_t colour = 0xFFFFFF;
  float alpha = 1.0f;
  float angle = 0.0f;
  uint8_t global_space = 0;
  // System to room, row-major on row vectors; recomputed every step.
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int32_t layerElementId = -1;  // -1: on no layer
  bool destroyAtRoomEnd = false;
  // Made as the effect system of the layer of this id (in whichever room).
  bool layerEffect = false;
  int32_t effectLayerId = -1;
  int64_t steps = 0;  // steps advanced
  // Never repeats in a run, where ids are reused: tells a holder of the id
  // whether the system is still the one it made.
  uint64_t serial = 0;
};
