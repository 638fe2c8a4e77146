/*
 * Switches between game shaders and fills the built-in uniforms of the current one from engine
 * state. A selection is first stored as a request, and Shader_ApplyCurrent makes it current, sets
 * the base texture stage and runs the four uploads. The uploads find their targets through
 * Builtin, so they do nothing when no shader is current or the shader lacks that uniform. Fog and
 * alpha-test values come from the requested render states, so they need no state flush first.
 */
#include "Files/Graphics/Graphics_Shader.h"

#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_ShaderRecord.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_State.h"

ShaderCompileState ShaderCompileContext;
CurrentShaderState g_ShaderState;
ScriptLightTable g_ScriptLights;

namespace {

// The uniform behind a built-in slot of the current shader, or null.
const ShaderUniform* Builtin(int32_t slot, D3DShader** shader) {
  // The slot holds an index into the device shader's uniforms, negative when the shader has no
  // such uniform. The shader pointer is set only on success.
  const CShader* s = g_ShaderState.current;
  if (s == nullptr) return nullptr;
  D3DShader* d = Shader_DeviceShader(s);
  const int32_t index = s->builtins[slot];
  if (d == nullptr || index < 0 || index >= d->uniformCount) return nullptr;
  *shader = d;
  return &d->uniforms[index];
}

void Write(int32_t slot, const void* data, int32_t bytes) {
  D3DShader* d = nullptr;
  if (Builtin(slot, &d) == nullptr) return;
  Graphics::SetUniformData(d, g_ShaderState.current->builtins[slot], data, bytes);
}

// A uniform smaller than the values meant for it is reported; the write
// still goes on and is clipped to the uniform.
void WriteFloats(int32_t slot, const float* values, int32_t count) {
  D3DShader* d = nullptr;
  const ShaderUniform* u = Builtin(slot, &d);
  if (u == nullptr) return;
  // Counted in floats, a plain uniform being one element: 4 columns, 1 row and 8 elements hold the
  // 32 floats of a light array.
  const uint32_t room = u->columns * u->rows * (u->elements > 0 ? u->elements : 1);
  if (room < static_cast<uint32_t>(count)) QVError("shader_set_uniform_f_array: Array too large for shader");
  Graphics::SetUniformData(d, g_ShaderState.current->builtins[slot], values, count * 4);
}

// Takes the low byte first: 0xFF0000FF with a scale of 1/255 gives 1, 0, 0, 1.
void ColourFloats(uint32_t colour, float scale, float out[4]) {
  for (int k = 0; k < 4; ++k) out[k] = static_cast<float>((colour >> (8 * k)) & 0xFF) * scale;
}

void Apply() {
  if (g_ShaderState.changePending) Shader_ApplyCurrent();
}

// The report of a shader error speaks of shader compilation.
struct ShaderErrorScope {
  // Saves both globals before changing them. The destructor puts them back even when the report
  // leaves as an exception.
  ShaderErrorScope(const CShader* s) : event(CurrentEvent), context(ShaderCompileContext) {
    CurrentEvent.type = EVENT_SHADER_COMPILE;
    ShaderCompileContext = {s->failingStage == 1, s->name};
  }
  ~ShaderErrorScope() {
    CurrentEvent = event;
    ShaderCompileContext = context;
  }
  CurrentEventRecord event;
  ShaderCompileState context;
};

}  // namespace

void Shader_SetRequested(CShader* shader) {
  CurrentShaderState& s = g_ShaderState;
  if (shader == s.requested) return;
  s.requested = shader;
  // Going back to the current shader before the switch cancels it: with A current, asking for B
  // and then A leaves nothing pending.
  s.changePending = s.current != shader;
}

void Shader_Select(int32_t id) {
  if (id == -1) {
    Shader_SetRequested(nullptr);
    Apply();
    return;
  }
  if (id < 0 || id >= g_ShaderTable.count()) {
    // The earlier request and the current shader stay as they were.
    QVError("Illegal shader handle");
    return;
  }
  Shader_SetRequested(Shader_Get(id));
  // A selection that changes nothing still applies an earlier change.
  Apply();
}

void Shader_Reset() {
  // Needed for the case where no shader is current: the selection then changes nothing and would
  // not draw the batch.
  Graphics::FlushBatch();
  Shader_Select(-1);
}

namespace Graphics {
void ReportShaderError() {
  const CShader* s = g_ShaderState.current;
  if (s == nullptr || s->errorText == nullptr) return;
  ShaderErrorScope scope(s);
  // The text is passed as an argument so that a percent sign in it is not read as a format.
  QVError("%s", s->errorText);
}
}  // namespace Graphics

void Shader_ApplyCurrent() {
  // The queued vertices belong to the old shader, so they are drawn before current changes.
  Graphics::FlushBatch();
  CurrentShaderState& s = g_ShaderState;
  s.changePending = false;
  s.current = s.requested;
  g_CurrentShaderView = {Shader_DeviceShader(s.current),
                         s.current != nullptr ? static_cast<int32_t>(s.current->language) : 0};
  if (s.current == nullptr) {
    Graphics::SetBaseTextureStage(0);
    return;
  }
  // A shader without a base-texture sampler still gets the batch texture on stage 0.
  const int32_t stage = s.current->builtins[SHADER_BASE_TEXTURE];
  Graphics::SetBaseTextureStage(stage > 0 ? stage : 0);
  // The report may leave as a script exception; the switch is made by then.
  if (s.current->errorText != nullptr) Graphics::ReportShaderError();
  Shader_UploadMatrices();
  Shader_UploadLights();
  Shader_UploadFog();
  Shader_UploadAlphaTest();
}

void Shader_UploadMatrices() { Write(SHADER_MATRICES, g_MatrixBlock.m, sizeof g_MatrixBlock.m); }

void Shader_UploadLights() {
  const ScriptLightTable& l = g_ScriptLights;
  float ambient[4];
  ColourFloats(l.ambient, 1.0f / 255.0f, ambient);
  WriteFloats(SHADER_AMBIENT_COLOUR, ambient, 4);
  float directions[8][4], positions[8][4];
  for (int i = 0; i < 8; ++i) {
    memcpy(directions[i], l.direction[i], 16);
    memcpy(positions[i], l.position[i], 16);
    // Scales the fourth component in local copies, leaving the script's table intact. A disabled
    // point light of range 300 is sent with range 0.
    directions[i][3] *= l.enable[i];
    positions[i][3] *= l.enable[i];
  }
  WriteFloats(SHADER_LIGHTS_DIRECTION, &directions[0][0], 32);
  WriteFloats(SHADER_LIGHTS_COLOUR, &l.colour[0][0], 32);
  WriteFloats(SHADER_LIGHTS_POSRANGE, &positions[0][0], 32);
  // Widened from one byte because the uniform write takes four.
  const int32_t on = l.lightingOn;
  Write(SHADER_LIGHTING_ENABLED, &on, 4);
}

void Shader_UploadFog() {
  const uint32_t* rs = g_RenderStateCache.requested;
  const int32_t enabled = rs[RS_FOGENABLE] != 0 ? 1 : 0;
  Write(SHADER_VS_FOG_ENABLED, &enabled, 4);
  Write(SHADER_PS_FOG_ENABLED, &enabled, 4);
  const float start = BitsFloat(rs[RS_FOGSTART]), end = BitsFloat(rs[RS_FOGEND]);
  Write(SHADER_FOG_START, &start, 4);
  // Sent as a reciprocal: fog from 100 to 300 gives 0.005. An empty or reversed range gives 1,
  // which avoids dividing by zero.
  const float range = end - start > 0.0f ? 1.0f / (end - start) : 1.0f;
  Write(SHADER_RCP_FOG_RANGE, &range, 4);
  float colour[4];
  ColourFloats(rs[RS_FOGCOLOR], 0.003921569f, colour);
  WriteFloats(SHADER_FOG_COLOUR, colour, 4);
}

void Shader_UploadAlphaTest() {
  const uint32_t* rs = g_RenderStateCache.requested;
  const uint32_t enabled = rs[RS_ALPHATESTENABLE];
  Write(SHADER_ALPHA_TEST_ENABLED, &enabled, 4);
  // The reference is kept as 0 to 255 and sent as 0 to 1.
  const float ref = static_cast<float>(rs[RS_ALPHAREF]) / 255.0f;
  Write(SHADER_ALPHA_REF_VALUE, &ref, 4);
}

// Clears the pointers directly, not through Shader_Select(-1), so no batch is drawn on the way.
void Shader_ForgetRecords() {
  g_ShaderState = CurrentShaderState{};
  g_CurrentShaderView = CurrentShaderView{};
  Graphics::SetBaseTextureStage(0);
}
