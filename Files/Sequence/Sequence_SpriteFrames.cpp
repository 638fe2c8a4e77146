#include "Files/Sequence/Sequence_SpriteFrames.h"

#include <cstddef>

namespace {

std::vector<const SpriteSequence*> s_SpriteSequences;

}  // namespace

const SpriteSequence* Sprite_GetSequence(int32_t spriteIndex) {
  if (spriteIndex < 0 || static_cast<size_t>(spriteIndex) >= s_SpriteSequences.size()) return nullptr;
  return s_SpriteSequences[static_cast<size_t>(spriteIndex)];
}

void Sprite_SetSequence(int32_t spriteIndex, const SpriteSequence* sequence) {
  if (spriteIndex < 0) return;
  if (static_cast<size_t>(spriteIndex) >= s_SpriteSequences.size()) {
    if (sequence == nullptr) return;
    s_SpriteSequences.resize(static_cast<size_t>(spriteIndex) + 1, nullptr);
  }
  s_SpriteSequences[static_cast<size_t>(spriteIndex)] = sequence;
}

void Sprite_ClearSequences() { s_SpriteSequences.clear(); }

float SpriteFramesTrack_EvaluateImageIndex(const SpriteSequence& sequence, float time) {
  if (!sequence.hasFramesTrack) return -1.0f;
  const std::vector<SpriteFramesKey>& keys = sequence.frames;
  for (size_t k = 0; k < keys.size(); ++k) {
    const SpriteFramesKey& key = keys[k];
    if (time < key.start || time >= key.start + key.length) continue;
    // A key without length shows its image alone.
    if (k + 1 >= keys.size() || key.length <= 0.0f) return key.image;
    return key.image + (time - key.start) / key.length * (keys[k + 1].image - key.image);
  }
  return -1.0f;
}

int32_t GetTrackKeyframeCount(const SpriteSequence& sequence) {
  return sequence.hasFramesTrack ? static_cast<int32_t>(sequence.frames.size()) : 0;
}
