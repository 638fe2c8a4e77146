#pragma once
// The "Shaders" builtin group's shader and texture-stage builtins: selecting
// and resetting game shaders, finding uniforms and samplers, writing
// uniforms from numbers, arrays, buffers and the world matrix, binding
// textures to sampler stages and texel sizes.

// Registers them in their order (the vertex-format names follow them).
void Function_Shader_Register();
