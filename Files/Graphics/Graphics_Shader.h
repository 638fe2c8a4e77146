#pragma once
// What the shader compiler is working on, so that a runtime error raised
// while it runs (event type -1) can name the shader and the stage.

struct ShaderCompileState {
  bool fragmentStage = false;  // false: the vertex stage
  const char* shaderName = nullptr;
};

extern ShaderCompileState ShaderCompileContext;
