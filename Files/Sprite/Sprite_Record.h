#pragma once
// Where the parts of one "SPRT" record lie. The chunk check and the record
// reader share this one walk, so the reader follows only offsets the check
// accepted.
#include <cstdint>

struct PackageView;

struct SpriteRecordLayout {
  int32_t kind = 0;
  int32_t version = 0;  // 0 without the versioned header
  bool versioned = false;
  int32_t frameCount = 0;  // of the unversioned form
  float frameSpeed = 0.0f;
  int32_t frameSpeedType = 0;
  uint32_t sequence = 0, nineSlice = 0;  // package offsets, 0 none
  uint32_t entryCount = 0;
  uint32_t entries = 0;  // package offset of the first page-entry offset
  int32_t maskCount = 0;
  uint32_t masks = 0;  // package offset of the first mask
  uint32_t maskSize = 0;  // bytes of one mask
  uint32_t vectorFormat = 0;  // kinds 1 and 3: the format word
  uint32_t vectorData = 0;  // kinds 1 and 3: package offset of the shape data
  // Kind 2: the skeleton block.
  uint32_t skeletonVersion = 0;
  int32_t skeletonLengths[2] = {0, 0};
  uint32_t skeletonWords[3] = {0, 0, 0};
  uint32_t skeletonData = 0;
};

// Walks the record at a package offset; false when a field or a part it
// names lies outside the image or makes no sense (a negative count, a mask
// box turned inside out).
bool Sprite_ParseRecord(const PackageView& image, uint32_t record, SpriteRecordLayout* out);
