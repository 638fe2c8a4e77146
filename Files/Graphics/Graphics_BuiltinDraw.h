#pragma once
// The engine's own shader programs and the direct draw of a short strip of
// built-in-format vertices with them (the screen copy and the partial
// clear). Main thread only.
#include <cstdint>

#include "Host/Gpu/Gpu.h"

struct DeviceTexture;

constexpr int32_t kVertexFormatColour = 16;    // x, y, z, colour
constexpr int32_t kVertexFormatTextured = 24;  // u, v, colour, x, y, z

struct VertexColour {
  float x, y, z;
  uint32_t colour;
};
struct VertexTextured {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

namespace Graphics {
// Creates the built-in shaders, layouts and the vertex buffer, rebuilds the
// game's shader objects and the screen textures.
void StartVertexBuilder();
void FreeVertexBuilder();
// Draws the pending batch (none is kept yet) and applies pending render states.
void FlushBatch();
// Draws count vertices of a built-in format as one triangle strip now.
void DrawBuiltinStrip(int32_t format, const void* vertices, int32_t count, DeviceTexture* texture);
}  // namespace Graphics
