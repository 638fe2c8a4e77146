#include "Files/Sequence/Sequence_SpriteFrames.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Files/Game/Game_Package.h"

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

bool ReadFramesKeys(Reader& r, std::vector<SpriteFramesKey>* keys) {
  r.pos = (r.pos + 3) & ~uint64_t{3};  // the keyframe section starts aligned
  const int32_t count = r.Count();
  for (int32_t k = 0; k < count && r.ok; ++k) {
    SpriteFramesKey key{r.F32(), r.F32(), 0.0f};
    r.Skip(8);
    const int32_t channels = r.Count();
    for (int32_t c = 0; c < channels && r.ok; ++c) {
      r.I32();  // channel
      const int32_t image = r.I32();
      if (c == 0) key.image = static_cast<float>(image);
    }
    keys->push_back(key);
  }
  std::stable_sort(keys->begin(), keys->end(),
                   [](const SpriteFramesKey& a, const SpriteFramesKey& b) { return a.start < b.start; });
  return r.ok;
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
  std::vector<SpriteFramesKey> keys;
  if (!r.ok || !ReadFramesKeys(r, &keys)) return false;
  sequence->m_spriteFrames = std::move(keys);
  sequence->m_hasSpriteFrames = true;
  return true;
}

float SpriteFramesTrack_EvaluateImageIndex(const CSequence& sequence, float time) {
  if (!sequence.m_hasSpriteFrames) return -1.0f;
  const std::vector<SpriteFramesKey>& keys = sequence.m_spriteFrames;
  for (size_t k = 0; k < keys.size(); ++k) {
    const SpriteFramesKey& key = keys[k];
    if (time < key.start || time >= key.start + key.length) continue;
    // A key without length shows its image alone.
    if (k + 1 >= keys.size() || key.length <= 0.0f) return key.image;
    return key.image + (time - key.start) / key.length * (keys[k + 1].image - key.image);
  }
  return -1.0f;
}

int32_t GetTrackKeyframeCount(const CSequence& sequence) {
  return sequence.m_hasSpriteFrames ? static_cast<int32_t>(sequence.m_spriteFrames.size()) : 0;
}
