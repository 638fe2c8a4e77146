#pragma once
// Sprites whose frames are a sequence: the sequence's playback and its
// sprite-frames track, by sprite index.
#include <cstdint>
#include <vector>

struct SpriteFramesKey {
  float start;  // in sequence frames
  float length;
  float image;  // the sprite frame the key shows
};

struct SpriteSequence {
  float playbackSpeed = 1.0f;
  int32_t playbackSpeedType = 0;  // 0: per second, else per step
  int32_t playbackMode = 0;  // 0 once, 1 loop, 2 ping-pong
  float length = 0.0f;  // frames
  bool hasFramesTrack = false;
  std::vector<SpriteFramesKey> frames;  // by start
  bool hasMessages = false;  // the message track holds keys
};

// Null for a plain sprite (or no sprite).
const SpriteSequence* Sprite_GetSequence(int32_t spriteIndex);
// The sprite loader's side; null makes the sprite plain again. The table
// does not own the sequences.
void Sprite_SetSequence(int32_t spriteIndex, const SpriteSequence* sequence);
void Sprite_ClearSequences();

// The image index at a time, moving on from the key at the time towards the
// next key's image; -1 when no key holds the time.
float SpriteFramesTrack_EvaluateImageIndex(const SpriteSequence& sequence, float time);
int32_t GetTrackKeyframeCount(const SpriteSequence& sequence);
