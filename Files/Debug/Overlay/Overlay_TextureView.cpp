/*
 * Draws the "Textures" debug window: a slider picks a texture by index, and the view shows its
 * properties, its image and a magnified tooltip under the mouse. ImGui renders its draw lists
 * after the window code has run, so Draw cannot set render states directly. It puts callbacks
 * between the draw commands instead, and these save, change and restore the sampler filter and
 * blend states at render time. The saved values live in the view, one set for both window and
 * tooltip, so each save needs its restore before the next save runs.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "Files/Debug/Overlay/Overlay_Views.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureGroup.h"

namespace {
// Draw passes this as the callback data, so the view must stay alive until the draw lists have
// been rendered.
TextureView* Of(const ImDrawCmd* cmd) { return static_cast<TextureView*>(cmd->UserCallbackData); }

ImU32 Opaque(const float* c) {
  return IM_COL32(static_cast<int>(c[0] * 255.0f), static_cast<int>(c[1] * 255.0f), static_cast<int>(c[2] * 255.0f),
                  255);
}

// Squares are drawn whole, so the last ones can reach past w or h: a height of 100 with squares of
// 32 covers 128. The square size must be above 0 for the loops to end.
void Checkerboard(ImDrawList* dl, ImVec2 origin, float w, float h, float square, ImU32 light, ImU32 dark) {
  int row = 0;
  for (float y = 0; y < h; y += square, ++row) {
    int col = 0;
    for (float x = 0; x < w; x += square, ++col) {
      dl->AddRectFilled(ImVec2(origin.x + x, origin.y + y), ImVec2(origin.x + x + square, origin.y + y + square),
                        ((row + col) & 1) == 0 ? light : dark);
    }
  }
}

void Row(const char* label, const char* format, ...) IM_FMTARGS(2);
// Fills both cells of a line and moves on, so it needs the two-column layout to be in force.
void Row(const char* label, const char* format, ...) {
  ImGui::TextUnformatted(label);
  ImGui::NextColumn();
  va_list args;
  va_start(args, format);
  ImGui::TextV(format, args);
  va_end(args);
  ImGui::NextColumn();
}

// The group's loading stays off for the view's drawing, whichever way it ends.
class NoAutomaticLoading {
 public:
  NoAutomaticLoading() : saved_(g_TextureLoader.implicitMode) { g_TextureLoader.implicitMode = false; }
  ~NoAutomaticLoading() { g_TextureLoader.implicitMode = saved_; }
  // A copy would write the saved mode back a second time when destroyed.
  NoAutomaticLoading(const NoAutomaticLoading&) = delete;
  NoAutomaticLoading& operator=(const NoAutomaticLoading&) = delete;

 private:
  bool saved_;
};
}  // namespace

// The width is half the first power of two that is at least the space available: 500 gives 256,
// and so does exactly 512. The height keeps the texture's proportions, so 1024 by 512 is shown as
// 256 by 128. A texture without width gets height 0.
void TextureView_ImageSize(float available, int32_t width, int32_t height, float* w, float* h) {
  float p = 1.0f;
  while (p < available) p *= 2.0f;
  *w = p / 2.0f;
  *h = width > 0 ? static_cast<float>(height) * *w / static_cast<float>(width) : 0.0f;
}

// Works in units of the image as shown, not in texels. Zoom 1 takes a region of 64 and shows it
// 128 wide; zoom 3 takes 16 and shows it 256 wide.
ZoomRegion TextureView_ZoomRegion(int32_t zoom, float mx, float my, float w, float h) {
  // The mask keeps the shift below 32, as a larger one is undefined.
  const float z = static_cast<float>(1u << (static_cast<uint32_t>(zoom) & 31u));
  ZoomRegion r;
  r.region = 128.0f / z;
  // Centres the region on the mouse but holds it inside the image. An image smaller than the
  // region pins it to 0, where the inner max keeps the clamp's bounds in order.
  r.rx = std::clamp(mx - r.region / 2.0f, 0.0f, std::max(w - r.region, 0.0f));
  r.ry = std::clamp(my - r.region / 2.0f, 0.0f, std::max(h - r.region, 0.0f));
  r.side = static_cast<int32_t>(std::min(z * 64.0f, 256.0f));
  return r;
}

void TextureView::SaveFilterUsePoint(const ImDrawList*, const ImDrawCmd* cmd) {
  TextureView* v = Of(cmd);
  // Read before the two sets below, or RestoreFilter would put back the view's own values.
  v->savedFilter[0] = RenderStateManager::GetSamplerState(0, SS_MAGFILTER);
  v->savedFilter[1] = RenderStateManager::GetSamplerState(0, SS_MINFILTER);
  RenderStateManager::SetSamplerState(0, SS_MAGFILTER, 0);
  RenderStateManager::SetSamplerState(0, SS_MINFILTER, 0);
}

// Queued whether or not alpha drawing is on, so RestoreBlend has values to put back either way.
void TextureView::SaveBlend(const ImDrawList*, const ImDrawCmd* cmd) {
  TextureView* v = Of(cmd);
  v->savedBlend[0] = RenderStateManager::GetRenderState(RS_SRCBLEND);
  v->savedBlend[1] = RenderStateManager::GetRenderState(RS_SRCBLENDALPHA);
  v->savedBlend[2] = RenderStateManager::GetRenderState(RS_DESTBLEND);
  v->savedBlend[3] = RenderStateManager::GetRenderState(RS_DESTBLENDALPHA);
}

// Saves nothing itself and relies on SaveBlend earlier in the same list.
void TextureView::UseAlphaBlend(const ImDrawList*, const ImDrawCmd*) {
  RenderStateManager::SetRenderState(RS_SRCBLEND, 1);
  RenderStateManager::SetRenderState(RS_SRCBLENDALPHA, 1);
  RenderStateManager::SetRenderState(RS_DESTBLEND, 5);
  RenderStateManager::SetRenderState(RS_DESTBLENDALPHA, 2);
}

void TextureView::RestoreBlend(const ImDrawList*, const ImDrawCmd* cmd) {
  const TextureView* v = Of(cmd);
  RenderStateManager::SetRenderState(RS_SRCBLEND, v->savedBlend[0]);
  RenderStateManager::SetRenderState(RS_SRCBLENDALPHA, v->savedBlend[1]);
  RenderStateManager::SetRenderState(RS_DESTBLEND, v->savedBlend[2]);
  RenderStateManager::SetRenderState(RS_DESTBLENDALPHA, v->savedBlend[3]);
}

void TextureView::RestoreFilter(const ImDrawList*, const ImDrawCmd* cmd) {
  const TextureView* v = Of(cmd);
  RenderStateManager::SetSamplerState(0, SS_MAGFILTER, v->savedFilter[0]);
  RenderStateManager::SetSamplerState(0, SS_MINFILTER, v->savedFilter[1]);
}

void TextureView::Draw() {
  // Declared first so that it covers the texture lookup below and is undone on each way out.
  NoAutomaticLoading noLoading;
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
  if (!ImGui::Begin("Textures", &open, 0)) {
    AfterWindow();
    ImGui::End();
    return;
  }
  ImGui::Columns(2);
  CTexture* t = GR_Texture_GetForDraw(textureIndex, false, false, false, true);
  ImGui::TextUnformatted("Texture Index");
  ImGui::NextColumn();
  // With no textures the upper limit would be -1; the max keeps the slider's range valid.
  ImGui::SliderInt("##1", &textureIndex, 0, std::max(g_Textures.count() - 1, 0), "%d");
  ImGui::NextColumn();
  if (t == nullptr) {
    // Leaves the two-column layout before the message and the end of the window.
    ImGui::Columns(1);
    ImGui::TextUnformatted("texture is NULL");
    AfterWindow();
    ImGui::End();
    return;
  }
  const TextureGroup* group = nullptr;
  int32_t inGroup = -1;
  // The bounds are tested before the index is used, and a group slot not in use counts as no
  // group.
  if (t->textureGroup >= 0 && t->textureGroup < g_TextureGroups.count() &&
      g_TextureGroups.groups[static_cast<size_t>(t->textureGroup)].inUse != 0) {
    group = &g_TextureGroups.groups[static_cast<size_t>(t->textureGroup)];
    const auto at = std::find(group->textures.begin(), group->textures.end(), textureIndex);
    if (at != group->textures.end()) inGroup = static_cast<int32_t>(at - group->textures.begin());
  }
  Row("width", "%d", t->width);
  Row("height", "%d", t->height);
  Row("group", "%s", group != nullptr && group->name != nullptr ? group->name : "<unknown>");
  Row("index in group", "%d", inGroup);
  Row("num mips", "%d", t->maxMip);
  ImGui::Columns(1);
  ImGui::Checkbox("Grid Enable", &grid);
  ImGui::SameLine();
  ImGui::ColorEdit3("dark", dark, ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoInputs);
  ImGui::SameLine();
  ImGui::ColorEdit3("light", light, ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoInputs);
  ImGui::SameLine();
  ImGui::Checkbox("Draw Alpha Enable", &drawAlpha);
  ImGui::SameLine();
  ImGui::Checkbox("Tooltip Zoom Enable", &tooltipZoom);
  ImGui::TextUnformatted("zoom");
  ImGui::SameLine();
  ImGui::SliderInt("##2", &zoom, 1, 5, "%d");
  float W = 0, H = 0;
  TextureView_ImageSize(ImGui::GetContentRegionAvail().x, t->width, t->height, &W, &H);
  const ImU32 lightColour = Opaque(light), darkColour = Opaque(dark);
  // The overlay's renderer casts this id back to a DeviceTexture pointer, so it has to be the GPU
  // object and not the CTexture.
  ImTextureID image = static_cast<ImTextureID>(t->gpuObject);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // From here to RestoreFilter the order of the calls is the order at render time: save,
  // background, blend change, image, restore.
  dl->AddCallback(&TextureView::SaveFilterUsePoint, this);
  dl->AddCallback(&TextureView::SaveBlend, this);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  if (grid && H > 0.0f) Checkerboard(dl, origin, W, H, 32.0f, lightColour, darkColour);
  if (drawAlpha) {
    // The white lies over the grid and goes down with the normal blend; the image then follows
    // with the changed one.
    dl->AddRectFilled(origin, ImVec2(origin.x + W, origin.y + H), 0xFFFFFFFF);
    dl->AddCallback(&TextureView::UseAlphaBlend, this);
  }
  dl->AddImage(image, origin, ImVec2(origin.x + W, origin.y + H), ImVec2(0, 0), ImVec2(1, 1), 0xFFFFFFFF);
  // Must follow the image in the list, or the image would be drawn with the old states.
  dl->AddCallback(&TextureView::RestoreBlend, this);
  dl->AddCallback(&TextureView::RestoreFilter, this);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // AddImage makes no ImGui item that could be hovered, so the mouse is tested against the
  // rectangle by hand.
  if (tooltipZoom && mouse.x >= origin.x && mouse.y >= origin.y && mouse.x <= origin.x + W && mouse.y <= origin.y + H) {
    const ZoomRegion r = TextureView_ZoomRegion(zoom, mouse.x - origin.x, mouse.y - origin.y, W, H);
    ImGui::BeginTooltip();
    const auto S = static_cast<float>(r.side);
    ImDrawList* tl = ImGui::GetWindowDrawList();
    // A tooltip is a window with a draw list of its own, so it needs its own callbacks. The two
    // lists are rendered one after the other, which lets them use the same saved fields.
    tl->AddCallback(&TextureView::SaveFilterUsePoint, this);
    tl->AddCallback(&TextureView::SaveBlend, this);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (grid) Checkerboard(tl, at, S, S, 16.0f, lightColour, darkColour);
    if (drawAlpha) {
      tl->AddRectFilled(at, ImVec2(at.x + S, at.y + S), 0xFFFFFFFF);
      tl->AddCallback(&TextureView::UseAlphaBlend, this);
    }
    // Dividing by the shown size gives texture coordinates: in a width of 256, a region of 16
    // starting at 64 runs from 0.25 to 0.3125. The image lands on the grid because the cursor has
    // not moved since it was read.
    ImGui::Image(image, ImVec2(S, S), ImVec2(r.rx / W, r.ry / H), ImVec2((r.rx + r.region) / W, (r.ry + r.region) / H),
                 ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));
    tl->AddCallback(&TextureView::RestoreBlend, this);
    tl->AddCallback(&TextureView::RestoreFilter, this);
    ImGui::EndTooltip();
  }
  AfterWindow();
  ImGui::End();
}

// The caller owns the new view.
OverlayView* NewTextureView() { return new TextureView(); }
