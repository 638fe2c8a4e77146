/*
 * Supplies the shader tests with a matching vertex and pixel program, the package chunk that
 * carries shaders, and the texels and pixel check for the quad drawn with them. The program texts
 * are assembled to bytecode and wrapped in blocks whose tables describe the same constant buffers
 * and inputs. The chunk writer puts an offset table first, then the records, then the program
 * bytes, tied together by labels.
 */
#include "support/ShaderChunk.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Files/Code/ScriptArray.h"
#include "support/DxbcWriter.h"

namespace test {

namespace {

// Register 16 on: the world-view-projection matrix, one column a register
// once the engine has transposed it.
const char* const kVertexText = R"(vs_4_0
in POSITION 0 v0 xyz
in COLOR 0 v1 xyzw
in TEXCOORD 0 v2 xy
out SV_Position 0 o0 xyzw
out COLOR 0 o1 xyzw
out TEXCOORD 0 o2 xy
dcl_constantbuffer cb0[20]
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_input v2.xy
dcl_output_siv o0.xyzw position
dcl_output o1.xyzw
dcl_output o2.xy
dcl_temps 1
mov r0.xyz, v0.xyz
mov r0.w, l(1.0)
dp4 o0.x, r0, cb0[16]
dp4 o0.y, r0, cb0[17]
dp4 o0.z, r0, cb0[18]
dp4 o0.w, r0, cb0[19]
mov o1, v1
mov o2.xy, v2.xy
ret
)";

// Inputs v0 to v2 mirror the vertex program's outputs o0 to o2, so the two stages agree on
// registers.
const char* const kPixelText = R"(ps_4_0
in SV_Position 0 v0 xyzw
in COLOR 0 v1 xyzw
in TEXCOORD 0 v2 xy
out SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[3]
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps v1.xyzw
dcl_input_ps v2.xy
dcl_output o0.xyzw
dcl_temps 1
sample r0, v2.xyxx, t0, s0
mul r0, r0, v1
mul o0, r0, cb0[0]
ret
)";

}  // namespace

ShaderBlockDesc FixtureVertexBlock() {
  ShaderBlockDesc vs;
  vs.bytecode = AssembleDxbc(kVertexText);
  vs.buffers = {{"$Globals", 0, 320}};
  // Five 64-byte matrices fill the 320 bytes, the 20 registers of cb0; the one at byte 256 starts
  // at register 16, which the program reads.
  vs.variables = {{"kv_Matrices", 0, 0, 320, 5, 4, 4, 5}};
  vs.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
  return vs;
}

ShaderBlockDesc FixturePixelBlock() {
  ShaderBlockDesc ps;
  ps.bytecode = AssembleDxbc(kPixelText);
  ps.buffers = {{"$Globals", 0, 48}};
  // The program reads only cb0[0], the tint; the other variables lie in the next two registers.
  ps.variables = {{"tint", 0, 0, 16, 3, 4, 1, 0},
                  {"kv_FogColour", 0, 16, 16, 3, 4, 1, 0},
                  {"kv_FogStart", 0, 32, 4, 3, 1, 1, 0},
                  {"kv_AlphaTestEnabled", 0, 36, 4, 2, 1, 1, 0},
                  {"kv_RcpFogRange", 0, 40, 4, 3, 1, 1, 0}};
  ps.samplers = {{"kv_BaseTexture", 0}};
  return ps;
}

std::vector<uint8_t> FixtureVertexBytes() { return WriteShaderBlock(FixtureVertexBlock()); }
std::vector<uint8_t> FixturePixelBytes() { return WriteShaderBlock(FixturePixelBlock()); }

// Even an empty text yields one byte, so a record holding it still counts as having a program.
std::vector<uint8_t> TextBlock(const std::string& text) {
  std::vector<uint8_t> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

void WriteShaderChunk(PackageWriter& writer, const std::vector<ShaderRecordDesc>& shaders) {
  ChunkBody& body = writer.chunk("SHDR");
  // The running number keeps labels distinct when several chunks are written in one process.
  static int chunks = 0;
  const std::string prefix = "shdr" + std::to_string(chunks++) + "_";
  body.u32(static_cast<uint32_t>(shaders.size()));
  for (size_t i = 0; i < shaders.size(); ++i) {
    if (shaders[i].empty) body.u32(0);
    else body.ref(prefix + "record" + std::to_string(i));
  }
  for (size_t i = 0; i < shaders.size(); ++i) {
    const ShaderRecordDesc& s = shaders[i];
    if (s.empty) continue;
    const std::string n = std::to_string(i);
    body.label(prefix + "record" + n).text(s.name);
    // The top bit of the language word marks a record that carries the version word after its
    // attributes.
    body.u32(s.language | (s.extended ? 0x80000000u : 0u));
    for (int k = 0; k < 6; ++k) body.u32(0);
    body.ref(s.vertex.empty() ? "" : prefix + "vertex" + n);
    body.ref(s.pixel.empty() ? "" : prefix + "pixel" + n);
    body.u32(static_cast<uint32_t>(s.attributes.size()));
    for (const std::string& a : s.attributes) body.text(a);
    if (s.extended) {
      body.u32(s.version);
      if (s.version >= 1)
        for (int k = 0; k < 8; ++k) body.u32(0);
    }
  }
  for (size_t i = 0; i < shaders.size(); ++i) {
    const ShaderRecordDesc& s = shaders[i];
    const std::string n = std::to_string(i);
    if (!s.vertex.empty()) body.align4().label(prefix + "vertex" + n).bytes(s.vertex);
    if (!s.pixel.empty()) body.align4().label(prefix + "pixel" + n).bytes(s.pixel);
  }
  body.align4();  // the chunks after it stay aligned
}

void FixtureTexels(uint32_t out[16]) {
  // Texel 15 is 0xFFF0D24B: blue 240, green 210, red 75. No channel leaves its byte, and all 16
  // texels differ.
  for (uint32_t i = 0; i < 16; ++i) out[i] = 0xFF000000u | ((i * 16u) << 16) | ((i * 14u) << 8) | (255u - i * 12u);
}

int32_t CountWrongTintedQuad(const uint32_t* pixels, const uint32_t texels[16]) {
  int32_t wrong = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint32_t want = 0xFF203040;
      if (x >= 8 && x < 24 && y >= 8 && y < 24) {
        // Pixel (13, 18) falls in column 1, row 2, so texel 9 is expected there.
        const uint32_t t = texels[((y - 8) / 4) * 4 + (x - 8) / 4];
        const uint32_t green = static_cast<uint32_t>(std::lround(((t >> 8) & 0xFF) * 0.5));
        want = (t & 0xFFFF00FFu) | (green << 8);
      }
      // The count rises only on a mismatch and goes on past five, where the messages stop.
      if (pixels[y * 32 + x] != want && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pixels[y * 32 + x] << " want " << want;
    }
  }
  return wrong;
}

RValue NumberArray(const std::vector<double>& numbers) {
  RValue v;
  v.pArray = AllocScriptArray();
  v.flags = 0;
  v.kind = VALUE_ARRAY;
  // The items must exist before the loop writes them; an empty list leaves an array of length 0.
  ResizeRValueArray(v.pArray, static_cast<int32_t>(numbers.size()));
  for (size_t i = 0; i < numbers.size(); ++i) {
    v.pArray->items[i].val = numbers[i];
    v.pArray->items[i].flags = 0;
    v.pArray->items[i].kind = VALUE_REAL;
  }
  return v;
}

}  // namespace test
