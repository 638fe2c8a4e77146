/*
 * Runs a filter's shader over what layers have drawn, in one of two ways. For a single layer,
 * FilterPass_LayerBegin sends the drawing to a temporary surface and FilterPass_LayerEnd draws
 * that surface through the shader onto the previous target. Otherwise only the end does work: it
 * filters the whole target into a temporary surface and copies the result back. The host's surface
 * field carries the choice from begin to end, and the two calls must pair up, since the end undoes
 * the target and render state the begin set. FilterPass_Install connects both to the host methods.
 */
#include "Files/Graphics/Graphics_FilterPass.h"

#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_EffectSurfaces.h"
#include "Files/Graphics/Graphics_EffectsManager.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_ShaderRecord.h"
#include "Files/Graphics/Graphics_Surface.h"

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A host without the member counts as false.
bool SingleLayer(FilterHost* host) {
  const RValue* v = GetStructMemberIfSet(host, "kvAffectsSingleLayerOnly");
  return v != nullptr && RValueToBool(v);
}

// The saved view and projection on a camera, applied.
void ApplyOn(CCamera* camera, const FilterHost* host) {
  if (camera == nullptr) return;
  camera->SetViewMatrix(host->savedView);
  camera->SetProjMatrix(host->savedProjection);
  camera->Apply();
}

void SetTransforms(const float* world, const float* view, const float* projection) {
  Graphics::SetMatrix(kMatrixWorld, world);
  Graphics::SetMatrix(kMatrixView, view);
  Graphics::SetMatrix(kMatrixProjection, projection);
}

// A surface's colour over the whole target under identity transforms.
void DrawCovering(int32_t surface, int32_t width, int32_t height) {
  const int32_t texture = GR_Surface_GetTexture(surface);
  // Under identity transforms the target spans -1 to 1 on both axes, so the quad starts at the top
  // left corner (-1, 1) and is scaled by 2 / size. A texture 640 wide gets 0.003125 per pixel,
  // which adds up to 2. The negative y scale makes it run downwards.
  if (texture >= 0 && width > 0 && height > 0)
    GR_Texture_DrawExt(texture, 0xFFFFFF, 0, 0, -1, 1, 2.0f / static_cast<float>(width),
                       -2.0f / static_cast<float>(height), 0, 1);
  // Draws the quad now, while the caller's shader, target and transforms are still in force.
  Graphics::FlushBatch();
}

CShader* ShaderOf(FilterHost* host) {
  // The record is kept after the first successful lookup. While it is null, each call tries again.
  if (host->shaderRecord == nullptr && host->definition != nullptr && host->definition->shaderOrScript != nullptr)
    host->shaderRecord = Shader_Get(Shader_Find(host->definition->shaderOrScript));
  return host->shaderRecord;
}

int32_t CreateTemp(int32_t width, int32_t height) { return GR_Surface_Create(width, height, -1, kSurfaceRGBA8Unorm); }
void FreeTemp(int32_t id) { GR_Surface_Free(id, false); }
const TempSurfaceOps kDeviceSurfaces = {&CreateTemp, &GR_Surface_Exists, &FreeTemp};

}  // namespace

void FilterPass_LayerBegin(FilterHost* host) {
  // Returning here leaves the host's surface as it was, normally -1, which makes the end filter
  // the whole target.
  if (host->m_members == nullptr || !SingleLayer(host)) return;
  // The temporary surface takes the size of the bound target, so the layer comes back at the same
  // scale. The window size stands in when no surface is bound.
  const int32_t bound = g_Surfaces.slots[0];
  int32_t width = g_Display.windowWidth, height = g_Display.windowHeight;
  if (bound != -1 && GR_Surface_Exists(bound)) {
    width = GR_Surface_GetWidth(bound);
    height = GR_Surface_GetHeight(bound);
  }
  host->surface = EffectsManager::AcquireTempSurface(width, height);
  // The matrices are copied before the target changes, so that the layer can be drawn with the
  // same transforms on the new one.
  memcpy(host->savedWorld, g_MatrixBlock.m[kMatrixWorld], sizeof host->savedWorld);
  memcpy(host->savedView, g_MatrixBlock.m[kMatrixView], sizeof host->savedView);
  // The camera uploads its projection with y negated: undo that to get its own.
  memcpy(host->savedProjection, g_MatrixBlock.m[kMatrixProjection], sizeof host->savedProjection);
  // These are the second entries of each group of four, the ones that feed y.
  for (int k : {1, 5, 9, 13}) host->savedProjection[k] = -host->savedProjection[k];
  // Without its surface the layer draws unfiltered, and "layer_end" sees -1.
  if (host->surface == -1 || !GR_Surface_SetTarget(0, host->surface, -1)) {
    EffectsManager::ReleaseTempSurface(host->surface);
    host->surface = -1;
    return;
  }
  Graphics::FlushBatch();
  Graphics::Clear(0, 0, 7, 1.0f);
  Graphics::SetMatrix(kMatrixWorld, host->savedWorld);
  ApplyOn(CameraStore.current, host);
  // Popped by FilterPass_LayerEnd when the host's surface isn't -1. The failure return above comes
  // before this push, so the two stay balanced.
  RenderStateManager::PushState();
  // Only this one blend setup gets separate alpha factors. Any other choice made earlier is left
  // alone.
  if (RenderStateManager::GetRenderState(RS_SEPARATEALPHABLENDENABLE) == 0 &&
      RenderStateManager::GetRenderState(RS_SRCBLEND) == 5 && RenderStateManager::GetRenderState(RS_DESTBLEND) == 6) {
    RenderStateManager::SetRenderState(RS_SEPARATEALPHABLENDENABLE, 1);
    RenderStateManager::SetRenderState(RS_SRCBLENDALPHA, 8);
    RenderStateManager::SetRenderState(RS_DESTBLENDALPHA, 2);
  }
}

void FilterPass_LayerEnd(FilterHost* host) {
  // Read before the target is reset below: for a single layer this is the temporary surface, and
  // its id is still needed as the source of the draw.
  const int32_t target = g_Surfaces.slots[0];
  if (target == -1 || !GR_Surface_Exists(target)) return;
  const int32_t width = GR_Surface_GetWidth(target), height = GR_Surface_GetHeight(target);
  // Goes by the surface, not by the member, so a script that changes the member between begin and
  // end can't upset the pairing.
  const bool single = host->surface != -1;
  int32_t temp = -1;
  if (single) {
    RenderStateManager::PopState(false);
    GR_Surface_ResetTarget();
    Graphics::SetMatrix(kMatrixWorld, host->savedWorld);
    ApplyOn(Camera_GetFallback(), host);
  } else {
    temp = EffectsManager::AcquireTempSurface(width, height);
  }
  CShader* remembered = g_ShaderState.requested;
  RenderStateManager::PushState();
  const float depth = GR_Depth;
  float world[16], view[16], projection[16];
  // For a single layer this comes after its transforms were put back, so these copies hold the
  // values later drawing should find.
  memcpy(world, g_MatrixBlock.m[kMatrixWorld], sizeof world);
  memcpy(view, g_MatrixBlock.m[kMatrixView], sizeof view);
  memcpy(projection, g_MatrixBlock.m[kMatrixProjection], sizeof projection);
  const CCamera* camera = CameraStore.current;
  const float camX = camera != nullptr ? camera->viewX : 0.0f, camY = camera != nullptr ? camera->viewY : 0.0f;
  // Never sample the target while drawing into it: no copy, no filter.
  if (!single && (temp == -1 || !GR_Surface_SetTarget(0, temp, -1))) {
    RenderStateManager::PopState(false);
    EffectsManager::ReleaseTempSurface(temp);
    return;
  }
  Shader_SetRequested(ShaderOf(host));
  // Has to come before WriteUniforms, which writes into whichever shader is current.
  Shader_ApplyCurrent();
  RenderStateManager::SetRenderState(RS_ZENABLE, 0);
  RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
  // With blending off the filtered copy replaces pixels exactly. A single layer turns it on again
  // below, because it has to mix with what is already on the target.
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 0xFFFFFFFF);
  RenderStateManager::SetRenderState(RS_CULLMODE, 0);
  SetTransforms(kIdentity, kIdentity, kIdentity);
  host->WriteUniforms(width, height, camX, camY, single);
  if (single) {
    RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 1);
    RenderStateManager::SetRenderState(RS_SEPARATEALPHABLENDENABLE, 0);
    RenderStateManager::SetRenderState(RS_SRCBLEND, 2);
    RenderStateManager::SetRenderState(RS_DESTBLEND, 6);
  }
  GR_Depth = 0;
  int32_t sx, sy, sw, sh;
  // The four numbers are used only when the hook returned true, so they need no initial values.
  if (g_FilterPass.viewScissor != nullptr && g_FilterPass.viewScissor(&sx, &sy, &sw, &sh))
    Graphics::SetScissor(sx, sy, sw, sh);
  DrawCovering(target, width, height);
  if (single) {
    // DrawCovering has flushed by now, so nothing queued still needs this surface.
    EffectsManager::ReleaseTempSurface(host->surface);
    host->surface = -1;
  } else {
    // The temporary surface now holds the filtered picture. It goes back onto the original target
    // without a shader and with blending still off, so it overwrites the unfiltered one.
    GR_Surface_ResetTarget();
    if (Graphics::HasDevice()) {
      Graphics::FlushBatch();
      GR_Port_Set(0, 0, width, height);
      Graphics::SetViewPort(0, 0, width, height);
      SetTransforms(kIdentity, kIdentity, kIdentity);
      Shader_SetRequested(nullptr);
      Shader_ApplyCurrent();
      DrawCovering(temp, width, height);
    }
    EffectsManager::ReleaseTempSurface(temp);
  }
  RenderStateManager::PopState(true);  // also gives back the stages the sampler parameters took
  Shader_SetRequested(remembered);
  Shader_ApplyCurrent();
  GR_Depth = depth;
  SetTransforms(world, view, projection);
}

void FilterPass_Install() {
  g_FilterPass.layerBegin = &FilterPass_LayerBegin;
  g_FilterPass.layerEnd = &FilterPass_LayerEnd;
  g_FilterPass.freeSurface = &FreeTemp;
  TempSurfaces_SetOps(&kDeviceSurfaces);
}

// Clears every hook, including viewScissor, which FilterPass_Install doesn't set. Installing again
// therefore doesn't bring that one back.
void FilterPass_Uninstall() {
  g_FilterPass = {};
  TempSurfaces_SetOps(nullptr);
}
