#include "Files/Sequence/Sequence_SpriteFrames.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Files/Game/Game_Package.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Sequence/Sequence_Keyframes.h"

namespace {

constexpr uint64_t kFixedPart = 44;  // up to the message-key count
constexpr uint64_t kKeyHeader = 16;  // start, length, stretch, disabled
constexpr uint64_t kTrackFixed = 20;  // up to the attribute count

// A read position in the image that stops at its end.
struct Reader {
  const PackageView& image;
  uint64_t pos;
  bool ok = true;
  void Skip(uint64_t n) {
    if (ok && image.Range(pos, n)) pos += n;
    else ok = false;
  }
  int32_t I32() {
    if (!ok || !image.Range(pos, 4)) {
      ok = false;
      return 0;
    }
    const int32_t v = ReadLEI32(image.base + pos);
    pos += 4;
    return v;
  }
  float F32() {
    const int32_t bits = I32();
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // A count that must not be negative.
  int32_t Count() {
    const int32_t n = I32();
    if (n < 0) ok = false;
    return ok ? n : 0;
  }
  bool TextIs(uint32_t offset, size_t skip, const char* text) const {
    if (offset == 0 || !image.Text(offset)) return false;
    const char* s = reinterpret_cast<const char*>(image.base + offset);
    return std::strlen(s) >= skip && std::strcmp(s + skip, text) == 0;
  }
};

// A frames key as read: its image is the first channel's.
struct ReadKey {
  float start, length;
  bool stretch;
  int32_t image;
};

bool ReadFramesKeys(Reader& r, std::vector<ReadKey>* keys) {
  r.pos = (r.pos + 3) & ~uint64_t{3};  // the keyframe section starts aligned
  const int32_t count = r.Count();
  for (int32_t k = 0; k < count && r.ok; ++k) {
    ReadKey key{r.F32(), r.F32(), r.I32() != 0, 0};
    r.Skip(4);  // disabled
    const int32_t channels = r.Count();
    for (int32_t c = 0; c < channels && r.ok; ++c) {
      r.I32();  // channel
      const int32_t image = r.I32();
      if (c == 0) key.image = image;
    }
    keys->push_back(key);
  }
  return r.ok;
}

SequenceKeyframeStoreBase* FramesStore(CSequence* sequence, bool make) {
  if (sequence->m_spriteFramesStore == nullptr && make) {
    sequence->m_spriteFramesStore = SequenceKeyframeStore_New(13);
    if (sequence->m_spriteFramesStore != nullptr) GC_WriteBarrier(sequence, sequence->m_spriteFramesStore);
  }
  return sequence->m_spriteFramesStore;
}

bool AddFramesKey(CSequence* sequence, float start, float length, bool stretch, int32_t image) {
  SequenceKeyframeStoreBase* store = FramesStore(sequence, true);
  if (store == nullptr) return false;
  auto* map = new KeyframeChannelMap(1);
  if (map == nullptr) return false;
  auto* data = new SequenceSpriteFramesKeyframeData();
  if (!map->Init() || data == nullptr || !map->Insert(0, data)) {
    delete map;
    return false;
  }
  data->InitScriptInterface();
  data->channel = 0;
  data->imageIndex = image;
  if (!store->AddKeyframe(stretch, map, start, length)) {
    delete map;
    return false;
  }
  return true;
}

int32_t ImageOf(const SequenceKeyframeBase* key) {
  const KeyframeChannelMap::Slot* slot = Keyframe_GetFirstChannel(key);
  if (slot == nullptr || slot->value == nullptr) return 0;
  return static_cast<const SequenceSpriteFramesKeyframeData*>(slot->value)->imageIndex;
}

}  // namespace

bool Sequence_LoadSpriteFrames(CSequence* sequence, const PackageView& image, uint32_t record) {
  sequence->m_hasSpriteFrames = false;
  sequence->m_spriteFrames.clear();
  Reader r{image, record};
  r.Skip(kFixedPart - 4);
  const int32_t messages = r.Count();
  if (!r.ok) return false;
  sequence->m_hasMessages = messages > 0;
  for (int32_t m = 0; m < messages && r.ok; ++m) {
    r.Skip(kKeyHeader);
    const int32_t channels = r.Count();
    for (int32_t c = 0; c < channels && r.ok; ++c) {
      r.I32();  // channel
      r.Skip(uint64_t(r.Count()) * 4);
    }
  }
  const int32_t tracks = r.Count();
  if (!r.ok) return false;
  if (tracks == 0) return true;
  const auto typeName = static_cast<uint32_t>(r.I32());
  r.Skip(kTrackFixed - 4);
  const int32_t attributes = r.Count(), curves = r.Count(), children = r.Count();
  if (!r.ok) return false;
  // The type name's first two characters are a prefix.
  if (!r.TextIs(typeName, 2, "SpriteFramesTrack")) return true;
  for (int32_t a = 0; a < attributes && r.ok; ++a)
    if (r.I32() == 0) r.Skip(4);  // the linked track's id
  for (int32_t k = 0; k < curves && r.ok; ++k)
    if (r.TextIs(static_cast<uint32_t>(r.I32()), 0, "KVAnimCurve")) return true;  // animated frames: not a plain track
  if (children != 0) return true;
  std::vector<ReadKey> keys;
  if (!r.ok || !ReadFramesKeys(r, &keys)) return false;
  // The store orders the keys; a second key at the frame of another is dropped.
  for (const ReadKey& key : keys) AddFramesKey(sequence, key.start, key.length, key.stretch, key.image);
  sequence->m_hasSpriteFrames = true;
  return true;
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
  return sequence.m_hasSpriteFrames ? static_cast<int32_t>(sequence.m_spriteFrames.size()) : 0;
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
  // A fresh store is made with the next key; the old one is left to the collector.
  m_owner->m_spriteFramesStore = nullptr;
}

bool SpriteFramesKeys::push_back(const SpriteFramesKey& key) {
  return AddFramesKey(m_owner, key.start, key.length, false, static_cast<int32_t>(key.image));
}
