#pragma once
// The device side of a texture as far as the display needs it: the GPU
// objects of a texture, the stage bindings, the render-target stack and the
// two fixed textures of the device (the screen texture each frame is drawn
// into and the white fallback). Main thread only.
#include <cstdint>
#include <vector>

#include "Files/Graphics/Graphics_Device.h"
#include "Host/Gpu/Gpu.h"

constexpr int32_t kTextureFormatRGBA8 = 6;
constexpr int32_t kTextureFormatDepth = 8;

struct DeviceTexture : TextureRecord {
  std::vector<uint32_t> pixels;  // kept, so the GPU objects can be made again
  host::gpu::Handle texture = 0, view = 0, targetView = 0;
  DeviceTexture* depth = nullptr;  // the depth texture of a colour target
  host::gpu::Handle depthTexture = 0, depthView = 0;
};

constexpr int32_t kTargetStackLevels = 9;
struct RenderTargetLevel {
  DeviceTexture* colour[4];
  DeviceTexture* depth;
};
struct RenderTargetStack {
  RenderTargetLevel levels[kTargetStackLevels] = {};
  int32_t current = 0;
};
extern RenderTargetStack g_TargetStack;

namespace Graphics {
// A colour texture that can be drawn into, with a depth-stencil texture
// beside it; null when the device refuses it.
DeviceTexture* CreateTargetTexture(int32_t width, int32_t height);
DeviceTexture* CreateTexture(int32_t width, int32_t height, const uint32_t* pixels);
void FreeTexture(DeviceTexture* texture);
// Drops the GPU objects (they are made again when next bound).
void FlushDeviceTexture(DeviceTexture* texture);

void SetTexture(int32_t stage, DeviceTexture* texture);
void UnbindAllStages();
// The device is gone: no stage holds a texture any more.
void ForgetStageBindings();
void SetBaseTextureStage(int32_t stage);

void RecreateScreenTextures();
void FreeScreenTextures();

// Binds the current level of the render-target stack; an empty level is
// the back buffer.
void ApplyRenderTargets();
void PushTargetLevel();
void PopTargetLevel();

// Reads a rectangle (top row first) of a colour target or, for null, the
// screen texture: a new engine block, or null.
uint32_t* ReadPixels(DeviceTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h);
}  // namespace Graphics
