/*
 * Serialises the description structs into little-endian blocks of 32-bit words, with byte strings
 * padded to whole words. WriteSwfBlock and WriteSvgBlock each fill one VectorBytes from front to
 * back and return its bytes; both hand shapes to groups(), which passes on to fill() and
 * subshape(). The version decides which fields and counts exist, so it must reach each level that
 * varies. Counts are taken from the vectors' sizes, while indexes and type words are written just
 * as given.
 */
#pragma once
// Writes vector sprite blocks from descriptions: the SWF-derived block (a
// dictionary of shape and bitmap items and a timeline of display lists,
// versions 4 to 8, also the whole of a ".qvs" file) and the SVG-derived one
// (shapes and the shape of each frame). Matrices are given as the stored
// 3x3 by rows (the third row is written as 0 0 1). Malformed blocks come
// from changing a description (an index past its array) or cutting the
// written bytes short.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test {

// The type picks the fields that are written: colour for a solid, kind, matrix and stops for a
// gradient, kind, bitmapId and matrix for a bitmap. An unknown type writes its type word alone.
struct VFill {
  uint32_t type = 1;  // 1 solid, 2 gradient, 3 bitmap, else unknown
  uint32_t colour = 0xFFFFFFFF;
  uint32_t kind = 0;
  int32_t page = -1;  // gradients of version 8 and SVG blocks
  float m[6] = {1, 0, 0, 0, 1, 0};
  std::vector<std::pair<uint32_t, uint32_t>> stops;  // ratio, colour
  uint32_t bitmapId = 0;
};

// The arrays are flat: vertices, edges and vectors take two entries each, triangles three. An
// incomplete last group is left out of the count but its values are still written.
struct VSubshape {
  uint32_t word0 = 0;
  int32_t fill = 0, line = -1;
  std::vector<float> verts;  // x, y
  std::vector<uint32_t> colours;
  std::vector<uint32_t> edges;
  std::vector<uint32_t> tris;
  std::vector<float> lineVerts;
  std::vector<uint32_t> lineTris;
  std::vector<uint32_t> fillAAEdges;
  std::vector<float> fillAAVectors;
  std::vector<uint32_t> lineAAEdges;
  std::vector<float> lineAAVectors;
};

struct VGroup {
  std::vector<VFill> fills;
  std::vector<uint32_t> lines;
  std::vector<VSubshape> subshapes;
};

struct VShape {
  float bounds[4] = {0, 0, 0, 0};  // xmin, xmax, ymin, ymax
  std::vector<VGroup> groups;
};

// From version 8 a bitmap is written as its page; before that, as the three strings.
struct VBitmap {
  uint32_t format = 6, width = 1, height = 1;
  int32_t page = -1;  // version 8
  std::vector<uint8_t> strings[3];
};

struct VItem {
  uint32_t type = 1, id = 1;
  VShape shape;
  VBitmap bitmap;
};

struct VObject {
  uint32_t word0 = 1;
  int32_t item = 0, depth = 1, clip = 0;
  int32_t mulStored[4] = {256, 256, 256, 256};  // as stored: blue, green, red, alpha
  int32_t addStored[4] = {0, 0, 0, 0};
  float bounds[4] = {0, 0, 0, 0};
  float m[6] = {1, 0, 0, 0, 1, 0};
};

struct VFrame {
  float bounds[4] = {0, 0, 0, 0};
  std::vector<VObject> objects;
};

// Without versionWord the version field is ignored and the layout of version 4 is used.
struct SwfBlock {
  bool versionWord = true;  // false: version 4 without the word
  uint32_t version = 8;
  std::vector<uint8_t> jpegTables;
  std::vector<VItem> items;
  uint32_t timelineWord = 0;
  float stage[4] = {0, 0, 0, 0};  // twips: xmin, xmax, ymin, ymax
  std::vector<VFrame> frames;
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;
};

// The version is not stored in the block; it just decides whether the frame table and the shape
// count are written.
struct SvgBlock {
  int32_t version = 8;
  std::vector<uint32_t> frameShapes = {0};
  std::vector<VShape> shapes;
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;
};

class VectorBytes {
 public:
  std::vector<uint8_t> out;
  VectorBytes& u32(uint32_t v) {
    // Lowest byte first: 0x11223344 becomes 44 33 22 11.
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return *this;
  }
  VectorBytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  VectorBytes& f32(float f) {
    uint32_t v;
    // Copies the bit pattern instead of converting the number, so 1.0f goes out as 0x3F800000.
    memcpy(&v, &f, 4);
    return u32(v);
  }
  // Pads the whole output, not b itself, to a multiple of four. The other writers add whole words,
  // so the two agree: 5 bytes get 3 zeros. The length is not written here; callers put the
  // unpadded one in front.
  VectorBytes& bytes(const std::vector<uint8_t>& b) {
    out.insert(out.end(), b.begin(), b.end());
    while (out.size() % 4 != 0) out.push_back(0);
    return *this;
  }
  void matrix(const float* m) {
    for (int k = 0; k < 6; ++k) f32(m[k]);
    f32(0).f32(0).f32(1);
  }
  // pageIndex says whether this layout has the page word in gradients; the other fill types do not
  // use it.
  void fill(const VFill& f, bool pageIndex) {
    u32(f.type);
    if (f.type == 1) u32(f.colour);
    if (f.type == 2) {
      u32(f.kind);
      if (pageIndex) i32(f.page);
      matrix(f.m);
      u32(static_cast<uint32_t>(f.stops.size()));
      for (const auto& s : f.stops) u32(s.first).u32(s.second);
    }
    if (f.type == 3) {
      u32(f.kind).u32(f.bitmapId);
      matrix(f.m);
    }
  }
  // headerWords is the length of the header including its three leading words, and it also tells
  // which optional arrays follow.
  void subshape(const VSubshape& s, uint32_t headerWords) {
    u32(s.word0).i32(s.fill).i32(s.line);
    const uint32_t counts[10] = {
        static_cast<uint32_t>(s.verts.size() / 2),       static_cast<uint32_t>(s.colours.size()),
        static_cast<uint32_t>(s.edges.size() / 2),       static_cast<uint32_t>(s.tris.size() / 3),
        static_cast<uint32_t>(s.lineVerts.size() / 2),   static_cast<uint32_t>(s.lineTris.size() / 3),
        static_cast<uint32_t>(s.fillAAEdges.size() / 2), static_cast<uint32_t>(s.fillAAVectors.size() / 2),
        static_cast<uint32_t>(s.lineAAEdges.size() / 2), static_cast<uint32_t>(s.lineAAVectors.size() / 2)};
    // A header of 9, 11 or 13 words leaves room for the first 6, 8 or 10 counts, so the order of
    // counts must match the order of the arrays below.
    for (uint32_t k = 0; k < headerWords - 3; ++k) u32(counts[k]);
    for (float v : s.verts) f32(v);
    for (uint32_t v : s.colours) u32(v);
    for (uint32_t v : s.edges) u32(v);
    for (uint32_t v : s.tris) u32(v);
    for (float v : s.lineVerts) f32(v);
    for (uint32_t v : s.lineTris) u32(v);
    // Arrays whose counts did not fit in the header must be left out too, or a reader would take
    // their words for the next subshape.
    if (headerWords < 11) return;
    for (uint32_t v : s.fillAAEdges) u32(v);
    for (float v : s.fillAAVectors) f32(v);
    if (headerWords < 13) return;
    for (uint32_t v : s.lineAAEdges) u32(v);
    for (float v : s.lineAAVectors) f32(v);
  }
  void groups(const VShape& shape, uint32_t version, bool svg) {
    // Version 4 gives 9 words, version 5 gives 11 with the fill AA arrays, and version 6 or later
    // gives 13 with the line AA arrays as well. SVG shapes use the longest form whatever the
    // version.
    const uint32_t header = svg || version >= 6 ? 13 : version >= 5 ? 11 : 9;
    u32(static_cast<uint32_t>(shape.groups.size()));
    for (const VGroup& g : shape.groups) {
      u32(static_cast<uint32_t>(g.fills.size()))
          .u32(static_cast<uint32_t>(g.lines.size()))
          .u32(static_cast<uint32_t>(g.subshapes.size()));
      for (const VFill& f : g.fills) fill(f, svg || version >= 8);
      for (uint32_t c : g.lines) u32(c);
      for (const VSubshape& s : g.subshapes) subshape(s, header);
    }
  }
  void masks(const std::vector<std::vector<uint8_t>>& list) {
    for (const auto& m : list) {
      u32(static_cast<uint32_t>(m.size()));
      bytes(m);
    }
  }
};

inline std::vector<uint8_t> WriteSwfBlock(const SwfBlock& b) {
  VectorBytes w;
  const auto tables = static_cast<uint32_t>(b.jpegTables.size());
  // The top bit of the first word marks that a version word follows, and the rest is the table
  // length: 5 bytes of tables give 0x80000005. Without the version word the length stands alone.
  if (b.versionWord) w.u32(0x80000000u | tables).u32(b.version);
  else w.u32(tables);
  const uint32_t version = b.versionWord ? b.version : 4;
  if (tables != 0) w.bytes(b.jpegTables);
  w.u32(static_cast<uint32_t>(b.items.size()));
  for (const VItem& item : b.items) {
    w.u32(item.type).u32(item.id);
    if (item.type == 1) {
      for (float v : item.shape.bounds) w.f32(v);
      w.groups(item.shape, version, false);
    } else if (item.type == 2) {
      const VBitmap& m = item.bitmap;
      w.u32(m.format).u32(m.width).u32(m.height);
      if (version >= 8) {
        w.i32(m.page);
      } else {
        // All three lengths come first, then the strings joined and padded once: lengths 3, 2 and
        // 0 give 5 bytes and 3 zeros, not padding after each string.
        for (const auto& s : m.strings) w.u32(static_cast<uint32_t>(s.size()));
        std::vector<uint8_t> all;
        for (const auto& s : m.strings) all.insert(all.end(), s.begin(), s.end());
        w.bytes(all);
      }
    }
  }
  w.u32(b.timelineWord).u32(static_cast<uint32_t>(b.frames.size()));
  for (float v : b.stage) w.f32(v);
  // The mask count and size belong to the timeline header, while the mask bytes come after the
  // last frame.
  w.u32(static_cast<uint32_t>(b.masks.size())).i32(b.maskWidth).i32(b.maskHeight);
  for (const VFrame& f : b.frames) {
    w.u32(static_cast<uint32_t>(f.objects.size()));
    for (float v : f.bounds) w.f32(v);
    for (const VObject& o : f.objects) {
      w.u32(o.word0).i32(o.item).i32(o.depth).i32(o.clip);
      for (int32_t v : o.mulStored) w.i32(v);
      for (int32_t v : o.addStored) w.i32(v);
      for (float v : o.bounds) w.f32(v);
      w.matrix(o.m);
    }
  }
  w.masks(b.masks);
  return w.out;
}

inline std::vector<uint8_t> WriteSvgBlock(const SvgBlock& b) {
  VectorBytes w;
  if (b.version >= 4) {
    w.u32(static_cast<uint32_t>(b.frameShapes.size()));
    for (uint32_t f : b.frameShapes) w.u32(f);
    w.u32(static_cast<uint32_t>(b.shapes.size()));
  }
  for (const VShape& s : b.shapes) {
    w.u32(0);
    for (float v : s.bounds) w.f32(v);
    // The 8 has no effect on the layout, as the svg flag already selects the long header and the
    // page word.
    w.groups(s, 8, true);
  }
  w.u32(static_cast<uint32_t>(b.masks.size())).i32(b.maskWidth).i32(b.maskHeight);
  w.masks(b.masks);
  return w.out;
}

// A solid square of side `side` (two triangles) at the origin.
inline VShape SolidSquare(float side, uint32_t colour) {
  VShape s;
  // Bounds are stored as xmin, xmax, ymin, ymax, so 1 and 3 are the two maxima; the minima stay 0.
  s.bounds[1] = side;
  s.bounds[3] = side;
  VGroup g;
  VFill f;
  f.colour = colour;
  g.fills.push_back(f);
  VSubshape sub;
  // With side 10 the corners are (0,0), (10,0), (10,10) and (0,10), and the two triangles share
  // the diagonal from corner 0 to corner 2. The subshape's default fill index 0 picks the one fill
  // added above.
  sub.verts = {0, 0, side, 0, side, side, 0, side};
  sub.tris = {0, 1, 2, 0, 2, 3};
  g.subshapes.push_back(sub);
  s.groups.push_back(g);
  return s;
}

}  // namespace test
