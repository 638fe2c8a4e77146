/*
 * Loads particle emitters and particle systems from a package image into two global tables, and
 * later turns a table entry into a live system or a one-off burst. The loaders make no range tests
 * of their own, so a chunk has to pass its CheckChunk function before its LoadChunk function reads
 * it. A system asset refers to emitters by index, and ListedEmitter looks these up at the time of
 * use, so the two chunks can be loaded in either order. ParticleResources_Free empties both tables
 * and releases the names they own.
 */
#include "Files/Particle/Particle_Resources.h"

#include <cstring>
#include <new>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Base/PackageView.h"
#include "Files/Particle/Particle_System.h"
#include "Platform/MemoryManager.h"

ParticleResourceTable g_ParticleResources;
ParticleEmitterResourceTable g_ParticleEmitterResources;

namespace {

constexpr uint32_t kEmitterEntrySize = 0xEC;
constexpr uint32_t kSystemEntryHeader = 0x18;

// "version, count, count offsets": the count, or -1 when the body cannot hold it.
int64_t EntryCount(const PackageView& image, uint32_t body, uint32_t length) {
  // This test comes first because length - 8 is unsigned and would wrap for a shorter body.
  if (length < 8) return -1;
  const int32_t count = image.I32(body + 4);
  // The product is taken in 64 bits so a huge count cannot wrap past the test. With length 20
  // there is room for 12 bytes of offsets: count 3 passes, count 4 needs 16 and is refused.
  if (count < 0 || static_cast<uint64_t>(count) * 4 > length - 8) return -1;
  return count;
}

uint32_t EntryAt(const PackageView& image, uint32_t body, uint32_t i) { return image.U32(body + 8 + 4 * i); }

float F32(const PackageView& image, uint32_t at) { return ReadLEF32(image.base + at); }

// The table owns the copy, which ParticleResources_Free gives back to MemoryManager. A name
// without text stays null, so readers of the name must allow for that.
char* CopyText(const PackageView& image, uint32_t offset) {
  const char* text = image.TextAt(offset);
  return text != nullptr ? MemoryManager::StrDup(text) : nullptr;
}

// Reads the tail of an emitter entry, from 0x48 up to the four bytes at 0xE8, which end exactly at
// kEmitterEntrySize. A field added here means raising that constant too, or the range check falls
// short.
void FillType(CParticleType* t, const PackageView& image, uint32_t e) {
  t->sprite = image.I32(e + 0x48);
  t->shape = image.I32(e + 0x4C);
  // The entry holds this as a float although the field is an integer, so it is converted instead
  // of read with I32; the two life values work the same way.
  t->frame = DoubleToInt32Sat(F32(image, e + 0x50));
  t->animate = image.U32(e + 0x54) != 0 ? 1 : 0;
  t->stretch = image.U32(e + 0x58) != 0 ? 1 : 0;
  t->random = image.U32(e + 0x5C) != 0 ? 1 : 0;
  t->color_mode = 2;
  float* alphas[3] = {&t->alpha1, &t->alpha2, &t->alpha3};
  for (uint32_t k = 0; k < 3; ++k) {
    // Each word serves twice: it is kept whole as the color parameter, and its top byte becomes
    // the alpha. A top byte of 0x80 gives 128 / 255, about 0.502.
    const uint32_t word = image.U32(e + 0x60 + 4 * k);
    t->color_params[k] = static_cast<int32_t>(word);
    *alphas[k] = static_cast<float>((word >> 24) / 255.0);
  }
  t->additive = image.U32(e + 0x6C) != 0 ? 1 : 0;
  t->life_min = DoubleToInt32Sat(F32(image, e + 0x70));
  t->life_max = DoubleToInt32Sat(F32(image, e + 0x74));
  t->xscale = F32(image, e + 0x78);
  t->yscale = F32(image, e + 0x7C);
  float* sizes[8] = {&t->size_xmin,  &t->size_xmax,  &t->size_ymin,    &t->size_ymax,
                     &t->size_xincr, &t->size_yincr, &t->size_xwiggle, &t->size_ywiggle};
  for (uint32_t k = 0; k < 8; ++k) *sizes[k] = F32(image, e + 0x80 + 4 * k);
  t->speed_min = F32(image, e + 0xA0);
  t->speed_max = F32(image, e + 0xA4);
  t->speed_incr = F32(image, e + 0xA8);
  t->speed_wiggle = F32(image, e + 0xAC);
  t->grav_amount = F32(image, e + 0xB0);
  t->grav_dir = F32(image, e + 0xB4);
  t->dir_min = F32(image, e + 0xB8);
  t->dir_max = F32(image, e + 0xBC);
  t->dir_incr = F32(image, e + 0xC0);
  t->dir_wiggle = F32(image, e + 0xC4);
  t->ang_min = F32(image, e + 0xC8);
  t->ang_max = F32(image, e + 0xCC);
  t->ang_incr = F32(image, e + 0xD0);
  t->ang_wiggle = F32(image, e + 0xD4);
  t->ang_relative = image.U32(e + 0xD8) != 0 ? 1 : 0;
  t->death_type = image.I32(e + 0xDC);
  t->death_number = image.I32(e + 0xE0);
  t->step_type = image.I32(e + 0xE4);
  t->step_number = image.I32(e + 0xE8);
}

// Makes a particle type for the entry and keeps its index in parttype. A null result leaves an
// empty slot in the emitter table.
CParticleEmitter* LoadEmitter(const PackageView& image, uint32_t e) {
  const int32_t type = ParticleType_Create();
  if (type < 0) return nullptr;
  FillType(ParticleType_Get(type), image, e);
  auto* r = new (std::nothrow) CParticleEmitter();
  if (r == nullptr) return nullptr;
  std::memset(r, 0, sizeof *r);
  r->name = CopyText(image, image.U32(e));
  r->enabled = image.U32(e + 0x04) != 0 ? 1 : 0;
  r->mode = image.I32(e + 0x08);
  r->number = F32(image, e + 0x0C);
  r->relative = image.U32(e + 0x10) != 0 ? 1 : 0;
  r->delay_min = F32(image, e + 0x14);
  r->delay_max = F32(image, e + 0x18);
  r->delay_unit = image.I32(e + 0x1C);
  r->interval_min = F32(image, e + 0x20);
  r->interval_max = F32(image, e + 0x24);
  r->interval_unit = image.I32(e + 0x28);
  r->distribution = image.I32(e + 0x2C);
  r->shape = image.I32(e + 0x30);
  const float cx = F32(image, e + 0x34), cy = F32(image, e + 0x38);
  const float w = F32(image, e + 0x3C), h = F32(image, e + 0x40);
  // The entry stores a center and a size, while the emitter wants edges: center 10 with width 4
  // becomes 8 to 12.
  r->xmin = cx - w * 0.5f;
  r->xmax = cx + w * 0.5f;
  r->ymin = cy - h * 0.5f;
  r->ymax = cy + h * 0.5f;
  r->parttype = type;
  return r;
}

// The emitter resource a system asset lists at position k; null (with a
// console line for an index the table does not have) when it is not there.
CParticleEmitter* ListedEmitter(const CParticleSystemResource* r, size_t k) {
  const int32_t index = r->emitters[k];
  if (index < 0 || index >= g_ParticleEmitterResources.count()) {
    ErrorConsole->Output("particle system asset %d lists emitter %d, which the package does not have\n", r->index,
                         index);
    return nullptr;
  }
  return g_ParticleEmitterResources.items[static_cast<size_t>(index)];
}

}  // namespace

// Null means either an index outside the table or a slot that holds no emitter.
CParticleEmitter* ParticleEmitterResource_Get(int32_t index) {
  const ParticleEmitterResourceTable& t = g_ParticleEmitterResources;
  return index >= 0 && index < t.count() ? t.items[static_cast<size_t>(index)] : nullptr;
}

bool ParticleEmitter_CheckChunk(const PackageView& image, uint32_t body, uint32_t length) {
  const int64_t count = EntryCount(image, body, length);
  if (count < 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t e = EntryAt(image, body, i);
    if (e == 0) continue;
    // The order matters: the name offset is the entry's first word, so the entry's range is proved
    // before that word is read.
    if (!image.Range(e, kEmitterEntrySize) || !image.Text(image.U32(e))) return false;
  }
  return true;
}

bool ParticleSystem_CheckChunk(const PackageView& image, uint32_t body, uint32_t length) {
  const int64_t count = EntryCount(image, body, length);
  if (count < 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t e = EntryAt(image, body, i);
    if (e == 0) continue;
    if (!image.Range(e, kSystemEntryHeader) || !image.Text(image.U32(e))) return false;
    const int32_t emitters = image.I32(e + 0x14);
    // A negative count is refused before the cast, which would turn it into a huge unsigned
    // number. The listed indices themselves are not checked here; ListedEmitter does that.
    if (emitters < 0 || !image.Range(e + kSystemEntryHeader, static_cast<uint64_t>(emitters) * 4)) return false;
  }
  return true;
}

void ParticleEmitter_LoadChunk(const PackageView& image, uint32_t body) {
  const uint32_t count = image.U32(body + 4);
  std::vector<CParticleEmitter*>& items = g_ParticleEmitterResources.items;
  // Slots start as null and keep their chunk position, because system assets refer to emitters by
  // that position. A zero offset or a failed load leaves its slot null.
  items.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t e = EntryAt(image, body, i);
    if (e != 0) items[i] = LoadEmitter(image, e);
  }
}

void ParticleSystem_LoadChunk(const PackageView& image, uint32_t body) {
  const uint32_t count = image.U32(body + 4);
  for (uint32_t i = 0; i < count; ++i) ParticleSystemResource_Load(image, EntryAt(image, body, i));
}

void ParticleSystemResource_Load(const PackageView& image, uint32_t e) {
  std::vector<CParticleSystemResource*>& items = g_ParticleResources.items;
  CParticleSystemResource* r = e != 0 ? new (std::nothrow) CParticleSystemResource() : nullptr;
  // Pushed even when null, so that a zero offset still takes up a position and later assets keep
  // their indices.
  items.push_back(r);
  if (r == nullptr) return;
  r->name = CopyText(image, image.U32(e));
  r->xorigin = image.I32(e + 0x04);
  r->yorigin = image.I32(e + 0x08);
  r->draw_order = image.I32(e + 0x0C);
  r->global_space = image.U32(e + 0x10) != 0 ? 1 : 0;
  // The entry is already in the table, so its own index is size - 1. Loading appends: with five
  // entries present, the next one gets index 5.
  r->index = static_cast<int32_t>(items.size() - 1);
  const uint32_t n = image.U32(e + 0x14);
  r->emitters.reserve(n);
  for (uint32_t k = 0; k < n; ++k) r->emitters.push_back(image.I32(e + kSystemEntryHeader + 4 * k));
}

// Case-sensitive search from the front, so the lowest index wins when names repeat; -1 means no
// match.
int32_t ParticleSystemResource_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_ParticleResources.count(); ++i) {
    const CParticleSystemResource* r = g_ParticleResources.Get(i);
    if (r != nullptr && r->name != nullptr && std::strcmp(r->name, name) == 0) return i;
  }
  return -1;
}

// Appends the indices of filled slots and leaves what the list already holds.
void ParticleSystemResource_CollectIndices(std::vector<int32_t>* list) {
  for (int32_t i = 0; i < g_ParticleResources.count(); ++i)
    if (g_ParticleResources.Get(i) != nullptr) list->push_back(i);
}

void ParticleResources_Free() {
  for (CParticleSystemResource* r : g_ParticleResources.items) {
    if (r == nullptr) continue;
    // The name came from StrDup and goes back to MemoryManager, while the object itself came from
    // new and needs delete.
    MemoryManager::Free(r->name);
    delete r;
  }
  g_ParticleResources.items.clear();
  for (CParticleEmitter* e : g_ParticleEmitterResources.items) {
    if (e == nullptr) continue;
    MemoryManager::Free(const_cast<char*>(e->name));
    delete e;
  }
  g_ParticleEmitterResources.items.clear();
}

// Builds a live system from an asset and returns its id, or -1 when the asset or the new system is
// not there. A given element takes precedence over layerId.
int32_t ParticleSystem_CreateFromAsset(int32_t resource, int32_t layerId, bool persistent,
                                       CLayerParticleElement* element, int32_t id) {
  const CParticleSystemResource* r = g_ParticleResources.Get(resource);
  if (r == nullptr) return -1;
  // An id already in use is returned as it is, with no emitters added or settings changed.
  if (id >= 0 && ParticleSystem_Get(id) != nullptr) return id;
  const int32_t made = element != nullptr ? ParticleSystem_Create(-1, persistent, element, id)
                                          : ParticleSystem_CreateOnLayer(layerId, persistent, id);
  CParticleSystem* system = ParticleSystem_Get(made);
  if (system == nullptr) return -1;
  system->resourceIndex = r->index;
  system->oldtonew = r->draw_order == 0 ? 1 : 0;
  system->global_space = r->global_space;
  // The asset's last emitter becomes the system's emitter 0.
  for (size_t k = r->emitters.size(); k-- > 0;) {
    const CParticleEmitter* from = ListedEmitter(r, k);
    if (from == nullptr) continue;
    const int32_t index = ParticleEmitter_Create(made);
    // The system survives with the emitters made so far.
    if (index < 0) break;
    CParticleEmitter* e = system->emitters[static_cast<size_t>(index)];
    // Copies the pointer, not the text; the string still belongs to the resource table.
    e->name = from->name;
    e->enabled = from->enabled;
    e->mode = from->mode;
    e->number = from->number;
    e->relative = from->relative;
    e->distribution = from->distribution;
    e->shape = from->shape;
    e->xmin = from->xmin;
    e->xmax = from->xmax;
    e->ymin = from->ymin;
    e->ymax = from->ymax;
    // Systems made from the same asset share this particle type, so a change to the type reaches
    // them all.
    e->parttype = from->parttype;
    ParticleEmitter_SetDelay(made, index, from->delay_unit, from->delay_min, from->delay_max);
    ParticleEmitter_SetInterval(made, index, from->interval_unit, from->interval_min, from->interval_max);
    // A disabled emitter is still created and configured, which keeps its index, but it is not
    // started.
    if (!e->enabled) continue;
    // Mode 0 starts streaming whatever the delay. Other modes burst now only if no delay is left,
    // which is why the delay is set before this point.
    if (e->mode == 0) ParticleEmitter_Stream(made, index, e->parttype, e->number);
    else if (!(e->delay_left > 0.0)) ParticleEmitter_Burst(made, index, e->parttype, e->number);
  }
  return made;
}

void ParticleSystem_BurstAsset(int32_t systemId, int32_t asset, float x, float y) {
  CParticleSystem* system = ParticleSystem_Get(systemId);
  if (system == nullptr) {
    ErrorConsole->Output("part_particles_burst :: particle system does not exist!");
    return;
  }
  const CParticleSystemResource* r = g_ParticleResources.Get(asset);
  if (r == nullptr) {
    ErrorConsole->Output("part_particles_burst :: particle system asset does not exist!");
    return;
  }
  // Bursts go through emitters that are enabled and created, topped up with new ones until there
  // is one per listed emitter. Indices are stored because creating emitters may change the
  // system's emitter list.
  std::vector<int32_t> targets;
  for (size_t i = 0; i < system->emitters.size(); ++i)
    if (system->emitters[i]->enabled && system->emitters[i]->created) targets.push_back(static_cast<int32_t>(i));
  const size_t count = r->emitters.size();
  while (targets.size() < count) {
    const int32_t index = ParticleEmitter_Create(systemId);
    // Gives up before anything has burst, so a burst is not left half done by this failure.
    if (index < 0) return;
    targets.push_back(index);
  }
  for (size_t k = 0; k < count; ++k) {
    // Pairs targets with the list from its end, the same order ParticleSystem_CreateFromAsset
    // uses. A missing or disabled entry leaves its target unused.
    const CParticleEmitter* from = ListedEmitter(r, count - 1 - k);
    if (from == nullptr || !from->enabled) continue;
    // The region is passed as a corner and a size, and only the corner moves: edges -8 and 8 with
    // x = 100 give a start of 92 and a width of 16.
    ParticleEmitter_BurstRegion(system, system->emitters[static_cast<size_t>(targets[k])], from->shape,
                                from->distribution, from->parttype, from->xmin + x, from->ymin + y,
                                from->xmax - from->xmin, from->ymax - from->ymin, from->number);
  }
}
