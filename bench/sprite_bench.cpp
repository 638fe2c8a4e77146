// Run-time sprite drawing and recording on the OpenGL back end
// (SDL_VIDEODRIVER=offscreen), 1280 x 720: 1,000 nine-slice sprites per
// frame drawn stretched against repeated (milliseconds and draw calls per
// frame), then GIF frames from a 640 x 480 surface at qualities 1, 2 and 3
// (milliseconds per gif_add_surface) and the save of 100 frames.
#include <chrono>
#include <cstdio>
#include <vector>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Image/Image_GifRecorder.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr int32_t kWidth = 1280, kHeight = 720;

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds per frame of n nine-slice draws of 100 x 60, and the draw calls
// of the last frame.
double NineSliceFrame(NineSlice* settings, const CSprite* sprite, int32_t n, int frames, int32_t* batches) {
  double total = 0;
  for (int f = 0; f < frames; ++f) {
    const auto t0 = std::chrono::steady_clock::now();
    Graphics_FrameBegin();
    GR_View_Set2D(0, 0, kWidth, kHeight, 0);
    // Sampled after the view is set and again after the flush, so the difference holds the batches
    // of the sprite loop alone.
    const int32_t before = g_Frame.batchesThisFrame;
    for (int32_t i = 0; i < n; ++i) {
      // The remainders keep the whole 100 x 60 sprite inside the view: sprite 40 lands at x = 1480
      // % 1180 = 300 and y = 2120 % 660 = 140.
      const auto x = static_cast<float>((i * 37) % (kWidth - 100)), y = static_cast<float>((i * 53) % (kHeight - 60));
      NineSlice_Draw(settings, 0xFFFFFF, 0, sprite, false, x, y, 100, 60, 0, 1);
    }
    // Whatever is still queued goes out here; otherwise the last, partly filled batch would be
    // missing from the count.
    Graphics::FlushBatch();
    *batches = g_Frame.batchesThisFrame - before;
    Graphics_FrameEnd(false);
    // Reading a pixel back makes the CPU wait for the frame's drawing, so the GPU's work is inside
    // the time. The returned memory is the caller's to free.
    MemoryManager::Free(Graphics::ReadPixels(nullptr, 0, 0, 1, 1));
    total += Seconds(t0);
  }
  return total / frames;
}

void NineSlices() {
  std::vector<uint32_t> pixels(64 * 64);
  // The largest product, 4095 * 977 = 4000815 (0x3D0C2F), fits in 24 bits, so it never disturbs
  // the opaque alpha byte.
  for (int32_t i = 0; i < 64 * 64; ++i) pixels[static_cast<size_t>(i)] = 0xFF000000u | static_cast<uint32_t>(i * 977);
  const int32_t texture = GR_Texture_CreateFromBitmap(64, 64, pixels.data());
  // The texture index is narrowed to int16_t, so it must not exceed 32767. The entry and the
  // pointer array below live on the stack; the sprite borrows them.
  TexturePageEntry entry{0, 0, 64, 64, 0, 0, 64, 64, 64, 64, static_cast<int16_t>(texture)};
  TexturePageEntry* entries[1] = {&entry};
  CSprite sprite;
  sprite.m_entries = entries;
  sprite.m_entryCount = 1;
  sprite.m_frameCount = 1;
  sprite.m_width = sprite.m_height = 64;
  auto* settings = new NineSlice();
  // Borders of 16 leave a 32 x 32 middle in the image; in a 100 x 60 draw that middle has to cover
  // 68 x 28, which stretching and repeating fill differently.
  settings->left = settings->top = settings->right = settings->bottom = 16;
  settings->enabled = true;
  constexpr int32_t kSprites = 1000;
  int32_t batches = 0;
  NineSliceFrame(settings, &sprite, kSprites, 5, &batches);  // warm-up
  const double stretch = NineSliceFrame(settings, &sprite, kSprites, 20, &batches);
  printf("nine-slice: %d stretched per frame: %.2f ms, %d draw calls\n", kSprites, stretch * 1000, batches);
  for (int32_t& mode : settings->tileModes) mode = kNineSliceRepeat;
  // The modes were written straight into the settings, so this flag has to mark the geometry built
  // for stretching as stale.
  settings->geometryDirty = true;
  const double repeat = NineSliceFrame(settings, &sprite, kSprites, 20, &batches);
  printf("nine-slice: %d repeated per frame: %.2f ms, %d draw calls\n", kSprites, repeat * 1000, batches);
  // Detaches the borrowed stack array before the sprite's destructor runs.
  sprite.m_entries = nullptr;
  sprite.m_entryCount = 0;
  NineSliceGeometry_Free(settings);
  delete settings;
  GR_Texture_Free(texture);
}

void GifFrames() {
  const int32_t surface = GR_Surface_Create(640, 480, -1, kSurfaceRGBA8Unorm);
  if (surface < 0) {
    printf("gif: no surface\n");
    return;
  }
  GR_Surface_SetTarget(0, surface, -1);
  GR_View_Set2D(0, 0, 640, 480, 0);
  for (int32_t k = 0; k < 64; ++k) {
    // The low byte climbs by 4 per bar while the next one falls: k = 0 gives 0x40FF00 and k = 63
    // gives 0x4003FC. One corner gets its low byte inverted, so colours also vary within a bar.
    const uint32_t c = static_cast<uint32_t>(k * 4) | static_cast<uint32_t>(255 - k * 4) << 8 | 0x400000u;
    GR_Draw_Rectangle(c, c, c ^ 0xFF, c, false, static_cast<float>(k * 10), 0, static_cast<float>(k * 10 + 9), 479);
  }
  GR_Surface_ResetTarget();
  Graphics::FlushBatch();
  for (int32_t quality = 1; quality <= 3; ++quality) {
    const int32_t gif = Gif_Open(640, 480, false, 0);
    constexpr int kFrames = 10;
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) Gif_AddSurface(gif, surface, 3, 0, 0, Gif_SampleFactor(quality));
    // Taken before the save, so the cost of Gif_SaveBuffer stays out of the per-frame figure.
    const double add = Seconds(t0) / kFrames;
    const int32_t buffer = Gif_SaveBuffer(gif);
    if (buffer >= 0) Buffer_FreeIndex(buffer);
    printf("gif: gif_add_surface 640 x 480 at quality %d: %.2f ms\n", quality, add * 1000);
  }
  const int32_t gif = Gif_Open(640, 480, false, 0);
  for (int f = 0; f < 100; ++f) Gif_AddSurface(gif, surface, 3, 0, 0, Gif_SampleFactor(2));
  const auto t0 = std::chrono::steady_clock::now();
  const int32_t buffer = Gif_SaveBuffer(gif);
  printf("gif: gif_save of 100 frames of 640 x 480: %.1f ms\n", Seconds(t0) * 1000);
  if (buffer >= 0) Buffer_FreeIndex(buffer);
  GR_Surface_Free(surface, true);
}

}  // namespace

int main() {
  g_Display.defaultWidth = g_Display.windowWidth = kWidth;
  g_Display.defaultHeight = g_Display.windowHeight = kHeight;
  if (!GR_D3D_Init() || !Graphics::HasDevice()) {
    fprintf(stderr, "no OpenGL device\n");
    return 1;
  }
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 1);
  RenderStateManager::SetRenderState(RS_ZENABLE, 0);
  NineSlices();
  GifFrames();
  Graphics::ShutdownDisplay();
  return 0;
}
