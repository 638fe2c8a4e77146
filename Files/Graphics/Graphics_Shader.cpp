#include "Files/Graphics/Graphics_Shader.h"

ShaderCompileState ShaderCompileContext;
