#pragma once
// Game shaders on the device: a vertex and a pixel shader made from two
// compiled shader blocks, the constant buffers they declare with a
// system-memory copy each, and the uniform, sampler and attribute tables
// from the blocks' reflection data; uniform writes, the upload of changed
// buffers and the input-layout cache. Main thread only.
#include <cstdint>

#include "Host/Gpu/Gpu.h"

struct ShaderBlockInfo {
  uint32_t header[7];  // words 0 to 6 (the fourth count left 0)
  struct Buffer {
    char* name;
    int32_t slot;
    uint32_t spare[2];
    uint32_t size;
  };
  struct Variable {
    char* name;
    uint32_t words[7];  // buffer, offset, size, type, columns, rows, elements
  };
  struct Sampler {
    char* name;
    int32_t slot;
    uint32_t spare;
  };
  struct Input {
    char* name;
    uint32_t semanticIndex;
    uint32_t spare[3];
  };
  Buffer* buffers = nullptr;
  Variable* variables = nullptr;
  Sampler* samplers = nullptr;
  Input* inputs = nullptr;
  uint8_t* bytecode = nullptr;
  uint32_t bufferCount = 0, variableCount = 0, samplerCount = 0, inputCount = 0, bytecodeSize = 0;
};

struct ShaderConstantBuffer {
  int32_t slot = -1;
  uint32_t size = 0;
  uint32_t stage = 0;  // 0 vertex, 1 pixel
  uint8_t* copy = nullptr;
  host::gpu::Handle buffer = 0;
  uint8_t dirty = 1;
};
struct ShaderSampler {
  char* name;
  int32_t slot;
  uint32_t stage;
};
struct ShaderUniform {
  char* name;
  uint8_t* destination;
  int32_t buffer;
  uint32_t offset, size, type, columns, rows, elements;
};
struct ShaderAttribute {
  int32_t usage;
  int32_t semanticIndex;
};
struct InputLayoutCacheEntry {
  uint32_t format = 0xFFFFFFFF;
  host::gpu::Handle layout = 0;
};

struct D3DShader {
  host::gpu::Handle vertexShader = 0, pixelShader = 0;
  ShaderBlockInfo* vertexBlock = nullptr;
  ShaderBlockInfo* pixelBlock = nullptr;
  int32_t bufferCount = 0;
  ShaderConstantBuffer* buffers = nullptr;
  int32_t samplerCount = 0;
  ShaderSampler* samplers = nullptr;
  int32_t uniformCount = 0;
  ShaderUniform* uniforms = nullptr;
  int32_t attributeCount = 0;
  ShaderAttribute* attributes = nullptr;
  InputLayoutCacheEntry** layouts = nullptr;
  int32_t layoutCount = 0;
  int32_t lastLayout = -1;
};

// What the uniform writes and lookups need of the current game shader
// (its record and language code belong to the shader records).
struct CShader;
struct CurrentShaderView {
  D3DShader* shader = nullptr;
  int32_t language = 0;
};
extern CurrentShaderView g_CurrentShaderView;

// An element of a user vertex format, as the layout cache reads it.
struct VertexFormatElement {
  int32_t usage, usageIndex;
  host::gpu::Format format;
  uint32_t offset;
};
struct VertexFormatView {
  const VertexFormatElement* elements;
  int32_t count;
};
// Looks up a user format by id (bit 24 set); the vertex formats fill it in.
extern VertexFormatView (*g_VertexFormatLookup)(uint32_t formatId);

extern D3DShader** g_Shaders;
extern int32_t g_ShaderCount;

namespace Graphics {
int32_t CreateShader(const uint8_t* vertexBlock, uint32_t vertexSize, const uint8_t* pixelBlock, uint32_t pixelSize);
int32_t CreateShaderFromFiles(const char* vertexPath, const char* pixelPath);
int32_t AddShader(host::gpu::Handle vertexShader, host::gpu::Handle pixelShader);
int32_t CreateShaderObjects(D3DShader* shader);
void ReleaseShaderObjects(D3DShader* shader);
void ReleaseAllShaderObjects();
void RecreateAllShaderObjects();
void DeleteShader(D3DShader* shader);
void DeleteAllShaders();
int32_t GetShaderUniformIndex(D3DShader* shader, const char* name);
int32_t GetShaderSamplerIndex(D3DShader* shader, const char* name);
void SetUniformData(D3DShader* shader, int32_t index, const void* data, int32_t size);
bool SetUniformI(int32_t index, int32_t count, const double* values);
bool SetUniformF(int32_t index, int32_t count, const double* values);
bool SetUniformInt(int32_t index, double value);
bool SetUniformIArray(int32_t index, int32_t count, const int32_t* values);
bool SetUniformFArray(int32_t index, int32_t count, const float* values);
bool SetUniformMatrix(int32_t index, int32_t count, const float* matrices);
void ApplyShaderConstantBuffer(ShaderConstantBuffer* buffer);
void ApplyShaderConstantBuffers(D3DShader* shader);
host::gpu::Handle GetInputLayout(uint32_t formatId, int32_t* lastIndex, InputLayoutCacheEntry*** cache,
                                 int32_t* cacheCount, const ShaderAttribute* attributes, int32_t attributeCount,
                                 host::gpu::Handle vertexShader);
int32_t AttributeUsage(const char* semantic);
const char* UsageSemantic(int32_t usage);
}  // namespace Graphics
