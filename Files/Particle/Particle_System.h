#pragma once
// The particle-system store: systems with ids below 0x800000 in a direct
// array by id, larger ids in an array sorted by id.
#include <cstdint>
#include <vector>

struct CParticleSystem {
  int32_t id = -1;
  bool automaticUpdate = true;
  float depth = 0.0f;
  int32_t layerElementId = -1;  // -1: on no layer
  bool destroyAtRoomEnd = false;
  int64_t steps = 0;  // steps advanced
};

constexpr int32_t kParticleSystemDirectIds = 0x800000;

struct ParticleSystemStore {
  std::vector<CParticleSystem*> direct;  // by id; null: none
  std::vector<CParticleSystem*> high;  // sorted by id
};
extern ParticleSystemStore g_ParticleSystems;

CParticleSystem* ParticleSystem_Get(int32_t id);
// Advances one system by a step.
void ParticleSystem_Update(int32_t id);
// Every system that has its automatic-update flag set, the direct array
// first, then the high ids.
void ParticleSystem_UpdateAll();
