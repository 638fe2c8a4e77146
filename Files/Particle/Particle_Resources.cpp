#include "Files/Particle/Particle_Resources.h"

#include "Files/Game/Game_Package.h"
#include "Platform/MemoryManager.h"

ParticleResourceTable g_ParticleResources;
ParticleEmitterResourceTable g_ParticleEmitterResources;

CParticleEmitterResource* ParticleEmitterResource_Get(int32_t index) {
  const ParticleEmitterResourceTable& t = g_ParticleEmitterResources;
  return index >= 0 && index < t.count && t.items != nullptr ? t.items[index] : nullptr;
}

void ParticleEmitter_LoadChunk(const uint8_t* record, const uint8_t* base) {
  if (record == nullptr) {
    g_ParticleResources.items.push_back(nullptr);
    return;
  }
  auto* resource = static_cast<CParticleSystemResource*>(
      MemoryManager::Alloc(sizeof(CParticleSystemResource), __FILE__, __LINE__, true));
  if (resource == nullptr) {
    g_ParticleResources.items.push_back(nullptr);
    return;
  }
  const uint32_t name = ReadLE32(record);
  resource->name = name != 0 ? MemoryManager::StrDup(reinterpret_cast<const char*>(base + name)) : nullptr;
  g_ParticleResources.items.push_back(resource);
}

void ParticleResources_Free() {
  for (CParticleSystemResource* r : g_ParticleResources.items) {
    if (r == nullptr) continue;
    MemoryManager::Free(r->name);
    MemoryManager::Free(r);
  }
  g_ParticleResources.items.clear();
}
