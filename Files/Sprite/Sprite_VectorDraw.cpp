// Drawing of vector shapes: the tessellated triangles of each subshape with
// a transform, a colour transform and the draw colour folded in, their fill
// kind (solid, baked colours, ramp or bitmap texture) and an optional
// fringe of alpha-fading quads, streamed into the batch or baked into a
// cached vertex buffer (Sprite_VectorCache.h).
#include "Files/Sprite/Sprite_VectorDraw.h"

#include <algorithm>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Files/Sprite/Sprite_VectorCache.h"
#include "Platform/Matrix.h"

namespace {

// Triangle and edge indices are 16-bit, so 65536 slots cover every value an index can take.
// DrawShape checks vertex counts against this limit before it fills the scratch arrays.
constexpr uint32_t kScratch = 65536;
// 5461 triangles make 16383 vertices and 2730 edges make 16380, so one reservation stays under
// 16384 vertices. One more triangle or edge would pass that.
constexpr int32_t kTrianglesPerReservation = 5461;
constexpr int32_t kEdgesPerReservation = 2730;
constexpr const char* kTooManyVerts = "SWF/Vector subshape has too many verts!!";
constexpr const char* kTooManyAAVerts = "SWF/Vector subshape has too many aa verts!!";

// Scratch shared by every draw (main thread only): positions and fringe
// positions of fills and lines, colour tables.
float s_fillPos[kScratch * 2], s_fillFringe[kScratch * 2];
// Lines have their own position arrays, but fills and lines share the colour tables below. A part
// must therefore be emitted before the next one is prepared.
float s_linePos[kScratch * 2], s_lineFringe[kScratch * 2];
uint32_t s_colours[kScratch], s_fringeColours[kScratch];

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Applies the 2D affine part of the matrix. The input is left untouched, because UV later needs
// the untransformed positions for texture coordinates.
void Transform(const float* m, const float* in, uint32_t n, float* out) {
  for (uint32_t i = 0; i < n; ++i) {
    const float x = in[2 * i], y = in[2 * i + 1];
    out[2 * i] = x * m[0] + y * m[4] + m[12];
    out[2 * i + 1] = x * m[1] + y * m[5] + m[13];
  }
}

// Fringe positions: each transformed vertex plus its vector through the
// linear part of the matrix, times the scale.
void Fringe(const float* m, const float* pos, const float* vectors, uint32_t n, float scale, float* out) {
  // The vectors are directions, so the translation terms m[12] and m[13] are left out; pos already
  // includes them. With an identity matrix, position (10, 5), vector (1, 0) and scale 0.5 the
  // result is (10.5, 5).
  for (uint32_t i = 0; i < n; ++i) {
    const float x = vectors[2 * i], y = vectors[2 * i + 1];
    out[2 * i] = pos[2 * i] + (x * m[0] + y * m[4]) * scale;
    out[2 * i + 1] = pos[2 * i + 1] + (x * m[1] + y * m[5]) * scale;
  }
}

// Where the vertices go: batch reservations, or a block that becomes a
// cached buffer.
struct Sink {
  // A null block selects batch mode, where texture is handed to the batch. With a block set,
  // vertices are packed one after another and texture plays no part.
  DeviceTexture* texture = nullptr;
  bool textured = false;
  uint8_t* block = nullptr;  // cached mode
  size_t used = 0, capacity = 0;
  // These sizes must equal those of the two vertex structs that Put copies, since Reserve counts
  // bytes with them and Put advances by the struct size.
  uint32_t Stride() const { return textured ? 24 : 16; }
  uint8_t* Reserve(int32_t n) {
    if (block == nullptr)
      return static_cast<uint8_t*>(Graphics::AllocVerts(kPrimTriangleList, texture,
                                                        textured ? kVertexFormatTextured : kVertexFormatColour, n));
    const size_t bytes = size_t{Stride()} * static_cast<size_t>(n);
    // A request that does not fit leaves used unchanged, so used is the exact number of bytes
    // handed out. VectorShape_BakeVertices compares it with the block size.
    if (used + bytes > capacity) return nullptr;
    uint8_t* at = block + used;
    used += bytes;
    return at;
  }
};

// One part (fill or line) of a subshape, ready to emit.
struct Part {
  // A Part owns nothing. Its positions and colours point into the shared scratch arrays, so it is
  // valid until the next fill or line overwrites them.
  const float* pos;  // 2 per vertex
  const float* fringe;  // null: no fringe
  const uint16_t* tris;
  uint32_t triCount;
  const uint16_t* edges;
  uint32_t edgeCount;  // 0 without a fringe
  const uint32_t* colours;
  // Vertex indices are ANDed with this before a colour lookup: 0 sends every vertex to entry 0,
  // and 0xFFFF leaves a 16-bit index as it is.
  uint32_t colourMask;  // 0: one colour for every vertex
  const uint32_t* fringeColours;
  // Texture coordinates from the untransformed positions (textured fills),
  // else the fixed (u, v).
  const float* uvMatrix;
  // Shape-space positions and fringe vectors, read when uvMatrix is set. Lines leave them null
  // because they use the fixed (u, v).
  const float* raw;
  const float* rawVectors;
  float aaScale;
  float u, v;
};

// Copies one vertex in the sink's format and returns the place for the next. In the untextured
// format u and v are dropped.
inline uint8_t* Put(uint8_t* p, bool textured, float x, float y, float z, uint32_t c, float u, float v) {
  if (textured) {
    const VertexTextured t{u, v, c, x, y, z};
    memcpy(p, &t, sizeof t);
    return p + sizeof t;
  }
  const VertexColour t{x, y, z, c};
  memcpy(p, &t, sizeof t);
  return p + sizeof t;
}

// Gives the inner or the outer texture coordinate of a vertex. The outer one moves the raw
// position by the same scaled vector that Fringe uses, so the texture runs on into the fringe
// instead of stretching.
inline void UV(const Part& part, uint32_t i, bool outer, float* u, float* v) {
  if (part.uvMatrix == nullptr) {
    *u = part.u;
    *v = part.v;
    return;
  }
  float px = part.raw[2 * i], py = part.raw[2 * i + 1];
  if (outer) {
    px += part.rawVectors[2 * i] * part.aaScale;
    py += part.rawVectors[2 * i + 1] * part.aaScale;
  }
  const float* U = part.uvMatrix;
  *u = px * U[0] + py * U[4] + U[12];
  *v = px * U[1] + py * U[5] + U[13];
}

// Fringe quads first, then the triangles; false when a cached block is
// full. Adds the triangles written to *triangles.
bool Emit(Sink& sink, const Part& part, float z, int32_t* triangles) {
  const bool tex = sink.textured;
  // Long edge lists are split: 3000 edges become reservations of 2730 and 270. Here done advances
  // with each edge, because it indexes the edge directly.
  for (uint32_t done = 0; done < part.edgeCount;) {
    const auto n = static_cast<int32_t>(std::min<uint32_t>(kEdgesPerReservation, part.edgeCount - done));
    uint8_t* p = sink.Reserve(6 * n);
    if (p == nullptr) return false;
    for (int32_t k = 0; k < n; ++k, ++done) {
      const uint32_t a = part.edges[2 * done], b = part.edges[2 * done + 1];
      const uint32_t ca = part.colours[a & part.colourMask], cb = part.colours[b & part.colourMask];
      const uint32_t fa = part.fringeColours[a & part.colourMask], fb = part.fringeColours[b & part.colourMask];
      float ua, va, ub, vb, oua, ova, oub, ovb;
      UV(part, a, false, &ua, &va);
      UV(part, b, false, &ub, &vb);
      UV(part, a, true, &oua, &ova);
      UV(part, b, true, &oub, &ovb);
      // Two triangles per edge: a, b, outer a, then outer a, b, outer b. The inner corners carry
      // the part's colour and the outer ones the fringe colour, so alpha fades outwards across the
      // quad.
      p = Put(p, tex, part.pos[2 * a], part.pos[2 * a + 1], z, ca, ua, va);
      p = Put(p, tex, part.pos[2 * b], part.pos[2 * b + 1], z, cb, ub, vb);
      p = Put(p, tex, part.fringe[2 * a], part.fringe[2 * a + 1], z, fa, oua, ova);
      p = Put(p, tex, part.fringe[2 * a], part.fringe[2 * a + 1], z, fa, oua, ova);
      p = Put(p, tex, part.pos[2 * b], part.pos[2 * b + 1], z, cb, ub, vb);
      p = Put(p, tex, part.fringe[2 * b], part.fringe[2 * b + 1], z, fb, oub, ovb);
    }
    *triangles += 2 * n;
  }
  for (uint32_t done = 0; done < part.triCount;) {
    const auto n = static_cast<int32_t>(std::min<uint32_t>(kTrianglesPerReservation, part.triCount - done));
    uint8_t* p = sink.Reserve(3 * n);
    if (p == nullptr) return false;
    for (int32_t k = 0; k < 3 * n; ++k) {
      // done stays at the start of the chunk while k walks its indices, so it may move on only
      // after the loop.
      const uint32_t i = part.tris[3 * done + static_cast<uint32_t>(k)];
      float u, v;
      UV(part, i, false, &u, &v);
      p = Put(p, tex, part.pos[2 * i], part.pos[2 * i + 1], z, part.colours[i & part.colourMask], u, v);
    }
    done += static_cast<uint32_t>(n);
    *triangles += n;
  }
  return true;
}

// The scale is appended, so it acts on the result of what m already does. TranslateThen works the
// same way, which makes the order of calls in FillTexture significant.
void ScaleThen(float* m, float sx, float sy) {
  const float s[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  MatrixPostMultiply(m, s);
}

void TranslateThen(float* m, float tx, float ty) {
  const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
  MatrixPostMultiply(m, t);
}

const TexturePageEntry* PageEntry(const CSprite* sprite, int32_t index) {
  if (sprite == nullptr || index < 0 || index >= sprite->m_entryCount) return nullptr;
  return sprite->m_entries[index];
}

// A null entry gives a null texture. FillTexture relies on this: once its texture test has passed,
// the entry is known to be non-null and can be read.
CTexture* PageTexture(const TexturePageEntry* e) {
  return e != nullptr ? GR_Texture_GetForDraw(e->texturePage, false, false, false, true) : nullptr;
}

// SkipFill leaves out one fill, and the subshape's line is still drawn. SkipGroup, returned when a
// texture page is not available, also drops that line and the remaining subshapes of the style
// group.
enum class TextureResult { Ready, SkipFill, SkipGroup };

// The texture and coordinate matrix of a ramp or bitmap fill, with the
// repeat state it wants.
TextureResult FillTexture(const CSprite* sprite, const VectorFillStyle* style, const float* gradientBase,
                          DeviceTexture** texture, float* U, bool* repeat) {
  if (style->type == 2) {
    const auto* g = static_cast<const VectorGradientFill*>(style);
    *repeat = false;
    // A position goes through the fill's own matrix first and then through gradientBase.
    MatrixMultiply(U, g->matrix, gradientBase);
    if (g->texturePageIndex >= 0) {
      const TexturePageEntry* e = PageEntry(sprite, g->texturePageIndex);
      const CTexture* t = PageTexture(e);
      if (t == nullptr || t->gpuObject == nullptr) return TextureResult::SkipGroup;
      const float W = t->width, H = t->height;
      // Maps 0..1 from the first texel of the ramp to its last, not past it. With a source width
      // of 256 at x 10 on a page 1024 wide, u = 1 becomes (255 + 10) / 1024.
      ScaleThen(U, (static_cast<float>(e->sourceWidth) - 1) / W, (static_cast<float>(e->sourceHeight) - 1) / H);
      TranslateThen(U, e->sourceX / W, e->sourceY / H);
      *texture = t->gpuObject;
      return TextureResult::Ready;
    }
    if (g->texture == nullptr || g->texture->gpuObject == nullptr) return TextureResult::SkipFill;
    *texture = g->texture->gpuObject;
    return TextureResult::Ready;
  }
  const auto* b = static_cast<const VectorBitmapFill*>(style);
  *repeat = b->kind == 0 || b->kind == 2;
  if (b->bitmapItemIndex < 0 || sprite == nullptr || b->bitmapItemIndex >= sprite->m_swfItemCount)
    return TextureResult::SkipFill;
  const SWFItem* item = sprite->m_swfItems[b->bitmapItemIndex];
  // The type must be tested before the cast below, since other item types do not have the bitmap
  // fields.
  if (item->type != 2) return TextureResult::SkipFill;
  const auto* bitmap = static_cast<const SWFBitmapItem*>(item);
  memcpy(U, b->matrix, sizeof b->matrix);
  if (bitmap->texturePageIndex >= 0) {
    const TexturePageEntry* e = PageEntry(sprite, bitmap->texturePageIndex);
    const CTexture* t = PageTexture(e);
    if (t == nullptr || t->gpuObject == nullptr) return TextureResult::SkipGroup;
    const float W = t->width, H = t->height, w = e->sourceWidth, h = e->sourceHeight;
    const float fw = e->frameWidth, fh = e->frameHeight;
    // These four sizes are divisors in the next two steps.
    if (w == 0 || h == 0 || fw == 0 || fh == 0) return TextureResult::SkipFill;
    // The offset is added in frame pixels and the scale then converts to page coordinates. With a
    // frame width of 200 stored 100 wide at x 50 on a 1024 page, pixel 200 gives (200 + 100) * 0.5
    // / 1024 = 150 / 1024.
    TranslateThen(U, e->sourceX * fw / w, e->sourceY * fh / h);
    ScaleThen(U, (w / fw) / W, (h / fh) / H);
    *texture = t->gpuObject;
    return TextureResult::Ready;
  }
  if (bitmap->texture == nullptr || bitmap->texture->gpuObject == nullptr || bitmap->width == 0 ||
      bitmap->height == 0)
    return TextureResult::SkipFill;
  // A standalone bitmap fills its whole texture, so dividing pixel coordinates by its size gives
  // 0..1.
  ScaleThen(U, 1.0f / static_cast<float>(bitmap->width), 1.0f / static_cast<float>(bitmap->height));
  *texture = bitmap->texture->gpuObject;
  return TextureResult::Ready;
}

// Address mode 0 on both axes counts as repeating. The sampler is touched only when that differs
// from the wanted state, and the previous state is not restored.
void RequestRepeat(bool repeat) {
  const bool now = RenderStateManager::GetSamplerState(0, SS_ADDRESSU) == 0 &&
                   RenderStateManager::GetSamplerState(0, SS_ADDRESSV) == 0;
  if (now != repeat) RenderStateManager::SetStageRepeat(0, repeat);
}

// Draws every subshape of the shape into the sink. Textured fills are
// written only to the batch (cached shapes have none). False when a cached
// block ran out of room.
bool DrawShape(const CSprite* sprite, const VectorShape* shape, const float* m, bool aa, const float* gradientBase,
               const VectorColourTransform& ct, Sink& plain, float aaScale, float u, float v, int32_t* triangles) {
  // Read once, so every vertex of the shape gets the same depth. A baked buffer keeps the depth
  // that was current when it was built.
  const float z = GR_Depth;
  for (const VectorStyleGroup& g : shape->groups) {
    bool groupDone = false;
    for (const VectorSubshape& s : g.subshapes) {
      if (groupDone) break;
      if (s.fillStyleIndex >= 0 && s.fillTriangleCount != 0) {
        // Guards the scratch arrays. The continue drops the subshape's line as well, while later
        // subshapes are still drawn.
        if (s.fillVertexCount > kScratch || s.vertexColourCount > kScratch) {
          ErrorConsole->Output("%s", kTooManyVerts);
          continue;
        }
        Transform(m, s.vertices.data(), s.fillVertexCount, s_fillPos);
        const bool vectors = aa && s.fillAAVectorCount != 0;
        if (vectors) {
          if (s.fillAAVectorCount > kScratch) {
            ErrorConsole->Output("%s", kTooManyAAVerts);
            continue;
          }
          // The smaller count keeps the loop inside both the vectors and the transformed
          // positions.
          Fringe(m, s_fillPos, s.fillAAVectors.data(), std::min(s.fillAAVectorCount, s.fillVertexCount), aaScale,
                 s_fillFringe);
        }
        const VectorFillStyle* style = g.fillStyles[static_cast<size_t>(s.fillStyleIndex)].get();
        Part part{s_fillPos,  vectors ? s_fillFringe : nullptr, s.fillTriangles.data(), s.fillTriangleCount,
                  s.fillAAEdges.data(), vectors ? s.fillAAEdgeCount : 0, s_colours, 0, s_fringeColours,
                  nullptr, s.vertices.data(), s.fillAAVectors.data(), aaScale, u, v};
        // A gradient with colours stored per vertex needs no texture and is emitted like a solid
        // fill, so it can also go into a cached block.
        const bool baked = style != nullptr && style->type == 2 && s.vertexColourCount != 0;
        if (style != nullptr && (style->type == 1 || baked)) {
          uint32_t n = 1;
          if (baked) {
            n = s.vertexColourCount;
            for (uint32_t i = 0; i < n; ++i) s_colours[i] = ct.Apply(s.vertexColours[i]);
            part.colourMask = 0xFFFF;
          } else {
            s_colours[0] = ct.Apply(static_cast<const VectorSolidFill*>(style)->colour);
          }
          // Clears the alpha in the top byte and keeps the colour, so 0xFF3366CC becomes
          // 0x003366CC. Only the opacity changes across the fringe, without a shift towards black.
          for (uint32_t i = 0; i < n; ++i) s_fringeColours[i] = s_colours[i] & 0x00FFFFFFu;
          if (!Emit(plain, part, z, triangles)) return false;
        } else if (style != nullptr && (style->type == 2 || style->type == 3) && plain.block == nullptr) {
          // The fill brings its own texture and vertex format, so it gets a separate sink. That
          // sink has no block and therefore writes to the batch.
          Sink sink;
          sink.textured = true;
          float U[16];
          bool repeat = false;
          const TextureResult r = FillTexture(sprite, style, gradientBase, &sink.texture, U, &repeat);
          if (r == TextureResult::SkipGroup) {
            // The continue skips this subshape's line, and the flag stops the loop at the next
            // subshape. The next style group starts afresh.
            groupDone = true;
            continue;
          }
          if (r == TextureResult::Ready) {
            RequestRepeat(repeat);
            s_colours[0] = ct.Flat();
            s_fringeColours[0] = s_colours[0] & 0x00FFFFFFu;
            // U is local to this branch, so the part must be emitted before the branch ends.
            part.uvMatrix = U;
            Emit(sink, part, z, triangles);
          }
        }
      }
      if (s.lineStyleIndex >= 0 && s.lineTriangleCount != 0) {
        if (s.lineVertexCount > kScratch) {
          ErrorConsole->Output("%s", kTooManyVerts);
          continue;
        }
        Transform(m, s.lineVertices.data(), s.lineVertexCount, s_linePos);
        const bool vectors = aa && s.lineAAVectorCount != 0;
        // No separate limit on the vector count is needed: the smaller count is at most
        // lineVertexCount, which was checked above.
        if (vectors)
          Fringe(m, s_linePos, s.lineAAVectors.data(), std::min(s.lineAAVectorCount, s.lineVertexCount), aaScale,
                 s_lineFringe);
        // Reusing entry 0 is possible because Emit has already copied the fill's colours into its
        // vertices.
        s_colours[0] = ct.Apply(g.lineColours[static_cast<size_t>(s.lineStyleIndex)]);
        s_fringeColours[0] = s_colours[0] & 0x00FFFFFFu;
        const Part part{s_linePos, vectors ? s_lineFringe : nullptr, s.lineTriangles.data(), s.lineTriangleCount,
                        s.lineAAEdges.data(), vectors ? s.lineAAEdgeCount : 0, s_colours, 0, s_fringeColours,
                        nullptr, nullptr, nullptr, aaScale, u, v};
        if (!Emit(plain, part, z, triangles)) return false;
      }
    }
  }
  return true;
}

}  // namespace

VectorColourTransform::VectorColourTransform(uint32_t drawColour, const int32_t* mul, const int32_t* addend) {
  for (int k = 0; k < 4; ++k) {
    const uint32_t byte = (drawColour >> (8 * k)) & 0xFF;
    // Adding 1 to the byte makes 255 neutral: a multiplier of 256 stays 256 * 256 >> 8 = 256. A
    // byte of 127 halves it to 128.
    effMul[k] = (static_cast<uint32_t>(mul[k]) * (byte + 1)) >> 8;
    add[k] = addend[k];
  }
}

uint32_t VectorColourTransform::Apply(uint32_t c) const {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const uint32_t scaled = (((c >> (8 * k)) & 0xFF) * effMul[k]) >> 8;
    // The sum is signed and 64-bit so that a negative addend can go below zero and be clamped
    // instead of wrapping. A lane of 200 with multiplier 128 gives 100; an addend of 10 makes it
    // 110, and one of -150 makes it 0.
    const int64_t v = int64_t{add[k]} + scaled;
    out |= static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)) << (8 * k);
  }
  return out;
}

// The texture supplies the base colour, so the multiplier itself becomes the lane value. The
// neutral 256 is clamped to 255.
uint32_t VectorColourTransform::Flat() const {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k)
    out |= static_cast<uint32_t>(std::clamp<int64_t>(int64_t{add[k]} + effMul[k], 0, 255)) << (8 * k);
  return out;
}

// Works out the vertex totals by walking the subshapes with the same fill and line conditions as
// DrawShape. The two must be changed together, because a bake succeeds only if the vertices fill
// the block exactly.
bool VectorShape_ComputeCounts(VectorShape* shape) {
  if (shape == nullptr) return false;
  uint64_t triangles = 0, fringes = 0;
  bool textured = false;
  for (const VectorStyleGroup& g : shape->groups)
    for (const VectorSubshape& s : g.subshapes) {
      if (s.fillStyleIndex >= 0 && s.fillTriangleCount != 0) {
        const VectorFillStyle* f = g.fillStyles[static_cast<size_t>(s.fillStyleIndex)].get();
        if (f != nullptr && f->type >= 1 && f->type <= 3) {
          // A gradient with vertex colours does not count as textured, matching the baked case in
          // DrawShape.
          if (f->type == 3 || (f->type == 2 && s.vertexColourCount == 0)) textured = true;
          triangles += s.fillTriangleCount;
          fringes += 2ull * s.fillAAEdgeCount;
        }
      }
      if (s.lineStyleIndex >= 0 && s.lineTriangleCount != 0) {
        triangles += s.lineTriangleCount;
        fringes += 2ull * s.lineAAEdgeCount;
      }
    }
  shape->vertexCount = static_cast<uint32_t>(3 * triangles);
  // Each fringe edge adds two triangles. Ten triangles with four edges give 30 vertices plain and
  // 3 * (10 + 8) = 54 with the fringe.
  shape->aaVertexCount = static_cast<uint32_t>(3 * (triangles + fringes));
  shape->hasTexturedFill = textured;
  return true;
}

// Solid fills, baked gradients and lines use the caller's texture when textured is set; ramp and
// bitmap fills bind their own. A null shape or matrix draws nothing and returns 0.
int32_t VectorShape_DrawImmediate(const CSprite* sprite, const VectorShape* shape, const float* matrix, bool aa,
                                  bool textured, const float* gradientBase, uint32_t colour, const int32_t* mul,
                                  const int32_t* add, DeviceTexture* texture, float aaScale, float u, float v) {
  if (shape == nullptr || matrix == nullptr) return 0;
  const VectorColourTransform ct(colour, mul, add);
  Sink sink;
  sink.textured = textured;
  sink.texture = textured ? texture : nullptr;
  int32_t triangles = 0;
  DrawShape(sprite, shape, matrix, aa, gradientBase, ct, sink, aaScale, u, v, &triangles);
  return triangles;
}

// The block must not be null, since a null block would send the vertices to the batch. The fringe
// width is fixed by aaScale at this point, so a different scale needs its own bake.
bool VectorShape_BakeVertices(const VectorShape* shape, bool aa, bool textured, const VectorColourTransform& ct,
                              float aaScale, float u, float v, uint8_t* block, size_t bytes) {
  Sink sink;
  sink.textured = textured;
  sink.block = block;
  sink.capacity = bytes;
  int32_t triangles = 0;
  // The null sprite is never read, as textured fills are passed over when a block is set. The size
  // test also rejects a block left partly unfilled, for example when a subshape over the vertex
  // limit was skipped.
  return DrawShape(nullptr, shape, kIdentity, aa, kIdentity, ct, sink, aaScale, u, v, &triangles) &&
         sink.used == bytes;
}
