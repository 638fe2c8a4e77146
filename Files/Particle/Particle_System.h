#pragma once
// The particle-system store: systems with ids below 0x800000 in a direct
// array by id, larger ids in an array sorted by id. The store owns them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CLayerParticleElement;

struct CParticleSystem {
  int32_t id = -1;
  int32_t resourceIndex = -1;  // the resource it was made from; -1 none
  bool automaticUpdate = true;
  float depth = 0.0f;
  int32_t layerElementId = -1;  // -1: on no layer
  bool destroyAtRoomEnd = false;
  int64_t steps = 0;  // steps advanced
  int32_t particleCount = 0;  // particles alive
  bool automaticDraw = true;  // its layer element draws it
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // its world matrix while drawn
};

// One draw of a system: what it was drawn with.
struct ParticleSystemDraw {
  int32_t id;
  uint32_t colour;  // 0xBBGGRR
  float alpha;
  float world[16];
};

constexpr int32_t kParticleSystemDirectIds = 0x800000;
constexpr size_t kParticleSystemDrawsKept = 64;

struct ParticleSystemStore {
  std::vector<CParticleSystem*> direct;  // by id; null: none
  std::vector<CParticleSystem*> high;  // sorted by id
  // The systems behind the effect builtins (below and above the
  // instances); -1 until made.
  int32_t effectBelow = -1;
  int32_t effectAbove = -1;
  // Systems whose depth changed since the last list update, in order.
  std::vector<int32_t> depthChanges;
  // Between two rooms: the named layer each carried system was on when the
  // last room ended (system id, name); none for an automatic layer. Kept by
  // id, so systems destroyed at the end do not shift the others' names.
  std::vector<std::pair<int32_t, std::string>> layerNames;
  // The last draws, oldest first (systems hold no particles to show yet).
  std::vector<ParticleSystemDraw> draws;
};
extern ParticleSystemStore g_ParticleSystems;

CParticleSystem* ParticleSystem_Get(int32_t id);
// A system of a particle-system resource shown by a layer's element, under
// that id (a negative id takes the first free one; an id in use is answered
// as it is). Its id.
int32_t ParticleSystem_CreateFromAsset(int32_t resource, int32_t layerId, bool depthFlag,
                                       CLayerParticleElement* element, int32_t id);
// Every system in walk order: the direct array by id, then the high ids.
std::vector<CParticleSystem*> ParticleSystem_All();
// Advances one system by a step.
void ParticleSystem_Update(int32_t id);
// Every system that has its automatic-update flag set, the direct array
// first, then the high ids.
void ParticleSystem_UpdateAll();
// Draws the system under the current world matrix, its particles' colours
// multiplied by the colour (0xBBGGRR) and alpha.
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha);
// Removes every particle of the system.
void ParticleSystem_Clear(int32_t id);
// Takes the system off its layer in the running room and out of the store,
// and frees it.
void ParticleSystem_Destroy(int32_t id);
// Stores the depth; the layer follows at the next list update.
void ParticleSystem_SetDepth(int32_t id, float depth);
// Frees every system and empties the store (the end of a run).
void ParticleSystem_FreeAll();
