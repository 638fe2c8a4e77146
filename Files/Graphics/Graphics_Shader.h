#pragma once
// Which game shader draws: the shader a game asks for becomes current once
// the pending batch is drawn, and the engine then writes that shader's
// built-in uniforms (transforms, lights, fog and alpha test) from its own
// state. Main thread only.
#include <cstdint>

struct CShader;

// What the shader compiler is working on, so that a runtime error raised
// while it runs (event type -1) can name the shader and the stage.
struct ShaderCompileState {
  bool fragmentStage = false;  // false: the vertex stage
  const char* shaderName = nullptr;
};

extern ShaderCompileState ShaderCompileContext;

struct CurrentShaderState {
  CShader* requested = nullptr;
  CShader* current = nullptr;
  bool changePending = false;
};
extern CurrentShaderState g_ShaderState;

// The script light table the built-in light uniforms are written from.
struct ScriptLightTable {
  uint32_t ambient = 0xFF000000u;  // red in the low byte, alpha in the top one
  int32_t type[8] = {};  // 0 directional, 1 point
  float direction[8][4] = {};
  float position[8][4] = {};  // x, y, z, range
  float colour[8][4] = {};
  float enable[8] = {};  // 1 for an enabled light, else 0
  uint8_t lightingOn = 0;
};
extern ScriptLightTable g_ScriptLights;

void Shader_SetRequested(CShader* shader);
// shader_set on an id (-1 asks for none); "Illegal shader handle" else.
void Shader_Select(int32_t id);
void Shader_Reset();
void Shader_ApplyCurrent();
void Shader_UploadMatrices();
void Shader_UploadLights();
void Shader_UploadFog();
void Shader_UploadAlphaTest();
// The records are going: nothing is requested or current any more.
void Shader_ForgetRecords();

namespace Graphics {
void ReportShaderError();
}  // namespace Graphics
