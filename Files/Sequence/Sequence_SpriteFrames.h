#pragma once
// Sprites whose frames are a sequence of their own: reading the sprite's
// sequence record whole and the image its sprite-frames track shows at a
// time.
#include <cstdint>

#include "Files/Sequence/Sequence_Class.h"

struct PackageView;

// Fills the sprite's sequence from the record at `record` in the image (the
// word before the record is not read); false, and the sequence left as it
// was, when the record runs past the image.
bool Sequence_LoadSpriteFrames(CSequence* sequence, const PackageView& image, uint32_t record);

// A key of the sequence's sprite-frames track (made first when it has none):
// image from start for length; false when the store refuses the start.
bool Sequence_AddSpriteFramesKey(CSequence* sequence, float start, float length, int32_t image);

// The image index at a time, moving on from the key at the time towards the
// next key's image; -1 when no key holds the time.
float SpriteFramesTrack_EvaluateImageIndex(const CSequence& sequence, float time);
int32_t GetTrackKeyframeCount(const CSequence& sequence);
// The image of the key at a time within the sequence's length, as it is
// (-1 when no key holds the time); false when there is no frames track with
// keys to ask.
bool SpriteFramesTrack_KeyImageAt(const CSequence& sequence, float time, float* image);
