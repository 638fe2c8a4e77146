// The readers of vector sprite blocks. A block is parsed whole into
// temporary records first, every count checked against the bytes left and
// every index against the array it names; only a block that passes reaches
// the sprite, which then gets its textures and masks. So a broken block
// leaves no half-made sprite, and the package check runs the same parse.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/PackageView.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Files/Sprite/Sprite_VectorCache.h"
#include "Platform/MemoryManager.h"

// A negative textureId means that no texture was made, as for a block that failed its checks.
VectorGradientFill::~VectorGradientFill() {
  if (textureId >= 0) GR_Texture_Free(textureId);
}

SWFBitmapItem::~SWFBitmapItem() {
  if (textureId >= 0) GR_Texture_Free(textureId);
}

VectorShape::~VectorShape() { VectorShape_FreeCacheOwners(this); }

namespace {

constexpr float kTwips = 0.05f;

// A cursor over the block; a read past the end fails the whole parse.
class BlockReader {
 public:
  // Failure sticks: after one bad read the later ones return zero and move nothing. Callers can
  // therefore read a run of fields and test ok() once, as long as they do so before relying on the
  // values.
  BlockReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  void Fail() { ok_ = false; }
  // Cannot wrap below zero, because no read moves pos_ past size_.
  size_t Left() const { return size_ - pos_; }
  // count entries of `words` words each fit in what is left.
  bool Fits(uint64_t count, uint64_t words) {
    // Dividing what is left, rather than multiplying the count, keeps a huge count from
    // overflowing. With 100 bytes left and 3 words per entry, 100 / 12 allows 8 entries. Call it
    // before resizing an array, so that a false count fails here and not as a giant allocation.
    if (!ok_ || (words != 0 && count > Left() / (4 * words))) ok_ = false;
    return ok_;
  }
  uint32_t U32() {
    if (!ok_ || Left() < 4) {
      ok_ = false;
      return 0;
    }
    const uint32_t v = ReadLE32(data_ + pos_);
    pos_ += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    // The bits are taken as they are, so a NaN can come through. Tests such as !(v > 0) in
    // MaskSide are written to turn one into zero.
    const uint32_t bits = U32();
    float f;
    memcpy(&f, &bits, 4);
    return f;
  }
  // A non-negative count.
  int32_t Count() {
    const int32_t n = I32();
    if (n < 0) ok_ = false;
    // Returns 0 on failure, so a loop over the count does not run even before the caller tests
    // ok().
    return ok_ ? n : 0;
  }
  // A byte string with its padding; null when it does not fit.
  const uint8_t* Bytes(uint64_t length) {
    // Strings are padded to whole words: 5 bytes move the cursor by 8. The last string may lack
    // its padding, in which case the cursor stops at the end of the block. The result points into
    // the block and is not a copy, so the block must outlive the parsed records.
    const uint64_t padded = (length + 3) & ~uint64_t{3};
    if (!ok_ || length > Left()) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* at = data_ + pos_;
    pos_ += padded <= Left() ? padded : Left();
    return at;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// A stored 3x3 matrix by rows as the engine's 4x4 row-vector matrix.
void ReadMatrix(BlockReader& r, float* m) {
  float s[9];
  for (float& v : s) v = r.F32();
  // The third stored column is the translation and moves to elements 12 and 13. The last stored
  // row is read to keep the cursor in step, then dropped.
  const float out[16] = {s[0], s[3], 0, 0, s[1], s[4], 0, 0, 0, 0, 1, 0, s[2], s[5], 0, 1};
  memcpy(m, out, sizeof out);
}

// What is needed to make a texture once the whole block has passed. item is owned by
// ParsedBlock::items and keeps its address when that vector hands it over; the strings point into
// the block.
struct PendingBitmap {
  SWFBitmapItem* item;
  uint32_t format, width, height;
  const uint8_t* strings[3];
  uint32_t lengths[3];
};

// Everything a block holds, before the sprite takes it.
struct ParsedBlock {
  // Owns whatever was parsed, so returning early frees it all. bitmaps and gradients merely point
  // at things owned by items. Version 4 stands for an SWF block that carries no version word.
  bool svg = false;
  uint32_t version = 4;
  const uint8_t* jpegTables = nullptr;
  uint32_t jpegTablesLength = 0;
  std::vector<std::unique_ptr<SWFItem>> items;
  std::unique_ptr<SWFTimeline> timeline;
  std::vector<std::unique_ptr<VectorShape>> shapes;
  std::vector<uint32_t> frameShapes;
  int32_t maskCount = 0, maskWidth = 0, maskHeight = 0;
  std::vector<const uint8_t*> maskStrings;
  std::vector<int32_t> maskLengths;
  std::vector<PendingBitmap> bitmaps;
  std::vector<VectorGradientFill*> gradients;
};

// Every index takes a full word in the block, even where T keeps 16 bits, so the size check counts
// words. count is the number of groups and per the indices in each: 2 for an edge, 3 for a
// triangle.
template <class T>
bool ReadIndices(BlockReader& r, std::vector<T>& out, uint32_t count, uint32_t per) {
  if (count == 0) return true;
  if (!r.Fits(count, per)) return false;
  out.resize(static_cast<size_t>(count) * per);
  for (T& v : out) v = static_cast<T>(r.U32());
  return true;
}

bool ReadFloats(BlockReader& r, std::vector<float>& out, uint32_t count, uint32_t per) {
  if (count == 0) return true;
  if (!r.Fits(count, per)) return false;
  out.resize(static_cast<size_t>(count) * per);
  for (float& v : out) v = r.F32();
  return true;
}

// Every index below the limit (the low 16 bits being what is kept).
bool Below(const std::vector<uint16_t>& indices, uint32_t limit) {
  // This tests the narrowed value, the one drawing will use: a stored 65537 was kept as 1 and is
  // compared as 1. A limit of 0 rejects any list that is not empty.
  for (uint16_t i : indices)
    if (i >= limit) return false;
  return true;
}

bool ReadSubshape(BlockReader& r, VectorSubshape& s, uint32_t headerWords, const VectorStyleGroup& g) {
  s.word0 = r.U32();
  s.fillStyleIndex = r.I32();
  s.lineStyleIndex = r.I32();
  // Listed in stored order, since shorter headers simply stop early. A header of 9 words has 6
  // counts and ends at the line triangles, 11 words add the two fill fringe counts, and 13 add the
  // two for lines. Counts not stored keep their initial values.
  uint32_t* counts[10] = {&s.fillVertexCount,  &s.vertexColourCount, &s.edgeCount,         &s.fillTriangleCount,
                          &s.lineVertexCount,  &s.lineTriangleCount, &s.fillAAEdgeCount,   &s.fillAAVectorCount,
                          &s.lineAAEdgeCount,  &s.lineAAVectorCount};
  for (uint32_t k = 0; k < headerWords - 3; ++k) *counts[k] = r.U32();
  if (!r.ok()) return false;
  // A negative index means no style and is allowed; any other must name a style of this group. The
  // group's style counts must therefore be read before its subshapes.
  if (s.fillStyleIndex >= 0 && static_cast<uint32_t>(s.fillStyleIndex) >= g.fillStyleCount) return false;
  if (s.lineStyleIndex >= 0 && static_cast<uint32_t>(s.lineStyleIndex) >= g.lineStyleCount) return false;
  // The arrays lie in the block in exactly this order, which differs from a plain grouping by
  // type. Changing the order of these calls would read one array as another.
  if (!ReadFloats(r, s.vertices, s.fillVertexCount, 2) || !ReadIndices(r, s.vertexColours, s.vertexColourCount, 1) ||
      !ReadIndices(r, s.edges, s.edgeCount, 2) || !ReadIndices(r, s.fillTriangles, s.fillTriangleCount, 3) ||
      !ReadFloats(r, s.lineVertices, s.lineVertexCount, 2) ||
      !ReadIndices(r, s.lineTriangles, s.lineTriangleCount, 3) ||
      !ReadIndices(r, s.fillAAEdges, s.fillAAEdgeCount, 2) || !ReadFloats(r, s.fillAAVectors, s.fillAAVectorCount, 2) ||
      !ReadIndices(r, s.lineAAEdges, s.lineAAEdgeCount, 2) || !ReadFloats(r, s.lineAAVectors, s.lineAAVectorCount, 2))
    return false;
  // What the renderer indexes must lie inside its arrays; the fringe of an
  // edge needs the vectors of both ends.
  if (!Below(s.fillTriangles, s.fillVertexCount) || !Below(s.lineTriangles, s.lineVertexCount)) return false;
  // With 10 vertices but 8 vectors, index 8 is refused even though the vertex exists.
  if (!Below(s.fillAAEdges, std::min(s.fillVertexCount, s.fillAAVectorCount))) return false;
  if (!Below(s.lineAAEdges, std::min(s.lineVertexCount, s.lineAAVectorCount))) return false;
  // A count of zero is fine, since the subshape then has no baked colours. A gradient with some
  // colours, but fewer than its vertices, would be read past the end.
  if (s.fillStyleIndex >= 0 && s.vertexColourCount != 0 && s.vertexColourCount < s.fillVertexCount) {
    // The style is null when its type was unknown to ReadFillStyle.
    const VectorFillStyle* f = g.fillStyles[static_cast<size_t>(s.fillStyleIndex)].get();
    if (f != nullptr && f->type == 2) return false;  // baked colours are indexed like the vertices
  }
  return true;
}

bool ReadFillStyle(BlockReader& r, ParsedBlock& p, std::unique_ptr<VectorFillStyle>& out, bool pageIndex,
                   size_t itemsSoFar) {
  // An unknown type uses up just this word and leaves out null, so code that walks the fill styles
  // must expect null entries.
  const uint32_t type = r.U32();
  if (type == 1) {
    auto f = std::make_unique<VectorSolidFill>();
    f->colour = r.U32();
    out = std::move(f);
  } else if (type == 2) {
    auto f = std::make_unique<VectorGradientFill>();
    f->kind = r.U32();
    // This word exists only in the newer layout; reading it for an older block would shift
    // everything after it.
    if (pageIndex) f->texturePageIndex = r.I32();
    ReadMatrix(r, f->matrix);
    f->stopCount = r.Count();
    if (!r.Fits(static_cast<uint32_t>(f->stopCount), 2)) return false;
    f->stops.resize(static_cast<size_t>(f->stopCount));
    for (VectorGradientStop& stop : f->stops) {
      stop.ratio = r.U32();
      stop.colour = r.U32();
    }
    // Textures wait until the whole block has passed, so the gradients of SWF blocks are noted for
    // later. None are noted for SVG blocks.
    if (!p.svg) p.gradients.push_back(f.get());
    out = std::move(f);
  } else if (type == 3) {
    auto f = std::make_unique<VectorBitmapFill>();
    f->kind = r.U32();
    f->bitmapId = r.U32();
    ReadMatrix(r, f->matrix);
    // Just the items parsed before this shape are searched, and the first match wins. A fill that
    // names a later item keeps its initial bitmapItemIndex. SVG blocks have no items to search.
    if (!p.svg)
      for (size_t i = 0; i < itemsSoFar; ++i)
        if (p.items[i]->id == f->bitmapId) {
          f->bitmapItemIndex = static_cast<int32_t>(i);
          break;
        }
    out = std::move(f);
  }
  return r.ok();
}

bool ReadGroups(BlockReader& r, ParsedBlock& p, VectorShape& shape, size_t itemsSoFar) {
  // SVG blocks have one layout, which matches the newest SWF one, so they count as version 8 here.
  const uint32_t version = p.svg ? 8 : p.version;
  const uint32_t headerWords = p.svg || version >= 6 ? 13 : version >= 5 ? 11 : 9;
  shape.groupCount = r.U32();
  // A group takes at least its three counts, which is enough to bound the resize below.
  if (!r.Fits(shape.groupCount, 3)) return false;
  shape.groups.resize(shape.groupCount);
  for (VectorStyleGroup& g : shape.groups) {
    g.fillStyleCount = r.U32();
    g.lineStyleCount = r.U32();
    g.subshapeCount = r.U32();
    if (!r.Fits(g.fillStyleCount, 1)) return false;
    g.fillStyles.resize(g.fillStyleCount);
    for (auto& f : g.fillStyles)
      if (!ReadFillStyle(r, p, f, p.svg || version >= 8, itemsSoFar)) return false;
    if (!ReadIndices(r, g.lineColours, g.lineStyleCount, 1)) return false;
    // Nine words is the shortest subshape header, so this holds for every version. ReadSubshape
    // checks the rest as it goes.
    if (!r.Fits(g.subshapeCount, 9)) return false;
    g.subshapes.resize(g.subshapeCount);
    for (VectorSubshape& s : g.subshapes)
      if (!ReadSubshape(r, s, headerWords, g)) return false;
  }
  VectorShape_ComputeCounts(&shape);
  return r.ok();
}

// The stored order is xmin, xmax, ymin, ymax, unlike the left, top, right, bottom of a sprite's
// box. Timeline bounds are scaled to pixels on reading, while the bounds of SWF shapes stay in
// twips.
void ReadBounds(BlockReader& r, float* bounds, float scale) {
  for (int k = 0; k < 4; ++k) bounds[k] = r.F32() * scale;
}

bool ReadMaskStrings(BlockReader& r, ParsedBlock& p) {
  // Each mask has at least its length word, which limits how many entries the loop can add.
  if (!r.Fits(static_cast<uint32_t>(p.maskCount), 1)) return false;
  for (int32_t i = 0; i < p.maskCount; ++i) {
    const int32_t length = r.Count();
    const uint8_t* bytes = r.Bytes(static_cast<uint32_t>(length));
    if (!r.ok()) return false;
    p.maskStrings.push_back(bytes);
    p.maskLengths.push_back(length);
  }
  return true;
}

// Here the header and strings follow each other. In an SWF block the frames lie between them, so
// ParseSWF reads the header itself and calls ReadMaskStrings at the end.
bool ReadMasks(BlockReader& r, ParsedBlock& p) {
  p.maskCount = r.Count();
  p.maskWidth = r.I32();
  p.maskHeight = r.I32();
  return r.ok() && ReadMaskStrings(r, p);
}

bool ParseSWF(const uint8_t* data, size_t size, ParsedBlock& p) {
  BlockReader r(data, size);
  const uint32_t word0 = r.U32();
  // The low 31 bits are the table length and the top bit tells whether a version word follows.
  // 0x80000010 means a version word and then 16 bytes of tables; 0x00000010 means the tables
  // follow at once.
  p.jpegTablesLength = word0 & 0x7FFFFFFFu;
  if ((word0 & 0x80000000u) != 0) p.version = r.U32();
  if (p.jpegTablesLength != 0) p.jpegTables = r.Bytes(p.jpegTablesLength);
  const int32_t itemCount = r.Count();
  if (!r.Fits(static_cast<uint32_t>(itemCount), 2)) return false;
  p.items.reserve(static_cast<size_t>(itemCount));
  for (int32_t i = 0; i < itemCount; ++i) {
    const uint32_t type = r.U32();
    const uint32_t id = r.U32();
    if (type == 1) {
      auto item = std::make_unique<SWFShapeItem>(id);
      ReadBounds(r, item->shape.bounds, 1.0f);
      // Passes the number of items already stored, so a bitmap fill can refer back but not
      // forward.
      if (!ReadGroups(r, p, item->shape, static_cast<size_t>(i))) return false;
      p.items.push_back(std::move(item));
    } else if (type == 2) {
      auto item = std::make_unique<SWFBitmapItem>(id);
      // Braces evaluate their parts from left to right, so format, width and height are read in
      // stored order. Ordinary call arguments would not guarantee that.
      PendingBitmap b{item.get(), r.U32(), r.U32(), r.U32(), {}, {}};
      // From version 8 a bitmap names a texture page and has no bytes of its own, so nothing is
      // left to create later.
      if (p.version >= 8) {
        item->texturePageIndex = r.I32();
      } else {
        for (uint32_t& l : b.lengths) l = r.U32();
        // The sum is 64 bits wide, so three large lengths cannot wrap to a small one. The strings
        // lie end to end with padding after the last: lengths 100, 20 and 8 start at 0, 100 and
        // 120.
        const uint64_t total = uint64_t{b.lengths[0]} + b.lengths[1] + b.lengths[2];
        const uint8_t* bytes = r.Bytes(total);
        if (!r.ok()) return false;
        b.strings[0] = bytes;
        b.strings[1] = bytes + b.lengths[0];
        b.strings[2] = bytes + b.lengths[0] + b.lengths[1];
        p.bitmaps.push_back(b);
      }
      p.items.push_back(std::move(item));
    } else {
      // An unknown type still takes a place in the list, because frame objects refer to items by
      // position.
      p.items.push_back(std::make_unique<SWFItem>(0, 0));
    }
    if (!r.ok()) return false;
  }
  auto t = std::make_unique<SWFTimeline>();
  t->timelineWord = r.U32();
  t->frameCount = r.Count();
  ReadBounds(r, t->bounds, kTwips);
  // A frame holds at least its object count and four bounds.
  if (!r.Fits(static_cast<uint32_t>(t->frameCount), 5)) return false;
  t->frames.resize(static_cast<size_t>(t->frameCount));
  // The masks' three header words come before the frames.
  const int32_t maskCount = r.Count();
  const int32_t maskWidth = r.I32(), maskHeight = r.I32();
  for (SWFFrame& f : t->frames) {
    f.objectCount = r.Count();
    ReadBounds(r, f.bounds, kTwips);
    // An object is 25 words: 4 fields, 8 colour terms, 4 bounds and a matrix of 9.
    if (!r.Fits(static_cast<uint32_t>(f.objectCount), 25)) return false;
    f.objects.resize(static_cast<size_t>(f.objectCount));
    for (SWFFrameObject& o : f.objects) {
      o.word0 = r.U32();
      o.itemIndex = r.I32();
      o.depth = r.I32();
      o.clipDepth = r.I32();
      int32_t w[8];
      for (int32_t& v : w) v = r.I32();
      // The first and third terms change places and the fourth stays: stored 10, 20, 30, 40 become
      // 30, 20, 10, 40.
      const int32_t mul[4] = {w[2], w[1], w[0], w[3]}, add[4] = {w[6], w[5], w[4], w[7]};
      memcpy(o.colourMul, mul, sizeof mul);
      memcpy(o.colourAdd, add, sizeof add);
      ReadBounds(r, o.bounds, kTwips);
      ReadMatrix(r, o.matrix);
      // An object with word0 of 0 is skipped when drawing, so its index is not held against the
      // block.
      if (o.word0 != 0 && (o.itemIndex < 0 || o.itemIndex >= itemCount)) return false;
    }
  }
  if (!r.ok()) return false;
  p.timeline = std::move(t);
  p.maskCount = maskCount;
  p.maskWidth = maskWidth;
  p.maskHeight = maskHeight;
  return ReadMaskStrings(r, p);
}

bool ParseSVG(const uint8_t* data, size_t size, int32_t version, ParsedBlock& p) {
  p.svg = true;
  BlockReader r(data, size);
  uint32_t shapeCount = 1;
  // Older blocks have no frame table and hold one shape, which becomes frame 0.
  if (version >= 4) {
    const int32_t frames = r.Count();
    if (!ReadIndices(r, p.frameShapes, static_cast<uint32_t>(frames), 1)) return false;
    shapeCount = r.U32();
  } else {
    p.frameShapes.assign(1, 0);
  }
  // A shape takes at least 6 words: one unused, four bounds and the group count.
  if (!r.Fits(shapeCount, 6)) return false;
  // Checked once here, before any shape is built, so that a bad frame table fails early.
  for (uint32_t f : p.frameShapes)
    if (f >= shapeCount) return false;
  for (uint32_t i = 0; i < shapeCount; ++i) {
    auto shape = std::make_unique<VectorShape>();
    r.U32();
    ReadBounds(r, shape->bounds, 1.0f);
    if (!ReadGroups(r, p, *shape, 0)) return false;
    p.shapes.push_back(std::move(shape));
  }
  return ReadMasks(r, p);
}

// The box the masks are expanded over once the sprite has taken the block.
void ResultingBox(const ParsedBlock& p, bool fromPackage, const float* current, float* box) {
  memcpy(box, current, 4 * sizeof(float));
  // A package sprite keeps the box it came with; the block's bounds matter just for sprites made
  // at run time.
  if (fromPackage) return;
  if (!p.svg) {
    const float* b = p.timeline->bounds;
    // Reorders xmin, xmax, ymin, ymax into left, top, right, bottom.
    const float out[4] = {b[0], b[2], b[1], b[3]};
    memcpy(box, out, sizeof out);
  } else if (!p.shapes.empty()) {
    // Starting from infinities lets the first shape set all four edges. With no shapes at all the
    // sprite's present box stays.
    float u[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const auto& s : p.shapes) {
      u[0] = std::fmin(u[0], s->bounds[0]);
      u[1] = std::fmin(u[1], s->bounds[2]);
      u[2] = std::fmax(u[2], s->bounds[1]);
      u[3] = std::fmax(u[3], s->bounds[3]);
    }
    memcpy(box, u, sizeof u);
  }
}

// Side of a run-length mask over a box edge pair, truncated (negative: 0).
int64_t MaskSide(float low, float high) {
  // Both edges count, so a box from 0 to 31 is 32 wide. This must agree with how DecodeRLEMasks
  // sizes its masks, or the limit would be checked against another size than the one allocated.
  const float v = high - low + 1.0f;
  if (!(v > 0.0f)) return 0;
  // Capped while still a float, because casting a value beyond the range of int64_t is undefined.
  if (v >= 9.0e18f) return INT64_MAX;
  return static_cast<int64_t>(v);
}

bool MasksFit(const ParsedBlock& p, const float* box, int32_t collisionKind) {
  // DecodeRLEMasks expands nothing in these cases, so there is no size to limit.
  if (p.maskCount == 0 || collisionKind != 1) return true;
  const int64_t w = MaskSide(box[0], box[2]), h = MaskSide(box[1], box[3]);
  // The sides are tested before the arithmetic below, since w + 7 would overflow for the INT64_MAX
  // that MaskSide can return.
  if (w > kVectorMaskMaxSide || h > kVectorMaskMaxSide) return false;
  // Rows are rounded up to whole bytes: 33 wide is 5 bytes a row, so 4 masks of 10 rows take 200
  // bytes.
  return p.maskCount * (h * ((w + 7) / 8)) <= kVectorMaskMaxBytes;
}

bool Parse(const uint8_t* data, size_t size, bool svg, int32_t version, ParsedBlock& p) {
  if (data == nullptr) return false;
  return svg ? ParseSVG(data, size, version, p) : ParseSWF(data, size, p);
}

// Origin to the farthest corner of a box (xmin, xmax, ymin, ymax), truncated.
int32_t FarthestCorner(const float* b, float ox, float oy) {
  float best = 0.0f;
  for (int i = 0; i < 4; ++i) {
    // The low bit of i picks xmin or xmax and the high bit ymin or ymax. For a box from 0 to 30
    // and 0 to 40 with its origin at 0, 0, the farthest corner is 50 away.
    const float dx = b[i & 1] - ox, dy = b[2 + (i >> 1)] - oy;
    best = std::fmax(best, std::sqrt(dx * dx + dy * dy));
  }
  return Sprite_Trunc(best);
}

void Complain(const CSprite* sprite) {
  ErrorConsole->Output("Vector sprite data of %s is broken and was not loaded\n",
                       sprite->m_name != nullptr ? sprite->m_name : "a sprite");
}

// Moves ownership into a plain array, which the Free methods later delete item by item and then
// with delete[]. The vector keeps its length but its pointers are null, so nothing may read the
// objects through it afterwards. An empty list gives null.
template <class T>
T** ReleaseAll(std::vector<std::unique_ptr<T>>& list) {
  if (list.empty()) return nullptr;
  T** out = new T*[list.size()];
  for (size_t i = 0; i < list.size(); ++i) out[i] = list[i].release();
  return out;
}

// A sprite not from the package takes the block's box and the origin; then
// the masks, when the block has them, are expanded over that box (so the
// box comes first). False when there were no masks: the caller sizes the
// sprite from its shapes.
bool TakeBoxAndMasks(CSprite* s, const ParsedBlock& p, const float box[4], int32_t xOrigin, int32_t yOrigin) {
  // A package sprite skips this and keeps its own box, origin and preload setting, whatever origin
  // the caller passed.
  if (!s->m_fromPackage) {
    s->m_bboxMode = 0;
    s->m_preload = true;
    memcpy(s->m_bbox, box, 4 * sizeof(float));
    s->m_xorigin = xOrigin;
    s->m_yorigin = yOrigin;
  }
  if (p.maskCount == 0) return false;
  s->m_width = p.maskWidth;
  s->m_height = p.maskHeight;
  // Must come before DecodeRLEMasks, which expands masks for collision kind 1 alone. A package
  // sprite keeps its own kind and may therefore end up with no masks.
  if (!s->m_fromPackage) s->m_collisionKind = 1;
  s->DecodeRLEMasks(p.maskStrings.data(), p.maskLengths.data(), p.maskCount);
  return true;
}

}  // namespace

// Runs the same parse and mask limit as loading, then lets the records go without creating
// textures or touching a sprite.
bool VectorBlock_CheckSWF(const uint8_t* data, size_t size, const float* bbox, int32_t collisionKind) {
  ParsedBlock p;
  return Parse(data, size, false, 0, p) && MasksFit(p, bbox, collisionKind);
}

bool VectorBlock_CheckSVG(const uint8_t* data, size_t size, int32_t version, const float* bbox,
                          int32_t collisionKind) {
  ParsedBlock p;
  return Parse(data, size, true, version, p) && MasksFit(p, bbox, collisionKind);
}

// Parses, checks and then replaces. Nothing on the sprite changes until the block has passed, so a
// broken one leaves the earlier contents in place.
bool CSprite::ReadSWFData(const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin) {
  if (data == nullptr) return false;
  ParsedBlock p;
  float box[4];
  bool ok = Parse(data, size, false, 0, p);
  if (ok) {
    // Has to run while p still owns the timeline, whose bounds it reads.
    ResultingBox(p, m_fromPackage, m_bbox, box);
    // A sprite made at run time gets collision kind 1 if the block has masks, so the limit is
    // tested for that kind and not for the one it has now.
    ok = MasksFit(p, box, m_fromPackage ? m_collisionKind : 1);
  }
  if (!ok) {
    Complain(this);
    return false;
  }
  FreeSWFData();
  for (VectorGradientFill* g : p.gradients) VectorGradient_CreateTexture(g);
  for (const PendingBitmap& b : p.bitmaps)
    SWFBitmap_CreateTexture(b.item, b.format, b.width, b.height, b.strings, b.lengths, p.jpegTables,
                            p.jpegTablesLength);
  m_swfItemCount = static_cast<int32_t>(p.items.size());
  m_swfItems = ReleaseAll(p.items);
  m_swfTimeline = p.timeline.release();
  // The bounds are read through the sprite, because p.timeline gave up its pointer on the line
  // above.
  const float* stage = m_swfTimeline->bounds;
  if (!TakeBoxAndMasks(this, p, box, xOrigin, yOrigin)) {
    // The size is the stage's right and bottom edge, not the distance between its edges.
    m_width = Sprite_Trunc(stage[1]);
    m_height = Sprite_Trunc(stage[3]);
    if (!m_fromPackage) m_collisionKind = 0;
  }
  m_frameCount = m_swfTimeline->frameCount;
  m_transparent = true;
  // Back to the order that FarthestCorner expects. This comes after TakeBoxAndMasks, which may
  // have replaced both the box and the origin.
  const float b[4] = {m_bbox[0], m_bbox[2], m_bbox[1], m_bbox[3]};
  m_cullRadius = FarthestCorner(b, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin));
  return true;
}

bool CSprite::ReadVectorData(const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin, int32_t version) {
  if (data == nullptr) return false;
  ParsedBlock p;
  float box[4];
  bool ok = Parse(data, size, true, version, p);
  if (ok) {
    ResultingBox(p, m_fromPackage, m_bbox, box);
    ok = MasksFit(p, box, m_fromPackage ? m_collisionKind : 1);
  }
  if (!ok) {
    Complain(this);
    return false;
  }
  // Released only now that the new block has passed; a failed read returned above with the old
  // shapes untouched.
  FreeVectorData();
  m_frameCount = static_cast<int32_t>(p.frameShapes.size());
  if (!p.frameShapes.empty()) {
    m_vectorFrameShapes = new uint32_t[p.frameShapes.size()];
    memcpy(m_vectorFrameShapes, p.frameShapes.data(), p.frameShapes.size() * sizeof(uint32_t));
  }
  m_vectorShapeCount = static_cast<int32_t>(p.shapes.size());
  if (!TakeBoxAndMasks(this, p, box, xOrigin, yOrigin)) {
    if (!p.shapes.empty()) {
      // Takes the widest and the tallest shape separately, so shapes of 10 by 40 and 30 by 20 give
      // a sprite of 30 by 40.
      float w = -INFINITY, h = -INFINITY;
      for (const auto& s : p.shapes) {
        w = std::fmax(w, s->bounds[1] - s->bounds[0]);
        h = std::fmax(h, s->bounds[3] - s->bounds[2]);
      }
      m_width = Sprite_Trunc(w);
      m_height = Sprite_Trunc(h);
    }
    if (!m_fromPackage) m_collisionKind = 0;
  }
  m_transparent = true;
  m_cullRadius = 0;
  // Frames can show different shapes, so the radius is the largest one found. It is measured from
  // the origin that TakeBoxAndMasks may just have set.
  for (const auto& s : p.shapes)
    m_cullRadius = std::max(m_cullRadius,
                            FarthestCorner(s->bounds, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin)));
  // Comes last, because the loops above still read the shapes through p.shapes, and releasing
  // empties those pointers.
  m_vectorShapes = ReleaseAll(p.shapes);
  return true;
}

// Leaves null pointers and a count of 0, so calling it again, or on a sprite that never had such
// data, does nothing. Frame count, size and masks are not reset.
void CSprite::FreeSWFData() {
  for (int32_t i = 0; i < m_swfItemCount; ++i) delete m_swfItems[i];
  delete[] m_swfItems;
  m_swfItems = nullptr;
  m_swfItemCount = 0;
  delete m_swfTimeline;
  m_swfTimeline = nullptr;
}

void CSprite::FreeVectorData() {
  for (int32_t i = 0; i < m_vectorShapeCount; ++i) delete m_vectorShapes[i];
  delete[] m_vectorShapes;
  m_vectorShapes = nullptr;
  m_vectorShapeCount = 0;
  delete[] m_vectorFrameShapes;
  m_vectorFrameShapes = nullptr;
}

// Looks in the save location first and in the read location second, so a file in the save location
// takes precedence over one of the same name.
bool Sprite_LoadVectorFile(CSprite* sprite, const char* fileName, int32_t xOrigin, int32_t yOrigin) {
  if (sprite == nullptr || fileName == nullptr) return false;
  char path[kLoadSavePathSize];
  if (LoadSave_ResolveSavePath(path, fileName) != 0 || path[0] == '\0' || !LoadSave_FileExists(path)) {
    if (LoadSave_ResolveReadPath(path, fileName) != 0 || path[0] == '\0' || !LoadSave_FileExists(path)) return false;
  }
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadFile(path, &size);
  if (data == nullptr) return false;
  const bool ok = sprite->ReadSWFData(data, static_cast<size_t>(size), xOrigin, yOrigin);
  // The type makes VectorSprite_DrawFrame take the SWF path, so it is set once the timeline and
  // items are in place. After a failure the sprite keeps its type.
  if (ok) sprite->m_type = kSpriteVector;
  // The buffer has to last until ReadSWFData returns, since the parsed strings point into it.
  QV_FREE(data);
  return ok;
}
