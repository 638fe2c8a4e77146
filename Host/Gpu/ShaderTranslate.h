#pragma once
// Game shaders arrive as compiled bytecode of the platform's shader model 4
// or 5 container; the OpenGL back end runs them as GLSL 330 made from it.
// Buffers keep the platform's byte layout (vec4 arrays in std140 blocks
// named cb_vs<slot> / cb_ps<slot>), textures become tex<n> sampled with
// sampler object n, and the vertex program ends turning the platform's clip
// space into OpenGL's.
#include <cstdint>
#include <string>
#include <vector>

#include "Host/Gpu/Gpu.h"

namespace host::gpu {

struct ShaderInput {
  std::string semantic;  // upper case
  uint32_t index;
  uint32_t location;
};

struct TranslatedShader {
  std::string glsl;
  std::vector<ShaderInput> inputs;  // vertex programs
};

// False (and why in error) for bytecode that cannot be translated.
bool TranslateShader(ShaderStage stage, const void* bytecode, uint32_t size, TranslatedShader* out, std::string* error);

// The inputs an engine program declares as "layout(location = N) in T in_<SEMANTIC><index>;".
std::vector<ShaderInput> BuiltinInputs(const char* source);

}  // namespace host::gpu
