/*
 * Walks a posed skeleton's slots in draw order, turns each region or mesh attachment into
 * world-space triangles and writes them into the vertex batch with blend, tint and clipping
 * applied. Geometry is computed into one scratch buffer shared by all slots, so a slot's triangles
 * must be emitted before the next slot's are computed. The tint uniform last looked up and its
 * last value are remembered between draws, and SkeletonDraw_Reset forgets them. The clipper lives
 * in the sprite data and is left with no clip open after each skeleton. Single-slot draws share
 * the geometry and emit steps but skip the skeleton's transform, and outlines go out as separate
 * lines.
 */
#include "Files/Animation/SkeletonAnimation_Draw.h"

#include <cmath>
#include <cstring>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Platform/MathConstants.h"
#include "Platform/MemoryManager.h"
#include "skel/SkeletonBounds.h"
#include "skel/SkeletonClipping.h"

bool SkeletonBlendModesEnabled = false;
bool SkeletonBlendOverride = true;

namespace {

// Angles turn in double precision from the float pi.
constexpr double kFloatPi = static_cast<double>(kPiF);
constexpr const char* kTintUniformName = "kv_SpineTintBlackColour";

// The shader the uniform index below was looked up for. An index belongs to one shader, so the two
// change together; -1 means the shader has no such uniform and tinting is off.
D3DShader* SkeletonTintShader = nullptr;
int32_t SkeletonTintUniform = -1;
float SkeletonTintValue[4] = {0, 0, 0, 0};

// Reused by every slot and skeleton; only grows.
float* SkeletonWorldVertices = nullptr;
// Capacity of the scratch buffer in x, y pairs, not floats.
uint32_t SkeletonWorldPairs = 0;

// Returns room for at least `floats` floats, valid until the next call that has to grow it.
// Capacity is rounded up to a power of two in pairs: 10 floats are 5 pairs, which gives 8 pairs or
// 64 bytes. May return null.
float* WorldVertices(int32_t floats) {
  const auto pairs = static_cast<uint32_t>((floats + 1) / 2);
  if (pairs > SkeletonWorldPairs) {
    uint32_t capacity = 1;
    while (capacity < pairs) capacity <<= 1;
    // The old contents are never needed again: free before allocating.
    if (SkeletonWorldVertices != nullptr) MemoryManager::Free(SkeletonWorldVertices);
    SkeletonWorldVertices = static_cast<float*>(
        MemoryManager::AlignedAlloc(uint64_t{capacity} * 2 * sizeof(float), 128, __FILE__, __LINE__));
    // A failed allocation leaves a capacity of 0, so the next call tries again instead of trusting
    // a null buffer.
    SkeletonWorldPairs = SkeletonWorldVertices != nullptr ? capacity : 0;
  }
  return SkeletonWorldVertices;
}

// Two triangles over a region's four corners, sharing the diagonal from corner 0 to corner 2.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};

// Clamps before converting, because casting a negative or too large float to an unsigned integer
// is undefined. The negated test also sends NaN to 0. Fractions are cut, not rounded: 127.5 gives
// 127.
uint32_t Channel(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint32_t>(v);
}

uint32_t PackColour(float r, float g, float b, float a) {
  return Channel(r) | Channel(g) << 8 | Channel(b) << 16 | Channel(a) << 24;
}

// Colour and alpha get the same factors. SkeletonInstance_Draw saves and restores these same four
// states, so a state added here must be added there too.
void SetBlend(uint32_t source, uint32_t destination) {
  RenderStateManager::SetRenderState(RS_SRCBLEND, source);
  RenderStateManager::SetRenderState(RS_DESTBLEND, destination);
  RenderStateManager::SetRenderState(RS_SRCBLENDALPHA, source);
  RenderStateManager::SetRenderState(RS_DESTBLENDALPHA, destination);
}

// Normal and Additive depend on whether the page is premultiplied; Multiply and Screen do not. A
// mode outside the enum falls through the switch and gets the plain Normal pair, so both outputs
// are set on every path.
void BlendPair(spSlotBlend mode, bool premultiplied, uint32_t* source, uint32_t* destination) {
  switch (mode) {
    case spSlotBlend::Normal:
      *source = premultiplied ? 2 : 5;
      *destination = 6;
      return;
    case spSlotBlend::Additive:
      *source = premultiplied ? 2 : 5;
      *destination = 2;
      return;
    case spSlotBlend::Multiply:
      *source = 9;
      *destination = 6;
      return;
    case spSlotBlend::Screen:
      *source = 2;
      *destination = 4;
      return;
  }
  *source = 5;
  *destination = 6;
}

// What a drawable attachment gives: its page, colour and geometry source.
struct SlotSurface {
  const spAtlasRegion* region = nullptr;
  spColor colour = {1, 1, 1, 1};
  bool drawable = false;
};

// Other attachment types, such as clipping, come back not drawable, with no region and white as
// colour. The type tag decides the cast, so it must match the real struct. A drawable surface may
// still have a null region.
SlotSurface SurfaceOf(const spAttachment* attachment) {
  SlotSurface s;
  if (attachment == nullptr) return s;
  switch (attachment->type) {
    case spAttachmentType::Region: {
      const auto* region = reinterpret_cast<const spRegionAttachment*>(attachment);
      s.region = region->region;
      s.colour = region->color;
      s.drawable = true;
      break;
    }
    case spAttachmentType::Mesh:
    case spAttachmentType::LinkedMesh: {
      const auto* mesh = reinterpret_cast<const spMeshAttachment*>(attachment);
      s.region = mesh->region;
      s.colour = mesh->color;
      s.drawable = true;
      break;
    }
    default:
      break;
  }
  return s;
}

bool PagePremultiplied(const spAtlasRegion* region) { return region != nullptr && region->page != nullptr && region->page->pma; }

// Null when there is no region, no texture id or no texture; Emit then draws nothing.
DeviceTexture* PageTexture(const spAtlasRegion* region) {
  if (region == nullptr) return nullptr;
  const int32_t id = SkeletonPage_TextureId(region->page);
  if (id == -1) return nullptr;
  CTexture* texture = GR_Texture_GetForDraw(id, false, false, false, true);
  return texture != nullptr ? texture->gpuObject : nullptr;
}

// The slot's triangles in skeleton space: world vertices, uvs and indices.
struct SlotGeometry {
  const float* vertices = nullptr;
  const float* uvs = nullptr;
  const uint16_t* indices = nullptr;
  int32_t vertexFloats = 0;
  int32_t indexCount = 0;
};

// Expects a region or a mesh: whatever is not a region is read as a mesh, so callers check the
// type first. The vertices point into the shared scratch buffer, while uvs and mesh indices stay
// the attachment's own.
bool GeometryOf(const spSlot* slot, SlotGeometry* out) {
  const spAttachment* attachment = slot->attachment;
  if (attachment->type == spAttachmentType::Region) {
    const auto* region = reinterpret_cast<const spRegionAttachment*>(attachment);
    float* world = WorldVertices(8);
    if (world == nullptr) return false;
    spRegionAttachment_computeWorldVertices(region, slot->bone, world, 0, 2);
    *out = {world, region->uvs, kQuadIndices, 8, 6};
    return true;
  }
  const auto* mesh = reinterpret_cast<const spMeshAttachment*>(attachment);
  const int32_t n = mesh->super.worldCoordinateCount;
  if (n <= 0 || mesh->uvs == nullptr || mesh->triangles == nullptr) return false;
  float* world = WorldVertices(n);
  if (world == nullptr) return false;
  spVertexAttachment_computeWorldVertices(&mesh->super, slot, 0, n, world, 0, 2);
  *out = {world, mesh->uvs, mesh->triangles, n, mesh->triangleCount};
  return true;
}

// Indices past the vertex list are skipped rather than read.
void Emit(const SlotGeometry& g, DeviceTexture* texture, uint32_t colour, float x, float y, float c, float s,
          bool transform) {
  if (g.indexCount <= 0 || g.vertexFloats <= 0 || texture == nullptr) return;
  // The batch takes no index list here, so each index becomes a full vertex: a region's 4 corners
  // go out as 6 vertices.
  auto* v = static_cast<VertexTextured*>(
      Graphics::AllocVerts(kPrimTriangleList, texture, kVertexFormatTextured, g.indexCount));
  if (v == nullptr) return;
  const int32_t vertexCount = g.vertexFloats / 2;
  const float depth = GR_Depth;
  for (int32_t k = 0; k < g.indexCount; ++k) {
    int32_t i = g.indices[k];
    // An index past the list is drawn as vertex 0, so all the reserved vertices are still filled.
    if (i >= vertexCount) i = 0;
    const float wx = g.vertices[i * 2], wy = g.vertices[i * 2 + 1];
    // Rotates about the skeleton's origin first, then moves to (x, y). Without `transform` the
    // position and angle arguments are ignored.
    const float px = transform ? x + wx * c - wy * s : wx;
    const float py = transform ? y + wx * s + wy * c : wy;
    v[k] = {g.uvs[i * 2], g.uvs[i * 2 + 1], colour, px, py, depth};
  }
}

// `anew` forces the upload after a shader change, when the remembered value says nothing about the
// new shader's uniform.
void UploadTint(const float value[4], bool anew) {
  if (!anew && memcmp(value, SkeletonTintValue, sizeof SkeletonTintValue) == 0) return;
  // Vertices already batched belong to the old tint, so they are flushed before the uniform
  // changes.
  Graphics::FlushBatch();
  memcpy(SkeletonTintValue, value, sizeof SkeletonTintValue);
  Graphics::SetUniformFArray(SkeletonTintUniform, 4, SkeletonTintValue);
}

}  // namespace

void SkeletonInstance_Draw(SkeletonSpriteData* data, spSkeleton* skeleton, uint32_t colour, float x, float y,
                           float alpha, float angle) {
  if (data == nullptr || skeleton == nullptr) return;
  uint32_t saved[4] = {0, 0, 0, 0};
  const int32_t states[4] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};
  for (int k = 0; k < 4; ++k) saved[k] = RenderStateManager::GetRenderState(states[k]);
  // The override acts only if all four factors are the normal pair at entry; a blend chosen by the
  // caller is otherwise left alone.
  const bool normalBlend = saved[0] == 5 && saved[1] == 6 && saved[2] == 5 && saved[3] == 6;
  const bool blending = SkeletonBlendModesEnabled || (SkeletonBlendOverride && normalBlend);

  const float r = static_cast<float>(colour & 255) / 255.0f;
  const float g = static_cast<float>((colour >> 8) & 255) / 255.0f;
  const float b = static_cast<float>((colour >> 16) & 255) / 255.0f;

  D3DShader* shader = g_CurrentShaderView.shader;
  bool uploadAnew = false;
  if (shader != SkeletonTintShader) {
    SkeletonTintShader = shader;
    uploadAnew = true;
    // The tint is a float uniform, so it is looked up among the uniforms.
    SkeletonTintUniform = shader != nullptr ? Graphics::GetShaderUniformIndex(shader, kTintUniformName) : -1;
  }
  const bool tinting = SkeletonTintShader != nullptr && SkeletonTintUniform != -1;

  // Negated because y points down. At 90 degrees c is about 0 and s about -1, so the point (10, 0)
  // lands at (x, y - 10), which is a counterclockwise turn on screen.
  const double theta = -static_cast<double>(angle) * kFloatPi / 180.0;
  const auto c = static_cast<float>(std::cos(theta));
  const auto s = static_cast<float>(std::sin(theta));

  // Starts false because the override path is entered with the plain 5 and 6 pair already set.
  bool lastPremultiplied = false;
  const spColor& sk = skeleton->color;
  for (int32_t n = 0; n < skeleton->slotCount; ++n) {
    spSlot* slot = skeleton->drawOrder[n];
    if (slot == nullptr) continue;
    spSkeletonClipping* clipper = data->clipper;
    const spAttachment* attachment = slot->attachment;
    if (attachment == nullptr) {
      // A slot showing nothing can still be the one where the clip ends, so it must be reported
      // before it is skipped.
      if (clipper != nullptr && spSkeletonClipping_isClipping(clipper)) spSkeletonClipping_clipEnd(clipper, slot);
      continue;
    }
    const SlotSurface surface = SurfaceOf(attachment);
    const bool premultiplied = surface.drawable && PagePremultiplied(surface.region);

    if (SkeletonBlendModesEnabled) {
      uint32_t source, destination;
      BlendPair(slot->data->blendMode, premultiplied, &source, &destination);
      // Set for each slot with an attachment, even if its mode equals the previous one.
      SetBlend(source, destination);
    } else if (blending && premultiplied != lastPremultiplied) {
      // States change only where the page kind changes: plain, premultiplied, premultiplied, plain
      // makes two switches.
      SetBlend(premultiplied ? 2 : 5, 6);
      lastPremultiplied = premultiplied;
    }

    const spColor& sl = slot->color;
    const spColor& at = surface.colour;
    // Skeleton, slot, attachment and draw colour multiply per channel. With a draw red of 255, a
    // slot red of 0.5 and the others at 1, the product is 127.5 and is packed as 127.
    const uint32_t vertexColour =
        PackColour(sk.r * sl.r * at.r * r * 255.0f, sk.g * sl.g * at.g * g * 255.0f, sk.b * sl.b * at.b * b * 255.0f,
                   sk.a * sl.a * at.a * alpha * 255.0f);

    if (tinting) {
      // A slot without a dark colour sends black, so it does not inherit the previous slot's tint.
      // The fourth component is the draw's alpha, not the dark colour's.
      const spColor dark = slot->darkColor != nullptr ? *slot->darkColor : spColor{0, 0, 0, 1};
      const float value[4] = {dark.r * r, dark.g * g, dark.b * b, alpha};
      UploadTint(value, uploadAnew);
      uploadAnew = false;
    }

    if (attachment->type == spAttachmentType::Clipping) {
      if (data->clipper == nullptr) data->clipper = spSkeletonClipping_create();
      clipper = data->clipper;
      // While one clip is open, a further clipping attachment is ignored; clips do not nest.
      if (!spSkeletonClipping_isClipping(clipper)) {
        spSkeletonClipping_clipStart(clipper, slot,
                                     const_cast<spClippingAttachment*>(
                                         reinterpret_cast<const spClippingAttachment*>(attachment)));
      }
      // Skips the end check below, so the clip stays open for the slots that follow.
      continue;
    }

    SlotGeometry geometry;
    if (surface.drawable && GeometryOf(slot, &geometry)) {
      DeviceTexture* texture = PageTexture(surface.region);
      if (texture != nullptr && clipper != nullptr && spSkeletonClipping_isClipping(clipper)) {
        spSkeletonClipping_clipTriangles(clipper, geometry.vertices, geometry.vertexFloats, geometry.indices,
                                         geometry.indexCount, geometry.uvs, 2);
        // From here the geometry points into the clipper's own arrays, so it has to be emitted
        // before the clipper is used again. A slot clipped away entirely leaves no indices, and
        // Emit returns at once.
        geometry = {clipper->clippedVertices, clipper->clippedUVs, clipper->clippedTriangles,
                    clipper->clippedVertexCount, clipper->clippedTriangleCount};
      }
      Emit(geometry, texture, vertexColour, x, y, c, s, true);
    }
    if (clipper != nullptr && spSkeletonClipping_isClipping(clipper)) spSkeletonClipping_clipEnd(clipper, slot);
  }
  // Closes a clip whose end slot was never reached; otherwise it would carry over into the next
  // skeleton drawn with this sprite data.
  if (data->clipper != nullptr) spSkeletonClipping_clipEnd2(data->clipper);

  // On the override path, if the last page was plain, the states are already back at the pair
  // found on entry, so nothing needs restoring.
  if (SkeletonBlendModesEnabled || (blending && lastPremultiplied)) {
    for (int k = 0; k < 4; ++k) RenderStateManager::SetRenderState(states[k], saved[k]);
  }
}

void SkeletonRegion_Draw(const spSlot* slot, uint32_t colour) {
  if (slot == nullptr || slot->attachment == nullptr || slot->attachment->type != spAttachmentType::Region) return;
  SlotGeometry geometry;
  if (!GeometryOf(slot, &geometry)) return;
  Emit(geometry, PageTexture(SurfaceOf(slot->attachment).region), colour, 0, 0, 1, 0, false);
}

void SkeletonMesh_Draw(const spSlot* slot, uint32_t colour) {
  if (slot == nullptr || slot->attachment == nullptr) return;
  const spAttachmentType type = slot->attachment->type;
  // GeometryOf would read any other non-region type as a mesh, so it is turned away here.
  if (type != spAttachmentType::Mesh && type != spAttachmentType::LinkedMesh) return;
  SlotGeometry geometry;
  if (!GeometryOf(slot, &geometry)) return;
  Emit(geometry, PageTexture(SurfaceOf(slot->attachment).region), colour, 0, 0, 1, 0, false);
}

void SkeletonBounds_DrawOutline(const spSkeletonBounds* bounds, float x, float y) {
  if (bounds == nullptr) return;
  const float l = bounds->minX + x, t = bounds->minY + y, r = bounds->maxX + x, b = bounds->maxY + y;
  SkeletonDraw_Line(l, t, l, b);
  SkeletonDraw_Line(l, b, r, b);
  SkeletonDraw_Line(r, b, r, t);
  SkeletonDraw_Line(r, t, l, t);
  for (int32_t p = 0; p < bounds->count; ++p) {
    const spBoundsPolygon* polygon = bounds->polygons[p];
    if (polygon == nullptr) continue;
    // The polygon's count is in floats: 8 means 4 corners.
    const int32_t n = polygon->count / 2;
    const float* v = polygon->vertices;
    for (int32_t i = 0; i < n; ++i) {
      // The last corner joins back to the first: with 4 corners, i = 3 gives j = 0.
      const int32_t j = i + 1 < n ? i + 1 : 0;
      SkeletonDraw_Line(v[i * 2] + x, v[i * 2 + 1] + y, v[j * 2] + x, v[j * 2 + 1] + y);
    }
  }
}

void SkeletonDraw_Line(float x1, float y1, float x2, float y2) {
  DeviceTexture* white = Graphics::WhiteTexture();
  // Without a shader the line uses the colour-only format and adds the primitive offsets here.
  // With one it uses the textured format on the white texture, and the coordinates go in without
  // the offsets.
  if (g_CurrentShaderView.shader == nullptr) {
    auto* v = static_cast<VertexColour*>(Graphics::AllocVerts(kPrimLineList, white, kVertexFormatColour, 2));
    if (v == nullptr) return;
    v[0] = {x1 + g_PrimitiveOffsetX, y1 + g_PrimitiveOffsetY, GR_Depth, g_DrawColour};
    v[1] = {x2 + g_PrimitiveOffsetX, y2 + g_PrimitiveOffsetY, GR_Depth, g_DrawColour};
    return;
  }
  if (white == nullptr) return;
  auto* v = static_cast<VertexTextured*>(Graphics::AllocVerts(kPrimLineList, white, kVertexFormatTextured, 2));
  if (v == nullptr) return;
  v[0] = {0, 0, g_DrawColour, x1, y1, GR_Depth};
  v[1] = {0, 0, g_DrawColour, x2, y2, GR_Depth};
}

void SkeletonDraw_Reset() {
  SkeletonBlendModesEnabled = false;
  SkeletonBlendOverride = true;
  SkeletonTintShader = nullptr;
  SkeletonTintUniform = -1;
  memset(SkeletonTintValue, 0, sizeof SkeletonTintValue);
  if (SkeletonWorldVertices != nullptr) MemoryManager::Free(SkeletonWorldVertices);
  SkeletonWorldVertices = nullptr;
  // Must be cleared with the pointer: a stale capacity would make WorldVertices return null for
  // sizes it believes it already has.
  SkeletonWorldPairs = 0;
}
