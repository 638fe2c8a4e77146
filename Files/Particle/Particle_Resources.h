#pragma once
// The particle-system resources of the package ("PSYS"): one per slot, a
// null entry for an empty slot, so a resource's index is its slot.
#include <cstddef>
#include <cstdint>
#include <vector>

struct CParticleSystemResource {
  char* name;  // owned; the resource's first field
};

struct ParticleResourceTable {
  std::vector<CParticleSystemResource*> items;
  int32_t count() const { return static_cast<int32_t>(items.size()); }
  CParticleSystemResource* Get(int32_t index) const {
    return index >= 0 && index < count() ? items[static_cast<size_t>(index)] : nullptr;
  }
};
extern ParticleResourceTable g_ParticleResources;

// The particle-emitter resources of the package ("PSEM"): a pointer per
// slot with a count. Empty until the emitter records are read.
struct CParticleEmitterResource;
struct ParticleEmitterResourceTable {
  CParticleEmitterResource** items = nullptr;
  int32_t count = 0;
};
extern ParticleEmitterResourceTable g_ParticleEmitterResources;
// Null for an index below 0 or not below the count.
CParticleEmitterResource* ParticleEmitterResource_Get(int32_t index);

// Appends the resource of one "PSYS" record (its name is the first field); a
// null record appends an empty slot.
void ParticleEmitter_LoadChunk(const uint8_t* record, const uint8_t* base);
void ParticleResources_Free();
