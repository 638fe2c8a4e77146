#include "Files/Sequence/Sequence_SpriteFrames.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Files/Game/Game_Package.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Load.h"
#include "Files/Sequence/Sequence_Track.h"

namespace {

int32_t ImageOf(const SequenceKeyframeBase* key) {
  const KeyframeChannelMap::Slot* slot = Keyframe_GetFirstChannel(key);
  const auto* data = slot != nullptr ? dynamic_cast<const SequenceSpriteFramesKeyframeData*>(slot->value) : nullptr;
  return data != nullptr ? data->imageIndex : 0;
}

// The sequence's frames store, made with a sprite-frames track at the front
// of its list when it has none.
SequenceKeyframeStoreBase* FramesStore(CSequence* sequence) {
  if (sequence->m_spriteFramesStore == nullptr) {
    SequenceTrack* track = SequenceTrack_New(13);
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
  data->channel = 0;
  data->imageIndex = image;
  if (!store->AddKeyframe(stretch, map, start, length)) {
    delete map;
    return false;
  }
  sequence->m_hasSpriteFrames = true;
  return true;
}

}  // namespace

bool Sequence_LoadSpriteFrames(CSequence* sequence, const PackageView& image, uint32_t record) {
  return Sequence_LoadRecord(sequence, image, record, image.size);
}

float SpriteFramesTrack_EvaluateImageIndex(const CSequence& sequence, float time) {
  const SequenceKeyframeStoreBase* store = sequence.m_spriteFramesStore;
  if (!sequence.m_hasSpriteFrames || store == nullptr) return -1.0f;
  const int32_t k = store->Index(time, sequence.m_length);
  if (k < 0) return -1.0f;
  const SequenceKeyframeBase* key = store->keys[k];
  const auto image = static_cast<float>(ImageOf(key));
  // A key without length shows its image alone; otherwise the image moves on
  // towards the next key's.
  const float length = key->stretch ? store->Length(k, sequence.m_length) + 1.0f : key->length;
  if (k + 1 >= store->count || length <= 0.0f) return image;
  return image + (time - key->frame) / length * (static_cast<float>(ImageOf(store->keys[k + 1])) - image);
}

int32_t GetTrackKeyframeCount(const CSequence& sequence) {
  return sequence.m_hasSpriteFrames && sequence.m_spriteFramesStore != nullptr ? sequence.m_spriteFramesStore->count
                                                                                : 0;
}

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
  if (first != nullptr && m_owner->m_spriteFramesStore != nullptr && first->GetKeyframeStore() == m_owner->m_spriteFramesStore) {
    m_owner->m_firstTrack = first->m_next;
    if (first->m_next != nullptr) first->m_next->m_prev = nullptr;
    else m_owner->m_lastTrack = nullptr;
    first->m_next = nullptr;
  }
  m_owner->m_spriteFramesStore = nullptr;
  m_owner->m_hasSpriteFrames = false;
}

bool SpriteFramesKeys::push_back(const SpriteFramesKey& key) {
  return AddFramesKey(m_owner, key.start, key.length, false, static_cast<int32_t>(key.image));
}
