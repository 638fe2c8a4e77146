// Particle systems on room layers: placement on a named layer or the
// automatic layer of a depth, moves when the layer or depth changes, and
// room changes (systems not persistent die at room end; the others keep
// their particles and join the next room on a layer of the same name, or at
// their depth).
#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Particle/Particle_Textures.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"

namespace {

// A new particle element showing the system, linked into the layer and set
// up; its id, or -1 (the element given back).
int32_t PlaceElement(CRoom* room, CLayer* layer, CLayerParticleElement* element) {
  if (room == nullptr || layer == nullptr) return -1;
  const int32_t id = Layer_AddElement(room, layer, element, true);
  if (id == -1) LayerElement_Release(element);
  return id;
}

// The element of a system on the running room's automatic layer of its depth.
int32_t PlaceAtDepth(CParticleSystem* system) {
  CRoom* room = Room_GetCurrent();
  return Layer_AddParticleElement(room, Layer_FindOrCreateAtDepth(room, system->depth), system->id);
}

void DeleteElementOf(CParticleSystem* system) {
  if (system->layerElementId != -1) Layer_DeleteParticleElement(Room_GetCurrent(), system->layerElementId);
  system->layerElementId = -1;
}

// While the room ends: the layer the next room puts the system on, by name
// for a named layer that is not automatic, else at its depth (no name).
void RememberLayer(int32_t id, const CLayer* layer) {
  auto& names = g_ParticleSystems.layerNames;
  for (auto it = names.begin(); it != names.end();)
    it = it->first == id ? names.erase(it) : it + 1;
  if (layer != nullptr && !layer->m_dynamic && layer->m_pName != nullptr) names.emplace_back(id, layer->m_pName);
}

}  // namespace

void ParticleSystem_SetDepth(int32_t id, float depth) {
  CParticleSystem* system = ParticleSystem_Get(id);
  if (system == nullptr) return;
  system->depth = depth;
  std::vector<int32_t>& queued = g_ParticleSystems.depthChanges;
  for (int32_t q : queued)
    if (q == id) return;
  if (queued.size() == queued.capacity()) queued.reserve(queued.empty() ? 32 : queued.capacity() * 2);
  queued.push_back(id);
}

void ParticleSystem_ApplyDepth(int32_t id) {
  CParticleSystem* system = ParticleSystem_Get(id);
  if (system == nullptr) return;
  DeleteElementOf(system);
  if (g_ParticleSystems.roomEnding) return RememberLayer(id, nullptr);
  system->layerElementId = PlaceAtDepth(system);
}

void ParticleSystem_ApplyDepthChanges() {
  // A move may queue again (through script hooks): the list is taken first.
  std::vector<int32_t> ids;
  ids.swap(g_ParticleSystems.depthChanges);
  for (int32_t id : ids) ParticleSystem_ApplyDepth(id);
}

CLayerParticleElement* ParticleSystem_NewLayerElement(int32_t layerId) {
  if (g_ParticleSystems.roomEnding) return nullptr;
  CRoom* running = Room_GetCurrent();
  if (layerId != -1) {
    CRoom* target = Layer_GetTargetRoom();
    CLayer* layer = Layer_FindById(target, layerId);
    if (layer == nullptr) return nullptr;
    if (target == running) {
      CLayerParticleElement* element = LayerPool_AllocParticleElement();
      if (element == nullptr) return nullptr;
      return PlaceElement(running, layer, element) != -1 ? element : nullptr;
    }
  }
  if (running == nullptr) return nullptr;
  CLayerParticleElement* element = LayerPool_AllocParticleElement();
  if (element == nullptr) return nullptr;
  return PlaceElement(running, Layer_FindOrCreateAtDepth(running, 0.0f), element) != -1 ? element : nullptr;
}

int32_t ParticleSystem_CreateOnLayer(int32_t layerId, bool persistent, int32_t id) {
  if (g_ParticleSystems.roomEnding) {
    // The layer must stand as it would in a running room; the next room
    // places the system.
    const CLayer* layer = layerId != -1 ? Layer_FindById(Layer_GetTargetRoom(), layerId) : nullptr;
    if (layerId != -1 && layer == nullptr) return -1;
    const int32_t made = ParticleSystem_Create(layerId, persistent, nullptr, id);
    if (CParticleSystem* system = ParticleSystem_Get(made)) {
      if (layer != nullptr) system->depth = static_cast<float>(layer->m_depth);
      RememberLayer(made, layer);
    }
    return made;
  }
  CLayerParticleElement* element = ParticleSystem_NewLayerElement(layerId);
  // Without a running room the system lives on no layer.
  if (element == nullptr && (layerId != -1 || Room_GetCurrent() != nullptr)) return -1;
  const int32_t made = ParticleSystem_Create(layerId, persistent, element, id);
  if (made == -1 && element != nullptr) Layer_DeleteElement(Room_GetCurrent(), element->m_id, true, false);
  return made;
}

int32_t ParticleSystem_GetLayer(int32_t id) {
  const CParticleSystem* system = ParticleSystem_Get(id);
  if (system == nullptr) return -1;
  const CLayerParticleElement* element = Layer_FindParticleElement(Room_GetCurrent(), system->layerElementId);
  return element != nullptr && element->m_layer != nullptr ? element->m_layer->m_id : -1;
}

void ParticleSystem_SetLayer(int32_t id, int32_t layerId) {
  CParticleSystem* system = ParticleSystem_Get(id);
  if (system == nullptr) return;
  DeleteElementOf(system);
  CRoom* running = Room_GetCurrent();
  CRoom* target = Layer_GetTargetRoom();
  CLayer* layer = target == running ? Layer_FindById(target, layerId) : nullptr;
  if (g_ParticleSystems.roomEnding) {
    if (layer != nullptr) system->depth = static_cast<float>(layer->m_depth);
    return RememberLayer(id, layer);
  }
  if (layer != nullptr) {
    CLayerParticleElement* element = LayerPool_AllocParticleElement();
    if (element != nullptr) {
      element->m_systemID = id;
      system->layerElementId = PlaceElement(running, layer, element);
      if (system->layerElementId != -1) system->depth = static_cast<float>(layer->m_depth);
    }
  }
  // A layer not found leaves the system on the automatic layer of its
  // depth, so it stays drawn.
  if (system->layerElementId == -1) system->layerElementId = PlaceAtDepth(system);
}

void ParticleSystem_DetachAll() {
  CRoom* room = Room_GetCurrent();
  auto& names = g_ParticleSystems.layerNames;
  names.clear();
  for (CParticleSystem* system : ParticleSystem_All()) {
    CLayerParticleElement* element = Layer_FindParticleElement(room, system->layerElementId);
    CLayer* layer = element != nullptr ? element->m_layer : nullptr;
    if (system->destroyAtRoomEnd) {
      if (layer != nullptr && !layer->m_dynamic) {
        // Its element stays on the named layer, showing nothing.
        element->m_systemID = -1;
        system->layerElementId = -1;
      }
      ParticleSystem_Destroy(system->id);
      continue;
    }
    if (layer != nullptr && !layer->m_dynamic && layer->m_pName != nullptr)
      names.emplace_back(system->id, layer->m_pName);
    DeleteElementOf(system);
  }
  g_ParticleSystems.roomEnding = room != nullptr;
}

bool ParticleSystem_RoomEnding() { return g_ParticleSystems.roomEnding; }

void ParticleSystem_ReattachAll() {
  CRoom* room = Room_GetCurrent();
  auto& names = g_ParticleSystems.layerNames;
  g_ParticleSystems.roomEnding = false;
  if (room != nullptr) {
    for (CParticleSystem* system : ParticleSystem_All()) {
      if (system->layerElementId != -1) continue;
      CLayer* layer = nullptr;
      for (const auto& [id, name] : names) {
        if (id != system->id) continue;
        for (CLayer* l = room->layerContainers.layers.head; l != nullptr && layer == nullptr; l = l->m_flink)
          if (l->m_pName != nullptr && std::strcmp(l->m_pName, name.c_str()) == 0) layer = l;
        if (layer == nullptr) layer = Layer_Create(room, DoubleToInt32Sat(system->depth), name.c_str(), LAYER_TYPE_ROOM);
        break;
      }
      system->layerElementId = Layer_AddParticleElement(room, layer, system->id);
      if (system->layerElementId == -1) system->layerElementId = PlaceAtDepth(system);
    }
  }
  names.clear();
}

void ParticleSystem_FreeAll() {
  // The rooms and their layers may be gone already: records only.
  for (CParticleSystem* system : ParticleSystem_All()) {
    for (CParticleEmitter* e : system->emitters) {
      e->FreeParticles();
      delete e;
    }
    delete system;
  }
  for (CParticleType* t : g_ParticleSystems.types) delete t;
  g_ParticleSystems = ParticleSystemStore{};
}

void Particle_Shutdown() {
  ParticleSystem_FreeAll();
  Particle_FreeTextures();
}
