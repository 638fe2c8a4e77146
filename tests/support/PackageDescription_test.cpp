// Package descriptions: what they put into the package and how a wrong line is reported.
#include "support/PackageDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonScramble.h"
#include "Files/Image/Image_Decode.h"
#include "Platform/MemoryManager.h"

namespace {

using test::Package;
using test::ReadPackageDescription;

// Copies characters from an absolute image offset up to the terminating zero, so the offset must
// point at the first character and not at a length word before it.
std::string Text(const Package& p, uint32_t offset) {
  return std::string(reinterpret_cast<const char*>(p.image.data() + offset));
}

TEST(PackageDescription, ObjectsRoomsEventsAndScriptsBecomeChunksAndNamedCode) {
  const Package p = ReadPackageDescription(
      "game \"Two\"\n"
      "object a persistent\n"
      "object b parent a   # a child\n"
      "room r1 320 200\n"
      "instance b 5 6\n"
      "creation\n"
      "    push.i @b\n    conv.i.v\n    call.i instance_number 1\n    popz.v\n    exit.i\n"
      "end\n"
      "event a collision b\n    exit.i\nend\n"
      "script s\n    push.s \"hi\"\n    conv.s.v\n    ret.v\nend\n");
  EXPECT_NE(p.chunkBodies.count("OBJT"), 0u);
  EXPECT_NE(p.chunkBodies.count("ROOM"), 0u);
  EXPECT_NE(p.chunkBodies.count("SCPT"), 0u);
  // An assertion and not an expectation, because the next three lines index nameOffsets by entry.
  // The room's creation code, the collision event and the script give one entry each, in the order
  // the text has them.
  ASSERT_EQ(p.codeCount(), 3u);
  EXPECT_EQ(Text(p, p.nameOffsets[0]), "krl_Room_r1_Create");
  EXPECT_EQ(Text(p, p.nameOffsets[1]), "krl_Object_a_Collision_b");
  EXPECT_EQ(Text(p, p.nameOffsets[2]), "krl_Script_s");
  bool hi = false;
  // A string-table offset points at the entry's four-byte length, hence the + 4 to reach the
  // characters. The offsets in nameOffsets above need no such step.
  for (uint32_t k = 0; k < p.stringCount(); ++k) hi = hi || Text(p, p.stringTable()[k] + 4) == "hi";
  EXPECT_TRUE(hi) << "a quoted operand is a string-table entry";
  EXPECT_NE(p.strings.count("Two"), 0u);
  // OBJT: the count, the record offsets; a record: name, sprite, visible, managed, solid, depth, persistent, parent.
  const uint32_t objt = p.chunkBodies.at("OBJT");
  // A chunk body opens with its record count, followed by one absolute image offset a record: the
  // first at + 4, the second at + 8. The other list chunks read below have the same shape unless
  // noted.
  EXPECT_EQ(p.u32At(objt), 2u);
  const uint32_t second = p.u32At(objt + 8);
  EXPECT_EQ(p.u32At(second + 24), 0u) << "b itself is not persistent";
  // The parent is stored as an object index, and a is object 0 because it comes first in the text.
  // The signed cast makes a negative index readable in a failure message.
  EXPECT_EQ(static_cast<int32_t>(p.u32At(second + 28)), 0) << "b's parent is a";
  EXPECT_EQ(p.u32At(p.u32At(objt + 4) + 24), 1u) << "a is persistent";
}

TEST(PackageDescription, SpritesGetOnePageAnEntryAFrameAndTheirObjects) {
  // A box or disc sprite gets one frame for each colour: s has two frames of 4 x 2, t one of 3 x
  // 3. Laid side by side they start at x 0, 4 and 8, so the page is 4 + 4 + 3 = 11 wide and as
  // high as the tallest frame, 3.
  const Package p = ReadPackageDescription(
      "sprite s 4 2 box 0x0000FF 0x00FF00\nsprite t 3 3 disc 0xFF0000\nobject a sprite t\nroom r 8 8\n");
  const uint32_t tpag = p.chunkBodies.at("TPAG"), sprt = p.chunkBodies.at("SPRT"), txtr = p.chunkBodies.at("TXTR");
  EXPECT_EQ(p.u32At(tpag), 3u) << "one entry a frame";
  // The entry's first word packs x in the low half and y in the high half, so the mask leaves x.
  // The third entry's offset is at + 12, after the count and two offsets.
  EXPECT_EQ(p.u32At(p.u32At(tpag + 12)) & 0xFFFF, 8u) << "t's frame comes after s's two";
  EXPECT_EQ(p.u32At(sprt), 2u);
  EXPECT_EQ(p.u32At(txtr), 1u);
  const uint32_t page = p.u32At(txtr + 4);
  EXPECT_EQ(p.u32At(page + 12), 11u) << "the page is every frame wide";
  EXPECT_EQ(p.u32At(page + 16), 3u);
  // The PNG signature's first four bytes, 89 50 4E 47, read as a little-endian word. The page
  // record holds the image's offset at + 24, which is why two reads are nested.
  EXPECT_EQ(p.u32At(p.u32At(page + 24)), 0x474E5089u) << "a PNG image";
  EXPECT_EQ(p.u32At(p.u32At(p.chunkBodies.at("OBJT") + 4) + 4), 1u) << "a draws t";
}

// A page's pixels (bytes R, G, B, A), decoded from its PNG.
std::vector<uint32_t> PagePixels(const Package& p, int32_t* width, uint32_t index = 0) {
  // Index picks the page: its offset follows the count, four bytes a page.
  const uint32_t page = p.u32At(p.chunkBodies.at("TXTR") + 4 + 4 * index);
  const uint32_t file = p.u32At(page + 24), size = p.u32At(page + 8);
  PngReader reader{};
  int32_t w = 0, h = 0;
  uint8_t* decoded = PNG_DecodeWithReader(&reader, p.image.data() + file, size, &w, &h, false);
  // Released before the null check so that a failed decode gives up the reader as well. The
  // decoded pixels are a separate allocation, still readable here and freed on their own below.
  PNG_ReleaseReader(&reader, false);
  std::vector<uint32_t> pixels;
  // A failed decode returns an empty vector and leaves *width as it was. Callers start it at 0 and
  // check the size or the whole content before they index a pixel.
  if (decoded == nullptr) return pixels;
  pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  // Each pixel becomes one word with R in the lowest byte on a little-endian machine, so opaque
  // red reads as 0xFF0000FF.
  std::memcpy(pixels.data(), decoded, pixels.size() * 4);
  MemoryManager::Free(decoded);
  *width = w;
  return pixels;
}

TEST(PackageDescription, ArtIsDrawnOntoThePageScaledFrameByFrameAndTileByTile) {
  // The sprite's scale of 2 turns each letter into 2 x 2 pixels, so a 4 x 4 frame takes two rows
  // of two letters and the four rows make two frames. The tile set has no scale: its four rows
  // make two 2 x 2 tiles.
  const Package p = ReadPackageDescription(
      "colour A 0x0000FF\ncolour B 0x00FF00\n"
      "sprite s 4 4 art 2\n  AB\n  B.\n  .A\n  AA\nend\n"
      "tileset t 2 2 art\n  AB\n  BA\n  ..\n  A.\nend\nroom r 8 8\n");
  int32_t width = 0;
  const std::vector<uint32_t> page = PagePixels(p, &width);
  // Two frames of 4 pixels, then the tile set's empty tile and its two tiles.
  ASSERT_EQ(width, 14);
  // Guards the lambda below, which indexes without a bounds check. The height of 4 comes from the
  // sprite; the tiles are 2 high.
  ASSERT_EQ(page.size(), 14u * 4u);
  auto at = [&](int x, int y) { return page[static_cast<size_t>(y) * 14 + static_cast<size_t>(x)]; };
  // The description's colours have red in the low byte, and drawing adds a full alpha byte:
  // 0x0000FF becomes 0xFF0000FF. A '.' leaves the pixel 0, transparent.
  const uint32_t a = 0xFF0000FFu, b = 0xFF00FF00u;
  struct Probe {
    int x, y;
    uint32_t rgba;
  };
  const Probe probes[] = {
      {0, 0, a},  {1, 1, a},  {2, 0, b},  {3, 1, b},  {0, 2, b}, {3, 3, 0},  // frame 0, each letter 2 x 2
      {4, 0, 0},  {6, 1, a},  {4, 2, a},  {7, 3, a},  // frame 1
      {8, 0, 0},  {9, 1, 0},  // the empty tile
      {10, 0, a}, {11, 0, b}, {10, 1, b}, {11, 1, a},  // tile 1
      {12, 0, 0}, {12, 1, a}, {13, 1, 0},  // tile 2
  };
  for (const Probe& k : probes) EXPECT_EQ(at(k.x, k.y), k.rgba) << k.x << " " << k.y;
  // BGND: the record's tile width, height and columns, and its tile count.
  const uint32_t bg = p.u32At(p.chunkBodies.at("BGND") + 4);
  EXPECT_EQ(p.u32At(bg + 24), 2u);
  EXPECT_EQ(p.u32At(bg + 28), 2u);
  // Tile 0 is the empty one, so the first drawn tile is number 1. Tilemap cells count the same
  // way.
  EXPECT_EQ(p.u32At(bg + 40), 3u) << "the empty tile and two drawn ones in one row";
  EXPECT_EQ(p.u32At(bg + 48), 3u);
}

TEST(PackageDescription, ASkeletonCarriesItsTextsScrambledAndItsAtlasPageAsAPageOfItsOwn) {
  // Both texts contain what a line reader could lose, a blank line here and indentation in the
  // JSON, and both end in a newline. The lengths and the final comparison fail if any of it is
  // dropped.
  const std::string atlas = "k.png\nsize: 4, 2\n\nr\nbounds: 0, 0, 2, 2\n";
  const std::string json = "{\"bones\": [\n  {\"name\": \"root\"}\n]}\n";
  const std::string lines = "atlas k\n" + atlas + "end\njson k\n" + json + "end\n";
  const Package p =
      ReadPackageDescription("colour A 0x0000FF\nsprite s 2 2 box 0x00FF00\nskeleton k 4 2 art 2\n  A.\nend\n" + lines +
                             "object a sprite k mask s\nroom r 8 8\n");
  // The box's frame on page 0, the skeleton's page 1 whole.
  const uint32_t txtr = p.chunkBodies.at("TXTR"), tpag = p.chunkBodies.at("TPAG");
  // The skeleton's art does not join the shared page: page 0 keeps the box's frame and the second
  // page belongs to k alone.
  ASSERT_EQ(p.u32At(txtr), 2u);
  const uint32_t page1 = p.u32At(txtr + 8);
  EXPECT_EQ(p.u32At(page1 + 12), 4u);
  EXPECT_EQ(p.u32At(page1 + 16), 2u);
  int32_t width = 0;
  const uint32_t a = 0xFF0000FFu;
  // The single row "A." at scale 2 gives two equal pixel rows of two coloured and two transparent
  // pixels.
  EXPECT_EQ(PagePixels(p, &width, 1), (std::vector<uint32_t>{a, a, 0, 0, a, a, 0, 0}));
  ASSERT_EQ(p.u32At(tpag), 2u);
  const uint32_t entry = p.u32At(tpag + 8);
  EXPECT_EQ(p.u32At(entry), 0u) << "x and y 0";
  // Width sits in the low half and height in the high half, as with x and y in the word before.
  EXPECT_EQ(p.u32At(entry + 4), 0x00020004u) << "4 x 2";
  // The page number is a 16-bit value, so the mask drops the two bytes after it.
  EXPECT_EQ(p.u32At(entry + 20) & 0xFFFF, 1u) << "on page 1";
  // The record: version 3, kind 2, its one entry, then the skeleton block:
  // version 3, the two lengths, one page record, the texts scrambled.
  const uint32_t record = p.u32At(p.chunkBodies.at("SPRT") + 8);
  EXPECT_EQ(p.u32At(record + 60), 3u);
  EXPECT_EQ(p.u32At(record + 64), 2u);
  EXPECT_EQ(p.u32At(record + 84), 1u);
  // The writer records image offsets under label names, so the sprite's entry offset can be
  // compared without working out where the entry landed.
  EXPECT_EQ(p.u32At(record + 88), p.labels.at("tpe1"));
  // The block starts right after the entry list. 92 holds for one entry at + 88; each further
  // entry would move it by four.
  const uint32_t block = record + 92;
  EXPECT_EQ(p.u32At(block), 3u);
  // Asserted, since the slice and the unscrambling below take the lengths from the source texts
  // and would cover the wrong bytes if the stored ones differed.
  ASSERT_EQ(p.u32At(block + 8), json.size());
  ASSERT_EQ(p.u32At(block + 12), atlas.size());
  EXPECT_EQ(p.u32At(block + 16), 1u);
  std::vector<uint8_t> texts(p.image.begin() + block + 20, p.image.begin() + block + 20 + json.size() + atlas.size());
  // The texts lie back to back, JSON first. Each is unscrambled in place over its own length, and
  // the second call starts where the JSON ends.
  SkeletonText_Unscramble(texts.data(), json.size());
  SkeletonText_Unscramble(texts.data() + json.size(), atlas.size());
  EXPECT_EQ(std::string(texts.begin(), texts.end()), json + atlas);
  // The page record follows the texts with no padding: 34 bytes of JSON and 39 of atlas put it at
  // block + 93, off any four-byte boundary.
  const uint32_t pages = block + 20 + static_cast<uint32_t>(texts.size());
  EXPECT_EQ(p.u32At(pages), 4u);
  EXPECT_EQ(p.u32At(pages + 4), 2u);
  // The object shows the skeleton and collides by the box.
  const uint32_t object = p.u32At(p.chunkBodies.at("OBJT") + 4);
  // Sprite and mask are separate sprite indices: k is 1 and s is 0, by their order in the text.
  EXPECT_EQ(p.u32At(object + 4), 1u);
  EXPECT_EQ(p.u32At(object + 32), 0u);
}

// The samples of a written sound's WAV file: its peak and the frequency its
// sign changes give over a stretch.
struct Heard {
  double peak = 0, hz = 0;
};
// Measures count samples starting at from. Neither is checked against the file's length, so the
// caller must stay within the sound: a has 11025 samples, b 22050.
Heard Listen(const Package& p, uint32_t entry, size_t from, size_t count) {
  // An AUDO entry is a length word followed by the file itself, hence the last + 4.
  const uint32_t file = p.u32At(p.chunkBodies.at("AUDO") + 4 + 4 * entry) + 4;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.image.data() + file), 4), "RIFF");
  const uint32_t rate = p.u32At(file + 24);
  // Assumes the plain 44-byte WAV header, with the rate at 24 and the data size at 40, followed by
  // 16-bit mono samples.
  const auto* samples = reinterpret_cast<const int16_t*>(p.image.data() + file + 44);
  Heard h;
  int changes = 0;
  for (size_t i = from; i < from + count; ++i) {
    h.peak = std::max(h.peak, std::fabs(samples[i] / 32767.0));
    // The i > from test keeps the first step from comparing with a sample outside the stretch.
    if (i > from && (samples[i] > 0) != (samples[i - 1] > 0)) ++changes;
  }
  // A tone changes sign twice a period. At 440 Hz, 8000 samples at 22050 a second last 0.363 s and
  // give about 319 changes, which comes out near 439.6 Hz. One change more or less moves the
  // result by about 1.4 Hz, well inside the tolerance of 10.
  h.hz = changes / 2.0 / (static_cast<double>(count) / rate);
  return h;
}

TEST(PackageDescription, SoundsAreSynthesisedNoteByNote) {
  // The notes share the sound's length equally, so b plays 880 Hz for samples 0 to 11024 and 220
  // Hz from 11025 on. The stretch from 12000 to 20000 lies wholly in the second note.
  const Package p = ReadPackageDescription("sound a 0.5 440\nsound b 1 880 220\nroom r 8 8\n");
  EXPECT_EQ(p.u32At(p.chunkBodies.at("SOND")), 2u);
  const uint32_t second = p.u32At(p.chunkBodies.at("SOND") + 8);
  EXPECT_EQ(p.u32At(second + 32), 1u) << "the second sound's entry in the group's data";
  const uint32_t file = p.u32At(p.chunkBodies.at("AUDO") + 8) + 4;
  EXPECT_EQ(p.u32At(file + 40), 22050u * 2u) << "one second of 16-bit samples";
  // Away from the fades: the first half of b at 880 Hz, the second at 220.
  const Heard a = Listen(p, 0, 1000, 8000), high = Listen(p, 1, 1000, 8000), low = Listen(p, 1, 12000, 8000);
  EXPECT_NEAR(a.hz, 440, 10);
  EXPECT_NEAR(high.hz, 880, 10);
  EXPECT_NEAR(low.hz, 220, 10);
  EXPECT_NEAR(a.peak, 0.4, 0.01);
}

TEST(PackageDescription, LayersViewsAndElementsGoIntoTheRoomAbove) {
  // Views, layers, elements and instances name no owner: each goes to the room or layer last
  // opened above it, so the order of these lines matters.
  const Package p = ReadPackageDescription(
      "colour A 0xFF\nsprite s 2 2 art\n  AA\n  AA\nend\ntileset t 2 2 art\n  A.\n  .A\nend\n"
      "sequence q 10 s -8 0 0 0\nobject o sprite s\n"
      "room r 64 64\nview 32 16 follow o border 4 5\n"
      "layer Sky background 100 colour 0x102030 sprite s tiled\n"
      "layer Map tilemap 50 t 3 2\n  1.1\n  .1.\nend\n"
      "layer Things assets 10\nelement sprite s 4 5\nelement sequence q 6 7\n"
      "layer Ins instances 0\ninstance o 1 2\ninstance o 3 4\n");
  const uint32_t room = p.u32At(p.chunkBodies.at("ROOM") + 4);
  // The word at + 36 holds flags; the mask looks at bit 0 and ignores the others.
  EXPECT_EQ(p.u32At(room + 36) & 1u, 1u) << "views on";
  const uint32_t views = p.u32At(room + 44), view = p.u32At(views + 4);
  ASSERT_EQ(p.u32At(views), 1u);
  EXPECT_EQ(p.u32At(view + 12), 32u);
  EXPECT_EQ(p.u32At(view + 36), 4u) << "the horizontal border";
  EXPECT_EQ(static_cast<int32_t>(p.u32At(view + 44)), -1) << "the view jumps to the object";
  EXPECT_EQ(p.u32At(view + 52), 0u) << "it follows o";
  const uint32_t layers = p.u32At(room + 92);
  ASSERT_EQ(p.u32At(layers), 4u);
  // Gives the image offset of layer k's record, from the offsets that follow the layer count.
  auto layer = [&](uint32_t k) { return p.u32At(layers + 4 + 4 * k); };
  // A layer record: name, id, kind, depth, x, y, speeds, visible, effect (enabled, type, properties), data.
  const uint32_t kinds[] = {1, 4, 3, 2}, depths[] = {100, 50, 10, 0};
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(p.u32At(layer(k) + 8), kinds[k]) << k;
    EXPECT_EQ(p.u32At(layer(k) + 12), depths[k]) << k;
  }
  // The twelve words listed above take 48 bytes, and the data that depends on the layer's kind
  // begins there.
  const uint32_t sky = layer(0) + 48;
  EXPECT_EQ(p.u32At(sky + 8), 0u) << "the sky tiles sprite s";
  // The one word "tiled" sets both of these flags.
  EXPECT_EQ(p.u32At(sky + 12), 1u);
  EXPECT_EQ(p.u32At(sky + 16), 1u);
  EXPECT_EQ(p.u32At(sky + 24), 0xFF102030u);
  const uint32_t map = layer(1) + 48;
  EXPECT_EQ(p.u32At(map), 0u);
  EXPECT_EQ(p.u32At(map + 4), 3u);
  EXPECT_EQ(p.u32At(map + 8), 2u);
  // The packed cells: three literal words 1 0 1, then 0 1 0.
  EXPECT_EQ(p.image[map + 12], 6u);
  const uint32_t things = layer(2) + 48;
  // The assets layer's data holds offsets to separate lists, one for each element type, and each
  // list begins with its own count.
  const uint32_t sprites = p.u32At(things + 4), sequences = p.u32At(things + 8);
  ASSERT_EQ(p.u32At(sprites), 1u);
  EXPECT_EQ(p.u32At(p.u32At(sprites + 4) + 8), 4u) << "the sprite element's x";
  ASSERT_EQ(p.u32At(sequences), 1u);
  EXPECT_EQ(p.u32At(p.u32At(sequences + 4) + 4), 0u) << "sequence q";
  EXPECT_EQ(p.u32At(p.u32At(sequences + 4) + 12), 7u);
  const uint32_t ins = layer(3) + 48;
  ASSERT_EQ(p.u32At(ins), 2u);
  // Instance ids are handed out from 100001 in text order, and the layer lists its instances by
  // id.
  EXPECT_EQ(p.u32At(ins + 4), 100001u);
  EXPECT_EQ(p.u32At(ins + 8), 100002u);
  // Here the sequence count is the chunk's second word, not its first.
  EXPECT_EQ(p.u32At(p.chunkBodies.at("SEQN") + 4), 1u);
}

// Reads a float stored in the image by copying its bits, which avoids a pointer cast that would
// break aliasing and alignment rules.
float F32(const Package& p, uint32_t offset) {
  const uint32_t bits = p.u32At(offset);
  float v;
  memcpy(&v, &bits, sizeof v);
  return v;
}

// Panels nest under the layer or the panel they name, in their order; their
// settings land in the node's sizes and container block.
TEST(PackageDescription, UILayerPanelsAndTextsBecomeTheLayersTree) {
  const Package p = ReadPackageDescription(
      "uilayer hud gui column\n"
      "panel bar hud row width 100% padding 12 justify space-between align center\n"
      "panel left bar width 40 height auto\n"
      "text txt_score left colour 0x00FF00\n"
      "panel right bar\n"
      "room r 8 8\n");
  ASSERT_EQ(p.chunkBodies.count("UILR"), 1u);
  const uint32_t body = p.chunkBodies.at("UILR");
  ASSERT_EQ(p.u32At(body), 1u);
  const uint32_t layer = p.u32At(body + 4);
  // A tree node is its type, the offset of its settings block, its child count and then the child
  // offsets from + 12.
  EXPECT_EQ(p.u32At(layer), 0u) << "a layer entry";
  ASSERT_EQ(p.u32At(layer + 8), 1u) << "bar alone under the layer";
  const uint32_t layerBlock = p.u32At(layer + 4);
  EXPECT_EQ(Text(p, p.u32At(layerBlock)), "hud");
  EXPECT_EQ(p.u32At(layerBlock + 4), 1u) << "gui space";
  // The layer's container settings start at + 12 of its block, with the direction one word in. A
  // panel has the same settings at + 136.
  EXPECT_EQ(p.u32At(layerBlock + 12 + 4), 0u) << "column";

  const uint32_t bar = p.u32At(layer + 12);
  ASSERT_EQ(p.u32At(bar + 8), 2u) << "left and right under bar";
  const uint32_t block = p.u32At(bar + 4);
  EXPECT_EQ(Text(p, p.u32At(block)), "bar");
  EXPECT_EQ(F32(p, block + 4), 100.0f);
  // Each size is a value followed by a unit word: 2 for a percentage, 3 for auto, and 1 for the
  // plain number used by the padding below.
  EXPECT_EQ(p.u32At(block + 8), 2u) << "percent";
  EXPECT_EQ(p.u32At(block + 16), 3u) << "height auto";
  const uint32_t container = block + 136;
  EXPECT_EQ(p.u32At(container), 2u) << "align center";
  EXPECT_EQ(p.u32At(container + 4), 2u) << "row";
  // One padding setting fills all four edges, each a value and unit pair of eight bytes. They run
  // from + 24 to + 55, which puts the justify word at + 56.
  for (uint32_t edge = 0; edge < 4; ++edge) {
    EXPECT_EQ(F32(p, container + 24 + edge * 8), 12.0f) << edge;
    EXPECT_EQ(p.u32At(container + 28 + edge * 8), 1u) << edge;
  }
  EXPECT_EQ(p.u32At(container + 56), 3u) << "space-between";

  // The text line stands between the two panels in the description but names left as its parent,
  // so it takes no place among bar's children.
  const uint32_t left = p.u32At(bar + 12), right = p.u32At(bar + 16);
  EXPECT_EQ(Text(p, p.u32At(p.u32At(left + 4))), "left");
  EXPECT_EQ(F32(p, p.u32At(left + 4) + 4), 40.0f);
  EXPECT_EQ(Text(p, p.u32At(p.u32At(right + 4))), "right");
  ASSERT_EQ(p.u32At(left + 8), 1u) << "the text";
  // A text keeps its name and colour in the node itself, not in a block reached through an offset
  // as panels do.
  const uint32_t text = p.u32At(left + 12);
  EXPECT_EQ(p.u32At(text), 6u) << "a text element";
  EXPECT_EQ(Text(p, p.u32At(text + 12)), "txt_score");
  EXPECT_EQ(p.u32At(text + 40), 0xFF00FF00u) << "its colour";
  EXPECT_EQ(p.u32At(right + 8), 0u);
}

TEST(PackageDescription, AWrongLineIsReportedWithItsNumber) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"room r 1 1\nobject a parent nobody\n", "line 2: no object named nobody"},
      {"room r 1 1\ninstance a 1 2\n", "line 2: no object named a"},
      {"object a\nobject a\n", "line 2: object named twice: a"},
      {"object a\nevent a jump 0\n", "line 2: unknown event type: jump"},
      {"object a\nroom r 1 1\nevent a step 0\n    push.i @nowhere\nend\n",
       "line 4: no object, room, script, sprite, tile set, sound or sequence named nowhere"},
      {"object a\nroom r 1 1\nevent a step 0\n    exit.i\n    frobnicate\nend\n", "line 5: "},
      {"object a\nevent a step 0\n    exit.i\n", "line 2: code without its end line"},
      {"room r wide 1\n", "line 1: not a number: wide"},
      {"sprite s 16 16 star 0xFF\n", "line 1: sprite wants a name, a width, a height, box or disc"},
      {"sprite s 0 16 box 0xFF\n", "line 1: a sprite is 1 to 256 pixels wide and high"},
      {"object a sprite none\n", "line 1: no sprite named none"},
      {"frobnicate\n", "line 1: unknown line: frobnicate"},
      {"object a\n", "line 0: a game needs a room"},
      {"colour .. 0xFF\n", "line 1: colour wants a letter other than '.' and a colour"},
      {"sprite s 4 4 art 3\nend\n", "line 1: the art's scale divides its width and height"},
      {"colour A 0xFF\nsprite s 2 2 art\nAA\nAA\nA.\nend\n", "line 2: art wants 2 rows a frame"},
      {"colour A 0xFF\nsprite s 2 2 art\nAA\nAAA\nend\n", "line 4: an art row is 2 letters"},
      {"sprite s 2 2 art\nA.\n..\nend\n", "line 2: no colour for A"},
      {"sprite s 2 2 art\n..\n", "line 1: rows without their end line"},
      {"sprite s 2 2 art\n.. ..\n", "line 2: a row is one word"},
      {"sprite s 1 1 box 0xFF\ntileset s 2 2 art\n", "line 2: tile set named twice: s"},
      {"sound s 0 440\n", "line 1: a sound lasts up to 10 seconds"},
      {"sound s 1 20000\n", "line 1: a note is above 0 and below 11025 Hz"},
      {"sequence q 10 none 0 0 1 1\n", "line 1: no sprite named none"},
      {"view 64 64\n", "line 1: view wants its room above"},
      {"room r 8 8\nview 8 8 follow nobody\n", "line 2: no object named nobody"},
      {"room r 8 8\nlayer L water 0\n", "line 2: layer kinds are background, tilemap, assets and instances"},
      {"room r 8 8\nlayer L tilemap 0 none 2 2\n", "line 2: no tile set named none"},
      {"tileset t 2 2 art\n..\n..\nend\nroom r 8 8\nlayer L tilemap 0 t 2 1\n12\nend\n", "line 7: no tile 2 in t"},
      {"tileset t 2 2 art\n..\n..\nend\nroom r 8 8\nlayer L tilemap 0 t 2 2\n11\nend\n",
       "line 6: the tilemap wants 2 rows"},
      {"tileset t 2 2 art\n..\n..\nend\nroom r 8 8\nlayer L tilemap 0 t 2 1\n1\nend\n",
       "line 7: a tilemap row is 2 cells"},
      {"room r 8 8\nlayer L background 0 sprite none\n", "line 2: no sprite named none"},
      {"room r 8 8\nlayer L instances 0\nelement sprite s 0 0\n",
       "line 3: an element belongs to the assets layer above it"},
      {"uilayer u sky\n", "line 1: uilayer wants gui, display or room"},
      {"uilayer u gui\nuilayer u room\n", "line 2: uilayer named twice: u"},
      {"panel p nowhere\n", "line 1: no uilayer or panel named nowhere"},
      {"uilayer u gui\npanel p u\npanel p u\n", "line 3: panel named twice: p"},
      {"uilayer u gui\npanel p u justify middle\n", "line 2: unknown justify: middle"},
      {"uilayer u gui\npanel p u width wide\n", "line 2: not a number: wide"},
      {"uilayer u gui width 10\n", "line 1: unknown panel setting: width"},
      {"uilayer u gui\ntext t u size 3\n", "line 2: unknown text setting: size"},
      {"skeleton k 2 2 box 0xFF\n", "line 1: skeleton wants a name, the page's width and height, art"},
      {"skeleton k 2 0 art\n", "line 1: a skeleton's page is 1 to 1024 pixels wide and high"},
      {"skeleton k 2 2 art\n..\n..\n..\n..\nend\n", "line 1: a skeleton's page is 2 x 2 pixels, one frame"},
      {"atlas k\nend\n", "line 1: no skeleton named k"},
      {"sprite s 1 1 box 0xFF\njson s\n{}\nend\n", "line 2: no skeleton named s"},
      {"skeleton k 1 1 art\n.\nend\njson\n", "line 4: json wants the skeleton it belongs to"},
      {"skeleton k 1 1 art\n.\nend\njson k\n{}\nend\njson k\n", "line 7: json given twice for k"},
      {"skeleton k 1 1 art\n.\nend\natlas k\nk.png\n", "line 4: text without its end line"},
      {"skeleton k 1 1 art\n.\nend\njson k\n{}\nend\nroom r 8 8\n",
       "line 1: skeleton k wants its json and atlas lines"},
      {"object a mask none\n", "line 1: no sprite named none"},
  };
  for (const Case& k : cases) {
    try {
      ReadPackageDescription(k.text);
      // Reached when nothing was thrown. It records the failure and lets the loop go on, so one
      // run shows every wrongly accepted text.
      ADD_FAILURE() << "accepted: " << k.text;
    } catch (const test::DescriptionError& e) {
      // Searching backwards from position 0 can match at the start or not at all, which makes this
      // a prefix test. An exception of another type is not caught here and ends the test with the
      // remaining cases untried.
      EXPECT_EQ(std::string(e.what()).rfind(k.message, 0), 0u) << e.what() << " for " << k.text;
    }
  }
}

}  // namespace
