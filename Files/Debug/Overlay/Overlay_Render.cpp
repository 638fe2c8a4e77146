/*
 * Draws ImGui's output through the engine's vertex batch and manages the font atlas and its
 * texture. ImGui_ImplKVGfx_RenderDrawData saves the render states, sets up display-pixel matrices,
 * copies each command's triangles into the batch under its own scissor, then puts the saved state
 * back. DebugDraw_Begin and DebugDraw_End use the same save and restore around other drawing;
 * there is one saved slot, so one bracket must close before another opens. Queued fonts are
 * checked on entry and merged into the atlas later by DebugOverlay_ProcessFontQueue.
 * ImGui_ImplKVGfx_Init has to run before a font texture can be made.
 */
#include "Files/Debug/Overlay/Overlay_Render.h"

#include <imgui.h>
// Debian's imgui leaves the font rasteriser to the stb library it requires.
#include <stb_truetype.h>

#include <cfloat>
#include <cstring>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"

namespace {

struct ImGuiBackendData {
  // Null until the texture is first created and again after a release; the font queue rebuilds the
  // texture only when this is set.
  DeviceTexture* fontTexture = nullptr;
};

// A node of a singly linked list. It owns image, which must come from new[].
struct PendingFont {
  PendingFont* next;
  uint8_t* image;
  uint32_t size;
  int32_t pixelSize;
  int32_t glyphRanges;
};
PendingFont* s_FontQueue = nullptr;

// What a screen-space bracket keeps to put back.
struct SavedState {
  uint32_t cullMode = 0;
  bool zTest = false, lighting = false, fog = false;
  float view[16] = {};
  float projection[16] = {};
};
SavedState s_Saved;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

DeviceTexture* DeviceAlloc(int32_t w, int32_t h, int32_t mip, uint32_t flags, int32_t format) {
  return Graphics::AllocTexture(w, h, mip, flags, format);
}
// Stays non-null, as the setter turns null into DeviceAlloc, so it is called without a check.
OverlayTextureAlloc s_Alloc = &DeviceAlloc;

// The overlay's one context keeps it as its renderer data too; kept here so
// the font texture can be asked for with any context current.
ImGuiBackendData* s_Backend = nullptr;
ImGuiBackendData* Backend() { return s_Backend; }

// Leaves out the matrices, which ImGui_ImplKVGfx_SetupRenderState copies. Both have to run before
// RestoreStates.
void SaveStates() {
  s_Saved.cullMode = RenderStateManager::GetRenderState(RS_CULLMODE);
  s_Saved.zTest = RenderStateManager::GetRenderState(RS_ZENABLE) != 0;
  s_Saved.lighting = RenderStateManager::GetRenderState(RS_LIGHTING) != 0;
  s_Saved.fog = RenderStateManager::GetRenderState(RS_FOGENABLE) != 0;
}

// Alpha blending is switched on rather than put back from a saved value; both callers follow with
// PopState.
void RestoreStates() {
  RenderStateManager::SetRenderState(RS_CULLMODE, s_Saved.cullMode);
  RenderStateManager::SetRenderState(RS_ZENABLE, s_Saved.zTest ? 1 : 0);
  RenderStateManager::SetRenderState(RS_LIGHTING, s_Saved.lighting ? 1 : 0);
  RenderStateManager::SetRenderState(RS_FOGENABLE, s_Saved.fog ? 1 : 0);
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 1);
  Graphics::SetMatrices(nullptr, s_Saved.view, s_Saved.projection);
}

void WholeDisplayScissor() {
  Graphics::SetScissor(0, 0, g_Display.backBufferWidth, g_Display.backBufferHeight);
}

}  // namespace

void ImGui_ImplKVGfx_SetTextureAlloc(OverlayTextureAlloc alloc) { s_Alloc = alloc != nullptr ? alloc : &DeviceAlloc; }

void ImGui_ImplKVGfx_Init() {
  ImGuiIO& io = ImGui::GetIO();
  // IM_ALLOC returns raw memory, so the placement new below is what sets fontTexture to null.
  auto* data = static_cast<ImGuiBackendData*>(IM_ALLOC(sizeof(ImGuiBackendData)));
  new (data) ImGuiBackendData();
  io.BackendRendererUserData = data;
  s_Backend = data;
  io.BackendRendererName = "imgui_impl_kv_gfx";
  // Lets ImGui use draw lists with more vertices than a 16-bit index can reach, as long as the
  // renderer adds VtxOffset, which the draw loop does.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
}

DeviceTexture* ImGui_ImplKVGfx_FontTexture() {
  ImGuiBackendData* b = Backend();
  return b != nullptr ? b->fontTexture : nullptr;
}

void ImGui_ImplKVGfx_ReleaseFontsTexture() {
  ImGuiBackendData* b = Backend();
  if (b == nullptr || b->fontTexture == nullptr) return;
  Graphics::FreeTexture(b->fontTexture);
  b->fontTexture = nullptr;
  // May run after the ImGui context is gone, when GetIO could not be called. With a context, the
  // atlas must drop its id for the freed texture.
  if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().Fonts->SetTexID(nullptr);
}

bool ImGui_ImplKVGfx_CreateFontsTexture() {
  ImGuiBackendData* b = Backend();
  // False means that Init has not run; it does not report on the allocation below.
  if (b == nullptr) return false;
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // White texels with the glyphs' coverage as alpha.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  DeviceTexture* t = s_Alloc(w, h, 0, 0, kTextureFormatRGBA8);
  // Four bytes per texel: a 512 by 256 atlas copies 524288 bytes.
  if (t != nullptr) Graphics::CopySurface(t, w, h, pixels, w * h * 4, kTextureFormatRGBA8);
  b->fontTexture = t;
  io.Fonts->SetTexID(static_cast<ImTextureID>(t));
  return true;
}

void ImGui_ImplKVGfx_SetupRenderState() {
  // Copied before SetMatrices below replaces them; RestoreStates reads these copies.
  memcpy(s_Saved.view, g_MatrixBlock.m[kMatrixView], 64);
  memcpy(s_Saved.projection, g_MatrixBlock.m[kMatrixProjection], 64);
  const int32_t w = g_Display.backBufferWidth, h = g_Display.backBufferHeight;
  float view[16];
  memcpy(view, kIdentity, 64);
  if (w != 0 && h != 0) {
    // Moves the origin from the display's centre to its corner. On a 1920 by 1080 display pixel x
    // 0 becomes about -960, which the projection scales by 2/1920 to -1, the left edge.
    view[12] = static_cast<float>(-(w / 2)) - 1.0f / static_cast<float>(w);
    view[13] = static_cast<float>(-(h / 2)) + 1.0f / static_cast<float>(h);
  } else {
    view[12] = static_cast<float>(-(w / 2));
    view[13] = static_cast<float>(-(h / 2));
  }
  // Vertices at z 0 land at 16000, about midway in the range 1 to 32000 that the projection maps
  // to depths 0 to 1.
  view[14] = 16000.0f;
  float projection[16] = {};
  // A display without size would divide by zero below.
  if (w == 0 || h == 0) {
    memcpy(projection, kIdentity, 64);
  } else {
    projection[0] = 2.0f / static_cast<float>(w);
    // The negative height turns y over, so that 0 is the top of the display and y grows downwards.
    projection[5] = 2.0f / static_cast<float>(-h);
    projection[10] = 1.0f / 31999.0f;
    projection[14] = -1.0f / 31999.0f;
    projection[15] = 1.0f;
  }
  Graphics::SetMatrices(kIdentity, view, projection);
  // Without the depth test, the order of drawing alone decides what covers what.
  RenderStateManager::SetRenderState(RS_ZENABLE, 0);
  RenderStateManager::SetRenderState(RS_CULLMODE, 0);
  RenderStateManager::SetRenderState(RS_LIGHTING, 0);
  RenderStateManager::SetRenderState(RS_FOGENABLE, 0);
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 1);
}

void ImGui_ImplKVGfx_RenderDrawData(ImDrawData* d) {
  if (d == nullptr) return;
  const ImVec2 scale = d->FramebufferScale;
  // A minimised window has no area. Returning before PushState keeps push and pop paired.
  if (static_cast<int>(d->DisplaySize.x * scale.x) == 0 || static_cast<int>(d->DisplaySize.y * scale.y) == 0) return;
  RenderStateManager::PushState();
  SaveStates();
  ImGui_ImplKVGfx_SetupRenderState();
  const ImVec2 offset = d->DisplayPos;
  for (int n = 0; n < d->CmdListsCount; ++n) {
    const ImDrawList* list = d->CmdLists[n];
    const ImDrawVert* vtx = list->VtxBuffer.Data;
    const ImDrawIdx* idx = list->IdxBuffer.Data;
    for (int c = 0; c < list->CmdBuffer.Size; ++c) {
      const ImDrawCmd& cmd = list->CmdBuffer[c];
      if (cmd.UserCallback != nullptr) {
        // This callback is a marker value rather than a function, so it must be compared and never
        // called.
        if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
          ImGui_ImplKVGfx_SetupRenderState();
        } else {
          // Runs at its place in the command order, which lets a view change states around its own
          // geometry, as TextureView does.
          cmd.UserCallback(list, &cmd);
        }
        continue;
      }
      // Clip rectangles are in ImGui's display coordinates: at offset 0 and scale 2, an x range of
      // 100 to 300 becomes 200 to 600.
      const float minX = (cmd.ClipRect.x - offset.x) * scale.x, minY = (cmd.ClipRect.y - offset.y) * scale.y;
      const float maxX = (cmd.ClipRect.z - offset.x) * scale.x, maxY = (cmd.ClipRect.w - offset.y) * scale.y;
      if (maxX <= minX || maxY <= minY) continue;
      // Vertices already batched belong to the previous clip rectangle, so they go out before the
      // scissor changes.
      Graphics::FlushBatch();
      Graphics::SetScissor(static_cast<int32_t>(minX), static_cast<int32_t>(minY), static_cast<int32_t>(maxX - minX),
                           static_cast<int32_t>(maxY - minY));
      const auto count = static_cast<int32_t>(cmd.ElemCount);
      if (count <= 0) continue;
      auto* out = static_cast<VertexTextured*>(Graphics::AllocVerts(
          kPrimTriangleList, static_cast<DeviceTexture*>(cmd.TextureId), kVertexFormatTextured, count));
      // Without room for its vertices this command is skipped, and the ones after it still run.
      if (out == nullptr) continue;
      // The indices are expanded, one output vertex for each: a rectangle of 4 vertices and 6
      // indices writes 6. They count from the command's VtxOffset, not from the start of the
      // buffer.
      const ImDrawVert* base = vtx + cmd.VtxOffset;
      const ImDrawIdx* from = idx + cmd.IdxOffset;
      for (int32_t i = 0; i < count; ++i) {
        const ImDrawVert& v = base[from[i]];
        out[i].x = v.pos.x * scale.x;
        out[i].y = v.pos.y * scale.y;
        out[i].z = 0.0f;
        out[i].colour = v.col;
        out[i].u = v.uv.x;
        out[i].v = v.uv.y;
      }
    }
  }
  RestoreStates();
  RenderStateManager::PopState(true);
  // Comes before the scissor is widened, so vertices still batched are not drawn outside the last
  // clip rectangle.
  Graphics::FlushBatch();
  WholeDisplayScissor();
}

// Until DebugDraw_End, coordinates are back-buffer pixels from the top left corner.
void DebugDraw_Begin() {
  RenderStateManager::PushState();
  SaveStates();
  ImGui_ImplKVGfx_SetupRenderState();
}

void DebugDraw_End() {
  RestoreStates();
  RenderStateManager::PopState(true);
}

namespace {

// TrueType stores numbers high byte first: the bytes 0, 1, 2, 3 read as 66051. Widening each byte
// before the shift keeps the top one out of a signed int's sign bit.
uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The font's table directory and every table it lists lie inside the
// image: the rasteriser reads them without knowing the image's size.
bool TablesFit(const uint8_t* image, uint32_t size, int32_t start) {
  // stb_truetype gives a negative offset for data it does not know as a font. The 12 is the size
  // of the header before the table directory; sums are done in 64 bits so that huge offsets cannot
  // wrap round.
  if (start < 0 || uint64_t{static_cast<uint32_t>(start)} + 12 > size) return false;
  const uint8_t* font = image + start;
  const uint32_t tables = (uint32_t{font[4]} << 8) | font[5];
  const uint64_t directory = uint64_t{static_cast<uint32_t>(start)} + 12;
  // Each directory entry takes 16 bytes, so a font at offset 0 with 10 tables needs at least 172.
  if (directory + uint64_t{tables} * 16 > size) return false;
  for (uint32_t i = 0; i < tables; ++i) {
    const uint8_t* entry = image + directory + uint64_t{i} * 16;
    // Table offsets count from the start of the image, not of the font, which matters in a
    // collection. In an image of 1000 bytes, offset 900 with length 200 is refused.
    if (uint64_t{BigEndian32(entry + 8)} + BigEndian32(entry + 12) > size) return false;
  }
  return true;
}

// Whether the atlas can build a font from the image: ImGui asserts rather
// than fail on anything else.
bool UsableFont(const uint8_t* image, uint32_t size, int32_t pixelSize) {
  // A collection's header and first offset take 16 bytes.
  if (image == nullptr || size < 16 || pixelSize <= 0) return false;
  const int32_t start = stbtt_GetFontOffsetForIndex(image, 0);
  // Has to come before stbtt_InitFont, which follows the table offsets without a bound.
  if (!TablesFit(image, size, start)) return false;
  stbtt_fontinfo info;
  return stbtt_InitFont(&info, image, start) != 0;
}

}  // namespace

bool DebugOverlay_QueueFont(uint8_t* image, uint32_t size, int32_t pixelSize, int32_t glyphRanges) {
  // Ownership passes in either case: after false the image is already deleted, and the caller must
  // not touch it.
  if (!UsableFont(image, size, pixelSize)) {
    delete[] image;
    return false;
  }
  // Added at the head, so of two fonts waiting the later one is merged first.
  s_FontQueue = new PendingFont{s_FontQueue, image, size, pixelSize, glyphRanges};
  return true;
}

const uint16_t* DebugOverlay_GlyphRanges(int32_t id) {
  ImFontAtlas* a = ImGui::GetIO().Fonts;
  switch (id) {
    case 0: {
      // This ImGui has no Greek table of its own: Latin, then Greek and Coptic.
      static const ImWchar kGreek[] = {0x0020, 0x00FF, 0x0370, 0x03FF, 0};
      // Pairs of first and last code point, ended by 0. Static because the atlas keeps the pointer
      // and reads it when it builds.
      return kGreek;
    }
    case 1: return a->GetGlyphRangesKorean();
    case 2: return a->GetGlyphRangesJapanese();
    case 3: return a->GetGlyphRangesChineseFull();
    case 4: return a->GetGlyphRangesChineseSimplifiedCommon();
    case 5: return a->GetGlyphRangesCyrillic();
    case 6: return a->GetGlyphRangesThai();
    case 7: return a->GetGlyphRangesVietnamese();
    default: return a->GetGlyphRangesDefault();
  }
}

// Call it between ImGui frames, since the atlas is locked from NewFrame to the frame's end.
void DebugOverlay_ProcessFontQueue() {
  while (s_FontQueue != nullptr) {
    PendingFont* f = s_FontQueue;
    s_FontQueue = f->next;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // Merging needs a font to merge into.
    if (atlas->Fonts.Size == 0) atlas->AddFontDefault();
    ImFontConfig config;
    // Adds the glyphs to the font already in the atlas instead of making a separate one.
    config.MergeMode = true;
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 2;
    config.OversampleV = 1;
    config.PixelSnapH = false;
    config.GlyphMaxAdvanceX = FLT_MAX;
    config.RasterizerMultiply = 1.0f;
    config.EllipsisChar = static_cast<ImWchar>(-1);
    const ImWchar* ranges = DebugOverlay_GlyphRanges(f->glyphRanges);
    atlas->AddFontFromMemoryTTF(f->image, static_cast<int>(f->size), static_cast<float>(f->pixelSize), &config, ranges);
    atlas->Build();
    ImGuiBackendData* b = Backend();
    // A new build moves glyphs about in the atlas, so an existing texture no longer matches it.
    // With no texture yet, the first ImGui_ImplKVGfx_CreateFontsTexture picks up the merged
    // glyphs.
    if (b != nullptr && b->fontTexture != nullptr) {
      ImGui_ImplKVGfx_ReleaseFontsTexture();
      ImGui_ImplKVGfx_CreateFontsTexture();
    }
    delete[] f->image;
    delete f;
  }
}
