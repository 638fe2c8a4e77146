/*
 * Keeps particle systems findable by id and carries each from creation to destruction. Small ids
 * index one array directly, while larger ones are found by binary search in a sorted array with a
 * one-entry cache in front. The public functions resolve an id through ParticleSystem_Get, and the
 * setters do nothing when no system has it. Creation enters the system in its table before
 * clearing it by id. Destruction runs the other way: emitters, layer element, queued references
 * and table entry go first, the object itself after them.
 */
#include "Files/Particle/Particle_System.h"

#include <cstring>
#include <new>

#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"

ParticleSystemStore g_ParticleSystems;

namespace {

// Lower bound of the id in the sorted array (half-open binary search).
size_t SortedLowerBound(int32_t id) {
  // Returns high.size() when every stored id is smaller, so callers test the bound before reading.
  // With ids 0x800000 and 0x800005, a search for 0x800003 tries slot 1 (too large), then slot 0
  // (too small), and returns 1, the place where it would be inserted.
  const std::vector<CParticleSystem*>& high = g_ParticleSystems.high;
  size_t low = 0, top = high.size();
  while (low < top) {
    const size_t mid = low + (top - low) / 2;
    if (high[mid]->id < id) low = mid + 1;
    else top = mid;
  }
  return low;
}

// The sorted array's storage follows its logical capacity.
void ReallocSorted(int32_t capacity) {
  // The capacity must be at least the number of entries. It is kept in a field of its own because
  // a vector may reserve more than it was asked for, and the grow and shrink rules need the exact
  // figure.
  ParticleSystemStore& store = g_ParticleSystems;
  std::vector<CParticleSystem*> moved;
  moved.reserve(static_cast<size_t>(capacity));
  moved.assign(store.high.begin(), store.high.end());
  store.high.swap(moved);
  store.highCapacity = capacity;
}

// False when the id is already present; the caller then still owns the system. A full array
// doubles first: from capacity 2, the third insertion makes it 4.
bool InsertSorted(CParticleSystem* system) {
  ParticleSystemStore& store = g_ParticleSystems;
  if (static_cast<int32_t>(store.high.size()) >= store.highCapacity) ReallocSorted(store.highCapacity * 2);
  const size_t at = SortedLowerBound(system->id);
  if (at < store.high.size() && store.high[at]->id == system->id) return false;
  store.high.insert(store.high.begin() + static_cast<std::ptrdiff_t>(at), system);
  return true;
}

void RemoveFromTable(CParticleSystem* system) {
  ParticleSystemStore& store = g_ParticleSystems;
  const int32_t id = system->id;
  if (id < kParticleSystemDirectIds) {
    // The slot is emptied only if it holds this very system, so a different one under the same id
    // is left in place.
    if (static_cast<size_t>(id) < store.direct.size() && store.direct[static_cast<size_t>(id)] == system) {
      store.direct[static_cast<size_t>(id)] = nullptr;
      store.directFreed.Freed(id);
    }
    return;
  }
  // ParticleSystem_Get reads the id through the cached pointer, so the pointer must be dropped
  // before the system is freed.
  if (store.cache == system) store.cache = nullptr;
  const size_t at = SortedLowerBound(id);
  if (at >= store.high.size() || store.high[at] != system) return;
  store.high.erase(store.high.begin() + static_cast<std::ptrdiff_t>(at));
  const int32_t left = static_cast<int32_t>(store.high.size());
  // Shrinking waits for a quarter full but only halves, which leaves room on both sides, so
  // alternating insertions and removals do not reallocate each time. Capacity 8 with 2 left
  // becomes 4. Capacity 2 never shrinks, as 2 / 4 is 0 and an empty array is skipped.
  if (left != 0 && left <= store.highCapacity / 4) ReallocSorted(store.highCapacity / 2);
}

// The lowest free id, at the same cost however many systems there are.
int32_t FreeDirectId() {
  ParticleSystemStore& store = g_ParticleSystems;
  std::vector<CParticleSystem*>& direct = store.direct;
  const auto size = static_cast<int32_t>(direct.size());
  // ParticleSystem_DestroyAll empties the array without moving this mark, so it can lie past the
  // end.
  if (store.directScanned > size) store.directScanned = size;
  // The slot is tested again because ParticleSystem_Create fills a slot for a caller's id without
  // telling directFreed.
  const int32_t reused = store.directFreed.Lowest(
      store.directScanned, [&direct](int32_t i) { return direct[static_cast<size_t>(i)] == nullptr; });
  if (reused >= 0) return reused;
  // Ids given by the caller leave gaps past the searched ones.
  for (; store.directScanned < size; ++store.directScanned)
    if (direct[static_cast<size_t>(store.directScanned)] == nullptr) return store.directScanned++;
  // The new slot stays null until the caller stores its system there.
  direct.push_back(nullptr);
  store.directScanned = size + 1;
  return size;
}

void FreeParticlesOf(CParticleSystem* system) {
  for (CParticleEmitter* e : system->emitters) {
    e->FreeParticles();
  }
}

// Id, serial, layer element, room-end flag, effect-layer fields and step count are left alone: a
// cleared system keeps its identity and its place.
void ResetSystem(CParticleSystem* system) {
  system->resourceIndex = -1;
  system->oldtonew = 1;
  system->depth = 0.0f;
  system->x = system->y = 0.0f;
  system->automaticUpdate = true;
  system->automaticDraw = true;
  system->colour = 0xFFFFFF;
  system->alpha = 1.0f;
  system->angle = 0.0f;
  system->global_space = 0;
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(system->matrix, kIdentity, sizeof kIdentity);
}

}  // namespace

CParticleSystem* ParticleSystem_Get(int32_t id) {
  if (id < 0) return nullptr;
  ParticleSystemStore& store = g_ParticleSystems;
  if (id < kParticleSystemDirectIds)
    return static_cast<size_t>(id) < store.direct.size() ? store.direct[static_cast<size_t>(id)] : nullptr;
  // Only ids of the sorted array reach the cache; direct ids have returned above.
  if (store.cache != nullptr && store.cache->id == id) return store.cache;
  const size_t at = SortedLowerBound(id);
  if (at >= store.high.size() || store.high[at]->id != id) return nullptr;
  store.cache = store.high[at];
  return store.cache;
}

bool ParticleSystem_Exists(int32_t id) { return ParticleSystem_Get(id) != nullptr; }

uint64_t ParticleSystem_Serial(int32_t id) {
  const CParticleSystem* system = ParticleSystem_Get(id);
  return system != nullptr ? system->serial : 0;
}

int32_t ParticleSystem_Create(int32_t layerId, bool persistent, CLayerParticleElement* element, int32_t id) {
  if (id >= 0 && ParticleSystem_Get(id) != nullptr) return -1;
  auto* system = new (std::nothrow) CParticleSystem();
  if (system == nullptr) return -1;
  static uint64_t s_Serials = 0;
  // Counting starts at 1, so 0 is free to mean that there is no system.
  system->serial = ++s_Serials;
  if (id < 0) {
    system->id = FreeDirectId();
    g_ParticleSystems.direct[static_cast<size_t>(system->id)] = system;
  } else if (id < kParticleSystemDirectIds) {
    system->id = id;
    std::vector<CParticleSystem*>& direct = g_ParticleSystems.direct;
    // Id 5 on an empty table makes six slots; the null ones, 0 to 4, are found later by
    // FreeDirectId.
    if (direct.size() <= static_cast<size_t>(id)) direct.resize(static_cast<size_t>(id) + 1, nullptr);
    direct[static_cast<size_t>(id)] = system;
  } else {
    system->id = id;
    if (!InsertSorted(system)) {
      delete system;
      return -1;
    }
  }
  // Works by id, so the system must already be in its table. It also resets the depth, so the
  // layer's depth has to be set afterwards.
  ParticleSystem_Clear(system->id, false);
  system->layerElementId = element != nullptr ? element->m_id : -1;
  if (element != nullptr) element->m_systemID = system->id;
  system->destroyAtRoomEnd = !persistent;
  // The layer id only decides whether a depth is taken; the value comes from the element's own
  // layer. Otherwise the depth stays 0.
  if (layerId != -1 && element != nullptr && element->m_layer != nullptr)
    system->depth = static_cast<float>(element->m_layer->m_depth);
  return system->id;
}

void ParticleSystem_ClearParticles(int32_t id) {
  if (CParticleSystem* system = ParticleSystem_Get(id)) FreeParticlesOf(system);
}

int32_t ParticleSystem_CountParticles(int32_t id) {
  const CParticleSystem* system = ParticleSystem_Get(id);
  if (system == nullptr) return 0;
  int32_t n = 0;
  for (const CParticleEmitter* e : system->emitters) n += e->particle_count;
  return n;
}

void ParticleSystem_DestroyEmitters(int32_t id) {
  CParticleSystem* system = ParticleSystem_Get(id);
  if (system == nullptr) return;
  for (CParticleEmitter* e : system->emitters) {
    // Only emitters still flagged as created are in the count; a draining one is freed without
    // lowering it.
    if (e->created) --g_ParticleSystems.createdEmitters;
    e->FreeParticles();
    delete e;
  }
  system->emitters.clear();
}

void ParticleSystem_Clear(int32_t id, bool reattach) {
  CParticleSystem* system = ParticleSystem_Get(id);
  if (system == nullptr) return;
  ParticleSystem_ClearParticles(id);
  ParticleSystem_DestroyEmitters(id);
  ResetSystem(system);
  if (!reattach) return;
  if (g_ParticleSystems.roomEnding) {
    // The next room puts it on its automatic layer of depth 0.
    for (auto& [owner, name] : g_ParticleSystems.layerNames)
      if (owner == id) owner = -1;
    return;
  }
  CRoom* room = Room_GetCurrent();
  // An element already on a depth-0 layer is kept, matching the depth just reset. Otherwise the
  // old element is deleted before its id is overwritten.
  CLayerParticleElement* element = Layer_FindParticleElement(room, system->layerElementId);
  if (element != nullptr && element->m_layer != nullptr && element->m_layer->m_depth == 0) return;
  Layer_DeleteParticleElement(room, system->layerElementId);
  system->layerElementId = Layer_AddParticleElement(room, Layer_FindOrCreateAtDepth(room, 0.0f), id);
}

void ParticleSystem_Destroy(int32_t id) {
  CParticleSystem* system = ParticleSystem_Get(id);
  if (system == nullptr) return;
  // Clearing without reattaching leaves layerElementId intact, which the next step needs to remove
  // the element.
  ParticleSystem_Clear(id, false);
  if (system->layerElementId != -1) Layer_DeleteParticleElement(Room_GetCurrent(), system->layerElementId);
  std::vector<int32_t>& queued = g_ParticleSystems.depthChanges;
  for (size_t i = 0; i < queued.size(); ++i)
    if (queued[i] == id) {
      queued.erase(queued.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  // A name kept for the next room is not handed to a later system of the id.
  for (auto& [owner, name] : g_ParticleSystems.layerNames)
    if (owner == id) owner = -1;
  // Must come before the delete, since it reads the system's id and compares pointers.
  RemoveFromTable(system);
  delete system;
  // A later system may take the id: the effects must not draw into it.
  if (g_ParticleSystems.effectBelow == id) g_ParticleSystems.effectBelow = -1;
  if (g_ParticleSystems.effectAbove == id) g_ParticleSystems.effectAbove = -1;
}

void ParticleSystem_DestroyAll() {
  ParticleSystemStore& store = g_ParticleSystems;
  // Destroying a sorted system moves the later ones down into its place.
  const size_t total = store.direct.size() + store.high.size();
  // The position stops at the end of the direct array, so each later pass destroys the first
  // sorted entry. With 3 direct slots and 2 sorted systems, five passes visit slots 0, 1, 2 and
  // then sorted place 0 twice.
  size_t position = 0;
  for (size_t walked = 0; walked < total; ++walked) {
    if (position < store.direct.size()) {
      if (CParticleSystem* s = store.direct[position]) ParticleSystem_Destroy(s->id);
      ++position;
      continue;
    }
    const size_t at = position - store.direct.size();
    if (at >= store.high.size()) break;
    ParticleSystem_Destroy(store.high[at]->id);
  }
  for (CParticleSystem* s : store.high) delete s;
  store.high.clear();
  // Removing the last sorted system does not shrink the storage, so the starting capacity is
  // restored here.
  ReallocSorted(kParticleSystemSortedInitialCapacity);
  for (CParticleSystem* s : store.direct) delete s;
  store.direct.clear();
  store.cache = nullptr;
}

// The list is a copy, so creating or destroying systems does not disturb a walk over it. The
// pointers still belong to the store, and one is dead once its system is destroyed.
std::vector<CParticleSystem*> ParticleSystem_All() {
  std::vector<CParticleSystem*> all;
  for (CParticleSystem* s : g_ParticleSystems.direct)
    if (s != nullptr) all.push_back(s);
  for (CParticleSystem* s : g_ParticleSystems.high)
    if (s != nullptr) all.push_back(s);
  return all;
}

void ParticleSystem_SetPosition(int32_t id, float x, float y) {
  if (CParticleSystem* s = ParticleSystem_Get(id)) {
    s->x = x;
    s->y = y;
  }
}
void ParticleSystem_SetAngle(int32_t id, float angle) {
  if (CParticleSystem* s = ParticleSystem_Get(id)) s->angle = angle;
}
void ParticleSystem_SetColour(int32_t id, uint32_t colour, float alpha) {
  if (CParticleSystem* s = ParticleSystem_Get(id)) {
    // Only the 24 colour bits are kept, so 0xFF112233 is stored as 0x112233; opacity goes in
    // alpha.
    s->colour = colour & 0xFFFFFFu;
    s->alpha = alpha;
  }
}
void ParticleSystem_SetDrawOrder(int32_t id, bool oldtonew) {
  if (CParticleSystem* s = ParticleSystem_Get(id)) s->oldtonew = oldtonew ? 1 : 0;
}
void ParticleSystem_SetGlobalSpace(int32_t id, bool global) {
  if (CParticleSystem* s = ParticleSystem_Get(id)) s->global_space = global ? 1 : 0;
}
void ParticleSystem_SetAutoUpdate(int32_t id, bool on) {
  if (CParticleSystem* s = ParticleSystem_Get(id)) s->automaticUpdate = on;
}
void ParticleSystem_SetAutoDraw(int32_t id, bool on) {
  if (CParticleSystem* s = ParticleSystem_Get(id)) s->automaticDraw = on;
}
void ParticleSystem_SetMatrix(int32_t id, const float* matrix) {
  CParticleSystem* s = ParticleSystem_Get(id);
  // Copies sixteen floats, so the caller's array must hold at least that many; a null matrix
  // changes nothing.
  if (s != nullptr && matrix != nullptr) std::memcpy(s->matrix, matrix, sizeof s->matrix);
}
