#pragma once
// The engine's own shader programs for the three built-in vertex formats,
// their input layouts, and the direct draw of a short strip of built-in
// vertices (the screen copy and the partial clear). Main thread only.
#include <cstdint>

#include "Files/Graphics/Graphics_Batch.h"
#include "Host/Gpu/Gpu.h"

struct DeviceTexture;

constexpr int32_t kVertexFormatColour = 16;  // x, y, z, colour
constexpr int32_t kVertexFormatTextured = 24;  // u, v, colour, x, y, z
constexpr int32_t kVertexFormatModel = 36;  // x, y, z, nx, ny, nz, colour, u, v

struct VertexColour {
  float x, y, z;
  uint32_t colour;
};
struct VertexTextured {
  float u, v;
  uint32_t colour;
  float x, y, z;
};
struct VertexModel {
  float x, y, z, nx, ny, nz;
  uint32_t colour;
  float u, v;
};

struct BuiltinProgram {
  host::gpu::Handle vs, ps, layout;
};

namespace Graphics {
// Creates the built-in shaders, layouts and the vertex buffer, rebuilds the
// game's shader objects and the screen textures.
void StartVertexBuilder();
void InitVertexBuilder();
void FreeVertexBuilder();
// The program and layout that draw a vertex format with the built-in shaders;
// plain: fog and the alpha test are both off, so the two 2D formats draw
// with programs that leave them out.
BuiltinProgram BuiltinProgramFor(int32_t format, bool lighting, bool plain = false);
// Draws count vertices of a built-in format as one triangle strip now.
void DrawBuiltinStrip(int32_t format, const void* vertices, int32_t count, DeviceTexture* texture);
}  // namespace Graphics
