// Vector shapes per frame on the OpenGL back end (SDL_VIDEODRIVER=offscreen):
// one shape of 2,000 triangles with a fringe on its outline, drawn 100 times
// a frame at moving positions, on the immediate path (cache limit 0) and
// from cached vertex buffers, anti-aliasing off and on: milliseconds and
// draw calls per frame, and the share of cached draws that found an entry.
// Each frame ends with a one-pixel read, so the GPU's work is inside the time.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Files/Sprite/Sprite_VectorCache.h"
#include "Files/Sprite/Sprite_VectorDraw.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720, kTriangles = 2000, kDraws = 100, kFrames = 30;
const int32_t kMul[4] = {256, 256, 256, 256}, kAdd[4] = {0, 0, 0, 0};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A fan of kTriangles triangles around the centre of a 64-pixel disc; the
// rim edges carry fringes outward.
void BuildShape(VectorShape* shape) {
  VectorStyleGroup g;
  auto fill = std::make_unique<VectorSolidFill>();
  fill->colour = 0xFF3080F0u;
  g.fillStyles.push_back(std::move(fill));
  g.fillStyleCount = 1;
  VectorSubshape s;
  s.fillStyleIndex = 0;
  const uint32_t rim = kTriangles;
  s.vertices.push_back(32);
  s.vertices.push_back(32);
  s.fillAAVectors = {0, 0};
  for (uint32_t i = 0; i < rim; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / rim;
    s.vertices.push_back(32 + 32 * std::cos(a));
    s.vertices.push_back(32 + 32 * std::sin(a));
    s.fillAAVectors.push_back(std::cos(a));
    s.fillAAVectors.push_back(std::sin(a));
  }
  for (uint32_t i = 0; i < rim; ++i) {
    const auto a = static_cast<uint16_t>(1 + i), b = static_cast<uint16_t>(1 + (i + 1) % rim);
    s.fillTriangles.insert(s.fillTriangles.end(), {0, a, b});
    s.fillAAEdges.insert(s.fillAAEdges.end(), {a, b});
  }
  s.fillVertexCount = rim + 1;
  s.fillAAVectorCount = rim + 1;
  s.fillTriangleCount = rim;
  s.fillAAEdgeCount = rim;
  g.subshapes.push_back(std::move(s));
  g.subshapeCount = 1;
  shape->groups.push_back(std::move(g));
  shape->groupCount = 1;
  VectorShape_ComputeCounts(shape);
}

struct Result {
  double ms;
  int32_t drawCalls;
};

Result Run(CSprite* sprite, VectorShape* shape, bool aa) {
  double total = 0;
  int32_t calls = 0;
  for (int f = 0; f < kFrames; ++f) {
    const auto t0 = std::chrono::steady_clock::now();
    Graphics_FrameBegin();
    GR_View_Set2D(0, 0, kWidth, kHeight, 0);
    const int32_t before = g_Frame.batchesThisFrame;
    for (int32_t i = 0; i < kDraws; ++i) {
      float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      m[12] = static_cast<float>((i * 97 + f * 5) % (kWidth - 64));
      m[13] = static_cast<float>((i * 53 + f * 3) % (kHeight - 64));
      VectorShape_Draw(sprite, shape, m, aa, false, kIdentity, 0xFFFFFFFF, kMul, kAdd, nullptr, 1.0f, 0, 0);
    }
    Graphics::FlushBatch();
    calls = g_Frame.batchesThisFrame - before;
    Graphics_FrameEnd(false);
    MemoryManager::Free(Graphics::ReadPixels(nullptr, 0, 0, 1, 1));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    g_VectorSpriteCache.frameCounter = nullptr;
    VectorSpriteCache_Update();
  }
  return {total / kFrames * 1000, calls};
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
  CSprite sprite;
  auto* shape = new VectorShape();
  BuildShape(shape);
  for (bool aa : {false, true}) {
    g_VectorSpriteCache.limit = 0;
    const Result immediate = Run(&sprite, shape, aa);
    VectorSpriteCache_SetLimit(33554432);
    const int32_t before = g_VectorSpriteCache.count;
    const Result cached = Run(&sprite, shape, aa);
    const int32_t built = g_VectorSpriteCache.count - before;
    const double hits = 1.0 - static_cast<double>(built) / (kDraws * kFrames);
    printf("kovra: %d shapes of %d triangles, aa %s: immediate %.2f ms, %d draw calls; cached %.2f ms, %d draw calls, "
           "hit rate %.1f%%\n",
           kDraws, kTriangles, aa ? "on" : "off", immediate.ms, immediate.drawCalls, cached.ms, cached.drawCalls,
           hits * 100);
  }
  delete shape;
  VectorSpriteCache_Reset();
  Graphics::ShutdownDisplay();
  return 0;
}
