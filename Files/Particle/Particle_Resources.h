#pragma once
// The particle assets of the package: emitter resources ("PSEM"), each an
// emitter record carrying one particle type made while the chunk is read,
// and particle-system resources ("PSYS") that list emitter resources by
// index. A null entry is an empty slot, so an index is its slot.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Particle/Particle_Structs.h"

struct PackageView;

struct CParticleSystemResource {
  char* name = nullptr;  // owned; none when null
  int32_t xorigin = 0, yorigin = 0;
  int32_t draw_order = 0;  // 0 oldest first
  uint8_t global_space = 0;
  int32_t index = -1;  // its own slot
  std::vector<int32_t> emitters;  // emitter-resource indices, in the asset's order
};

struct ParticleResourceTable {
  std::vector<CParticleSystemResource*> items;
  int32_t count() const { return static_cast<int32_t>(items.size()); }
  CParticleSystemResource* Get(int32_t index) const {
    return index >= 0 && index < count() ? items[static_cast<size_t>(index)] : nullptr;
  }
};
extern ParticleResourceTable g_ParticleResources;

// The emitter resources: records whose names they own.
struct ParticleEmitterResourceTable {
  std::vector<CParticleEmitter*> items;
  int32_t count() const { return static_cast<int32_t>(items.size()); }
};
extern ParticleEmitterResourceTable g_ParticleEmitterResources;
// Null for an index outside the table or an empty slot.
CParticleEmitter* ParticleEmitterResource_Get(int32_t index);

// Whether every entry of a chunk body lies inside the image (the reader
// refuses the package otherwise).
bool ParticleEmitter_CheckChunk(const PackageView& image, uint32_t body, uint32_t length);
bool ParticleSystem_CheckChunk(const PackageView& image, uint32_t body, uint32_t length);
// Checked bodies only.
void ParticleEmitter_LoadChunk(const PackageView& image, uint32_t body);
void ParticleSystem_LoadChunk(const PackageView& image, uint32_t body);
// Appends one PSYS entry (0: an empty slot).
void ParticleSystemResource_Load(const PackageView& image, uint32_t entry);

// The first slot whose asset has exactly that name (letter case counts); -1 none.
int32_t ParticleSystemResource_FindByName(const char* name);
// Appends the index of every slot that holds an asset, in index order.
void ParticleSystemResource_CollectIndices(std::vector<int32_t>* list);

void ParticleResources_Free();
