// The tracks that drive things outside the sequence: the room's object
// instances of an instance track and the particle system of a particle
// track, both found through the evaluation path.
#include <cmath>

#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Layers.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Sequence/Sequence_StoreWalk.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Evaluate.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_SpriteFrames.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/FrameClock.h"
#include "Platform/MathConstants.h"

namespace {

// The node's instanceID holds this from the start of each instance-track evaluation and keeps it
// unless the active entry yields a live instance.
constexpr int32_t kNoInstance = -4;
constexpr uint32_t kSequenceCompanionFlag = 0x800000u;
// These bits are tested on the node's setChannels and the element's m_dirtyFlags combined, so both
// words must use the same numbering.
constexpr uint64_t kRotationBit = uint64_t{1} << 8;
constexpr uint64_t kColourMultiplyBit = uint64_t{1} << 10;
constexpr uint64_t kPositionBit = uint64_t{1} << 14;
constexpr uint64_t kScaleBit = uint64_t{1} << 15;
constexpr uint64_t kImageSpeedBit = uint64_t{1} << 17;
constexpr uint64_t kImageIndexBit = uint64_t{1} << 18;

// A world matrix taken apart into values an instance can hold. Skew has no field here, so a skewed
// matrix loses it.
struct Placement {
  float x, y, angle, xscale, yscale;
};

// Position comes from the translation cells, angle from the direction of the first axis, and each
// scale from the length of its axis. Lengths cannot be negative, so mirroring has to be recovered
// afterwards from the determinant.
Placement FromWorld(const float* w, float nodeRotation) {
  Placement p;
  p.x = w[12];
  p.y = w[13];
  p.angle = static_cast<float>(std::atan2(w[1], w[0]) * -static_cast<double>(kRadToDegF));
  p.xscale = std::sqrt(w[0] * w[0] + w[1] * w[1]);
  p.yscale = std::sqrt(w[4] * w[4] + w[5] * w[5]);
  // Worked with a node rotation of 0: axes (2,0) and (0,-3) give angle 0, which matches, so yscale
  // becomes -3. Axes (-2,0) and (0,3) give angle -180, which does not match, so xscale becomes -2
  // and the angle -360, an unturned horizontal mirror.
  if (w[5] * w[0] - w[4] * w[1] < 0.0f) {
    // A mirrored transform: turned by the node's own rotation it mirrors
    // vertically, otherwise horizontally and half a turn round.
    if (std::fabs(p.angle - nodeRotation) <= 0.0001f) {
      p.yscale = -p.yscale;
    } else {
      p.xscale = -p.xscale;
      p.angle -= 180.0f;
    }
  }
  return p;
}

// Drive writes position and scale straight into the fields, so it must call this after such a
// write to have the bounding box and collision data renewed.
void Moved(CInstance* instance) {
  instance->i_flags |= INSTANCE_BBOX_DIRTY;
  CollisionMarkDirty(instance);
}

// The image the instance's sprite sequence shows imagePosition into it.
void ImageFromSpriteSequence(CInstance* instance, const SequenceEvalNode* node, const CSequence* evaluated) {
  // Every early return here leaves the instance's current image as it is: no sprite, no sprite
  // sequence, a negative position, or a first track that does not hold sprite frames.
  const CSprite* sprite = Sprite_Exists(instance->i_spriteindex) ? Sprite_Get(instance->i_spriteindex) : nullptr;
  const CSequence* frames = sprite != nullptr ? sprite->m_sequence : nullptr;
  if (frames == nullptr || node->imagePosition < 0.0f) return;
  float factor = 1.0f;
  const float here = evaluated->m_playbackSpeed;
  // A playback speed of 0 keeps the factor at 1 and so avoids a division by zero. With speed type
  // 0, a sequence at 30 and a sprite at 15 give 0.5, so imagePosition 12 becomes 6 before the
  // sprite's loop mode and length are applied.
  if (here != 0.0f) {
    if (evaluated->m_playbackSpeedType == 0) factor = frames->m_playbackSpeed / here;
    else factor = static_cast<float>(Timing_GetGameSpeed()) / here * frames->m_playbackSpeed;
  }
  float ignored = 1.0f;
  const float pos =
      Sequence_NestedPosition(frames->m_loopmode, frames->m_length, node->imagePosition * factor, &ignored);
  const SequenceTrack* first = frames->m_firstTrack;
  if (first == nullptr || first->m_type != TRACK_TYPE_SPRITE_FRAMES) return;
  SequenceKeyframeStoreBase* store = const_cast<SequenceTrack*>(first)->GetKeyframeStore();
  if (store == nullptr) return;
  SequenceKeyframeBase* key = store->At(pos, frames->m_length);
  const KeyframeChannelMap::Slot* slot = key != nullptr ? Keyframe_GetFirstChannel(key) : nullptr;
  const auto* data = slot != nullptr ? dynamic_cast<const SequenceSpriteFramesKeyframeData*>(slot->value) : nullptr;
  // A position without a key, or with data of another class, selects image -1.
  instance->SetImageIndex(data != nullptr ? static_cast<float>(data->imageIndex) : -1.0f);
}

// Copies the evaluated values onto the instance, but only for channels the track has set or the
// element has flagged. Anything else keeps the value the instance already had, so game code can
// still control it.
void Drive(const SequenceEvalStep& step, SequenceEvalNode* node, const Placement& p, CInstance* instance) {
  const CLayerSequenceElement* element = step.element;
  const uint64_t asked = element != nullptr ? element->m_dirtyFlags : 0;
  const uint64_t set = node->setChannels;
  const CLayer* layer = element != nullptr ? element->m_layer : nullptr;
  const bool layerMoved = layer != nullptr && (layer->m_xoffset != 0.0f || layer->m_yoffset != 0.0f);
  if ((instance->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0 || ((set | asked) & kPositionBit) != 0 || layerMoved) {
    // An unchanged position is not written again, which spares the dirty marking. An instance with
    // a skeleton animation is written and marked regardless.
    if (instance->GetSkeletonAnimation() != nullptr || instance->i_x != p.x || instance->i_y != p.y) {
      instance->i_x = p.x;
      instance->i_y = p.y;
      Moved(instance);
    }
  }
  if (((set | asked) & kRotationBit) != 0) instance->SetImageAngle(p.angle);
  if (((set | asked) & kScaleBit) != 0) {
    // The loop handles x and y alike; comparing the pointer tells which wanted scale belongs to
    // the field at hand.
    for (float* mine : {&instance->i_imagescalex, &instance->i_imagescaley}) {
      const float wanted = mine == &instance->i_imagescalex ? p.xscale : p.yscale;
      if (*mine == wanted) continue;
      *mine = wanted;
      instance->UpdatePlainDrawFlag();
      Moved(instance);
    }
  }
  const uint32_t tint = element != nullptr ? element->m_blend & 0xFFFFFFu : 0xFFFFFFu;
  const float alpha = element != nullptr ? element->m_alpha : 1.0f;
  // With no colour channel, a white tint and an alpha of 1, the instance's own blend and alpha
  // stay untouched.
  if ((set & kColourMultiplyBit) != 0 || tint != 0xFFFFFFu || alpha != 1.0f) {
    float rgb[3] = {node->colormultiply[0], node->colormultiply[1], node->colormultiply[2]};
    if (tint != 0xFFFFFFu)
      for (int32_t c = 0; c < 3; ++c) rgb[c] *= static_cast<float>((tint >> (8 * c)) & 0xFFu) / 255.0f;
    uint32_t blend = 0;
    // Red lands in the low byte, then green, then blue, the same order in which the tint was taken
    // apart. Fractions are cut off: 0.5 gives 127.5 and is stored as 127.
    for (int32_t c = 0; c < 3; ++c) blend |= (static_cast<uint32_t>(rgb[c] * 255.0f) & 0xFFu) << (8 * c);
    instance->i_imageblend = blend;
    instance->UpdatePlainDrawFlag();
    instance->i_imagealpha = alpha * node->colormultiply[3];
    instance->UpdatePlainDrawFlag();
  }
  if ((set & kImageSpeedBit) != 0) {
    instance->i_imagespeed = node->imagespeed;
    // A keyed speed without a keyed index still has to show the right image, so it is worked out
    // from the position in the sprite's own sequence.
    if ((set & kImageIndexBit) == 0) ImageFromSpriteSequence(instance, node, step.sequence);
  }
  if ((set & kImageIndexBit) != 0) instance->SetImageIndex(node->imageindex);
}

// A fresh delay for every emitter, and the bursts that are then due.
void RedrawDelays(int32_t systemId) {
  CParticleSystem* system = ParticleSystem_Get(systemId);
  if (system == nullptr) return;
  for (size_t i = 0; i < system->emitters.size(); ++i) {
    CParticleEmitter* e = system->emitters[i];
    if (e == nullptr) continue;
    ParticleEmitter_NextDelay(e);
    const double delay = e->delay_left;
    // Only an enabled emitter in mode 1 that is created, has a particle type and is not draining
    // can burst. The others still get their new delay.
    const bool burst = e->created && !e->draining && e->parttype >= 0 && e->mode == 1;
    if (e->enabled && burst && delay <= 0.0)
      ParticleEmitter_Burst(systemId, static_cast<int32_t>(i), e->parttype, e->number);
  }
}

}  // namespace

// Walks all entries of the track, not just the active one, because the instances of inactive keys
// must be hidden. The walk keeps the evaluation path at the current entry, and that path is the
// key under which the owner's map stores the instance id.
void Sequence_EvaluateInstanceTrack(const SequenceEvalStep& step, SequenceEvalNode* node, const float* worldMatrix,
                                    SequenceTrack* track) {
  node->kind.instanceID = kNoInstance;
  SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(track);
  if (store == nullptr) return;
  const Placement p = FromWorld(worldMatrix, node->rotation);
  const int32_t active = store->Index(step.t, step.sequence->m_length);
  SequenceInstance* owner = step.instance;
  Sequence_ForEachEntryOnPath(store, [&](int32_t k, SequenceKeyframeBase*, SequenceKeyframeData*) {
    const int32_t at = owner->m_instanceMap.Find(SequenceEvalPath_View());
    if (at < 0) return;
    const int32_t id = owner->m_instanceMap.slots[at].value.instanceId;
    CInstance* instance = id >= 0 ? Instance_FindById(id) : nullptr;
    if (instance == nullptr) return;
    // The barrier tells the collector about the new reference from instance to owner; it is needed
    // only when the reference changes.
    if (instance->i_sequenceInstance != owner) {
      instance->i_sequenceInstance = owner;
      GC_WriteBarrier(instance, owner);
    }
    instance->i_flags |= INSTANCE_SEQUENCE_DRIVEN | kSequenceCompanionFlag;
    // When no entry matches the active index, every instance of the track ends up hidden and the
    // node keeps kNoInstance.
    if (k != active) {
      instance->i_flags &= ~INSTANCE_VISIBLE;
      return;
    }
    node->kind.instanceID = instance->i_id;
    instance->i_flags |= INSTANCE_VISIBLE;
    Drive(step, node, p, instance);
  });
}

// Keeps at most one particle system per evaluation path, remembered in the owner's map with the
// keyframe datum it was made for. A change of datum ends the old system; a current datum with a
// valid index gets a new one, which is then placed and advanced.
void Sequence_EvaluateParticleTrack(const SequenceEvalStep& step, SequenceEvalNode* node, const float* worldMatrix,
                                    SequenceTrack* track) {
  node->kind.particleSystemID = -1;
  SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(track);
  SequenceKeyframeBase* key = store != nullptr ? store->At(step.t, step.sequence->m_length) : nullptr;
  const KeyframeChannelMap::Slot* slot = key != nullptr ? Keyframe_GetFirstChannel(key) : nullptr;
  auto* current = slot != nullptr ? dynamic_cast<SequenceParticleKeyframeData*>(slot->value) : nullptr;
  SequenceEvalPathScope again(track);
  if (!again.ok()) return;
  EvalPathMap<SequenceParticleSystem>& map = step.instance->m_particleSystemMap;
  int32_t at = map.Find(SequenceEvalPath_View());
  if (at >= 0) {
    SequenceParticleSystem& record = map.slots[at].value;
    // The datum's address is compared, so two keys naming the same asset still restart the system.
    // Only a system the record still owns is destroyed; one that is no longer its own is merely
    // forgotten.
    if (record.system != -1 && record.keyframeData != current) {
      if (SequenceParticleSystem_Owned(record)) ParticleSystem_Destroy(record.system);
      record.system = -1;
    }
  }
  if (current == nullptr || current->particleSystemIndex == -1) return;
  if (at < 0) {
    // Insert reports only success, so the slot has to be looked up again before the record can be
    // used.
    if (!map.Insert(SequenceEvalPath_View(), SequenceParticleSystem{})) return;
    at = map.Find(SequenceEvalPath_View());
    if (at < 0) return;
  }
  SequenceParticleSystem& record = map.slots[at].value;
  if (record.system == -1 && g_ParticleResources.Get(current->particleSystemIndex) != nullptr) {
    record.system = ParticleSystem_CreateFromAsset(current->particleSystemIndex, -1, true, nullptr, -1);
    record.serial = ParticleSystem_Serial(record.system);
    if (record.system != -1) {
      // Automatic updating must be off because the end of this function advances the system
      // itself; otherwise it would be advanced twice.
      ParticleSystem_SetAutoDraw(record.system, false);
      ParticleSystem_SetAutoUpdate(record.system, false);
    }
  }
  record.keyframeData = current;
  // One a script destroyed is not made again under this key, and one it
  // made at the freed id is its own.
  if (!SequenceParticleSystem_Owned(record)) return;
  node->kind.particleSystemID = record.system;
  // The order matters: the matrix goes in first so that bursts and updated particles use this
  // frame's placement, and delays are redrawn after a wrap before the update can use them.
  ParticleSystem_SetMatrix(record.system, worldMatrix);
  if (step.instance->m_wrapped) RedrawDelays(record.system);
  ParticleSystem_Update(record.system);
}
