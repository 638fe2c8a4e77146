#pragma once
// Sprites for collision tests and benchmarks: bit-packed masks (precise,
// kind 1) or rotated rectangles (kind 2) in the sprite table while the set
// lives. Needs no test framework.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Files/Sprite/Sprite_Main.h"

namespace test {

struct SpriteDesc {
  int32_t width = 32, height = 32;
  int32_t xorigin = 0, yorigin = 0;
  int32_t collisionKind = 0;  // 1 precise, 2 rotated rectangle, else the box
  int32_t frames = 1;
  // Mask box (left, top, right, bottom, inclusive); right < 0 means the whole frame.
  float box[4] = {0, 0, -1, -1};
  // Solid pixels by frame-local x, y and frame; null: no masks (solid everywhere).
  std::function<bool(int32_t x, int32_t y, int32_t frame)> solid;
  bool maskPerFrame = true;
};

// Packs solid(x, y) over the box: rows top to bottom, leftmost pixel in the
// top bit of each row's first byte.
inline std::vector<uint8_t> PackMask(const float* box, const std::function<bool(int32_t, int32_t)>& solid) {
  const int32_t l = static_cast<int32_t>(box[0]), t = static_cast<int32_t>(box[1]);
  const int32_t r = static_cast<int32_t>(box[2]), b = static_cast<int32_t>(box[3]);
  const int32_t rowBytes = (r - l + 1 + 7) / 8;
  std::vector<uint8_t> bits(static_cast<size_t>(rowBytes * (b - t + 1)), 0);
  for (int32_t y = t; y <= b; ++y)
    for (int32_t x = l; x <= r; ++x)
      if (solid(x, y)) bits[static_cast<size_t>((y - t) * rowBytes + (x - l) / 8)] |= uint8_t(0x80u >> ((x - l) & 7));
  return bits;
}

// Sprites in the sprite table for the set's lifetime; the table is put back after.
class SpriteSet {
 public:
  SpriteSet() : savedCount_(g_SpriteTable.count), savedSprites_(g_SpriteTable.sprites) {}
  ~SpriteSet() {
    g_SpriteTable.count = savedCount_;
    g_SpriteTable.sprites = savedSprites_;
  }
  SpriteSet(const SpriteSet&) = delete;
  SpriteSet& operator=(const SpriteSet&) = delete;

  int32_t Add(const SpriteDesc& desc) {
    auto entry = std::make_unique<Entry>();
    CSprite& s = entry->sprite;
    s.m_width = desc.width;
    s.m_height = desc.height;
    s.m_xorigin = desc.xorigin;
    s.m_yorigin = desc.yorigin;
    s.m_frameCount = desc.frames;
    s.m_collisionKind = desc.collisionKind;
    const bool whole = desc.box[2] < 0;
    const float box[4] = {whole ? 0.0f : desc.box[0], whole ? 0.0f : desc.box[1],
                          whole ? static_cast<float>(desc.width - 1) : desc.box[2],
                          whole ? static_cast<float>(desc.height - 1) : desc.box[3]};
    for (int k = 0; k < 4; ++k) s.m_bbox[k] = box[k];
    if (desc.solid) {
      const int32_t masks = desc.maskPerFrame ? desc.frames : 1;
      for (int32_t f = 0; f < masks; ++f)
        entry->bits.push_back(PackMask(box, [&](int32_t x, int32_t y) { return desc.solid(x, y, f); }));
      for (auto& b : entry->bits) entry->pointers.push_back(b.data());
      s.m_masks = entry->pointers.data();
      s.m_maskCount = masks;
      s.m_maskSize = static_cast<uint32_t>(entry->bits[0].size());
      s.m_maskPerFrame = desc.maskPerFrame;
    }
    table_.push_back(&entry->sprite);
    entries_.push_back(std::move(entry));
    g_SpriteTable.count = static_cast<int32_t>(table_.size());
    g_SpriteTable.sprites = table_.data();
    return g_SpriteTable.count - 1;
  }
  CSprite* Get(int32_t index) { return table_.at(static_cast<size_t>(index)); }

 private:
  struct Entry {
    CSprite sprite;
    std::vector<std::vector<uint8_t>> bits;
    std::vector<const uint8_t*> pointers;
  };
  int32_t savedCount_;
  CSprite** savedSprites_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<CSprite*> table_;
};

// A solid square of side n from (0, 0), a precise mask over all of it.
inline SpriteDesc SolidSquare(int32_t n, int32_t kind = 1) {
  SpriteDesc s;
  s.width = s.height = n;
  s.collisionKind = kind;
  s.solid = [](int32_t, int32_t, int32_t) { return true; };
  return s;
}

}  // namespace test
