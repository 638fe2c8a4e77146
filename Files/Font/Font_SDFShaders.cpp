// The game's shader records as the distance-field text sees them.
#include "Files/Font/Font_SDF.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_ShaderRecord.h"

namespace {

CShader* Record(void* shader) { return static_cast<CShader*>(shader); }

void* Find(const char* name) { return Shader_Get(Shader_Find(name)); }

int32_t Uniform(void* shader, const char* name) {
  return Graphics::GetShaderUniformIndex(Shader_DeviceShader(Record(shader)), name);
}

int32_t UniformCount(void* shader) {
  const D3DShader* d = Shader_DeviceShader(Record(shader));
  return d != nullptr ? d->uniformCount : 0;
}

// Without a base-texture sampler the batch texture goes on stage 0.
int32_t BaseStage(void* shader) {
  const int32_t stage = Record(shader)->builtins[SHADER_BASE_TEXTURE];
  return stage > 0 ? stage : 0;
}

void SetUniform(void* shader, int32_t index, const void* data, int32_t size) {
  Graphics::SetUniformData(Shader_DeviceShader(Record(shader)), index, data, size);
}

// What shader_current reports: a shader the game set, applied or not yet.
bool Requested() { return g_ShaderState.requested != nullptr; }

void SetRequested(void* shader) { Shader_SetRequested(Record(shader)); }

}  // namespace

SDFShaderServices g_SDFShaderServices = {Find,      Uniform,   UniformCount, BaseStage,          SetUniform,
                                         Requested, SetRequested, Requested, Shader_ApplyCurrent};
