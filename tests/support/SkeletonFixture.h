#pragma once
// The skeleton fixture of the whole-frame and whole-runner tests, written
// into a package: its texture page (16 x 16, four 8 x 8 quadrants red,
// green, blue and yellow), one page entry over it, and skeleton sprites of
// the fixture's text on that page, straight or premultiplied.
#include <cstdint>
#include <string>
#include <vector>

#include "support/ImageFiles.h"
#include "support/PackageWriter.h"
#include "support/SpriteChunkWriter.h"

namespace test {

// Bones root and arm (8 to the right of root). Slots in draw order:
// "hit", a bounding triangle (-16, -8), (24, 0), (-16, 8) on root;
// "clip", a clipping square (-8..3) x (-8..8) that ends after "body";
// "body", the red region 16 x 16 about root (so clipped at x 3);
// "tail", the yellow region 8 x 8 centred at (-12, 0);
// "mesh", the blue quadrant as a two-triangle mesh (0..8) x (-4..4) on arm;
// "head", the green region 8 x 8 centred 12 along arm.
// "swing" turns arm from 0 to 90 degrees over one second; "nod" from 0 to
// -60 over half a second.
constexpr const char* kSkeletonFixtureJson = R"({
  "skeleton": {"spine": "4.1"},
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 8}],
  "slots": [
    {"name": "hit", "bone": "root", "attachment": "hit"},
    {"name": "clip", "bone": "root", "attachment": "clip"},
    {"name": "body", "bone": "root", "attachment": "red"},
    {"name": "tail", "bone": "root", "attachment": "yellow"},
    {"name": "mesh", "bone": "arm", "attachment": "blue"},
    {"name": "head", "bone": "arm", "attachment": "green"}
  ],
  "skins": [{"name": "default", "attachments": {
    "hit": {"hit": {"type": "boundingbox", "vertexCount": 3, "vertices": [-16, -8, 24, 0, -16, 8]}},
    "clip": {"clip": {"type": "clipping", "end": "body", "vertexCount": 4, "vertices": [-8, -8, 3, -8, 3, 8, -8, 8]}},
    "body": {"red": {"width": 16, "height": 16}},
    "tail": {"yellow": {"x": -12, "width": 8, "height": 8}},
    "mesh": {"blue": {"type": "mesh", "uvs": [0, 1, 1, 1, 1, 0, 0, 0], "triangles": [0, 1, 2, 2, 3, 0],
                      "vertices": [0, -4, 8, -4, 8, 4, 0, 4], "hull": 4, "width": 8, "height": 8}},
    "head": {"green": {"x": 12, "width": 8, "height": 8}}
  }}],
  "animations": {
    "swing": {"bones": {"arm": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]}}},
    "nod": {"bones": {"arm": {"rotate": [{"time": 0, "value": 0}, {"time": 0.5, "value": -60}]}}}
  }
})";

// The atlas of the fixture's page, with "pma: true" when premultiplied.
inline std::string SkeletonFixtureAtlas(bool premultiplied) {
  return std::string("fixture.png\nsize: 16, 16\n") + (premultiplied ? "pma: true\n" : "") +
         "red\nbounds: 0, 0, 8, 8\n"
         "green\nbounds: 8, 0, 8, 8\n"
         "blue\nbounds: 0, 8, 8, 8\n"
         "yellow\nbounds: 8, 8, 8, 8\n";
}

// The page's pixels (bytes R, G, B, A), rows from the top.
inline std::vector<uint32_t> SkeletonFixturePage() {
  constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kYellow = 0xFF00FFFFu;
  std::vector<uint32_t> pixels(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) pixels[y * 16 + x] = y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kYellow);
  return pixels;
}

// The fixture as a skeleton sprite (collision kind 3) drawing from page
// entry tpe0, one frame per game frame.
inline SpriteRecordDesc SkeletonFixtureSprite(const std::string& name, bool premultiplied) {
  SpriteRecordDesc s = SkeletonSpriteDesc(name, kSkeletonFixtureJson, SkeletonFixtureAtlas(premultiplied));
  s.collisionKind = 3;
  s.entries = {"tpe0"};
  s.skeletonPages = {{16, 16, 0}};
  return s;
}

// "TPAG" (tpe0 over the whole page), "TXTR" (the page) and "SPRT" with the
// sprites given, in order.
inline void WriteSkeletonFixture(PackageWriter& w, const std::vector<SpriteRecordDesc>& sprites) {
  WritePageEntries(w, {PageEntryDesc{}});
  WriteTexturePage(w, PngFile(SkeletonFixturePage(), 16, 16), 16, 16);
  WriteSprites(w, sprites);
}

}  // namespace test
