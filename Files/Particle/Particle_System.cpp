#include "Files/Particle/Particle_System.h"

#include <algorithm>

#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"

ParticleSystemStore g_ParticleSystems;

namespace {
std::vector<CParticleSystem*>::iterator HighSlot(int32_t id) {
  std::vector<CParticleSystem*>& high = g_ParticleSystems.high;
  return std::lower_bound(high.begin(), high.end(), id,
                          [](const CParticleSystem* s, int32_t wanted) { return s->id < wanted; });
}
}  // namespace

CParticleSystem* ParticleSystem_Get(int32_t id) {
  if (id < 0) return nullptr;
  const ParticleSystemStore& store = g_ParticleSystems;
  if (id < kParticleSystemDirectIds)
    return static_cast<size_t>(id) < store.direct.size() ? store.direct[static_cast<size_t>(id)] : nullptr;
  const auto at = HighSlot(id);
  return at != g_ParticleSystems.high.end() && (*at)->id == id ? *at : nullptr;
}

int32_t ParticleSystem_CreateFromAsset(int32_t resource, int32_t layerId, bool, CLayerParticleElement* element,
                                       int32_t id) {
  ParticleSystemStore& store = g_ParticleSystems;
  if (id < 0) {
    id = 0;
    while (static_cast<size_t>(id) < store.direct.size() && store.direct[static_cast<size_t>(id)] != nullptr) ++id;
  }
  if (ParticleSystem_Get(id) != nullptr) return id;
  auto* system = new CParticleSystem();
  system->id = id;
  system->resourceIndex = resource;
  system->layerElementId = element != nullptr ? element->m_id : -1;
  if (const CLayer* layer = Layer_FindById(Room_GetCurrent(), layerId))
    system->depth = static_cast<float>(layer->m_depth);
  if (id < kParticleSystemDirectIds) {
    if (store.direct.size() <= static_cast<size_t>(id)) store.direct.resize(static_cast<size_t>(id) + 1, nullptr);
    store.direct[static_cast<size_t>(id)] = system;
  } else {
    store.high.insert(HighSlot(id), system);
  }
  return id;
}

std::vector<CParticleSystem*> ParticleSystem_All() {
  std::vector<CParticleSystem*> all;
  for (CParticleSystem* s : g_ParticleSystems.direct)
    if (s != nullptr) all.push_back(s);
  for (CParticleSystem* s : g_ParticleSystems.high)
    if (s != nullptr) all.push_back(s);
  return all;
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

void ParticleSystem_Clear(int32_t id) {
  if (CParticleSystem* system = ParticleSystem_Get(id)) system->particleCount = 0;
}

void ParticleSystem_Destroy(int32_t id) {
  CParticleSystem* system = ParticleSystem_Get(id);
  if (system == nullptr) return;
  if (system->layerElementId != -1) Layer_DeleteParticleElement(Room_GetCurrent(), system->layerElementId);
  if (id < kParticleSystemDirectIds) g_ParticleSystems.direct[static_cast<size_t>(id)] = nullptr;
  else g_ParticleSystems.high.erase(HighSlot(id));
  delete system;
}

void ParticleSystem_SetDepth(int32_t id, float depth) {
  CParticleSystem* system = ParticleSystem_Get(id);
  if (system == nullptr) return;
  system->depth = depth;
  g_ParticleSystems.depthChanges.push_back(id);
}

void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha) {
  if (ParticleSystem_Get(id) == nullptr) return;
  ParticleSystemDraw draw{id, colour, alpha, {}};
  std::copy(g_MatrixBlock.m[kMatrixWorld], g_MatrixBlock.m[kMatrixWorld] + 16, draw.world);
  std::vector<ParticleSystemDraw>& draws = g_ParticleSystems.draws;
  if (draws.size() >= kParticleSystemDrawsKept) draws.erase(draws.begin());
  draws.push_back(draw);
}

void ParticleSystem_FreeAll() {
  for (CParticleSystem* system : ParticleSystem_All()) delete system;
  g_ParticleSystems = ParticleSystemStore{};
}
