#pragma once
// The device side of every texture: format, size, the kept pixels or file
// image, and the GPU objects made from them on first use (and dropped and
// made again later); the stage bindings, the render-target stack, pixel
// copies in and out, and the two fixed textures of the device (the screen
// texture each frame is drawn into and the white fallback). Main thread only.
#include <cstdint>
#include <vector>

#include "Files/Graphics/Graphics_Device.h"
#include "Host/Gpu/Gpu.h"

// Format codes.
constexpr int32_t kTextureFormatDXT1 = 1;
constexpr int32_t kTextureFormatDXT5 = 5;
constexpr int32_t kTextureFormatRGBA8 = kSurfaceRGBA8Unorm;
constexpr int32_t kTextureFormatDepth = kSurfaceDepth;
constexpr int32_t kTextureFormatRGBA4 = kSurfaceRGBA4Unorm;
constexpr int32_t kTextureFormatBC7 = 16;
constexpr int32_t kTextureFormatUndefined = 17;
constexpr int32_t kMaxTextureDimension = 16384;

// Device texture flags.
constexpr uint32_t TEX_NO_KEEP_READER = 0x02;
constexpr uint32_t TEX_MIP_MARKED = 0x10;
constexpr uint32_t TEX_MIPS_BUILT = 0x20;
constexpr uint32_t TEX_MIPPABLE = 0x40;
constexpr uint32_t TEX_RESIDENT = 0x80;
constexpr uint32_t TEX_KEPT = 0x100;
constexpr uint32_t TEX_DEPTH = 0x200;
constexpr uint32_t TEX_OWN_MIPS = 0x400;
constexpr uint32_t TEX_CLEAR_BEFORE_USE = 0x800;  // a new target, cleared when first bound

// Flags of the GPU objects.
constexpr uint32_t TEXRES_DRAWN = 0x1;  // drawn since the last resolve
constexpr uint32_t TEXRES_MULTISAMPLED = 0x2;

// Creation flags of AllocTexture.
constexpr uint32_t TEXCREATE_TARGET = 0x02;
constexpr uint32_t TEXCREATE_DEPTH = 0x04;
constexpr uint32_t TEXCREATE_MIPS = 0x20;
constexpr uint32_t TEXCREATE_KEEP = 0x40;
constexpr uint32_t TEXCREATE_RAW_COPY = 0x80;

struct DeviceTexture : TextureRecord {
  int32_t maxMip = 0;
  int32_t textureId = -1;
  int32_t samples = 1;
  uint32_t flags = 0;
  std::vector<uint8_t> pixels;  // CPU storage; empty for targets and file images
  const uint8_t* source = nullptr;  // the file image decoded at first use
  int32_t sourceSize = 0;
  bool sourceOwned = false;
  uint32_t levels = 0;  // of the GPU texture while resident
  host::gpu::Handle texture = 0, view = 0, targetView = 0;
  host::gpu::Handle multisample = 0;  // what a multisampled target draws into
  uint32_t residentFlags = 0;  // TEXRES_ while resident
  DeviceTexture* depth = nullptr;  // the depth-stencil texture of a colour target
  DeviceTexture* next = nullptr;  // the list of all device textures
};

// What the decoders found in an image's header.
struct TextureInfo {
  int32_t width = 0, height = 0, bitsPerPixel = 0, mipCount = 0, format = 0;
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
extern int32_t g_TextureSwitches;

namespace Graphics {
bool IsBlockFormat(int32_t format);
host::gpu::Format GpuFormat(int32_t format);
// Bytes of the CPU storage of a w x h texture of the format.
size_t StorageBytes(int32_t format, int32_t width, int32_t height);

DeviceTexture* AllocTexture(int32_t width, int32_t height, int32_t maxMip, uint32_t createFlags, int32_t format);
DeviceTexture* DecodeTextureImage(const void* data, int32_t size, TextureInfo* info, bool keepReader);
DeviceTexture* CreateTextureFromData(const void* data, int32_t size, int32_t width, int32_t height, TextureInfo* info,
                                     int32_t format, uint32_t createFlags);
// mipMode: -1 none wanted, 0 off, 1 on, 2 for marked textures only.
void SetupD3DTexture(DeviceTexture* texture, int32_t mipMode, const uint8_t* pixels = nullptr, int32_t w = 0,
                     int32_t h = 0);
void PrefetchTexture(DeviceTexture* texture, bool resolve, int32_t mipMode);
void FlushTexture(DeviceTexture* texture);
void FlushAllTextures(bool force);
// False (and a runtime error) while the texture is a colour target of the stack.
bool FreeTexture(DeviceTexture* texture);
bool CopySurface(DeviceTexture* texture, int32_t w, int32_t h, const void* data, int32_t size, int32_t format);

// A colour target with a depth-stencil texture beside it; an RGBA8 texture
// holding the pixels (null: none yet).
DeviceTexture* CreateTargetTexture(int32_t width, int32_t height);
DeviceTexture* CreateTexture(int32_t width, int32_t height, const uint32_t* pixels);
// Drops the GPU objects (they are made again when next used).
void FlushDeviceTexture(DeviceTexture* texture);

void SetTexture(int32_t stage, DeviceTexture* texture, bool force = false);
void UnbindAllStages();
// The device is gone: no stage holds a texture any more.
void ForgetStageBindings();
void SetBaseTextureStage(int32_t stage);
int32_t BaseTextureStage();

void RecreateScreenTextures();
void FreeScreenTextures();

// Binds the current level of the render-target stack; an empty level is
// the back buffer.
void ApplyRenderTargets();
void PushTargetLevel();
void PopTargetLevel();
bool PushRenderTarget();
bool PopRenderTarget();
// False for a slot outside 0..3, or when the device has no view of the
// colour texture to draw into (it could not make the texture).
bool SetRenderTarget(int32_t slot, DeviceTexture* colour, DeviceTexture* depth);
void UnbindFromTargetStack(DeviceTexture* texture);

// Reads a rectangle (top row first) of a texture or, for null, the screen
// texture, clipped to it: a new engine block of w x h pixels whose parts
// outside the texture are zero, or null when nothing of it lies inside.
uint32_t* ReadPixels(DeviceTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h);
// The same rectangle of the window while it is the screen (a frame drawn into it).
uint32_t* ReadWindowPixels(int32_t x, int32_t y, int32_t w, int32_t h);
// One texel as four floats, unclamped for the float formats; false when it
// cannot be read (outside the texture, no device).
bool ReadTexelFloats(DeviceTexture* texture, int32_t x, int32_t y, float out[4]);
// One float (0..1) per texel of a depth texture; null when multisampled.
float* ReadDepthPixels(DeviceTexture* texture);
// Stores one depth (clamped to 0..1) per texel of a depth texture, keeping
// its stencil; false below feature level 10.1 or when multisampled.
bool WriteDepthPixels(const float* depths, DeviceTexture* texture);
// Uploads w x h pixels of the texture's format into its top-left corner,
// clipped to its size (the source rows keep their pitch of w pixels).
void UploadTexturePixels(const void* data, DeviceTexture* texture, int32_t w, int32_t h);
// Uploads a rectangle of the kept pixels, clipped to the texture.
bool UpdateTextureRect(DeviceTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h);
// Draws a rectangle of the source into the current target at (dx, dy) under
// the 2D projection of the destination's size; the matrices come back after.
void BlitRect(DeviceTexture* destination, float dx, float dy, DeviceTexture* source, float sx, float sy, float w,
              float h);
}  // namespace Graphics

bool GR_Surface_FormatIsSupported(int32_t format);
