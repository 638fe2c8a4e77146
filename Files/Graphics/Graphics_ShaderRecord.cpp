/*
 * Loads the shader asset chunk of a package into CShader records and ties each to a device shader.
 * Shader_CheckChunk validates the offsets and has to pass before Shader_LoadChunk, which reads the
 * same fields with hardly a check of its own. Loading first frees the previous table, then builds
 * each record, creates its device shader and looks up the built-in uniforms. A shader that fails
 * stays in the table with an error text. Records point into the package image, which must outlive
 * them.
 */
#include "Files/Graphics/Graphics_ShaderRecord.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"

// The position in the table is the shader id. Null entries are ids without a shader.
ShaderTable g_ShaderTable;

namespace {

// Eleven words: name, language, six texts, two block offsets and the attribute count.
constexpr uint32_t kRecordBytes = 44;
constexpr uint32_t kBlockHeaderBytes = 13 * 4;
// Shares a word with the language code, so it has to be masked off before the language is used.
constexpr uint32_t kExtendedBit = 0x80000000u;

// Entry k - 1 belongs to built-in k, because built-in 0 is the base texture sampler. The assertion
// below guards only the number of names, not their order.
const char* const kBuiltinUniforms[] = {
    "kv_Matrices",        "kv_Lights_Direction", "kv_Lights_PosRange", "kv_Lights_Colour", "kv_AmbientColour",
    "kv_LightingEnabled", "kv_VS_FogEnabled",    "kv_PS_FogEnabled",   "kv_FogStart",      "kv_RcpFogRange",
    "kv_FogColour",       "kv_AlphaTestEnabled", "kv_AlphaRefValue"};
static_assert(sizeof(kBuiltinUniforms) / sizeof(kBuiltinUniforms[0]) == SHADER_BUILTIN_COUNT - 1);

char* CopyText(const char* text, size_t length) {
  auto* out = new char[length + 1];
  memcpy(out, text, length);
  out[length] = '\0';
  return out;
}
char* CopyText(const char* text) { return CopyText(text, strlen(text)); }

// A lone block is the tools' message about the stage: a text in the image.
char* BlockText(const uint8_t* block, uint32_t size) {
  const char* text = reinterpret_cast<const char*>(block);
  // The size reaches to the end of the image, so the copy stops at the first NUL or there.
  return CopyText(text, strnlen(text, size));
}

const uint8_t* At(const PackageView& image, uint32_t offset) { return offset != 0 ? image.base + offset : nullptr; }

// The range of the fixed part is tested before a field is read from it, and each later part only
// after the count or flag that places it.
bool RecordFits(const PackageView& image, uint32_t record) {
  if (!image.Range(record, kRecordBytes) || !image.Text(image.U32(record))) return false;
  for (uint32_t k = 0; k < 6; ++k) {
    const uint32_t text = image.U32(record + 8 + 4 * k);
    if (text != 0 && text >= image.size) return false;
  }
  const uint32_t vertex = image.U32(record + 32), pixel = image.U32(record + 36);
  // Two blocks mean compiled code for both stages; otherwise what is there is a message and is
  // checked as text.
  if (vertex != 0 && pixel != 0) {
    // The tables inside each block are checked when the device shader is made.
    if (!image.Range(vertex, kBlockHeaderBytes) || !image.Range(pixel, kBlockHeaderBytes)) return false;
  } else if (!image.Text(vertex) || !image.Text(pixel)) {
    return false;
  }
  // Held in 64 bits so that a huge count cannot wrap the range checks.
  const uint64_t attributes = image.U32(record + 40);
  const uint64_t names = uint64_t{record} + kRecordBytes;
  if (!image.Range(names, attributes * 4)) return false;
  for (uint64_t a = 0; a < attributes; ++a)
    if (!image.Text(image.U32(static_cast<uint32_t>(names + a * 4)))) return false;
  if ((image.U32(record + 4) & kExtendedBit) == 0) return true;
  // The extended part follows the attribute names: with two attributes it starts at record + 52. A
  // version of 1 or more is followed by four pairs of offset and size, 32 bytes in all.
  const uint64_t version = names + attributes * 4;
  if (!image.Range(version, 4)) return false;
  if (image.U32(static_cast<uint32_t>(version)) < 1) return true;
  if (!image.Range(version + 4, 32)) return false;
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t pair = static_cast<uint32_t>(version + 4 + 8 * k);
    const uint32_t offset = image.U32(pair), size = image.U32(pair + 4);
    if (offset != 0 && !image.Range(offset, size)) return false;
  }
  return true;
}

}  // namespace

// Enters itself in g_ShaderTable under its id and takes over the attributes array, which the
// destructor deletes. The blocks and texts are only pointed to.
CShader::CShader(const CShaderSource& s, int32_t shaderId)
    : id(shaderId),
      name(s.name),
      language(s.language),
      vertexBlock(s.vertexBlock),
      vertexSize(s.vertexSize),
      pixelBlock(s.pixelBlock),
      pixelSize(s.pixelSize),
      attributeCount(s.attributeCount),
      attributes(s.attributes) {
  memcpy(texts, s.texts, sizeof texts);
  memcpy(extended, s.extended, sizeof extended);
  memcpy(extendedSize, s.extendedSize, sizeof extendedSize);
  if (id >= g_ShaderTable.count()) g_ShaderTable.shaders.resize(static_cast<size_t>(id) + 1, nullptr);
  g_ShaderTable.shaders[static_cast<size_t>(id)] = this;
}

// Neither clears the table slot nor deletes the device shader; Shader_FreeAll does both.
CShader::~CShader() {
  delete[] errorText;
  delete[] attributes;
}

CShader* Shader_Get(int32_t id) {
  return id >= 0 && id < g_ShaderTable.count() ? g_ShaderTable.shaders[static_cast<size_t>(id)] : nullptr;
}

// Null when the id is out of range or the device shader's slot has been cleared.
D3DShader* Shader_DeviceShader(const CShader* shader) {
  if (shader == nullptr || shader->d3dShader < 0 || shader->d3dShader >= g_ShaderCount) return nullptr;
  return g_Shaders[shader->d3dShader];
}

bool Shader_CheckChunk(const PackageView& image, uint32_t body, uint32_t length) {
  const int64_t count = image.OffsetTableCount(body, length);
  if (count < 0) return false;
  for (int64_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 4 + static_cast<uint32_t>(i) * 4);
    // An offset of 0 is an unused id and is accepted.
    if (record != 0 && !RecordFits(image, record)) return false;
  }
  return true;
}

// Each device shader is deleted before its record, because the record holds the id needed to find
// it.
void Shader_FreeAll() {
  Shader_ForgetRecords();
  for (CShader*& shader : g_ShaderTable.shaders) {
    if (shader == nullptr) continue;
    // Device shaders of an earlier load would otherwise stay until the end.
    if (D3DShader* d = Shader_DeviceShader(shader)) Graphics::DeleteShader(d);
    delete shader;
    shader = nullptr;
  }
  g_ShaderTable.shaders.clear();
}

bool Shader_LoadChunk(const PackageView& image, uint32_t body) {
  Shader_FreeAll();
  const uint32_t count = image.U32(body);
  // Sized up front so that ids with no record stay as null gaps.
  g_ShaderTable.shaders.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * i);
    if (record == 0) continue;
    CShaderSource s;
    s.name = image.TextAt(image.U32(record));
    const uint32_t word = image.U32(record + 4);
    s.language = word & ~kExtendedBit;
    for (uint32_t k = 0; k < 6; ++k) s.texts[k] = At(image, image.U32(record + 8 + 4 * k));
    if (const uint32_t v = image.U32(record + 32); v != 0) {
      s.vertexBlock = image.base + v;
      // The record gives no block size, so the rest of the image serves as the upper bound; the
      // block's own header says what it uses.
      s.vertexSize = image.size - v;
    }
    if (const uint32_t p = image.U32(record + 36); p != 0) {
      s.pixelBlock = image.base + p;
      s.pixelSize = image.size - p;
    }
    const uint32_t attributes = image.U32(record + 40);
    s.attributeCount = static_cast<int32_t>(attributes);
    s.attributes = new const char*[attributes > 0 ? attributes : 1];
    for (uint32_t a = 0; a < attributes; ++a) s.attributes[a] = image.TextAt(image.U32(record + 44 + 4 * a));
    if ((word & kExtendedBit) != 0) {
      const uint32_t version = record + 44 + 4 * attributes;
      if (image.U32(version) >= 1) {
        for (uint32_t k = 0; k < 4; ++k) {
          s.extended[k] = At(image, image.U32(version + 4 + 8 * k));
          s.extendedSize[k] = image.U32(version + 8 + 8 * k);
        }
      }
    }
    auto* shader = new CShader(s, static_cast<int32_t>(i));
    // The general message is used only if no stage left a more specific one.
    if (!Shader_InitBuiltins(shader) && shader->errorText == nullptr) {
      ErrorConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                           shader->name != nullptr ? shader->name : "");
      shader->errorText = CopyText("Invalid shader");
    }
  }
  return true;
}

namespace Graphics {
// On failure the reason is left in errorText and failingStage (0 vertex, 1 pixel). With no block
// at all neither is set, and Shader_LoadChunk supplies the text.
bool CreateShaderForAsset(CShader* shader) {
  if (shader->vertexBlock != nullptr && shader->pixelBlock != nullptr) {
    const int32_t id = CreateShader(shader->vertexBlock, shader->vertexSize, shader->pixelBlock, shader->pixelSize);
    if (id >= 0) {
      shader->d3dShader = id;
      return true;
    }
    // Only -2 from CreateShader blames the pixel stage.
    shader->failingStage = id == -2 ? 1 : 0;
    shader->errorText = CopyText(id == -2 ? "Pixel shader not compatible with this device"
                                          : "Vertex shader not compatible with this device");
    return false;
  }
  if (shader->vertexBlock != nullptr) {
    shader->errorText = BlockText(shader->vertexBlock, shader->vertexSize);
    shader->failingStage = 0;
  } else if (shader->pixelBlock != nullptr) {
    shader->errorText = BlockText(shader->pixelBlock, shader->pixelSize);
    shader->failingStage = 1;
  }
  return false;
}
}  // namespace Graphics

// Built-in 0 receives a sampler slot and the others uniform indices, with -1 for those the shader
// lacks. They stay valid after a device rebuild, which fills the tables from the same blocks in
// the same order.
bool Shader_InitBuiltins(CShader* shader) {
  if (!Graphics::CreateShaderForAsset(shader)) return false;
  D3DShader* d = Shader_DeviceShader(shader);
  shader->builtins[SHADER_BASE_TEXTURE] = Graphics::GetShaderSamplerIndex(d, "kv_BaseTexture");
  for (int32_t k = 1; k < SHADER_BUILTIN_COUNT; ++k)
    shader->builtins[k] = Graphics::GetShaderUniformIndex(d, kBuiltinUniforms[k - 1]);
  return true;
}

// Exact, case-sensitive match; of several shaders with one name the lowest id is returned.
int32_t Shader_Find(const char* name) {
  if (name == nullptr) return -1;
  for (const CShader* s : g_ShaderTable.shaders)
    if (s != nullptr && s->name != nullptr && strcmp(s->name, name) == 0) return s->id;
  return -1;
}

// Appends in rising id order without clearing out first.
void Shader_GetAllIds(std::vector<int32_t>& out) {
  for (const CShader* s : g_ShaderTable.shaders)
    if (s != nullptr) out.push_back(s->id);
}
