#pragma once
// Sprites whose frames are a sequence of their own: reading the frames track
// of the sprite's sequence record and the image it shows at a time.
#include <cstdint>

#include "Files/Sequence/Sequence_Class.h"

struct PackageView;

// From the sequence record at `record` in the image: whether it has message
// keys, and its first track's frames keys when that track is a plain
// sprite-frames track (no embedded curves, no child tracks). False, and no
// frames track, when the record runs past the image.
bool Sequence_LoadSpriteFrames(CSequence* sequence, const PackageView& image, uint32_t record);

// The image index at a time, moving on from the key at the time towards the
// next key's image; -1 when no key holds the time.
float SpriteFramesTrack_EvaluateImageIndex(const CSequence& sequence, float time);
int32_t GetTrackKeyframeCount(const CSequence& sequence);
