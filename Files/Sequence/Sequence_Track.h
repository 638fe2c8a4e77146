#pragma once
// Tracks: what a sequence animates over time, in a tree (each track's
// children in a doubly linked list, new ones at the front). A track has a
// type (1-19), an id unique in the process (the key of the global track
// map), an attribute map (a link to another track's keyframes, hidden,
// disabled) and, for the keyed types, a keyframe store. Main thread only.
#include <cstdint>
#include <vector>

#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Records.h"

class AnimationCurve;
class AudioBus;
class SequenceTrack;

// A track attribute, owned by its track's map under its kind.
class TrackAttribute {
 public:
  static constexpr int32_t kLink = 0;
  static constexpr int32_t kHidden = 1;
  static constexpr int32_t kDisabled = 2;
  explicit TrackAttribute(int32_t attributeKind) : kind(attributeKind) {}
  virtual ~TrackAttribute() = default;
  int32_t kind;
};

class TrackLinkAttribute final : public TrackAttribute {
 public:
  explicit TrackLinkAttribute(uint32_t id) : TrackAttribute(kLink), linkedId(id) {}
  ~TrackLinkAttribute() override { linked = nullptr; }
  uint32_t linkedId;
  SequenceTrack* linked = nullptr;  // resolved on first use, then kept
};

// "visible" reads false while present.
class TrackHiddenAttribute final : public TrackAttribute {
 public:
  TrackHiddenAttribute() : TrackAttribute(kHidden) {}
};

// "enabled" reads false while present; a disabled sampled track evaluates
// to nothing.
class TrackDisabledAttribute final : public TrackAttribute {
 public:
  TrackDisabledAttribute() : TrackAttribute(kDisabled) {}
};

using TrackAttributeMap = CIntPtrHashMap<TrackAttribute, 8>;

class SequenceTrack : public SequenceObjectBase {
 public:
  SequenceTrack();
  ~SequenceTrack() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  // Both give the track's curves up from the curve table and its id from
  // the track map, then release as the base does.
  void Free(bool pooled) override;
  void FreeDeferred(bool pooled, GCFreeBatch* batch) override;
  void ReleaseWeakRefs() override;

  // Attaches the class's prototype (the constructor of each class does).
  virtual void InitPrototype();
  // The field of the track's own keyframe store and the store (both null
  // for the types with none).
  virtual SequenceKeyframeStoreBase** GetKeyframeStoreField() { return nullptr; }
  SequenceKeyframeStoreBase* GetKeyframeStore() {
    SequenceKeyframeStoreBase** field = GetKeyframeStoreField();
    return field != nullptr ? *field : nullptr;
  }

  // Puts a child at the front of the child list and owns it.
  void AddChild(SequenceTrack* child);
  // Enters an attribute under its kind (the map made on first use); an
  // earlier one of that kind is deleted.
  void AddAttribute(TrackAttribute* attribute);
  bool HasAttribute(int32_t kind) const;
  // The track the link attribute names, resolved and cached; null when none.
  SequenceTrack* LinkedTrack();
  // Takes an animation curve of the track (write barrier).
  void AddCurve(AnimationCurve* curve);
  void SetName(const char* name);

  uint32_t m_id = 0;
  int32_t m_type = 0;
  char* m_name = nullptr;  // owned
  int32_t m_subType = 0;
  int32_t m_traits = 0;  // bit 0: the children do not take the track's origin
  uint8_t m_appliesOnce = 0;
  std::vector<AnimationCurve*> m_curves;  // entries of the curve table, marked by the track
  SequenceTrack* m_owner = nullptr;
  // The sequence whose top-level list holds the track (a top-level track has
  // no owner); marked by the track, so it lives while the track does.
  CSequence* m_sequence = nullptr;
  SequenceTrack* m_firstChild = nullptr;
  SequenceTrack* m_lastChild = nullptr;
  TrackAttributeMap* m_attributes = nullptr;  // owned, with its attributes
  SequenceTrack* m_next = nullptr;
  SequenceTrack* m_prev = nullptr;

 protected:
  void AttachPrototype(const char* className, const char* prototypeName, const QVObjectBase::NativeProperty* extra,
                       int32_t extraCount, QVObjectBase** holder);
};

// The class name of a track type, null for a type with no class.
const char* SequenceTrack_TypeName(int32_t type);
// The keyframe type of the track type's name ("RealTrack"...), -1 for none.
int32_t SequenceTrack_TypeOfName(const char* name);

// A track type with its own keyframe store of the same type.
template <int32_t kType>
class SequenceKeyedTrack : public SequenceTrack {
 public:
  SequenceKeyedTrack() {
    m_type = kType;
    m_store = SequenceKeyframeStore_New(kType);
    if (m_store != nullptr) GC_WriteBarrier(this, m_store);
    InitPrototype();
  }
  SequenceKeyframeStoreBase** GetKeyframeStoreField() override { return &m_store; }
  SequenceKeyframeStoreBase* m_store = nullptr;  // marked by the base through the field
};

template <int32_t kType>
class SequencePlainTrack : public SequenceTrack {
 public:
  SequencePlainTrack() {
    m_type = kType;
    InitPrototype();
  }
};

using GraphicTrack = SequenceKeyedTrack<TRACK_TYPE_GRAPHIC>;
// Its bus is made by the first effect child that needs it and lives with
// the track.
class AudioTrack final : public SequenceKeyedTrack<TRACK_TYPE_AUDIO> {
 public:
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  AudioBus* m_bus = nullptr;
};
using BoolTrack = SequenceKeyedTrack<TRACK_TYPE_BOOL>;
using StringTrack = SequenceKeyedTrack<TRACK_TYPE_STRING>;
using NestedSequenceTrack = SequenceKeyedTrack<TRACK_TYPE_SEQUENCE>;
using ClipMaskMaskTrack = SequencePlainTrack<TRACK_TYPE_CLIP_MASK_MASK>;
using ClipMaskSubjectTrack = SequencePlainTrack<TRACK_TYPE_CLIP_MASK_SUBJECT>;
using GroupTrack = SequencePlainTrack<TRACK_TYPE_GROUP>;
using SpriteFramesTrack = SequenceKeyedTrack<TRACK_TYPE_SPRITE_FRAMES>;
using InstanceTrack = SequenceKeyedTrack<TRACK_TYPE_INSTANCE>;
using TextTrack = SequenceKeyedTrack<TRACK_TYPE_TEXT>;
using ParticleTrack = SequenceKeyedTrack<TRACK_TYPE_PARTICLE>;

class SequenceClipMaskTrack final : public SequenceTrack {
 public:
  SequenceClipMaskTrack();
  void InitPrototype() override;
};

// The store that drives the track: the link walked to its end (a link to
// a missing id, or back to a track already passed, ends the walk there),
// then that track's own store; null when it has none.
SequenceKeyframeStoreBase* GetTrackKeyframeStore(SequenceTrack* track);
int32_t GetTrackKeyframeCount(SequenceTrack* track);

// A new track of a type (1-11, 13, 14, 17-19); null for any other.
SequenceTrack* SequenceTrack_New(int32_t type);
// Links a track at the front of a list given by its ends.
void SequenceTrack_LinkFront(SequenceTrack** first, SequenceTrack** last, SequenceTrack* track);
// Takes a track out of the list it stands in (its owner's children, or the
// top level of its sequence), its links, owner and sequence cleared: a
// track stands in one list at most, so no walk of a tree meets it twice.
void SequenceTrack_Unlist(SequenceTrack* track);
// Empties a list given by its ends; the tracks that were in it stand in none.
void SequenceTrack_EmptyList(SequenceTrack** first, SequenceTrack** last);

// The next track id: taken from a process-wide counter, never reused.
extern uint32_t g_SequenceTrackCounter;
