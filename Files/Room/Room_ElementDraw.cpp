#include "Files/Room/Room_ElementDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Background/Background_Class.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_TilemapCells.h"
#include "Files/Room/Room_TilemapDraw.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"

const char* const kBackgroundNineSliceMessage = "Background can't draw sprites that have nine-slice drawing enabled\n";

namespace {

constexpr uint32_t kNotDrawn = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Whether builtin id is draw_self; the id found once is checked by its entry,
// which a reset registry may have given to another builtin.
bool IsDrawSelf(int32_t id) {
  static int32_t known = -1;
  static const char* knownName = nullptr;
  const char* name = g_BuiltinTable[id].name;
  if (id == known && name == knownName) return true;
  if (name == nullptr || strcmp(name, "draw_self") != 0) return false;
  known = id;
  knownName = name;
  return true;
}

// The draw_self builtin when a draw event's whole code calls it and the call
// may skip the interpreter: with no sprite, or a bitmap one without
// nine-slice drawing, it draws (or not) without running scripts or
// reporting an error, so nothing tells the two ways apart; -1 otherwise.
int32_t DirectDrawSelf(const CEvent* draw, const CInstance* instance) {
  const int32_t id = Code_SoleBuiltinCall(draw->code);
  if (id < 0 || !IsDrawSelf(id)) return -1;
  const CSprite* sprite = Sprite_Get(instance->i_spriteindex);
  if (sprite != nullptr && (sprite->m_type != kSpriteBitmap || (sprite->m_nineSliceSettings != nullptr &&
                                                                 sprite->m_nineSliceSettings->enabled)))
    return -1;
  return id;
}

// Blending that writes an opaque source as it is.
bool KeepsOpaqueSource(int32_t src, int32_t dest, int32_t op) {
  return op == 1 && (src == 2 || src == 5) && (dest == 1 || dest == 6);  // one or its alpha; zero or 1 - its alpha
}

// Whether the fill quad would write colour c to every pixel of the target
// and nothing else: an opaque colour through the built-in shader, nothing
// that tests, blends it with what is there or masks it, and a port and
// scissor over the whole of one 8-bit target. A clear to c then leaves the
// same pixels.
bool FillOverwritesWholly(uint32_t c) {
  if ((c >> 24) != 0xFF || g_ShaderState.current != nullptr) return false;
  Graphics::FlushBatch();
  RenderStateManager::Flush();
  const D3DStateSettings& d = g_D3DStates;
  if ((d.colourWriteMask & 15) != 15 || d.depthEnable != 0 || d.stencilEnable != 0 || d.lightingEnable != 0 ||
      d.fogEnable != 0 || (d.alphaTestEnable != 0 && d.alphaRef >= 255))
    return false;
  if (d.blendEnable != 0) {
    const host::gpu::BlendDesc b = Graphics::BlendDescFromSettings();
    if (!KeepsOpaqueSource(b.src, b.dest, b.op) || !KeepsOpaqueSource(b.srcAlpha, b.destAlpha, b.opAlpha)) return false;
  }
  const RenderTargetLevel& level = g_TargetStack.levels[g_TargetStack.current];
  const DeviceTexture* t = level.colour[0];
  if (t == nullptr || level.colour[1] != nullptr || level.colour[2] != nullptr || level.colour[3] != nullptr ||
      t->targetView == 0 || t->multisample != 0 || t->format != kTextureFormatRGBA8)
    return false;
  const Graphics::Rect4 vp = Graphics::CurrentViewPort(), sc = Graphics::CurrentScissor();
  return vp.x == 0 && vp.y == 0 && vp.w == t->width && vp.h == t->height && sc.x <= 0 && sc.y <= 0 &&
         sc.x + sc.w >= t->width && sc.y + sc.h >= t->height;
}

// The whole target in the colour: clip space from (-1, -1) to (1, 1) at
// depth 1 under identity matrices, culling and fog off; the matrices and
// the render state come back as they were.
void FillTarget(uint32_t colour, float alpha) {
  if (!Graphics::HasDevice()) return;
  float saved[3][16];
  for (int32_t k = 0; k < 3; ++k) std::memcpy(saved[k], g_MatrixBlock.m[k], sizeof saved[k]);
  Graphics::SetMatrices(kIdentity, kIdentity, kIdentity);
  RenderStateManager::PushState();
  RenderStateManager::SetRenderState(RS_CULLMODE, 0);
  RenderStateManager::SetRenderState(RS_FOGENABLE, 0);
  const uint32_t c = Colour_WithAlpha(colour, alpha);
  DeviceTexture* white = g_ShaderState.current != nullptr ? Graphics::WhiteTexture() : nullptr;
  // A clear to the same colour leaves every pixel as the quad would, and
  // marks the target's old pixels dead: a screen standing in for them takes
  // them over instead of a copy being made, and no pass draws the quad.
  if (FillOverwritesWholly(c)) {
    Graphics::Clear(c, 0, 1, 1.0f);
  } else if (white != nullptr) {
    auto* v = static_cast<VertexTextured*>(
        Graphics::AllocVertsAlone(kPrimTriangleStrip, white, kVertexFormatTextured, 4));
    if (v != nullptr) {
      v[0] = {0, 1, c, -1, -1, 1};
      v[1] = {0, 0, c, -1, 1, 1};
      v[2] = {1, 1, c, 1, -1, 1};
      v[3] = {1, 0, c, 1, 1, 1};
    }
  } else {
    auto* v = static_cast<VertexColour*>(Graphics::AllocVertsAlone(kPrimTriangleStrip, nullptr, kVertexFormatColour, 4));
    if (v != nullptr) {
      v[0] = {-1, -1, 1, c};
      v[1] = {-1, 1, 1, c};
      v[2] = {1, -1, 1, c};
      v[3] = {1, 1, 1, c};
    }
  }
  Graphics::FlushBatch();
  Graphics::SetMatrices(saved[kMatrixWorld], saved[kMatrixView], saved[kMatrixProjection]);
  RenderStateManager::PopState(false);
}

// A legacy tile's box against the view area: wholly beyond one of its
// edges is culled; touching an edge is not.
bool TileMeetsView(const float* view, float x, float y, float w, float h) {
  const float x2 = x + w, y2 = y + h;
  const float left = std::min(x, x2), right = std::max(x, x2), top = std::min(y, y2), bottom = std::max(y, y2);
  return !(left > view[2] || top > view[3] || right < view[0] || bottom < view[1]);
}

void DrawLegacyTile(const float* view, const CLayer* layer, int32_t sprite, float x, float y, int32_t left, int32_t top,
                    int32_t width, int32_t height, float xscale, float yscale, uint32_t colour, float alpha) {
  CSprite* s = Sprite_GetByIndex(sprite);
  if (s == nullptr) return;
  if (!TileMeetsView(view, x, y, static_cast<float>(width) * xscale, static_cast<float>(height) * yscale)) return;
  s->DrawPart(0, static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
              static_cast<float>(height), layer->m_xoffset + x, layer->m_yoffset + y, xscale, yscale, colour, alpha);
}

}  // namespace

void DrawBackgroundElement(const float* view, CLayer* layer, CLayerElement* element) {
  const LayerBackgroundSettings* bg = static_cast<CLayerBackgroundElement*>(element)->m_pBackground;
  if (bg == nullptr || bg->visible == 0) return;
  CSprite* sprite = Sprite_GetByIndex(bg->index);
  if (sprite == nullptr) {
    FillTarget(bg->blend, bg->alpha);
    return;
  }
  float xs = bg->xscale, ys = bg->yscale;
  const CRoom* room = Room_GetCurrent();
  if (bg->stretch != 0 && room != nullptr && sprite->m_width > 0 && sprite->m_height > 0) {
    xs = static_cast<float>(room->width) / static_cast<float>(sprite->m_width);
    ys = static_cast<float>(room->height) / static_cast<float>(sprite->m_height);
  }
  if (sprite->m_nineSliceSettings != nullptr && sprite->m_nineSliceSettings->enabled)
    QVError("%s", kBackgroundNineSliceMessage);
  const int32_t xo = sprite->m_xorigin, yo = sprite->m_yorigin;
  sprite->m_xorigin = sprite->m_yorigin = 0;
  sprite->DrawTiledFrame(std::trunc(bg->image_index), bg->htiled != 0, bg->vtiled != 0, layer->m_xoffset,
                         layer->m_yoffset, xs, ys, view[0], view[1], view[2] - view[0], view[3] - view[1], bg->blend,
                         bg->alpha);
  sprite->m_xorigin = xo;
  sprite->m_yorigin = yo;
}

bool DrawInstanceElement(CLayer* layer, CLayerElement* element) {
  CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_pInstance;
  if (instance == nullptr) return false;
  const uint32_t flags = instance->i_flags;
  if ((flags & INSTANCE_DEACTIVATED) != 0 && layer->m_layerType == LAYER_TYPE_ROOM) return true;
  if ((flags & (kNotDrawn | INSTANCE_VISIBLE)) != INSTANCE_VISIBLE) return false;
  // A sequence that made the instance draws it itself.
  const uint32_t bySequence = INSTANCE_SEQUENCE_DRIVEN | INSTANCE_DRAWN_BY_SEQUENCE;
  if ((flags & bySequence) == bySequence) return false;
  const CObjectType* type = Object_FindByIndex(instance->i_objindex);
  if (type == nullptr) return false;
  if (const CEvent* draw = type->DrawEvent()) {
    SkeletonEventTargetScope target(instance);
    const int32_t direct = DirectDrawSelf(draw, instance);
    if (direct >= 0) RunFoundInstanceEventCall(instance, draw, EVENT_DRAW, 0, direct);
    else RunFoundInstanceEvent(instance, draw, instance->i_objindex, EVENT_DRAW, 0);
    return false;
  }
  CSprite* sprite = Sprite_GetByIndex(instance->i_spriteindex);
  if (sprite == nullptr) return false;
  if ((flags & INSTANCE_PLAIN_DRAW) != 0) sprite->DrawOnLayer(instance);
  else sprite->DrawExtOnLayer(instance);
  return false;
}

void DrawTileBatchElement(const float* view, CLayer* layer, CLayerElement* element) {
  auto* batch = static_cast<CLayerTileBatchElement*>(element);
  for (const LegacyTileBlock* block = batch->m_tileBlocks.head; block != nullptr; block = block->m_flink) {
    const uint32_t count = std::min<uint32_t>(block->count, 32);
    for (uint32_t k = 0; k < count; ++k) {
      const LegacyTileEntry& t = block->tiles[k];
      if (t.visible == 0) continue;
      DrawLegacyTile(view, layer, t.index, t.x, t.y, t.left, t.top, t.width, t.height, t.xscale, t.yscale, t.blend,
                     t.alpha);
    }
  }
}

void DrawSpriteElement(const float*, CLayer* layer, CLayerElement* element) {
  const auto* e = static_cast<CLayerSpriteElement*>(element);
  CSprite* sprite = Sprite_GetByIndex(e->m_spriteIndex);
  if (sprite == nullptr) return;
  const float x = layer->m_xoffset + e->m_x, y = layer->m_yoffset + e->m_y;
  if (e->m_htiled == 0 && e->m_vtiled == 0) {
    sprite->DrawExt(e->m_imageIndex, x, y, e->m_xScale, e->m_yScale, e->m_angle, e->m_blend, e->m_alpha);
    return;
  }
  sprite->DrawTiled(e->m_imageIndex, e->m_htiled != 0, e->m_vtiled != 0, x, y, e->m_xScale, e->m_yScale,
                    e->m_tileArea[0], e->m_tileArea[1], e->m_tileArea[2], e->m_tileArea[3], e->m_blend, e->m_alpha);
}

void DrawParticleElement(const float*, CLayer*, CLayerElement* element) {
  ParticleSystem_DrawElement(static_cast<CLayerParticleElement*>(element));
}

void DrawTileElement(const float* view, CLayer* layer, CLayerElement* element) {
  const auto* t = static_cast<CLayerTileElement*>(element);
  if (t->m_visible == 0) return;
  DrawLegacyTile(view, layer, t->m_index, t->m_x, t->m_y, t->m_xo, t->m_yo, t->m_width, t->m_height, t->m_xScale,
                 t->m_yScale, t->m_blend, t->m_alpha);
}

void DrawTilemapElement(const float* view, CLayer* layer, CLayerElement* element) {
  auto* map = static_cast<CLayerTilemapElement*>(element);
  // Cells still packed in the package image are unpacked on their first draw.
  if (!Tilemap_EnsureUnpacked(map)) return;
  Tilemap_Draw(view, layer, map, 0, 0, 0);
}
