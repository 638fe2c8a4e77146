#pragma once
// Writes the package's "SHDR" chunk from shader descriptions (empty entries,
// compiled blocks or the tools' lone texts, attribute names, extended
// records), and the fixture shader pair the shader tests draw with: a
// vertex program that moves positions through the world-view-projection
// matrix of "kv_Matrices" and a pixel program that multiplies the base
// texture by the vertex colour and a "tint" uniform.
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"
#include "support/PackageWriter.h"
#include "support/ShaderBlockWriter.h"

namespace test {

struct ShaderRecordDesc {
  std::string name;
  uint32_t language = 1;
  std::vector<uint8_t> vertex, pixel;  // a compiled block or a NUL-terminated text; empty: none
  std::vector<std::string> attributes;
  bool extended = false;
  uint32_t version = 1;
  bool empty = false;  // a 0 offset in the chunk's table
};

void WriteShaderChunk(PackageWriter& writer, const std::vector<ShaderRecordDesc>& shaders);

// The fixture pair's blocks. Vertex buffer: kv_Matrices (5 matrices, 320
// bytes). Pixel buffer, 48 bytes: tint (float4 at 0), kv_FogColour (float4
// at 16), kv_FogStart (float at 32), kv_AlphaTestEnabled (int at 36),
// kv_RcpFogRange (float at 40); sampler kv_BaseTexture at slot 0.
ShaderBlockDesc FixtureVertexBlock();
ShaderBlockDesc FixturePixelBlock();
std::vector<uint8_t> FixtureVertexBytes();
std::vector<uint8_t> FixturePixelBytes();
// A lone block as the tools write it: the text and its NUL.
std::vector<uint8_t> TextBlock(const std::string& text);

// The 4 x 4 texels both fixture draws use, and the count of pixels of a
// 32 x 32 read-back that differ from the texture drawn at (8, 8) scaled by
// four with its green halved, on the 0xFF203040 clear (the first few are
// reported as test failures).
void FixtureTexels(uint32_t out[16]);
int32_t CountWrongTintedQuad(const uint32_t* pixels, const uint32_t texels[16]);

// An array value of numbers (the caller frees it).
RValue NumberArray(const std::vector<double>& numbers);

}  // namespace test
