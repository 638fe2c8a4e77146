// What a sequence instance owns outside the sequence: the object instances
// of its instance tracks, the emitters of its audio tracks and the particle
// systems of its particle tracks, each keyed by the evaluation path of its
// channel entry.
#include <vector>

#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Command.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Sequence/Sequence_StoreWalk.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Platform/MemoryManager.h"

namespace {

// The flag instance-track evaluation sets beside in_sequence.
constexpr uint32_t kSequenceCompanionFlag = 0x800000u;
// A replacement above this is an instance id, else an object index.
constexpr int32_t kFirstInstanceId = 9999;

using PathScope = SequenceEvalPathScope;

// Every channel datum of every key of the track with the key and the datum
// on the path.
template <typename F>
void ForEachEntry(SequenceTrack* track, F each) {
  Sequence_ForEachEntryOnPath(track->GetKeyframeStore(),
                              [&](int32_t, SequenceKeyframeBase*, SequenceKeyframeData* datum) { each(datum); });
}

// The tracks from first along the sibling links, each with its children,
// the track on the path while visit runs.
template <typename F>
void WalkTracks(SequenceTrack* first, F& visit) {
  for (SequenceTrack* track = first; track != nullptr; track = track->m_next) {
    PathScope onPath(track);
    if (!onPath.ok()) continue;
    visit(track);
    WalkTracks(track->m_firstChild, visit);
  }
}

// The path the walk stands on, owned for the scope (a script error in a
// creation may leave it).
struct CurrentPath {
  CurrentPath() { valid = Sequence_CopyEvalPath(&key); }
  ~CurrentPath() { EvalPath_Free(&key); }
  EvalPath key;
  bool valid;
};

// The nested sequence of a sequence-track datum, or null (also for one the
// walk may not enter again).
CSequence* NestedSequence(SequenceKeyframeData* data) {
  auto* nested = dynamic_cast<SequenceSequenceKeyframeData*>(data);
  CSequence* s = nested != nullptr && nested->sequenceIndex != -1 ? g_Sequences.Get(nested->sequenceIndex) : nullptr;
  return Sequence_MayEnter(s, 0) ? s : nullptr;
}

CInstance* CreateFor(SequenceInstance* owner, int32_t objectIndex, int32_t layerId) {
  CInstance* made = layerId == -1 ? Command_InstanceCreateDepth(objectIndex, 0, 0.0f, 0.0f, owner, nullptr)
                                  : Command_InstanceCreateLayer(objectIndex, layerId, 0.0f, 0.0f, owner, nullptr);
  if (made != nullptr) GC_WriteBarrier(owner, made);
  return made;
}

// The instance id of a record whose instance is being made: its Create
// event may walk the track again, and that walk must not make another.
constexpr int32_t kBeingMade = -2;

// Makes the instance of a claimed record (instanceId kBeingMade) and puts its
// id in, when the record is still the claim after the Create event; one
// overridden meanwhile keeps the override, and the instance made goes. A
// creation that fails, or that a script error leaves, gives the claim up.
class Claimed {
 public:
  Claimed(SequenceInstance* owner, const EvalPath& key) : map_(owner->m_instanceMap), key_(key) {}
  ~Claimed() {
    if (const int32_t at = Find(); at >= 0) {
      // An entry's own object gets no record; a pending override waits on.
      if (map_.slots[at].value.objectIndex != -1) map_.slots[at].value.instanceId = -1;
      else map_.RemoveAt(at);
    }
  }
  Claimed(const Claimed&) = delete;
  Claimed& operator=(const Claimed&) = delete;

  void Make(SequenceInstance* owner, int32_t objectIndex, int32_t layerId) {
    CInstance* made = CreateFor(owner, objectIndex, layerId);
    if (made == nullptr) return;
    const int32_t at = Find();
    if (at < 0) return DestroyInstance(made);
    map_.slots[at].value.instanceId = made->i_id;
  }

 private:
  // The claim's slot, or -1 when the record is gone or no longer the claim.
  int32_t Find() const {
    const int32_t at = map_.Find(key_);
    return at >= 0 && map_.slots[at].value.instanceId == kBeingMade ? at : -1;
  }
  EvalPathMap<SequenceTrackInstance>& map_;
  const EvalPath& key_;
};

// Create and Destroy events run scripts that may override entries of this
// map (growing, shrinking or rehashing it), so no slot found before an event
// is used after it: the record is looked up again by its path.
void InstanceEntry(SequenceInstance* owner, SequenceKeyframeData* data, int32_t filter, int32_t replacement,
                   int32_t layerId) {
  auto* entry = dynamic_cast<SequenceInstanceKeyframeData*>(data);
  if (entry == nullptr || entry->objectIndex == -1) return;
  CurrentPath path;
  if (!path.valid) return;
  const EvalPath& key = path.key;
  EvalPathMap<SequenceTrackInstance>& map = owner->m_instanceMap;
  const int32_t at = map.Find(key);
  if (filter == -3 || filter == entry->objectIndex) {
    if (at >= 0) {
      const SequenceTrackInstance old = map.slots[at].value;
      if (old.owned && old.instanceId >= 0)
        if (CInstance* replaced = Instance_FindById(old.instanceId)) DestroyInstance(replaced);
      map.Remove(key);
    }
    SequenceTrackInstance record;
    record.keyframeData = data;
    if (replacement > kFirstInstanceId) {
      record.instanceId = replacement;
      record.owned = 0;
    } else {
      record.objectIndex = replacement;
      record.owned = 1;
    }
    map.Insert(key, record);
  } else if (at < 0) {
    SequenceTrackInstance claim;
    claim.keyframeData = data;
    claim.instanceId = kBeingMade;
    claim.owned = 1;
    if (map.Insert(key, claim)) Claimed(owner, key).Make(owner, entry->objectIndex, layerId);
  } else {
    SequenceTrackInstance& pending = map.slots[at].value;
    if (pending.objectIndex == -1 || pending.instanceId != -1) return;
    const int32_t objectIndex = pending.objectIndex;
    pending.instanceId = kBeingMade;
    Claimed(owner, key).Make(owner, objectIndex, layerId);
  }
}

// What a creation walk stands on: the Create events it runs may destroy the
// sequence's element (tearing its instance down) or the layer the instances
// go on. The walk makes nothing once either is gone.
class WalkStands {
 public:
  WalkStands(const SequenceInstance* owner, int32_t layerId)
      : owner_(owner), index_(owner->m_index), layerId_(layerId), layerStood_(LayerStands()) {}
  bool operator()() const { return owner_->m_index == index_ && (!layerStood_ || LayerStands()); }

 private:
  bool LayerStands() const { return layerId_ != -1 && Layer_FindById(Room_GetCurrent(), layerId_) != nullptr; }
  const SequenceInstance* owner_;
  int32_t index_;
  int32_t layerId_;
  bool layerStood_;
};

void CreateTrackInstancesWhile(SequenceInstance* instance, SequenceTrack* first, int32_t filter, int32_t replacement,
                               int32_t layerId, const WalkStands& stands) {
  auto visit = [&](SequenceTrack* track) {
    if (track->m_type == TRACK_TYPE_INSTANCE) {
      ForEachEntry(track, [&](SequenceKeyframeData* d) {
        if (stands()) InstanceEntry(instance, d, filter, replacement, layerId);
      });
    } else if (track->m_type == TRACK_TYPE_SEQUENCE) {
      ForEachEntry(track, [&](SequenceKeyframeData* d) {
        if (!stands()) return;
        if (CSequence* nested = NestedSequence(d)) {
          PathScope onPath(nested);
          if (onPath.ok()) CreateTrackInstancesWhile(instance, nested->m_firstTrack, filter, replacement, layerId, stands);
        }
      });
    }
  };
  WalkTracks(first, visit);
}

void EmitterEntry(SequenceInstance* owner, SequenceKeyframeData* data) {
  auto* entry = dynamic_cast<SequenceAudioKeyframeData*>(data);
  if (entry == nullptr || entry->soundIndex == -1) return;
  CurrentPath path;
  if (!path.valid) return;
  const EvalPath& key = path.key;
  if (owner->m_voiceMap.Find(key) < 0) {
    const int32_t emitter = Audio_EmitterCreate();
    if (Audio_EmitterExists(emitter)) {
      SequenceVoice record;
      record.emitter = emitter;
      record.emitterSerial = Audio_EmitterSerial(emitter);
      owner->m_voiceMap.Insert(key, record);
    }
  }
}

SequenceTrack* FirstChildOfType(SequenceTrack* track, int32_t type) {
  for (SequenceTrack* c = track->m_firstChild; c != nullptr; c = c->m_next)
    if (c->m_type == type) return c;
  return nullptr;
}

template <typename F>
void ForEachLiveRecord(SequenceInstance* instance, F each) {
  EvalPathMap<SequenceTrackInstance>& map = instance->m_instanceMap;
  if (map.count == 0) return;
  for (int32_t i = 0; map.slots != nullptr && i < map.capacity; ++i) {
    if (map.slots[i].hash == 0) continue;
    SequenceTrackInstance& record = map.slots[i].value;
    if (record.instanceId < 0) continue;
    if (CInstance* live = Instance_FindById(record.instanceId)) each(record, live);
  }
}

}  // namespace

void SequenceInstance_CreateTrackInstances(SequenceInstance* instance, SequenceTrack* first, int32_t filter,
                                           int32_t replacement, int32_t layerId) {
  if (instance == nullptr) return;
  const WalkStands stands(instance, layerId);
  CreateTrackInstancesWhile(instance, first, filter, replacement, layerId, stands);
}

void SequenceInstance_CreateEmitters(SequenceInstance* instance, SequenceTrack* first) {
  if (instance == nullptr) return;
  auto visit = [&](SequenceTrack* track) {
    if (track->m_type == TRACK_TYPE_AUDIO) {
      ForEachEntry(track, [&](SequenceKeyframeData* d) { EmitterEntry(instance, d); });
    } else if (track->m_type == TRACK_TYPE_CLIP_MASK) {
      // The mask's and the subject's lists first; the walk of the children
      // then finds their records made.
      SequenceInstance_CreateEmitters(instance, FirstChildOfType(track, TRACK_TYPE_CLIP_MASK_MASK));
      SequenceInstance_CreateEmitters(instance, FirstChildOfType(track, TRACK_TYPE_CLIP_MASK_SUBJECT));
    } else if (track->m_type == TRACK_TYPE_SEQUENCE) {
      ForEachEntry(track, [&](SequenceKeyframeData* d) {
        if (CSequence* nested = NestedSequence(d)) {
          PathScope onPath(nested);
          if (onPath.ok()) SequenceInstance_CreateEmitters(instance, nested->m_firstTrack);
        }
      });
    }
  };
  WalkTracks(first, visit);
}

void SequenceInstance_DetachTrackInstances(SequenceInstance* instance) {
  ForEachLiveRecord(instance, [](SequenceTrackInstance&, CInstance* live) {
    live->i_sequenceInstance = nullptr;
    live->i_flags &= ~INSTANCE_SEQUENCE_DRIVEN;
  });
}

void SequenceInstance_ReleaseTrackInstances(SequenceInstance* instance) {
  // The Destroy events run after the walk: they may override entries and so
  // change the map under it.
  std::vector<int32_t> owned;
  ForEachLiveRecord(instance, [&](SequenceTrackInstance& record, CInstance* live) {
    live->i_sequenceInstance = nullptr;
    live->i_flags &= ~(INSTANCE_SEQUENCE_DRIVEN | kSequenceCompanionFlag);
    if (record.owned) owned.push_back(record.instanceId);
    record.instanceId = -1;
  });
  for (const int32_t id : owned)
    if (CInstance* live = Instance_FindById(id)) DestroyInstance(live);
}

bool SequenceVoice_OwnsEmitter(const SequenceVoice& voice) {
  return Audio_EmitterSerial(voice.emitter) == voice.emitterSerial && voice.emitterSerial != 0;
}

bool SequenceParticleSystem_Owned(const SequenceParticleSystem& record) {
  return record.serial != 0 && ParticleSystem_Serial(record.system) == record.serial;
}

void SequenceInstance_FreeEmitters(SequenceInstance* instance) {
  EvalPathMap<SequenceVoice>& map = instance->m_voiceMap;
  if (map.count == 0 || g_NoAudio) return;
  for (int32_t i = 0; map.slots != nullptr && i < map.capacity; ++i) {
    if (map.slots[i].hash == 0) continue;
    SequenceVoice& v = map.slots[i].value;
    if (!SequenceVoice_OwnsEmitter(v)) continue;
    Audio_SoundStop(v.voice);
    Audio_EmitterFree(v.emitter);
    v.emitter = v.voice = -1;
  }
}

void SequenceInstance_FreeParticleSystems(SequenceInstance* instance) {
  EvalPathMap<SequenceParticleSystem>& map = instance->m_particleSystemMap;
  for (int32_t i = 0; map.slots != nullptr && i < map.capacity; ++i)
    if (map.slots[i].hash != 0 && SequenceParticleSystem_Owned(map.slots[i].value))
      ParticleSystem_Destroy(map.slots[i].value.system);
  map.Free();
  map.Init(EvalPathMap<SequenceParticleSystem>::kInitialCapacity);
}

void SequenceInstance_FreeVoiceMap(SequenceInstance* instance) {
  EvalPathMap<SequenceVoice>& map = instance->m_voiceMap;
  if (!g_NoAudio)
    for (int32_t i = 0; map.slots != nullptr && i < map.capacity; ++i) {
      if (map.slots[i].hash == 0) continue;
      Audio_SoundStop(map.slots[i].value.voice);
      if (SequenceVoice_OwnsEmitter(map.slots[i].value)) Audio_EmitterFree(map.slots[i].value.emitter);
    }
  map.Free();
}

namespace {

// The path stack of a walk that is under way, put aside while another walk
// keys its records from its own top sequence, and back again at the end
// (also when a script error leaves early).
class FreshEvalPath {
 public:
  FreshEvalPath() : saved_(g_SequenceEvalPath) { g_SequenceEvalPath = SequenceEvalPathStack{}; }
  ~FreshEvalPath() {
    SequenceEvalPath_Reset();
    g_SequenceEvalPath = saved_;
  }
  FreshEvalPath(const FreshEvalPath&) = delete;
  FreshEvalPath& operator=(const FreshEvalPath&) = delete;

 private:
  SequenceEvalPathStack saved_;
};

}  // namespace

void SequenceInstance_OverrideObject(SequenceInstance* instance, const CSequence* sequence, int32_t objectIndex,
                                     int32_t replacement, int32_t) {
  if (instance == nullptr || sequence == nullptr) return;
  // An event of an instance that a creation walk is making may override:
  // its keys still start at this sequence.
  FreshEvalPath fresh;
  PathScope onPath(sequence);
  if (onPath.ok())
    SequenceInstance_CreateTrackInstances(instance, sequence->m_firstTrack, objectIndex, replacement, -1);
}
