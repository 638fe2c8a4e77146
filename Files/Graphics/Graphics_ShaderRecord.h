#pragma once
// The game's shader assets: one record per entry of the package's shader
// chunk, holding pointers into the package image (name, program texts and
// compiled blocks for the targets it was built for), the device shader made
// from the two compiled blocks, and the indices of the engine's built-in
// uniforms in it. A shader the device cannot use keeps an error text
// instead, raised when a game selects it. Main thread only.
#include <cstdint>
#include <vector>

#include "Files/Base/PackageView.h"

// The built-in slots, in the order they are resolved.
enum ShaderBuiltin : int32_t {
  SHADER_BASE_TEXTURE = 0,
  SHADER_MATRICES,
  SHADER_LIGHTS_DIRECTION,
  SHADER_LIGHTS_POSRANGE,
  SHADER_LIGHTS_COLOUR,
  SHADER_AMBIENT_COLOUR,
  SHADER_LIGHTING_ENABLED,
  SHADER_VS_FOG_ENABLED,
  SHADER_PS_FOG_ENABLED,
  SHADER_FOG_START,
  SHADER_RCP_FOG_RANGE,
  SHADER_FOG_COLOUR,
  SHADER_ALPHA_TEST_ENABLED,
  SHADER_ALPHA_REF_VALUE,
  SHADER_BUILTIN_COUNT
};

// Where a record's texts and blocks are; sizes run to the end of the image.
struct CShaderSource {
  const char* name = nullptr;
  uint32_t language = 0;
  const uint8_t* texts[6] = {};
  const uint8_t* vertexBlock = nullptr;
  uint32_t vertexSize = 0;
  const uint8_t* pixelBlock = nullptr;
  uint32_t pixelSize = 0;
  const uint8_t* extended[4] = {};
  uint32_t extendedSize[4] = {};
  int32_t attributeCount = 0;
  const char** attributes = nullptr;  // taken over by the record
};

struct CShader {
  CShader(const CShaderSource& source, int32_t id);
  ~CShader();
  CShader(const CShader&) = delete;
  CShader& operator=(const CShader&) = delete;

  int32_t id;
  const char* name;
  uint32_t language;
  const uint8_t* texts[6];
  const uint8_t* vertexBlock;
  uint32_t vertexSize;
  const uint8_t* pixelBlock;
  uint32_t pixelSize;
  const uint8_t* extended[4];
  uint32_t extendedSize[4];
  char* errorText = nullptr;
  uint8_t failingStage = 0;  // 0 vertex, 1 pixel
  int32_t attributeCount;
  const char** attributes;
  int32_t d3dShader = -1;
  int32_t builtins[SHADER_BUILTIN_COUNT] = {};
};

struct ShaderTable {
  std::vector<CShader*> shaders;  // by id; null for an empty entry
  int32_t count() const { return static_cast<int32_t>(shaders.size()); }
};
extern ShaderTable g_ShaderTable;

// The shader for an id, null when out of range or empty.
CShader* Shader_Get(int32_t id);

// False when the chunk's offsets or records leave the image.
bool Shader_CheckChunk(const PackageView& image, uint32_t body, uint32_t length);
bool Shader_LoadChunk(const PackageView& image, uint32_t body);
bool Shader_InitBuiltins(CShader* shader);
int32_t Shader_Find(const char* name);
void Shader_GetAllIds(std::vector<int32_t>& out);
// Frees every record (and its device shader): a new load, or shutdown.
void Shader_FreeAll();

struct D3DShader;
// The record's device shader, or null.
D3DShader* Shader_DeviceShader(const CShader* shader);

namespace Graphics {
bool CreateShaderForAsset(CShader* shader);
}  // namespace Graphics
