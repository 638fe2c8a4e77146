/*
 * Turns pairs of compiled shader blocks into records in g_Shaders, whose index is the shader id
 * handed to callers. ParseShaderBlock copies a block's tables and bytecode into memory the record
 * owns, and CreateShaderObjects builds the device handles and lookup tables from those copies, so
 * they can be released and rebuilt without the source data. Uniform writes land in a system-memory
 * copy and mark its buffer dirty; ApplyShaderConstantBuffer uploads a dirty copy and binds the
 * buffer. The SetUniform calls that take only an index act on g_CurrentShaderView, so it has to be
 * set first.
 */
#include "Files/Graphics/Graphics_ShaderObjects.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

using namespace host::gpu;

CurrentShaderView g_CurrentShaderView;
VertexFormatView (*g_VertexFormatLookup)(uint32_t formatId) = nullptr;
// Indexed by shader id and grown with realloc; a deleted shader leaves a null slot so that the
// other ids keep their meaning.
D3DShader** g_Shaders = nullptr;
int32_t g_ShaderCount = 0;

namespace {
// The position in this table is the usage code. GetInputLayout relies on 1 for POSITION, 2 for
// COLOR, 3 for NORMAL and 4 for TEXCOORD, so the order must not change.
constexpr const char* kSemantics[] = {"INVALID",     "POSITION",     "COLOR", "NORMAL",  "TEXCOORD",
                                      "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL",
                                      "TESSFACTOR",  "POSITIONT",    "FOG"};
constexpr int32_t kSemanticCount = 13;
constexpr uint32_t kUserFormatBit = 0x1000000;
constexpr uint32_t kMaxConstantBufferBytes = 4096 * 16;

// The copy comes from malloc, so it must go back through free and not delete[]. A null name stays
// null.
char* Dup(const char* s) {
  if (s == nullptr) return nullptr;
  const size_t n = strlen(s) + 1;
  auto* out = static_cast<char*>(malloc(n));
  memcpy(out, s, n);
  return out;
}

// Copied bytewise because offsets in a block need not be aligned to four bytes.
uint32_t Word(const uint8_t* p) {
  uint32_t w;
  memcpy(&w, p, 4);
  return w;
}

// A block the engine's tools wrote: every table and name must lie inside it.
class BlockReader {
 public:
  BlockReader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  // The offset is tested first so that size_ - offset cannot wrap below zero. The byte count is 64
  // bits wide so that callers can pass a count times an entry size without overflow.
  bool Fits(uint32_t offset, uint64_t bytes) const { return offset <= size_ && bytes <= size_ - offset; }
  // Does no range check; the caller must have passed the same range through Fits.
  uint32_t At(uint32_t offset) const { return Word(data_ + offset); }
  // The NUL-terminated name at offset; null for 0 or one that leaves the block.
  const char* Name(uint32_t offset) const {
    if (offset == 0 || offset >= size_) return nullptr;
    if (memchr(data_ + offset, 0, size_ - offset) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(data_ + offset);
  }
  const uint8_t* data_;
  uint32_t size_;
};

// Names were made by Dup and need free, while the tables and the bytecode came from new[].
void FreeBlock(ShaderBlockInfo* b) {
  if (b == nullptr) return;
  for (uint32_t i = 0; i < b->bufferCount; ++i) free(b->buffers[i].name);
  for (uint32_t i = 0; i < b->variableCount; ++i) free(b->variables[i].name);
  for (uint32_t i = 0; i < b->samplerCount; ++i) free(b->samplers[i].name);
  for (uint32_t i = 0; i < b->inputCount; ++i) free(b->inputs[i].name);
  delete[] b->buffers;
  delete[] b->variables;
  delete[] b->samplers;
  delete[] b->inputs;
  delete[] b->bytecode;
  delete b;
}

// Null when the block is too short or a table leaves it.
ShaderBlockInfo* ParseShaderBlock(const uint8_t* data, uint32_t size) {
  if (data == nullptr) return nullptr;
  const BlockReader r(data, size);
  if (!r.Fits(0, 13 * 4)) return nullptr;
  uint32_t h[13];
  for (uint32_t i = 0; i < 13; ++i) h[i] = r.At(i * 4);
  // The products are formed in 64 bits: 0x08000000 variables of 32 bytes would wrap to 0 in 32
  // bits and pass as an empty table. Once this test holds, the loops below can read their entries
  // with At unchecked.
  if (!r.Fits(h[7], uint64_t{h[1]} * 20) || !r.Fits(h[8], uint64_t{h[2]} * 32) || !r.Fits(h[9], uint64_t{h[3]} * 12) ||
      !r.Fits(h[11], uint64_t{h[5]} * 20) || !r.Fits(h[12], h[6])) {
    return nullptr;
  }
  // The device takes constant buffers of 4096 registers at most; a larger
  // claim would only size the system-memory copy.
  for (uint32_t i = 0; i < h[1]; ++i)
    if (r.At(h[7] + i * 20 + 16) > kMaxConstantBufferBytes) return nullptr;
  auto* b = new ShaderBlockInfo();
  for (uint32_t i = 0; i < 7; ++i) b->header[i] = h[i];
  // No table is read for this count, so the stored header reports none.
  b->header[4] = 0;
  b->bufferCount = h[1];
  b->buffers = new ShaderBlockInfo::Buffer[h[1]];
  for (uint32_t i = 0; i < h[1]; ++i) {
    const uint32_t e = h[7] + i * 20;
    b->buffers[i] = {
        Dup(r.Name(r.At(e))), static_cast<int32_t>(r.At(e + 4)), {r.At(e + 8), r.At(e + 12)}, r.At(e + 16)};
  }
  b->variableCount = h[2];
  b->variables = new ShaderBlockInfo::Variable[h[2]];
  for (uint32_t i = 0; i < h[2]; ++i) {
    const uint32_t e = h[8] + i * 32;
    // A name that is 0 or runs out of the block becomes null. The entry still keeps its place, and
    // the lookups by name skip it.
    b->variables[i].name = Dup(r.Name(r.At(e)));
    for (uint32_t k = 0; k < 7; ++k) b->variables[i].words[k] = r.At(e + 4 + k * 4);
  }
  b->samplerCount = h[3];
  b->samplers = new ShaderBlockInfo::Sampler[h[3]];
  for (uint32_t i = 0; i < h[3]; ++i) {
    const uint32_t e = h[9] + i * 12;
    b->samplers[i] = {Dup(r.Name(r.At(e))), static_cast<int32_t>(r.At(e + 4)), r.At(e + 8)};
  }
  b->inputCount = h[5];
  b->inputs = new ShaderBlockInfo::Input[h[5]];
  for (uint32_t i = 0; i < h[5]; ++i) {
    const uint32_t e = h[11] + i * 20;
    b->inputs[i] = {Dup(r.Name(r.At(e))), r.At(e + 4), {r.At(e + 8), r.At(e + 12), r.At(e + 16)}};
  }
  b->bytecodeSize = h[6];
  b->bytecode = new uint8_t[h[6] > 0 ? h[6] : 1];
  if (h[6] > 0) memcpy(b->bytecode, data + h[12], h[6]);
  return b;
}

// Frees only what ReleaseShaderObjects leaves behind, namely the blocks, the buffer copies and the
// record. Once device objects or lookup tables exist, ReleaseShaderObjects has to run first or
// they leak.
void FreeRecord(D3DShader* s) {
  FreeBlock(s->vertexBlock);
  FreeBlock(s->pixelBlock);
  for (int32_t i = 0; i < s->bufferCount; ++i) delete[] s->buffers[i].copy;
  delete[] s->buffers;
  delete s;
}

// The current shader's record when a uniform index is valid for it.
D3DShader* CurrentFor(int32_t index) {
  D3DShader* s = g_CurrentShaderView.shader;
  if (index < 0 || s == nullptr || index >= s->uniformCount) return nullptr;
  return s;
}

// True means only that the index was valid for the current shader; SetUniformData may still refuse
// the data for its size.
bool WriteConverted(int32_t index, const void* data, int32_t bytes) {
  D3DShader* s = CurrentFor(index);
  if (s == nullptr) return false;
  Graphics::SetUniformData(s, index, data, bytes);
  return true;
}

// Writes count n x n matrices transposed, each row a 16-byte register
// padded with zeros; only whole matrices that fit in limit bytes.
void WriteTransposed(uint8_t* dst, const float* src, uint32_t count, uint32_t n, uint32_t limit) {
  const uint32_t stride = n * 16;
  for (uint32_t m = 0; m < count && (m + 1) * stride <= limit; ++m) {
    float out[16] = {};
    const float* in = src + m * n * n;
    for (uint32_t r = 0; r < n; ++r) {
      // Source element (r, c) goes to register c, component r. In a 3 x 3 matrix in[1] lands in
      // out[4], the start of the second register, and the fourth component of each register stays
      // zero.
      for (uint32_t c = 0; c < n; ++c) out[c * 4 + r] = in[r * n + c];
    }
    memcpy(dst + m * stride, out, stride);
  }
}
}  // namespace

namespace Graphics {

// Ignores case. A null or unknown name counts as 4, TEXCOORD, and the search starts at 1 so that
// "INVALID" is not matched as a usage.
int32_t AttributeUsage(const char* semantic) {
  if (semantic == nullptr) return 4;
  for (int32_t code = 1; code < kSemanticCount; ++code) {
    if (strcasecmp(semantic, kSemantics[code]) == 0) return code;
  }
  return 4;
}

const char* UsageSemantic(int32_t usage) {
  return usage >= 0 && usage < kSemanticCount ? kSemantics[usage] : kSemantics[0];
}

// Returns the new id, or -1 when the vertex side fails and -2 when the pixel side or the link
// between the two fails. A failed shader takes no slot in g_Shaders.
int32_t CreateShader(const uint8_t* vertexData, uint32_t vertexSize, const uint8_t* pixelData, uint32_t pixelSize) {
  auto* s = new D3DShader();
  s->vertexBlock = ParseShaderBlock(vertexData, vertexSize);
  if (s->vertexBlock == nullptr) {
    FreeRecord(s);
    return -1;
  }
  s->pixelBlock = ParseShaderBlock(pixelData, pixelSize);
  if (s->pixelBlock == nullptr) {
    FreeRecord(s);
    return -2;
  }
  s->bufferCount = static_cast<int32_t>(s->vertexBlock->bufferCount + s->pixelBlock->bufferCount);
  s->buffers = new ShaderConstantBuffer[static_cast<size_t>(s->bufferCount)];
  int32_t k = 0;
  // Vertex buffers come first, then pixel buffers. CreateShaderObjects depends on this order when
  // it turns a pixel variable's buffer number into an index in this array.
  for (const ShaderBlockInfo* b : {s->vertexBlock, s->pixelBlock}) {
    for (uint32_t i = 0; i < b->bufferCount; ++i, ++k) {
      ShaderConstantBuffer& cb = s->buffers[k];
      cb.slot = b->buffers[i].slot;
      cb.size = b->buffers[i].size;
      cb.stage = b == s->pixelBlock ? 1 : 0;
      // The trailing parentheses zero the copy, so a uniform that was never written reaches the
      // device as 0.
      cb.copy = new uint8_t[cb.size > 0 ? cb.size : 1]();
    }
  }
  const int32_t code = CreateShaderObjects(s);
  if (code != 0) {
    // A failure may come after one or both shader handles were made, so they are released before
    // the record goes.
    ReleaseShaderObjects(s);
    FreeRecord(s);
    return code;
  }
  auto** grown =
      static_cast<D3DShader**>(realloc(g_Shaders, sizeof(D3DShader*) * static_cast<size_t>(g_ShaderCount + 1)));
  g_Shaders = grown;
  g_Shaders[g_ShaderCount] = s;
  return g_ShaderCount++;
}

// A file that cannot be resolved or read leaves null data and size 0, which CreateShader reports
// as -1 for the vertex file or -2 for the pixel file.
int32_t CreateShaderFromFiles(const char* vertexPath, const char* pixelPath) {
  int32_t sizes[2] = {0, 0};
  uint8_t* data[2] = {nullptr, nullptr};
  const char* names[2] = {vertexPath, pixelPath};
  for (int i = 0; i < 2; ++i) {
    char path[kLoadSavePathSize];
    if (LoadSave_ResolveReadPath(path, names[i]) == 0 && path[0] != '\0') data[i] = LoadSave_ReadFile(path, &sizes[i]);
  }
  const int32_t id = CreateShader(data[0], static_cast<uint32_t>(sizes[0]), data[1], static_cast<uint32_t>(sizes[1]));
  // The file data can go at once, whatever the result, because the parsed blocks hold their own
  // copies.
  for (uint8_t* d : data) {
    if (d != nullptr) MemoryManager::Free(d);
  }
  return id;
}

// Wraps two existing shader handles, which the record then owns: ReleaseShaderObjects releases
// them. With no blocks there are no uniforms, samplers or attributes, and RecreateAllShaderObjects
// passes the record by.
int32_t AddShader(Handle vertexShader, Handle pixelShader) {
  auto* s = new D3DShader();
  s->vertexShader = vertexShader;
  s->pixelShader = pixelShader;
  g_Shaders = static_cast<D3DShader**>(realloc(g_Shaders, sizeof(D3DShader*) * static_cast<size_t>(g_ShaderCount + 1)));
  g_Shaders[g_ShaderCount] = s;
  return g_ShaderCount++;
}

// Needs both parsed blocks and the buffers array with its copies, which CreateShader prepares. It
// overwrites the table pointers without freeing them, so ReleaseShaderObjects must run before a
// second call. On failure the handles already made stay in the record for the caller to release.
int32_t CreateShaderObjects(D3DShader* s) {
  if (s == nullptr || s->vertexBlock == nullptr || s->pixelBlock == nullptr || !HasDevice()) return -1;
  Device* dev = Dev();
  if (Failed(dev->CreateShader(ShaderStage::Vertex, s->vertexBlock->bytecode, s->vertexBlock->bytecodeSize,
                               &s->vertexShader))) {
    s->vertexShader = 0;
    return -1;
  }
  if (Failed(dev->CreateShader(ShaderStage::Pixel, s->pixelBlock->bytecode, s->pixelBlock->bytecodeSize,
                               &s->pixelShader))) {
    s->pixelShader = 0;
    return -2;
  }
  // A pixel program that cannot take what this vertex program gives it is
  // refused now, not dropped at every draw.
  if (Failed(dev->LinkShaders(s->vertexShader, s->pixelShader))) return -2;
  for (int32_t i = 0; i < s->bufferCount; ++i) {
    ShaderConstantBuffer& cb = s->buffers[i];
    BufferDesc desc;
    desc.byteWidth = cb.size;
    desc.bind = kBindConstantBuffer;
    GR_CHECK(dev->CreateBuffer(desc, nullptr, &cb.buffer), "GR_D3D_Device->CreateBuffer");
    // A new device buffer holds none of the uniform values yet, so the next apply must upload the
    // copy. This is how values survive a release and rebuild.
    cb.dirty = 1;
  }
  const uint32_t vertexBuffers = s->vertexBlock->bufferCount;
  s->samplerCount = static_cast<int32_t>(s->vertexBlock->samplerCount + s->pixelBlock->samplerCount);
  s->samplers = new ShaderSampler[static_cast<size_t>(s->samplerCount)];
  int32_t k = 0;
  for (const ShaderBlockInfo* b : {s->vertexBlock, s->pixelBlock}) {
    for (uint32_t i = 0; i < b->samplerCount; ++i) {
      s->samplers[k++] = {Dup(b->samplers[i].name), b->samplers[i].slot, b == s->pixelBlock ? 1u : 0u};
    }
  }
  // Sized for every variable of both stages; uniformCount then counts only those kept, so a
  // uniform index can be lower than the variable's position in its block.
  s->uniforms = new ShaderUniform[s->vertexBlock->variableCount + s->pixelBlock->variableCount];
  s->uniformCount = 0;
  for (const ShaderBlockInfo* b : {s->vertexBlock, s->pixelBlock}) {
    for (uint32_t i = 0; i < b->variableCount; ++i) {
      const uint32_t* w = b->variables[i].words;
      // Buffer numbers are local to a block. With two vertex buffers, buffer 0 of the pixel block
      // is index 2 here. The 64-bit sum keeps a huge number from wrapping back into range.
      const int64_t buffer = int64_t{w[0]} + (b == s->pixelBlock ? vertexBuffers : 0);
      if (buffer < 0 || buffer >= s->bufferCount) continue;
      ShaderConstantBuffer& cb = s->buffers[buffer];
      // A variable that leaves its buffer is not kept.
      if (w[1] > cb.size || w[2] > cb.size - w[1]) continue;
      // The destination points into the buffer's copy, so that copy must neither move nor be freed
      // while the uniform table exists.
      s->uniforms[s->uniformCount++] = {
          Dup(b->variables[i].name), cb.copy + w[1], static_cast<int32_t>(buffer), w[1], w[2], w[3], w[4], w[5], w[6]};
    }
  }
  s->attributeCount = static_cast<int32_t>(s->vertexBlock->inputCount);
  s->attributes = new ShaderAttribute[s->vertexBlock->inputCount];
  // Only the vertex program's inputs matter here, since they are what a vertex format has to feed.
  for (uint32_t i = 0; i < s->vertexBlock->inputCount; ++i) {
    s->attributes[i] = {AttributeUsage(s->vertexBlock->inputs[i].name),
                        static_cast<int32_t>(s->vertexBlock->inputs[i].semanticIndex)};
  }
  return 0;
}

// Drops the device handles and the tables built with them but keeps the blocks and the buffer
// copies, which CreateShaderObjects needs for a rebuild. Without a device the handles are merely
// zeroed. A second call finds zeros and does nothing.
void ReleaseShaderObjects(D3DShader* s) {
  if (s == nullptr) return;
  Device* dev = Dev();
  auto release = [dev](Handle& h) {
    if (h != 0 && dev != nullptr) dev->Release(h);
    h = 0;
  };
  release(s->vertexShader);
  release(s->pixelShader);
  for (int32_t i = 0; i < s->bufferCount; ++i) release(s->buffers[i].buffer);
  for (int32_t i = 0; i < s->samplerCount; ++i) free(s->samplers[i].name);
  delete[] s->samplers;
  s->samplers = nullptr;
  s->samplerCount = 0;
  for (int32_t i = 0; i < s->uniformCount; ++i) free(s->uniforms[i].name);
  delete[] s->uniforms;
  s->uniforms = nullptr;
  s->uniformCount = 0;
  delete[] s->attributes;
  s->attributes = nullptr;
  s->attributeCount = 0;
  // Layouts are created against the vertex shader released above, so the cache is emptied with it.
  for (int32_t i = 0; i < s->layoutCount; ++i) {
    release(s->layouts[i]->layout);
    delete s->layouts[i];
  }
  // GetInputLayout grows this array with realloc, hence free; the entries themselves came from
  // new.
  free(static_cast<void*>(s->layouts));
  s->layouts = nullptr;
  s->layoutCount = 0;
  s->lastLayout = -1;
}

void ReleaseAllShaderObjects() {
  for (int32_t i = 0; i < g_ShaderCount; ++i) ReleaseShaderObjects(g_Shaders[i]);
}

void RecreateAllShaderObjects() {
  for (int32_t i = 0; i < g_ShaderCount; ++i) {
    D3DShader* s = g_Shaders[i];
    // Skips records made from bare handles, which have nothing to rebuild from, and shaders whose
    // vertex handle is still set.
    if (s->vertexBlock == nullptr || s->vertexShader != 0) continue;
    ReleaseShaderObjects(s);
    CreateShaderObjects(s);
  }
}

void DeleteShader(D3DShader* s) {
  if (s == nullptr) return;
  ReleaseShaderObjects(s);
  for (int32_t i = 0; i < g_ShaderCount; ++i) {
    // The slot is cleared and not closed up, because the index is the id by which others know
    // their shader.
    if (g_Shaders[i] == s) g_Shaders[i] = nullptr;
  }
  // Later uniform writes then find no current shader and return false instead of reaching freed
  // memory.
  if (g_CurrentShaderView.shader == s) g_CurrentShaderView.shader = nullptr;
  FreeRecord(s);
}

void DeleteAllShaders() {
  for (int32_t i = 0; i < g_ShaderCount; ++i) {
    if (g_Shaders[i] != nullptr) DeleteShader(g_Shaders[i]);
  }
  free(static_cast<void*>(g_Shaders));
  g_Shaders = nullptr;
  g_ShaderCount = 0;
}

// Returns the position in the uniform table, or -1. A leading underscore in the stored name may be
// left out: "_time" is found by "time". The first match wins, and vertex uniforms come before
// pixel ones.
int32_t GetShaderUniformIndex(D3DShader* s, const char* name) {
  if (s == nullptr || name == nullptr) return -1;
  for (int32_t i = 0; i < s->uniformCount; ++i) {
    const char* u = s->uniforms[i].name;
    if (u == nullptr) continue;
    if (strcmp(u, name) == 0 || (u[0] == '_' && strcmp(u + 1, name) == 0)) return i;
  }
  return -1;
}

// Returns the sampler's slot, not its position in the table as the uniform lookup does. A stored
// "sampler__name" is also found by "name".
int32_t GetShaderSamplerIndex(D3DShader* s, const char* name) {
  if (s == nullptr || name == nullptr) return -1;
  static constexpr char kPrefix[] = "sampler__";
  for (int32_t i = 0; i < s->samplerCount; ++i) {
    const char* n = s->samplers[i].name;
    if (n == nullptr) continue;
    if (strcmp(n, name) == 0 ||
        (strncmp(n, kPrefix, sizeof(kPrefix) - 1) == 0 && strcmp(n + sizeof(kPrefix) - 1, name) == 0)) {
      return s->samplers[i].slot;
    }
  }
  return -1;
}

// Picks one of three ways to write: arrays of vectors narrower than four components are spread
// over registers, square matrices may be transposed, and the rest is a plain copy cut at the
// uniform's size. Invalid arguments are ignored silently.
void SetUniformData(D3DShader* s, int32_t index, const void* data, int32_t size) {
  if (s == nullptr || index < 0 || index >= s->uniformCount || data == nullptr || size < 0) return;
  const ShaderUniform& u = s->uniforms[index];
  ShaderConstantBuffer& cb = s->buffers[u.buffer];
  const auto n = static_cast<uint32_t>(size);
  const auto* src = static_cast<const uint8_t*>(data);
  // The language is taken from the current shader view and not from s.
  const bool transposing = g_CurrentShaderView.shader != nullptr && g_CurrentShaderView.language == 1 && u.type == 5;
  // The source is tightly packed, but array elements in a constant buffer each start on a 16-byte
  // register. Four-component elements already match that spacing and take the plain copy.
  if (u.columns != 4 && u.elements != 0 && u.rows == 1 && u.columns != 0) {
    const uint32_t stride = u.columns * 4;
    const uint32_t k = n / stride;
    if (k < 1) {
      ReleaseConsole->Output("Trying to set too little data for shader uniform %s...\n", u.name);
      return;
    }
    // The last element needs only its own bytes, not a full register. Three elements of 12 bytes
    // need 12 + 16 * 2 = 44 bytes. The test for k < 1 above keeps k - 1 from wrapping.
    if (uint64_t{stride} + 16 * (uint64_t{k} - 1) > u.size) {
      ReleaseConsole->Output("Trying to set too much data for shader uniform %s...\n", u.name);
      return;
    }
    for (uint32_t i = 0; i < k; ++i) memcpy(u.destination + 16 * i, src + stride * i, stride);
    const uint32_t rest = n - k * stride;
    // The partial element, kept inside the uniform.
    if (rest > 0 && 16 * uint64_t{k} < u.size)
      memcpy(u.destination + 16 * k, src + k * stride, std::min(rest, u.size - 16 * k));
  } else if (transposing && u.rows == u.columns && u.rows >= 2 && u.rows <= 4) {
    const uint32_t dim = u.rows;
    // Whole matrices only: 128 bytes hold two of 4 x 4, and bytes left over are dropped.
    const uint32_t count = n / (dim * dim * 4);
    WriteTransposed(u.destination, reinterpret_cast<const float*>(src), count, dim, u.size);
  } else {
    memcpy(u.destination, src, std::min(n, u.size));
  }
  // Reached only after the size checks; the refusals above return early and leave the flag as it
  // was.
  cb.dirty = 1;
}

// The count is clamped to 1 to 4, so values must hold at least one number even when count is 0.
// Fractions are cut toward zero.
bool SetUniformI(int32_t index, int32_t count, const double* values) {
  int32_t v[4] = {0, 0, 0, 0};
  count = std::clamp(count, 1, 4);
  for (int32_t i = 0; i < count; ++i) v[i] = static_cast<int32_t>(values[i]);
  return WriteConverted(index, v, 4 * count);
}

bool SetUniformF(int32_t index, int32_t count, const double* values) {
  float v[4] = {0, 0, 0, 0};
  count = std::clamp(count, 1, 4);
  for (int32_t i = 0; i < count; ++i) v[i] = static_cast<float>(values[i]);
  return WriteConverted(index, v, 4 * count);
}

bool SetUniformInt(int32_t index, double value) {
  const auto v = static_cast<int32_t>(value);
  return WriteConverted(index, &v, 4);
}

namespace {
bool WriteArray(int32_t index, int32_t count, const void* values, const char* builtin) {
  D3DShader* s = CurrentFor(index);
  if (s == nullptr || count < 0) return false;
  const ShaderUniform& u = s->uniforms[index];
  // Counts components, not bytes, and a non-array uniform (elements 0) counts as one element.
  // Three columns, one row and four elements allow 12 values.
  const uint64_t limit = uint64_t{u.columns} * u.rows * std::max<uint32_t>(u.elements, 1);
  if (static_cast<uint64_t>(count) > limit) QVError("%s: Array too large for shader", builtin);
  // Integers and floats are both four bytes wide, so one path serves both kinds of array.
  SetUniformData(s, index, values, 4 * count);
  return true;
}
}  // namespace

bool SetUniformIArray(int32_t index, int32_t count, const int32_t* values) {
  return WriteArray(index, count, values, "shader_set_uniform_i_array");
}

bool SetUniformFArray(int32_t index, int32_t count, const float* values) {
  return WriteArray(index, count, values, "shader_set_uniform_f_array");
}

bool SetUniformMatrix(int32_t index, int32_t count, const float* matrices) {
  // A matrix is 16 floats, or 64 bytes. Any transposing is left to SetUniformData.
  return WriteConverted(index, matrices, 64 * count);
}

void ApplyShaderConstantBuffer(ShaderConstantBuffer* cb) {
  if (cb == nullptr || !HasDevice()) return;
  // The upload happens only after a change, but the binding below is made on each call, since
  // another shader may have used the slot in between.
  if (cb->dirty != 0 && cb->buffer != 0) {
    Dev()->UpdateSubresource(cb->buffer, cb->copy, cb->size);
    cb->dirty = 0;
  }
  Dev()->SetConstantBuffer(cb->stage == 0 ? ShaderStage::Vertex : ShaderStage::Pixel, static_cast<uint32_t>(cb->slot),
                           cb->buffer);
}

void ApplyShaderConstantBuffers(D3DShader* s) {
  if (s == nullptr) return;
  for (int32_t i = 0; i < s->bufferCount; ++i) ApplyShaderConstantBuffer(&s->buffers[i]);
}

// Finds or makes the layout that feeds a vertex shader's attributes from one vertex format.
// Entries are keyed by format alone, so a cache must serve a single vertex shader with its
// attributes. Returns 0 when there is no usable layout.
Handle GetInputLayout(uint32_t formatId, int32_t* lastIndex, InputLayoutCacheEntry*** cache, int32_t* cacheCount,
                      const ShaderAttribute* attributes, int32_t attributeCount, Handle vertexShader) {
  if (lastIndex == nullptr || cache == nullptr || cacheCount == nullptr || attributes == nullptr || vertexShader == 0 ||
      !HasDevice()) {
    return 0;
  }
  // Successive draws often share a format, so the last hit is tried before the search.
  if (*lastIndex >= 0 && *lastIndex < *cacheCount && (*cache)[*lastIndex]->format == formatId) {
    return (*cache)[*lastIndex]->layout;
  }
  for (int32_t i = 0; i < *cacheCount; ++i) {
    if ((*cache)[i]->format == formatId) {
      *lastIndex = i;
      return (*cache)[i]->layout;
    }
  }
  auto* entry = new InputLayoutCacheEntry();
  entry->format = formatId;
  InputElement elements[32];
  uint32_t n = 0;
  VertexFormatView user{nullptr, 0};
  // Without a lookup function the view stays empty, no attribute is fed and the result is layout
  // 0.
  if ((formatId & kUserFormatBit) != 0 && g_VertexFormatLookup != nullptr) user = g_VertexFormatLookup(formatId);
  for (int32_t a = 0; a < attributeCount && n < 32; ++a) {
    const ShaderAttribute& attr = attributes[a];
    InputElement e;
    e.semantic = UsageSemantic(attr.usage);
    e.semanticIndex = static_cast<uint32_t>(attr.semanticIndex);
    bool feeds = false;
    // Built-in formats match on usage alone, so an attribute with a higher semantic index reads
    // the same data as index 0.
    auto builtin = [&](int32_t usage, Format f, uint32_t offset) {
      if (attr.usage == usage) {
        e.format = f;
        e.offset = offset;
        feeds = true;
      }
    };
    // The three built-in ids equal the bytes their elements cover: 16 is 12 + 4, 24 is 8 + 4 + 12,
    // and 36 is 12 + 12 + 4 + 8.
    if (formatId == 16) {
      builtin(1, Format::R32G32B32Float, 0);
      builtin(2, Format::RGBA8Unorm, 12);
    } else if (formatId == 24) {
      builtin(4, Format::R32G32Float, 0);
      builtin(2, Format::RGBA8Unorm, 8);
      builtin(1, Format::R32G32B32Float, 12);
    } else if (formatId == 36) {
      builtin(1, Format::R32G32B32Float, 0);
      builtin(3, Format::R32G32B32Float, 12);
      builtin(2, Format::RGBA8Unorm, 24);
      builtin(4, Format::R32G32Float, 28);
    } else if ((formatId & kUserFormatBit) != 0) {
      for (int32_t i = 0; i < user.count; ++i) {
        // User formats can hold several elements of one usage, so the index must match too; the
        // first match wins.
        if (user.elements[i].usage == attr.usage && user.elements[i].usageIndex == attr.semanticIndex) {
          e.format = user.elements[i].format;
          e.offset = user.elements[i].offset;
          feeds = true;
          break;
        }
      }
    }
    // An attribute the format cannot supply is left out of the description.
    if (feeds) elements[n++] = e;
  }
  if (n > 0 && Failed(Dev()->CreateInputLayout(elements, n, vertexShader, &entry->layout))) {
    // The entry is cached even with layout 0, so a mismatch is reported once per format and not at
    // each draw.
    entry->layout = 0;
    ErrorConsole->Output(
        "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
  }
  *cache = static_cast<InputLayoutCacheEntry**>(
      realloc(static_cast<void*>(*cache), sizeof(InputLayoutCacheEntry*) * static_cast<size_t>(*cacheCount + 1)));
  (*cache)[*cacheCount] = entry;
  *lastIndex = *cacheCount;
  ++*cacheCount;
  return entry->layout;
}

}  // namespace Graphics
