// Instance and particle tracks: what the sequence step made for the track,
// found by the evaluation path that leads to it, drawn without making or
// destroying anything.
#include <cstring>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_NodeDraw.h"
#include "Files/Room/Room_SequenceDraw.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

constexpr uint32_t kNotDrawn = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool DrawnBySequence(const CInstance* instance) {
  const uint32_t flags = instance->i_flags;
  return (flags & (INSTANCE_DRAWN_BY_SEQUENCE | INSTANCE_VISIBLE | kNotDrawn)) ==
         (INSTANCE_DRAWN_BY_SEQUENCE | INSTANCE_VISIBLE);
}

void DrawTrackInstance(CInstance* instance) {
  const CObjectType* type = Object_FindByIndex(instance->i_objindex);
  if (type == nullptr) return;
  if (type->DrawEvent() != nullptr) {
    SkeletonEventTargetScope target(instance);
    RunInstanceEvent(instance, instance, EVENT_DRAW, 0);
    return;
  }
  CSprite* sprite = Sprite_GetByIndex(instance->i_spriteindex);
  if (sprite == nullptr) return;
  if ((instance->i_flags & INSTANCE_PLAIN_DRAW) != 0) sprite->DrawOnLayer(instance);
  else sprite->DrawExtOnLayer(instance);
}

}  // namespace

void DrawInstanceTrack(CLayerSequenceElement* element, SequenceTrack* track, CSequence* sequence, float head) {
  const SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(track);
  if (store == nullptr || store->type != TRACK_TYPE_INSTANCE) return;
  const int32_t index = store->Index(head, sequence->m_length);
  if (index < 0 || store->keys[index] == nullptr) return;
  const SequenceKeyframeBase* key = store->keys[index];
  SequenceEvalPathScope keyEntry(key);
  SequenceInstance* owner = SequenceInstance_Get(element->m_instanceIndex);
  if (!keyEntry.ok() || owner == nullptr || key->channels == nullptr || key->channels->slots == nullptr) return;
  // Instances already stand in the room: the step placed them.
  float saved[16];
  std::memcpy(saved, g_MatrixBlock.m[kMatrixWorld], sizeof saved);
  Graphics::SetMatrix(kMatrixWorld, kIdentity);
  // The instances are found first and drawn after: a Draw event may change
  // the sequence's keys or its instances, which the look-up walks.
  static thread_local std::vector<int32_t> ids;
  const size_t from = ids.size();  // a draw inside a draw keeps the outer ids
  struct Trim {
    size_t from;
    ~Trim() { ids.resize(from); }
  } const trim{from};
  const KeyframeChannelMap& channels = *key->channels;
  for (int32_t i = 0; i < channels.capacity; ++i) {
    const KeyframeChannelMap::Slot& slot = channels.slots[i];
    if (slot.hash == 0 || (slot.hash & 0x80000000u) != 0) continue;
    SequenceEvalPathScope dataEntry(slot.value);
    if (!dataEntry.ok()) continue;
    // The path itself is the key: the map's find only borrows it.
    const int32_t at = owner->m_instanceMap.Find(SequenceEvalPath_View());
    if (at < 0) continue;
    const int32_t id = owner->m_instanceMap.slots[at].value.instanceId;
    if (id >= 0) ids.push_back(id);
  }
  for (size_t n = from; n < ids.size(); ++n) {
    CInstance* instance = Instance_FindById(ids[n]);
    if (instance != nullptr && DrawnBySequence(instance)) DrawTrackInstance(instance);
  }
  Graphics::SetMatrix(kMatrixWorld, saved);
}

void DrawParticleTrack(CLayerSequenceElement* element, SequenceEvalNode* node, SequenceTrack*) {
  if (element->m_instanceIndex == -1) return;
  // The step keeps the system it made for this track's path (the track
  // twice at its end) in the node it evaluated on that same path.
  const int32_t system = node->kind.particleSystemID;
  if (system == -1) return;
  const NodeColourValue colour = NodeColour(element->m_blend, element->m_alpha, node);
  ParticleSystem_Draw(system, colour.colour, colour.alpha);
}
