/*
 * Gives scripts control of shaders: selecting one, finding its uniforms and samplers, writing
 * uniform values and binding textures to stages. Uniform writes share one path: the handler
 * converts its arguments, calls BeforeUniformWrite, and then writes by handle into the shader in
 * use, so a handle means something only for the shader it was looked up in. The order matters,
 * since primitives already queued must be drawn with the old state. Function_Shader_Register adds
 * the whole group to the builtin table.
 */
#include "Files/Function/Function_Shader.h"

#include <cstring>
#include <vector>

#include "Files/Buffer/Buffer_Args.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_TextureArg.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_ShaderRecord.h"
#include "Files/Graphics/Graphics_Texture.h"

namespace {

// Releases what result held first, because some handlers set it twice: once to a default and again
// once the answer is known.
void Real(RValue* result, double d) {
  FreeRValue(result);
  SetRValueReal(result, d);
}

// The shader an argument names, with the invalid-reference report; false
// when the id is outside the table (an empty entry passes, shader null).
bool ShaderArg(RValue* args, int index, CShader** shader) {
  const int32_t id = QVGRefChecked(args, index, RefKind::Shader, g_ShaderTable.count(), nullptr);
  // The range is tested again because the checked read can still come back with an index outside
  // the table.
  if (id < 0 || id >= g_ShaderTable.count()) return false;
  *shader = Shader_Get(id);
  return true;
}

// Queued primitives keep the uniforms they were made with.
void BeforeUniformWrite() {
  Graphics::FlushBatch();
  // A shader that was selected but not yet applied is applied now, so that the write that follows
  // reaches it and not its predecessor.
  if (g_ShaderState.changePending) Shader_ApplyCurrent();
}

// The array argument, or null after "Illegal argument type" / "Illegal array count".
ScriptArray* ArrayArg(RValue* args, int index, int32_t minimum) {
  // Callers return at once on null, so an array that is too short changes no uniform and flushes
  // nothing.
  if (GetRValueKind(&args[index]) != VALUE_ARRAY || args[index].pArray == nullptr) {
    QVError("Illegal argument type");
    return nullptr;
  }
  ScriptArray* a = args[index].pArray;
  if (a->length < minimum) {
    QVError("Illegal array count");
    return nullptr;
  }
  return a;
}

bool Loaded(int32_t id) { return GR_Texture_EnsureLoaded(id, false, false, false, true); }

DeviceTexture* LoadedTexture(int32_t id) {
  CTexture* t = GR_Texture_GetForDraw(id, false, false, false, true);
  return t != nullptr ? t->gpuObject : nullptr;
}

// The size of one texel as a fraction of the texture. 1 is the answer when the argument names no
// texture or it cannot be loaded; the table is indexed only after both have been ruled out.
float TexelSize(const TextureArg& t, bool width) {
  if (!t.known || t.id < 0 || !Loaded(t.id)) return 1.0f;
  const CTexture& tex = g_Textures.entries[static_cast<size_t>(t.id)];
  return width ? tex.reciprocalWidth : tex.reciprocalHeight;
}

BUILTIN_HANDLER(F_ShaderSet) { Shader_Select(QVGRef(args, 0, RefKind::Shader)); }

BUILTIN_HANDLER(F_ShaderGetName) {
  CShader* s = nullptr;
  if (!ShaderArg(args, 0, &s)) return;
  // An empty slot leaves the result unset, while a shader without a name gives an empty string.
  if (s != nullptr) {
    FreeRValue(result);
    CreateRValueString(result, s->name != nullptr ? s->name : "");
  }
}

BUILTIN_HANDLER(F_ShaderReset) { Shader_Reset(); }

BUILTIN_HANDLER(F_ShaderCurrent) {
  const CShader* s = g_ShaderState.requested;
  FreeRValue(result);
  // The shader must still be the one held under its own id. If that slot is empty or holds
  // another, the script gets a plain -1 instead of a reference.
  if (s == nullptr || Shader_Get(s->id) != s) SetRValueReal(result, -1.0);
  else SetRValueRef(result, RefKind::Shader, s->id);
}

void Lookup(RValue* result, RValue* args, bool sampler) {
  // The default for an id outside the table, where the handler returns early.
  Real(result, -1.0);
  CShader* s = nullptr;
  if (!ShaderArg(args, 0, &s)) return;
  const char* name = QVGS(args, 1);
  D3DShader* d = Shader_DeviceShader(s);
  Real(result, sampler ? Graphics::GetShaderSamplerIndex(d, name) : Graphics::GetShaderUniformIndex(d, name));
}
BUILTIN_HANDLER(F_ShaderGetUniform) { Lookup(result, args, false); }
BUILTIN_HANDLER(F_ShaderGetSamplerIndex) { Lookup(result, args, true); }

// Reads up to four numbers after the handle; further ones are ignored, so a call with a handle and
// six numbers sets the first four. Both number types travel as double, which holds any 32-bit
// integer exactly.
void SetNumbers(RValue* args, int32_t argc, bool integers) {
  const int32_t handle = QVGI32(args, 0);
  const int32_t count = argc - 1 < 4 ? argc - 1 : 4;
  double values[4] = {};
  for (int32_t i = 0; i < count; ++i) values[i] = integers ? QVGI32(args, i + 1) : QVGF(args, i + 1);
  BeforeUniformWrite();
  // With only a handle there is nothing to write, but the batch has been flushed and a pending
  // shader applied all the same.
  if (count < 1) return;
  if (integers) Graphics::SetUniformI(handle, count, values);
  else Graphics::SetUniformF(handle, count, values);
}
BUILTIN_HANDLER(F_ShaderSetUniformI) {
  if (!ArgsAtLeast(argc, 1, "shader_set_uniform_i")) return;
  SetNumbers(args, argc, true);
}
BUILTIN_HANDLER(F_ShaderSetUniformF) {
  if (!ArgsAtLeast(argc, 1, "shader_set_uniform_f")) return;
  SetNumbers(args, argc, false);
}

BUILTIN_HANDLER(F_ShaderSetUniformIArray) {
  const int32_t handle = QVGI32(args, 0);
  ScriptArray* a = ArrayArg(args, 1, 1);
  if (a == nullptr) return;
  // Values are converted to a flat block first. Fractions are cut toward zero, so 2.9 is sent as
  // 2.
  std::vector<int32_t> values(static_cast<size_t>(a->length));
  for (int32_t i = 0; i < a->length; ++i)
    values[static_cast<size_t>(i)] = static_cast<int32_t>(RValueToReal(&a->items[i]));
  BeforeUniformWrite();
  Graphics::SetUniformIArray(handle, a->length, values.data());
}

BUILTIN_HANDLER(F_ShaderSetUniformFArray) {
  const int32_t handle = QVGI32(args, 0);
  ScriptArray* a = ArrayArg(args, 1, 1);
  if (a == nullptr) return;
  // Four zeros after the values, as the data block is laid out.
  std::vector<float> values(static_cast<size_t>(a->length) + 4, 0.0f);
  for (int32_t i = 0; i < a->length; ++i)
    values[static_cast<size_t>(i)] = static_cast<float>(RValueToReal(&a->items[i]));
  BeforeUniformWrite();
  // The length passed on is that of the script array; the four extra zeros are not counted.
  Graphics::SetUniformFArray(handle, a->length, values.data());
}

// Reads 32-bit floats from a buffer at a byte offset and sends them like an array. The offset and
// count are both checked before any memory is reserved.
BUILTIN_HANDLER(F_ShaderSetUniformFBuffer) {
  const int32_t handle = QVGI32(args, 0);
  IBuffer* buffer = buffer_args::BufferArg(args, 1);
  if (buffer == nullptr) return;
  const int32_t offset = QVGI32(args, 2);
  const int32_t count = QVGI32(args, 3);
  if (offset < 0) {
    QVError("Illegal Buffer Offset %d", offset);
    return;
  }
  // The sum is made in 64 bits: a count of 1073741824 times 4 would wrap to 0 in 32 bits and pass.
  // For a buffer of 16 bytes and offset 4, a count of 3 ends exactly at 16 and is accepted, while
  // 4 would need 20.
  if (count < 1 || int64_t{count} * 4 + offset > buffer->size) {
    QVError("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
    return;
  }
  std::vector<float> values(static_cast<size_t>(count) + 4, 0.0f);
  for (int32_t i = 0; i < count; ++i) {
    RValue v{};
    // The value starts as undefined, so it is in a defined state before Peek fills it and can be
    // freed afterwards.
    v.kind = VALUE_UNDEFINED;
    buffer->Peek(offset + 4 * i, BUFFER_F32, &v);
    values[static_cast<size_t>(i)] = static_cast<float>(RValueToReal(&v));
    FreeRValue(&v);
  }
  BeforeUniformWrite();
  Graphics::SetUniformFArray(handle, count, values.data());
}

// Writes straight into the current shader, as the matrix builtins do.
void WriteCurrent(int32_t handle, const void* data, int32_t bytes) {
  D3DShader* d = g_CurrentShaderView.shader;
  // A handle of -1, as returned by a failed lookup, is ignored without an error, as is any handle
  // when no shader is current.
  if (handle < 0 || d == nullptr || handle >= d->uniformCount) return;
  Graphics::SetUniformData(d, handle, data, bytes);
}

BUILTIN_HANDLER(F_ShaderSetUniformMatrix) {
  const int32_t handle = QVGI32(args, 0);
  BeforeUniformWrite();
  // Sends the current world matrix: 16 floats of 4 bytes make the 64.
  WriteCurrent(handle, g_MatrixBlock.m[kMatrixWorld], 64);
}

BUILTIN_HANDLER(F_ShaderSetUniformMatrixArray) {
  const int32_t handle = QVGI32(args, 0);
  ScriptArray* a = ArrayArg(args, 1, 16);
  if (a == nullptr) return;
  // Only whole matrices are sent. An array of 40 numbers is cut to 32, giving two matrices and 128
  // bytes; the last 8 are ignored.
  const int32_t n = a->length / 16 * 16;
  std::vector<float> values(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) values[static_cast<size_t>(i)] = static_cast<float>(RValueToReal(&a->items[i]));
  BeforeUniformWrite();
  // Must follow BeforeUniformWrite, since WriteCurrent looks at the current shader, which a
  // pending change may have just replaced.
  WriteCurrent(handle, values.data(), n / 16 * 64);
}

BUILTIN_HANDLER(F_ShaderIsCompiled) {
  Real(result, 0.0);
  CShader* s = nullptr;
  if (!ShaderArg(args, 0, &s) || s == nullptr) return;
  // Compiled means that no error text was recorded. An empty slot or an id outside the table keeps
  // the 0 set above.
  Real(result, s->errorText == nullptr ? 1.0 : 0.0);
}

BUILTIN_HANDLER(F_ShadersAreSupported) { Real(result, 1.0); }

BUILTIN_HANDLER(F_TextureSetStage) {
  // References are refused before Texture_ReadArg sees them, and before the batch is flushed.
  if (GetRValueKind(&args[1]) == VALUE_REF) {
    QVError("texture_set_stage argument 2 incorrect type (ref) expecting a Number or Pointer");
    return;
  }
  const TextureArg value = Texture_ReadArg(args, 1);
  const int32_t stage = QVGI32(args, 0);
  // Primitives queued so far were made for the old texture and must be drawn before the stage
  // changes.
  Graphics::FlushBatch();
  DeviceTexture* texture = nullptr;
  if (value.entry == nullptr && value.known) {
    // On this path an id of -1, or one that will not load, leaves the texture null, and the stage
    // is then cleared.
    if (value.id != -1 && Loaded(value.id)) texture = LoadedTexture(value.id);
  } else {
    // A page not loaded, or a value naming no texture, leaves the stage as it is.
    if (value.id < 0 || !Loaded(value.id)) return;
    texture = LoadedTexture(value.id);
  }
  // Stages 0 to 7 are also recorded in the render state manager; a higher stage goes to Graphics
  // only, and a negative one is ignored.
  if (stage >= 0 && stage < 8) RenderStateManager::SetStageTexture(stage, texture);
  if (stage >= 0) Graphics::SetTexture(stage, texture);
}

BUILTIN_HANDLER(F_TextureGetTexelWidth) { Real(result, TexelSize(Texture_ReadArg(args, 0), true)); }
BUILTIN_HANDLER(F_TextureGetTexelHeight) { Real(result, TexelSize(Texture_ReadArg(args, 0), false)); }

}  // namespace

// Call this once the builtin table can accept entries. The two entries listed with -1 take a
// varying number of arguments and check for the handle themselves.
void Function_Shader_Register() {
  static const FunctionEntry kFunctions[] = {
      {"shader_set", F_ShaderSet, 1},
      {"shader_get_name", F_ShaderGetName, 1},
      {"shader_reset", F_ShaderReset, 1},
      {"shader_current", F_ShaderCurrent, 0},
      {"shader_get_uniform", F_ShaderGetUniform, 2},
      {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
      {"shader_set_uniform_i", F_ShaderSetUniformI, -1},
      {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
      {"shader_set_uniform_f", F_ShaderSetUniformF, -1},
      {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
      {"shader_set_uniform_f_buffer", F_ShaderSetUniformFBuffer, 4},
      {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
      {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
      {"shader_is_compiled", F_ShaderIsCompiled, 1},
      {"shaders_are_supported", F_ShadersAreSupported, 0},
      {"texture_set_stage", F_TextureSetStage, 2},
      {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
      {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
  };
  Function_AddTable(kFunctions);
}
