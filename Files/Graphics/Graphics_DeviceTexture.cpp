#include "Files/Graphics/Graphics_DeviceTexture.h"

#include <cstring>

#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Platform/MemoryManager.h"

using namespace host::gpu;

RenderTargetStack g_TargetStack;

namespace {
int32_t s_BaseStage = 0;
DeviceTexture* s_Bound[8] = {};

bool MakeObjects(DeviceTexture* t) {
  if (!Graphics::HasDevice()) return false;
  const uint32_t* pixels = t->pixels.empty() ? nullptr : t->pixels.data();
  if (t->texture != 0) return true;
  Device* dev = Graphics::Dev();
  Texture2DDesc desc;
  desc.width = t->width;
  desc.height = t->height;
  desc.format = Format::RGBA8Unorm;
  desc.bind = kBindShaderResource;
  const bool target = t->depth != nullptr;
  if (target) desc.bind |= kBindRenderTarget;
  GR_CHECK(dev->CreateTexture2D(desc, pixels, t->width * 4, &t->texture), "GR_D3D_Device->CreateTexture2D");
  if (t->texture == 0) return false;
  GR_CHECK(dev->CreateShaderResourceView(t->texture, &t->view), "GR_D3D_Device->CreateShaderResourceView");
  if (target) {
    GR_CHECK(dev->CreateRenderTargetView(t->texture, &t->targetView), "GR_D3D_Device->CreateRenderTargetView");
    Texture2DDesc dd;
    dd.width = t->width;
    dd.height = t->height;
    dd.format = Format::D24UnormS8;
    dd.bind = kBindDepthStencil;
    DeviceTexture* d = t->depth;
    GR_CHECK(dev->CreateTexture2D(dd, nullptr, 0, &d->texture), "GR_D3D_Device->CreateTexture2D");
    if (d->texture != 0) {
      GR_CHECK(dev->CreateDepthStencilView(d->texture, &d->targetView), "GR_D3D_Device->CreateDepthStencilView");
    }
  }
  return true;
}

void ReleaseObjects(DeviceTexture* t) {
  if (t == nullptr) return;
  if (Graphics::HasDevice()) {
    for (Handle h : {t->targetView, t->view, t->texture}) {
      if (h != 0) Graphics::Dev()->Release(h);
    }
  }
  t->texture = t->view = t->targetView = 0;
}

void Unbind(DeviceTexture* t) {
  for (int32_t s = 0; s < 8; ++s) {
    if (s_Bound[s] == t) {
      s_Bound[s] = nullptr;
      g_StageBound[s] = false;
      if (Graphics::HasDevice()) Graphics::Dev()->SetShaderResource(static_cast<uint32_t>(s), 0);
    }
  }
  for (RenderTargetLevel& level : g_TargetStack.levels) {
    for (DeviceTexture*& c : level.colour) {
      if (c == t) c = nullptr;
    }
    if (level.depth == t) level.depth = nullptr;
  }
}
}  // namespace

namespace Graphics {

DeviceTexture* CreateTargetTexture(int32_t width, int32_t height) {
  auto* t = new DeviceTexture();
  t->format = kTextureFormatRGBA8;
  t->width = width;
  t->height = height;
  t->depth = new DeviceTexture();
  t->depth->format = kTextureFormatDepth;
  t->depth->width = width;
  t->depth->height = height;
  if (!MakeObjects(t)) {
    FreeTexture(t);
    return nullptr;
  }
  return t;
}

DeviceTexture* CreateTexture(int32_t width, int32_t height, const uint32_t* pixels) {
  auto* t = new DeviceTexture();
  t->format = kTextureFormatRGBA8;
  t->width = width;
  t->height = height;
  if (pixels != nullptr) t->pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
  if (!MakeObjects(t)) {
    delete t;
    return nullptr;
  }
  return t;
}

void FlushDeviceTexture(DeviceTexture* t) {
  if (t == nullptr) return;
  Unbind(t);
  ReleaseObjects(t->depth);
  ReleaseObjects(t);
}

void FreeTexture(DeviceTexture* t) {
  if (t == nullptr) return;
  RenderStateManager::ForgetTexture(t);
  FlushDeviceTexture(t);
  if (t->depth != nullptr) {
    RenderStateManager::ForgetTexture(t->depth);
    Unbind(t->depth);
    delete t->depth;
  }
  delete t;
}

void SetTexture(int32_t stage, DeviceTexture* t) {
  if (stage < 0 || stage >= 8 || !HasDevice()) return;
  if (t != nullptr && t->texture == 0) MakeObjects(t);
  if (s_Bound[stage] == t) return;
  // A texture arriving on an empty stage needs that stage's sampler.
  if (!g_StageBound[stage] && t != nullptr) g_D3DDirty |= DIRTY_SAMPLER0 << stage;
  s_Bound[stage] = t;
  g_StageBound[stage] = t != nullptr;
  Dev()->SetShaderResource(static_cast<uint32_t>(stage), t != nullptr ? t->view : 0);
}

void UnbindAllStages() {
  for (int32_t s = 0; s < 8; ++s) SetTexture(s, g_Display.fallbackTexture);
}

void SetBaseTextureStage(int32_t stage) { s_BaseStage = stage; }

void ForgetStageBindings() {
  for (int32_t s = 0; s < 8; ++s) {
    s_Bound[s] = nullptr;
    g_StageBound[s] = false;
  }
}

void RecreateScreenTextures() {
  FreeScreenTextures();
  g_Display.screenTexture = CreateTargetTexture(g_Display.backBufferWidth, g_Display.backBufferHeight);
  uint32_t white[16 * 16];
  memset(white, 0xFF, sizeof(white));
  g_Display.fallbackTexture = CreateTexture(16, 16, white);
  g_Display.screenTexturesPresent = g_Display.screenTexture != nullptr && g_Display.fallbackTexture != nullptr;
}

void FreeScreenTextures() {
  FreeTexture(g_Display.screenTexture);
  FreeTexture(g_Display.fallbackTexture);
  g_Display.screenTexture = g_Display.fallbackTexture = nullptr;
  g_Display.screenTexturesPresent = false;
}

void ApplyRenderTargets() {
  if (!HasDevice()) return;
  const RenderTargetLevel& level = g_TargetStack.levels[g_TargetStack.current];
  Handle views[4];
  uint32_t count = 0;
  for (DeviceTexture* c : level.colour) {
    if (c != nullptr && c->targetView != 0) views[count++] = c->targetView;
  }
  if (count == 0) {
    Dev()->SetRenderTargets(1, &g_Display.backBufferView, 0);
    return;
  }
  const Handle depth = level.depth != nullptr && level.depth->depth != nullptr ? level.depth->depth->targetView : 0;
  Dev()->SetRenderTargets(count, views, depth);
}

void PushTargetLevel() {
  if (g_TargetStack.current >= kTargetStackLevels - 1) return;
  g_TargetStack.levels[g_TargetStack.current + 1] = g_TargetStack.levels[g_TargetStack.current];
  ++g_TargetStack.current;
}

void PopTargetLevel() {
  if (g_TargetStack.current > 0) --g_TargetStack.current;
}

uint32_t* ReadPixels(DeviceTexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!HasDevice() || w <= 0 || h <= 0) return nullptr;
  if (t == nullptr) t = g_Display.screenTexture;
  if (t == nullptr || t->texture == 0) return nullptr;
  // A rectangle that leaves the texture is refused, not clipped.
  if (x < 0 || y < 0 || w > t->width - x || h > t->height - y) return nullptr;
  FlushBatch();
  auto* out = static_cast<uint32_t*>(
      MemoryManager::Alloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, __FILE__, __LINE__, false));
  if (Failed(Dev()->ReadTexture(t->texture, x, y, w, h, out))) {
    MemoryManager::Free(out);
    return nullptr;
  }
  return out;
}

}  // namespace Graphics
