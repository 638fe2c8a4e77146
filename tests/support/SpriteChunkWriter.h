#pragma once
// Writes "SPRT", "BGND", "TPAG" and "TXTR" chunks into a PackageWriter: sprite
// and background records from a description, texture-page entries by label,
// one texture page from an image file.
// Labels are "tpe<N>" for page entries, "spr<N>" / "bg<N>" for records.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Files/Animation/SkeletonScramble.h"
#include "support/PackageWriter.h"
#include "support/SequenceChunkWriter.h"

namespace test {

struct PageEntryDesc {
  int16_t x = 0, y = 0, w = 16, h = 16;
  int16_t xOffset = 0, yOffset = 0, cropWidth = 16, cropHeight = 16;
  int16_t width = 16, height = 16;
  int16_t page = 0;
};

// A "TPAG" chunk with one entry per description, labelled tpe0, tpe1, ...
inline void WritePageEntries(PackageWriter& w, const std::vector<PageEntryDesc>& entries) {
  ChunkBody& b = w.chunk("TPAG");
  b.u32(static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) b.ref("tpe" + std::to_string(i));
  for (size_t i = 0; i < entries.size(); ++i) {
    const PageEntryDesc& e = entries[i];
    b.label("tpe" + std::to_string(i));
    for (int16_t v : {e.x, e.y, e.w, e.h, e.xOffset, e.yOffset, e.cropWidth, e.cropHeight, e.width, e.height, e.page})
      b.u16(static_cast<uint16_t>(v));
    b.u16(0);
  }
}

struct TexturePageDesc {
  std::vector<uint8_t> image;  // the file: PNG, QOIF ("fioq" or "2zoq"), ...
  int32_t width, height;
};

// A "TXTR" chunk of pages 0, 1, ... in order.
inline void WriteTexturePages(PackageWriter& w, const std::vector<TexturePageDesc>& pages) {
  ChunkBody& t = w.chunk("TXTR");
  t.i32(static_cast<int32_t>(pages.size()));
  for (size_t i = 0; i < pages.size(); ++i) t.ref("$page" + std::to_string(i));
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string id = "$page" + std::to_string(i);
    t.label(id).u32(0).u32(0).u32(static_cast<uint32_t>(pages[i].image.size()));
    t.u32(static_cast<uint32_t>(pages[i].width)).u32(static_cast<uint32_t>(pages[i].height)).u32(0).ref(id + ":image");
  }
  for (size_t i = 0; i < pages.size(); ++i)
    t.label("$page" + std::to_string(i) + ":image").bytes(pages[i].image).align4();
}

// A "TXTR" chunk of one page (page 0): a width x height image file (a PNG).
inline void WriteTexturePage(PackageWriter& w, const std::vector<uint8_t>& image, int32_t width, int32_t height) {
  WriteTexturePages(w, {TexturePageDesc{image, width, height}});
}

struct SpriteRecordDesc {
  std::string name = "spr";
  int32_t width = 16, height = 16;
  int32_t bbox[4] = {0, 0, 15, 15};  // left, top, right, bottom
  uint32_t transparent = 1, smooth = 0, preload = 1;
  int32_t bboxMode = 0, collisionKind = 1;
  int32_t xorigin = 0, yorigin = 0;
  // -1: the unversioned form (frame count at byte 56; zeroCountWord puts
  // 0 there and the count at byte 60).
  int32_t version = -1;
  bool zeroCountWord = false;
  int32_t kind = 0;
  float frameSpeed = 15.0f;
  int32_t frameSpeedType = 0;
  std::string sequence, nineSlice;  // labels the record names (version 2 and 3)
  std::vector<std::string> entries;  // page-entry labels, "" for none
  std::vector<std::vector<uint8_t>> masks;  // kind 0
  // Kind 2: the skeleton block's version; its JSON and atlas texts, written
  // scrambled (with both empty, skeletonLengths zero bytes stand in for
  // them); the one-page layout's page value, width and height; the n-page
  // layout's records (width, height, third value), one per page.
  uint32_t skeletonVersion = 2;
  int32_t skeletonLengths[2] = {0, 0};
  std::string skeletonJson, skeletonAtlas;
  uint32_t skeletonPageWords[3] = {0, 0, 0};
  std::vector<std::array<uint32_t, 3>> skeletonPages;
  // Kinds 1 and 3: the format word and the vector block (VectorBlockWriter.h).
  int32_t vectorFormat = 8;
  std::vector<uint8_t> vectorData;
};

// A skeleton sprite (version 3, skeleton block version 3) of those texts,
// played one frame per game frame.
inline SpriteRecordDesc SkeletonSpriteDesc(std::string name, std::string json, std::string atlas) {
  SpriteRecordDesc s;
  s.name = std::move(name);
  s.version = 3;
  s.kind = 2;
  s.skeletonVersion = 3;
  s.frameSpeed = 1.0f;
  s.frameSpeedType = 1;
  s.skeletonJson = std::move(json);
  s.skeletonAtlas = std::move(atlas);
  return s;
}

// The skeleton block of a kind-2 record.
inline void WriteSkeletonBlock(ChunkBody& b, const SpriteRecordDesc& s) {
  const bool texts = !s.skeletonJson.empty() || !s.skeletonAtlas.empty();
  const auto jsonLength = texts ? static_cast<int32_t>(s.skeletonJson.size()) : s.skeletonLengths[0];
  const auto atlasLength = texts ? static_cast<int32_t>(s.skeletonAtlas.size()) : s.skeletonLengths[1];
  b.u32(s.skeletonVersion).u32(0).i32(jsonLength).i32(atlasLength);
  if (s.skeletonVersion <= 1) {
    for (uint32_t v : s.skeletonPageWords) b.u32(v);
  } else {
    b.u32(static_cast<uint32_t>(s.skeletonPages.size()));
  }
  if (texts) {
    for (const std::string* text : {&s.skeletonJson, &s.skeletonAtlas}) {
      std::vector<uint8_t> bytes(text->begin(), text->end());
      SkeletonText_Scramble(bytes.data(), bytes.size());
      b.bytes(bytes);
    }
  } else {
    for (int32_t k = 0; k < jsonLength + atlasLength; ++k) b.u8(0);
  }
  if (s.skeletonVersion >= 2 && s.skeletonVersion <= 3)
    for (const auto& page : s.skeletonPages) b.u32(page[0]).u32(page[1]).u32(page[2]);
  b.align4();
}

// The record body (appended to b, labelled by the caller).
inline void WriteSpriteRecord(ChunkBody& b, const SpriteRecordDesc& s) {
  b.text(s.name).i32(s.width).i32(s.height);
  b.i32(s.bbox[0]).i32(s.bbox[2]).i32(s.bbox[3]).i32(s.bbox[1]);
  b.u32(s.transparent).u32(s.smooth).u32(s.preload).i32(s.bboxMode).i32(s.collisionKind);
  b.i32(s.xorigin).i32(s.yorigin);
  const auto n = static_cast<int32_t>(s.entries.size());
  auto entryList = [&] {
    b.i32(n);
    for (const std::string& e : s.entries) b.ref(e);
  };
  if (s.version < 0) {
    b.i32(s.zeroCountWord ? 0 : n);
    if (s.zeroCountWord) b.i32(n);
    for (const std::string& e : s.entries) b.ref(e);
  } else {
    b.i32(-1).i32(s.version).i32(s.kind).f32(s.frameSpeed).i32(s.frameSpeedType);
    if (s.version >= 2) b.ref(s.sequence);
    if (s.version >= 3) b.ref(s.nineSlice);
    switch (s.kind) {
      case 0: entryList(); break;
      case 1:
      case 3:
        // The format word, the entry list from format 8 (kind 1) or 1 (kind
        // 3), then the vector block.
        b.i32(s.vectorFormat);
        if (s.vectorFormat >= (s.kind == 1 ? 8 : 1)) entryList();
        b.bytes(s.vectorData).align4();
        return;
      case 2:
        entryList();
        WriteSkeletonBlock(b, s);
        return;
      default: return;
    }
  }
  if (s.kind != 0) return;
  b.i32(static_cast<int32_t>(s.masks.size()));
  for (const auto& m : s.masks) b.bytes(m);
  b.align4();
}

// A "SPRT" chunk: one record per description (an empty name makes an empty
// slot), labelled spr0, spr1, ...; returns the body for further parts.
inline ChunkBody& WriteSprites(PackageWriter& w, const std::vector<SpriteRecordDesc>& sprites) {
  ChunkBody& b = w.chunk("SPRT");
  b.u32(static_cast<uint32_t>(sprites.size()));
  for (size_t i = 0; i < sprites.size(); ++i) b.ref(sprites[i].name.empty() ? "" : "spr" + std::to_string(i));
  for (size_t i = 0; i < sprites.size(); ++i) {
    if (sprites[i].name.empty()) continue;
    b.label("spr" + std::to_string(i));
    WriteSpriteRecord(b, sprites[i]);
  }
  return b;
}

// A sequence record as a sprite names it, with no keys or tracks.
inline void WriteSpriteSequence(ChunkBody& b, const std::string& label, const std::string& name, int32_t xorigin,
                                int32_t yorigin) {
  SequenceDesc s;
  s.name = name;
  s.length = 4.0f;
  s.xorigin = xorigin;
  s.yorigin = yorigin;
  WriteSpriteSequenceRecord(b, label, s);
}

// Nine-slice data: left, top, right, bottom, enabled, then five tile modes.
inline void WriteNineSlice(ChunkBody& b, const std::string& label, const std::vector<int32_t>& words) {
  b.label(label);
  for (int32_t v : words) b.i32(v);
}

struct BackgroundRecordDesc {
  std::string name = "bg";  // "" for an empty slot
  uint32_t transparent = 0, smooth = 1, preload = 0;
  std::string entry;  // page-entry label, "" for none
  uint32_t version = 2;
  uint32_t tileWidth = 8, tileHeight = 8, separatorX = 1, separatorY = 2, columns = 4;
  uint32_t frames = 2, reserved = 7;
  uint64_t frameLength = 250000;
  std::vector<uint32_t> tileFrames = {0, 1, 2, 3};  // tiles = size / frames
};

inline ChunkBody& WriteBackgrounds(PackageWriter& w, const std::vector<BackgroundRecordDesc>& backgrounds) {
  ChunkBody& b = w.chunk("BGND");
  b.u32(static_cast<uint32_t>(backgrounds.size()));
  for (size_t i = 0; i < backgrounds.size(); ++i) b.ref(backgrounds[i].name.empty() ? "" : "bg" + std::to_string(i));
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    const BackgroundRecordDesc& g = backgrounds[i];
    if (g.name.empty()) continue;
    b.label("bg" + std::to_string(i)).text(g.name).u32(g.transparent).u32(g.smooth).u32(g.preload).ref(g.entry);
    b.u32(g.version);
    if (g.version < 2) continue;
    const uint32_t tiles = g.frames > 0 ? static_cast<uint32_t>(g.tileFrames.size()) / g.frames : 0;
    b.u32(g.tileWidth).u32(g.tileHeight).u32(g.separatorX).u32(g.separatorY).u32(g.columns).u32(g.frames).u32(tiles);
    b.u32(g.reserved).u64(g.frameLength);
    for (uint32_t t : g.tileFrames) b.u32(t);
  }
  return b;
}

}  // namespace test
