#pragma once
// Keyframe stores and keyframes: a track's keys ordered by start frame, each
// key with its channel map of keyframe-data objects. Both are collected
// script objects of the sequence family; a store (kind 14) shows its keys to
// scripts as "keyframes", a key (kind 15) its "frame", "length", "stretch",
// "disabled" and "channels". One definition serves the 14 keyframe types.
// Main thread only.
#include <cstdint>

#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_HashMaps.h"
#include "Files/Sequence/Sequence_KeyframeSearch.h"
#include "Files/Sequence/Sequence_Records.h"

// The keyframe-data class of a keyframe type (1-7, 13-19); null for a type
// that carries no keyframe store.
const char* KeyframeType_DataClass(int32_t type);

class SequenceKeyframeBase : public SequenceObjectBase {
 public:
  ~SequenceKeyframeBase() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  // Raises changeSerial to the newest changed channel data object's.
  void Refresh() override;
  // Frees the channel map held and takes the given one (null: none).
  void AdoptChannels(KeyframeChannelMap* map);

  int32_t type;
  float frame = 0.0f;
  float length = 0.0f;
  bool stretch = false;  // lasts until the next key (the last: for ever)
  bool disabled = false;
  KeyframeChannelMap* channels = nullptr;  // owned; the data objects are collected

 protected:
  explicit SequenceKeyframeBase(int32_t keyType);
};

// A key of one type: frame 0, length 0, both flags clear and an empty
// channel map of capacity 1.
template <int32_t kType>
class SequenceKeyframe final : public SequenceKeyframeBase {
 public:
  SequenceKeyframe() : SequenceKeyframeBase(kType) {}
};

class SequenceKeyframeStoreBase : public SequenceObjectBase {
 public:
  // The keyframe types of a sequence's own two stores.
  static constexpr int32_t kMessageEventType = TRACK_TYPE_MESSAGE_EVENT;
  static constexpr int32_t kMomentType = TRACK_TYPE_MOMENT;

  ~SequenceKeyframeStoreBase() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  // Raises changeSerial to the newest key changed since the serial held on
  // entry.
  void Refresh() override;
  virtual int32_t GetCount(const void* owner = nullptr) const = 0;
  virtual bool FindKeyframesInRange(int32_t mode, KeyframeRanges* out, bool includeEnds, bool wrapped, float invStep,
                                    float length, float from, float to, float direction) const = 0;

  // Inserts a new key in frame order; the key takes the channel map (null:
  // an empty one). False, with the store unchanged and the map left to the
  // caller, when a key starts at exactly that frame or memory ran out.
  bool AddKeyframe(bool keyStretch, KeyframeChannelMap* keyChannels, float keyFrame, float keyLength);

  // A real-track key from its stored record (frame, length, then a 32-bit
  // stretch flag); an added key's animation curves stay reachable through
  // the store.
  struct StoredKeyframe {
    float frame;
    float length;
    int32_t stretch;
  };
  bool AddRealKeyframe(const StoredKeyframe& record, KeyframeChannelMap* keyChannels);

  int32_t Index(float t, float sequenceEnd) const { return FindKeyframeIndexAtTime(keys, count, t, sequenceEnd); }
  SequenceKeyframeBase* At(float t, float sequenceEnd) const { return FindKeyframeAtTime(keys, count, t, sequenceEnd); }
  float Length(int32_t index, float sequenceEnd) const { return GetKeyframeLength(keys, count, index, sequenceEnd); }

  int32_t type;
  SequenceKeyframeBase** keys = nullptr;  // the array is the store's; the keys are collected
  int32_t count = 0;
  int32_t capacity = 0;

 protected:
  explicit SequenceKeyframeStoreBase(int32_t keyType);
  virtual SequenceKeyframeBase* NewKeyframe() const = 0;
};

template <int32_t kType>
class SequenceKeyframeStore final : public SequenceKeyframeStoreBase {
 public:
  SequenceKeyframeStore() : SequenceKeyframeStoreBase(kType) {}
  int32_t GetCount(const void* = nullptr) const override { return count; }
  bool FindKeyframesInRange(int32_t mode, KeyframeRanges* out, bool includeEnds, bool wrapped, float invStep,
                            float length, float from, float to, float direction) const override {
    return ::FindKeyframesInRange(keys, count, mode, out, includeEnds, wrapped, invStep, length, from, to, direction);
  }

 protected:
  SequenceKeyframeBase* NewKeyframe() const override { return new SequenceKeyframe<kType>(); }
};

// A new store or free-standing key of a keyframe type; null for a type with
// no store, or when memory ran out.
SequenceKeyframeStoreBase* SequenceKeyframeStore_New(int32_t type);
SequenceKeyframeBase* SequenceKeyframe_New(int32_t type);

// The first occupied slot of the key's channel map, or null.
KeyframeChannelMap::Slot* Keyframe_GetFirstChannel(const SequenceKeyframeBase* key);
