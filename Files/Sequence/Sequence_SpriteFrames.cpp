/*
 * Stores a sequence's frame images as keys of one sprite-frames track and reads back the image at
 * a time. The adding functions meet in AddFramesKey, which has the track and its store made on
 * demand and then raises m_hasSpriteFrames. The time queries need both that flag and the cached
 * store, while SpriteFramesKeys gives a vector-like view that looks at the store alone. Clearing
 * drops the cached store, so the next key starts a fresh track.
 */
#include "Files/Sequence/Sequence_SpriteFrames.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "Files/Base/PackageView.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Load.h"
#include "Files/Sequence/Sequence_Track.h"

namespace {

// The image of a key's first channel; false when the key holds no datum.
bool ImageOf(const SequenceKeyframeBase* key, float* image) {
  const KeyframeChannelMap::Slot* slot = Keyframe_GetFirstChannel(key);
  // A missing slot, a null datum and a datum of another class all end as null here, and the
  // caller's image is then left unwritten.
  const auto* data = slot != nullptr ? dynamic_cast<const SequenceSpriteFramesKeyframeData*>(slot->value) : nullptr;
  if (data == nullptr) return false;
  *image = static_cast<float>(data->imageIndex);
  return true;
}

// A key without a datum reads as 0 here, so it cannot be told from a key showing image 0; use the
// other overload where that matters.
int32_t ImageOf(const SequenceKeyframeBase* key) {
  float image = 0.0f;
  return ImageOf(key, &image) ? static_cast<int32_t>(image) : 0;
}

// The sequence's frames store, made with a sprite-frames track at the front
// of its list when it has none.
SequenceKeyframeStoreBase* FramesStore(CSequence* sequence) {
  if (sequence->m_spriteFramesStore == nullptr) {
    SequenceTrack* track = SequenceTrack_New(TRACK_TYPE_SPRITE_FRAMES);
    if (track == nullptr) return nullptr;
    sequence->AddTrack(track);
    sequence->m_spriteFramesStore = track->GetKeyframeStore();
  }
  return sequence->m_spriteFramesStore;
}

bool AddFramesKey(CSequence* sequence, float start, float length, bool stretch, int32_t image) {
  SequenceKeyframeStoreBase* store = FramesStore(sequence);
  if (store == nullptr) return false;
  auto* map = new KeyframeChannelMap(1);
  if (map == nullptr) return false;
  auto* data = new SequenceSpriteFramesKeyframeData();
  if (!map->Init() || data == nullptr || !map->Insert(0, data)) {
    delete map;
    return false;
  }
  // The datum's channel matches the 0 it was inserted under.
  data->channel = 0;
  data->imageIndex = image;
  // A refused map is still owned here and is deleted; an accepted one is left to the store.
  if (!store->AddKeyframe(stretch, map, start, length)) {
    delete map;
    return false;
  }
  // Raised only once a key is in, so a refused first key leaves an empty track behind but the
  // queries still report no frames.
  sequence->m_hasSpriteFrames = true;
  return true;
}

}  // namespace

bool Sequence_AddSpriteFramesKey(CSequence* sequence, float start, float length, int32_t image) {
  return sequence != nullptr && AddFramesKey(sequence, start, length, false, image);
}

bool Sequence_LoadSpriteFrames(CSequence* sequence, const PackageView& image, uint32_t record) {
  return Sequence_LoadRecord(sequence, image, record, image.size);
}

float SpriteFramesTrack_EvaluateImageIndex(const CSequence& sequence, float time) {
  const SequenceKeyframeStoreBase* store = sequence.m_spriteFramesStore;
  if (!sequence.m_hasSpriteFrames || store == nullptr) return -1.0f;
  // A key holds up to its end only; no end of the sequence extends it.
  const int32_t k = FindKeyframeIndexAtTime(store->keys, store->count, time, std::numeric_limits<float>::quiet_NaN());
  if (k < 0) return -1.0f;
  const SequenceKeyframeBase* key = store->keys[k];
  const SequenceKeyframeBase* next = k + 1 < store->count ? store->keys[k + 1] : nullptr;
  float here = 0.0f, there = 0.0f;
  const bool hasHere = ImageOf(key, &here);
  const bool hasThere = next != nullptr && ImageOf(next, &there);
  // The slope runs over the distance between the two starts, not over the key's length: image 2 at
  // 0 and image 6 at 10 give 2 + 5 / 10 * 4 = 4 at time 5.
  if (hasHere && hasThere) return here + (time - key->frame) / (next->frame - key->frame) * (there - here);
  if (hasHere) {
    // One image further over the key's own length (a key of no length: over one frame).
    const float d = key->length != 0.0f ? key->length : 1.0f;
    // For example, a last key from 10 with length 4 and image 3 gives 3 + 2 / 4 = 3.5 at time 12.
    return here + (time - key->frame) / d;
  }
  // A key with no datum of its own shows the next key's image unblended.
  return hasThere ? there : -1.0f;
}

bool SpriteFramesTrack_KeyImageAt(const CSequence& sequence, float time, float* image) {
  const SequenceKeyframeStoreBase* store = sequence.m_spriteFramesStore;
  if (!sequence.m_hasSpriteFrames || store == nullptr || store->count <= 0) return false;
  const SequenceKeyframeBase* key = FindKeyframeAtTime(store->keys, store->count, time, sequence.m_length);
  // ImageOf writes nothing on failure, so -1 is set here; the result stays true because there were
  // keys to ask.
  if (key == nullptr || !ImageOf(key, image)) *image = -1.0f;
  return true;
}

int32_t GetTrackKeyframeCount(const CSequence& sequence) {
  return sequence.m_hasSpriteFrames && sequence.m_spriteFramesStore != nullptr ? sequence.m_spriteFramesStore->count
                                                                                : 0;
}

// Returns a copy, so changing it does not change the stored key; an index past the end gives an
// all-zero key.
SpriteFramesKey SpriteFramesKeys::operator[](size_t index) const {
  const SequenceKeyframeStoreBase* store = m_owner->m_spriteFramesStore;
  if (store == nullptr || index >= static_cast<size_t>(store->count)) return SpriteFramesKey{0.0f, 0.0f, 0.0f};
  const SequenceKeyframeBase* key = store->keys[index];
  return SpriteFramesKey{key->frame, key->length, static_cast<float>(ImageOf(key))};
}

size_t SpriteFramesKeys::size() const {
  const SequenceKeyframeStoreBase* store = m_owner->m_spriteFramesStore;
  return store != nullptr ? static_cast<size_t>(store->count) : 0;
}

void SpriteFramesKeys::clear() {
  // A fresh track is made with the next key; the old one leaves the list and
  // is left to the collector.
  SequenceTrack* first = m_owner->m_firstTrack;
  // Only the front track is unlinked, and only when its own store is the cached one, so any other
  // track standing there is kept.
  if (first != nullptr && m_owner->m_spriteFramesStore != nullptr && first->GetKeyframeStore() == m_owner->m_spriteFramesStore) {
    m_owner->m_firstTrack = first->m_next;
    if (first->m_next != nullptr) first->m_next->m_prev = nullptr;
    else m_owner->m_lastTrack = nullptr;
    first->m_next = nullptr;
    first->m_sequence = nullptr;
  }
  m_owner->m_spriteFramesStore = nullptr;
  m_owner->m_hasSpriteFrames = false;
}

bool SpriteFramesKeys::push_back(const SpriteFramesKey& key) {
  // The cast drops the fraction: an image of 2.9 is stored as 2.
  return AddFramesKey(m_owner, key.start, key.length, false, static_cast<int32_t>(key.image));
}
