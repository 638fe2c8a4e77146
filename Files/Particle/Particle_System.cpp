#include "Files/Particle/Particle_System.h"

#include <algorithm>

ParticleSystemStore g_ParticleSystems;

CParticleSystem* ParticleSystem_Get(int32_t id) {
  if (id < 0) return nullptr;
  const ParticleSystemStore& store = g_ParticleSystems;
  if (id < kParticleSystemDirectIds)
    return static_cast<size_t>(id) < store.direct.size() ? store.direct[static_cast<size_t>(id)] : nullptr;
  const auto at = std::lower_bound(store.high.begin(), store.high.end(), id,
                                   [](const CParticleSystem* s, int32_t wanted) { return s->id < wanted; });
  return at != store.high.end() && (*at)->id == id ? *at : nullptr;
}

void ParticleSystem_Update(int32_t id) {
  if (CParticleSystem* system = ParticleSystem_Get(id)) ++system->steps;
}

void ParticleSystem_UpdateAll() {
  // An update may destroy systems: both arrays are walked by position.
  for (size_t i = 0; i < g_ParticleSystems.direct.size(); ++i) {
    const CParticleSystem* system = g_ParticleSystems.direct[i];
    if (system != nullptr && system->automaticUpdate) ParticleSystem_Update(system->id);
  }
  for (size_t i = 0; i < g_ParticleSystems.high.size(); ++i) {
    const CParticleSystem* system = g_ParticleSystems.high[i];
    if (system != nullptr && system->automaticUpdate) ParticleSystem_Update(system->id);
  }
}
