#include "Host/Gpu/GlDevice.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Host/Clock/Clock.h"
#include "Host/Gpu/DriverPin.h"
#include "Host/Gpu/ShaderTranslate.h"
#include "Host/Window/Window.h"

namespace host::gpu {
namespace {

// Pixel-stage buffer slots follow the vertex stage's in OpenGL's one list.
constexpr uint32_t kPixelSlotBase = 14;
// The block a vertex program reads its y flip from (kv_target's kv_rows.x): -1 into a
// texture, whose row 0 is the top one, 1 into the window, whose row 0 is the
// bottom one. The device keeps one buffer of each and binds the one for the
// drawing framebuffer, so a frame drawn straight into the window comes out
// the right way up without a value changing under queued draws.
constexpr uint32_t kRowsSlot = 28;
constexpr uint32_t kStages = 8;
// Uploads bind their texture on a unit no shader reads, so the stages keep
// the textures the draws set on them.
constexpr uint32_t kUploadUnit = kStages;
constexpr uint8_t kClearColour = 1, kClearDepth = 2, kClearStencil = 4;

void BindForUpload(GLenum target, GLuint name) {
  glActiveTexture(GL_TEXTURE0 + kUploadUnit);
  glBindTexture(target, name);
}

enum class Kind { Buffer, Texture, TargetView, DepthView, ResourceView, Blend, Depth, Raster, Sampler, Shader, Layout };

struct Object {
  Kind kind;
  GLuint name = 0;  // buffer, texture, sampler or shader
  // buffers
  uint32_t size = 0;
  std::vector<uint8_t> shadow;  // constant buffers; vertex buffers map the GL storage
  GLenum target = 0;
  bool cpuWrite = false;
  // textures and views
  int32_t width = 0, height = 0;
  Format format = Format::Unknown;
  Handle texture = 0;  // of a view
  uint32_t levels = 1;
  uint32_t samples = 1;
  GLenum Target() const { return samples > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D; }
  // Work put off until the texture's contents are needed: a whole clear
  // (kClear* bits) and a whole copy of another texture (its handle), which
  // the texture stands in for until either changes.
  uint8_t pendingClear = 0;
  float clearColour[4] = {0, 0, 0, 0};
  float clearDepth = 1.0f;
  GLint clearStencil = 0;
  Handle copyOf = 0;
  // states
  BlendDesc blend;
  DepthStencilDesc depth;
  RasterizerDesc raster;
  // shaders
  ShaderStage stage = ShaderStage::Vertex;
  std::vector<ShaderInput> inputs;
  // layouts
  std::vector<InputElement> elements;
  std::vector<std::string> semantics;  // owned copies of the element names
};

struct TextureFormatGl {
  GLenum internal, format, type;
  int32_t bytes;  // per pixel
  bool compressed;
  GLsizei blockBytes;
};
bool TextureFormat(Format f, TextureFormatGl* out) {
  switch (f) {
    case Format::RGBA8Unorm: *out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, 0}; return true;
    case Format::BGRA8Unorm: *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, 0}; return true;
    case Format::D24UnormS8:
      *out = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, 0};
      return true;
    case Format::R8Unorm: *out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, 0}; return true;
    case Format::R8G8Unorm: *out = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, 0}; return true;
    case Format::R16Float: *out = {GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, 0}; return true;
    case Format::R32Float: *out = {GL_R32F, GL_RED, GL_FLOAT, 4, false, 0}; return true;
    case Format::R16G16B16A16Float: *out = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, 0}; return true;
    case Format::R32G32B32A32Float: *out = {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, 0}; return true;
    // The platform's B4G4R4A4 keeps blue in the low nibble: GL's reversed packing.
    case Format::B4G4R4A4Unorm: *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, 0}; return true;
    case Format::BC1Unorm: *out = {0x83F1, 0, 0, 0, true, 8}; return true;  // S3TC DXT1 RGBA
    case Format::BC2Unorm: *out = {0x83F2, 0, 0, 0, true, 16}; return true;  // DXT3
    case Format::BC3Unorm: *out = {0x83F3, 0, 0, 0, true, 16}; return true;  // DXT5
    case Format::BC7Unorm: *out = {0x8E8C, 0, 0, 0, true, 16}; return true;  // BPTC
    default: return false;
  }
}

GLenum Compare(int32_t f) { return f >= 1 && f <= 8 ? static_cast<GLenum>(GL_NEVER + f - 1) : GL_ALWAYS; }

GLenum StencilOp(int32_t op) {
  static const GLenum kOps[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return op >= 1 && op <= 8 ? kOps[op] : GL_KEEP;
}

GLenum BlendFactor(int32_t f) {
  switch (f) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return GL_CONSTANT_COLOR;
    case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ZERO;
  }
}

GLenum BlendOp(int32_t op) {
  switch (op) {
    case 2: return GL_FUNC_SUBTRACT;
    case 3: return GL_FUNC_REVERSE_SUBTRACT;
    case 4: return GL_MIN;
    case 5: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

struct VertexFormatGl {
  GLint components;
  GLenum type;
  GLboolean normalised;
  bool integer = false;
};
bool AttributeFormat(Format f, VertexFormatGl* out) {
  switch (f) {
    case Format::R32G32B32A32Float: *out = {4, GL_FLOAT, GL_FALSE}; return true;
    case Format::R32G32B32Float: *out = {3, GL_FLOAT, GL_FALSE}; return true;
    case Format::R32G32Float: *out = {2, GL_FLOAT, GL_FALSE}; return true;
    case Format::R32Float: *out = {1, GL_FLOAT, GL_FALSE}; return true;
    case Format::RGBA8Unorm: *out = {4, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    case Format::BGRA8Unorm: *out = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    case Format::RGBA8Uint: *out = {4, GL_UNSIGNED_BYTE, GL_FALSE, true}; return true;
    default: return false;
  }
}

bool SameSemantic(const char* a, const std::string& b) { return strcasecmp(a, b.c_str()) == 0; }

class GlDevice : public BindingDevice {
 public:
  GlDevice(SDL_Window* window, bool ownWindow, SDL_GLContext context, FeatureLevel level, bool software)
      : window_(window), ownWindow_(ownWindow), context_(context), level_(level), software_(software) {
    objects_.emplace_back();  // handle 0 is none
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenFramebuffers(1, &fbo_);
    glGenFramebuffers(1, &readFbo_);
    glGenFramebuffers(1, &clearFbo_);
    glFrontFace(GL_CCW);
    ProbeCompressedFormats();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGenBuffers(2, rowsBuffers_);
    for (int i = 0; i < 2; ++i) {
      const float rows[4] = {i == 0 ? -1.0f : 1.0f, 0.0f, 0.0f, 0.0f};
      glBindBuffer(GL_UNIFORM_BUFFER, rowsBuffers_[i]);
      glBufferData(GL_UNIFORM_BUFFER, sizeof(rows), rows, GL_STATIC_DRAW);
    }
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, kRowsSlot, rowsBuffers_[0]);
  }

  ~GlDevice() override {
    SDL_GL_MakeCurrent(window_, context_);
    for (size_t h = 1; h < objects_.size(); ++h) {
      if (objects_[h] != nullptr) Destroy(*objects_[h]);
    }
    for (auto& p : programs_) glDeleteProgram(p.second);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteFramebuffers(1, &readFbo_);
    glDeleteFramebuffers(1, &clearFbo_);
    glDeleteBuffers(2, rowsBuffers_);
    glDeleteVertexArrays(1, &vao_);
    if (copyProgram_ != 0 && copyProgram_ != kNoProgram) glDeleteProgram(copyProgram_);
    if (copyVao_ != 0) glDeleteVertexArrays(1, &copyVao_);
    if (partDone_ != nullptr) glDeleteSync(partDone_);
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    if (ownWindow_) SDL_DestroyWindow(window_);
  }

  FeatureLevel Level() const override { return level_; }
  bool SupportsFormat(Format f) const override {
    switch (f) {
      case Format::BC1Unorm:
      case Format::BC2Unorm:
      case Format::BC3Unorm: return s3tc_;
      case Format::BC7Unorm: return bptc_;
      default: return true;
    }
  }

  Result CheckMultisampleQualityLevels(Format, uint32_t samples, uint32_t* levels) override {
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    *levels = static_cast<GLint>(samples) <= most ? 1 : 0;
    return kOk;
  }
  Result RemovedReason() override { return kDeviceRemoved; }

  void Release(Handle h) override {
    if (h == 0 || h >= objects_.size() || objects_[h] == nullptr) return;
    if (objects_[h]->kind == Kind::Texture) {
      // A copy standing in for this texture takes its storage instead.
      BeforeChange(h, true);
      objects_[h]->pendingClear = 0;
      objects_[h]->copyOf = 0;
      Untrack(h);
      for (Handle& unit : unitTexture_) {
        if (unit == h) unit = 0;
      }
    }
    Forget(h);
    Destroy(*objects_[h]);
    objects_[h].reset();
    free_.push_back(h);
  }

  Result Output0(OutputBounds* bounds) override {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(0, &r) != 0) return kNotFound;
    *bounds = OutputBounds{r.x, r.y, r.x + r.w, r.y + r.h};
    return kOk;
  }

  Result CreateBuffer(const BufferDesc& desc, const void* initial, Handle* out) override {
    auto o = std::make_unique<Object>();
    o->kind = Kind::Buffer;
    o->size = desc.byteWidth;
    glGenBuffers(1, &o->name);
    GLenum target = (desc.bind & kBindConstantBuffer) != 0 ? GL_UNIFORM_BUFFER : GL_ARRAY_BUFFER;
    if ((desc.bind & kBindIndexBuffer) != 0) {
      // The vertex array keeps the element binding: it is set again at the draw.
      target = GL_ELEMENT_ARRAY_BUFFER;
      elementBuffer_ = kUnknown;
    }
    glBindBuffer(target, o->name);
    glBufferData(target, desc.byteWidth, initial, desc.usage == Usage::Dynamic ? GL_STREAM_DRAW : GL_DYNAMIC_DRAW);
    o->target = target;
    o->cpuWrite = desc.cpuWrite;
    if (desc.cpuWrite && target != GL_ARRAY_BUFFER) o->shadow.assign(desc.byteWidth, 0);
    return Keep(std::move(o), out);
  }

  Result CreateTexture2D(const Texture2DDesc& desc, const void* pixels, int32_t pitch, Handle* out) override {
    if (desc.width <= 0 || desc.height <= 0) return kInvalidArg;
    TextureFormatGl f;
    if (!TextureFormat(desc.format, &f)) return kInvalidArg;
    auto o = std::make_unique<Object>();
    o->kind = Kind::Texture;
    o->width = desc.width;
    o->height = desc.height;
    o->format = desc.format;
    o->levels = desc.mipLevels > 0 ? desc.mipLevels : 1;
    while (glGetError() != GL_NO_ERROR) {}
    if (desc.samples > 1) {
      // Drawn into and resolved, never sampled nor uploaded.
      if (f.compressed) return kInvalidArg;
      o->samples = desc.samples;
      o->levels = 1;
      glGenTextures(1, &o->name);
      BindForUpload(GL_TEXTURE_2D_MULTISAMPLE, o->name);
      glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, static_cast<GLsizei>(desc.samples), f.internal, desc.width,
                              desc.height, GL_TRUE);
      BindForUpload(GL_TEXTURE_2D_MULTISAMPLE, 0);
      if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &o->name);
        return kInvalidArg;
      }
      return Keep(std::move(o), out);
    }
    glGenTextures(1, &o->name);
    BindForUpload(GL_TEXTURE_2D, o->name);
    // Without this a one-level texture sampled with a mip filter reads black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(o->levels) - 1);
    for (uint32_t level = 0; level < o->levels; ++level) {
      const GLsizei w = std::max(desc.width >> level, 1), h = std::max(desc.height >> level, 1);
      const void* data = level == 0 ? pixels : nullptr;
      if (f.compressed) {
        const GLsizei bytes = ((w + 3) / 4) * ((h + 3) / 4) * f.blockBytes;
        std::vector<uint8_t> zero(data == nullptr ? static_cast<size_t>(bytes) : 0);
        glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), f.internal, w, h, 0, bytes,
                               data != nullptr ? data : zero.data());
      } else {
        if (data != nullptr && pitch > 0) glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / f.bytes);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), f.internal, w, h, 0, f.format, f.type, data);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      }
    }
    if (glGetError() != GL_NO_ERROR) {
      glDeleteTextures(1, &o->name);
      return kInvalidArg;
    }
    return Keep(std::move(o), out);
  }

  void UpdateTexture(Handle texture, uint32_t level, int32_t x, int32_t y, int32_t w, int32_t h, const void* data,
                     int32_t pitch) override {
    Object* t = Get(texture, Kind::Texture);
    TextureFormatGl f;
    if (t == nullptr || data == nullptr || level >= t->levels || t->samples > 1 || !TextureFormat(t->format, &f))
      return;
    BeforeChange(texture, false);
    Settle(texture);
    BindForUpload(GL_TEXTURE_2D, t->name);
    if (f.compressed) {
      const GLsizei bytes = ((w + 3) / 4) * ((h + 3) / 4) * f.blockBytes;
      glCompressedTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), x, y, w, h, f.internal, bytes, data);
      return;
    }
    std::vector<uint32_t> packed;
    if (t->format == Format::D24UnormS8 && w > 0 && h > 0) {
      // From the platform's layout (depth low, stencil high) to GL's.
      packed.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
      for (int32_t row = 0; row < h; ++row) {
        const auto* from =
            reinterpret_cast<const uint8_t*>(data) + static_cast<size_t>(row) * static_cast<size_t>(pitch);
        for (int32_t col = 0; col < w; ++col) {
          uint32_t v;
          memcpy(&v, from + static_cast<size_t>(col) * 4, 4);
          packed[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)] = (v << 8) | (v >> 24);
        }
      }
      data = packed.data();
      pitch = w * 4;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / f.bytes);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), x, y, w, h, f.format, f.type, data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }

  Result CreateRenderTargetView(Handle texture, Handle* out) override { return View(Kind::TargetView, texture, out); }
  Result CreateDepthStencilView(Handle texture, Handle* out) override { return View(Kind::DepthView, texture, out); }
  Result CreateShaderResourceView(Handle texture, Handle* out) override {
    return View(Kind::ResourceView, texture, out);
  }

  Result CreateBlendState(const BlendDesc& desc, Handle* out) override {
    return State(Kind::Blend, &Object::blend, desc, out);
  }
  Result CreateDepthStencilState(const DepthStencilDesc& desc, Handle* out) override {
    return State(Kind::Depth, &Object::depth, desc, out);
  }
  Result CreateRasterizerState(const RasterizerDesc& desc, Handle* out) override {
    return State(Kind::Raster, &Object::raster, desc, out);
  }
  Result CreateSamplerState(const SamplerDesc& d, Handle* out) override {
    auto o = std::make_unique<Object>();
    o->kind = Kind::Sampler;
    glGenSamplers(1, &o->name);
    const GLuint s = o->name;
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, d.magLinear || d.anisotropic ? GL_LINEAR : GL_NEAREST);
    GLenum min;
    if (d.anisotropic) {
      min = GL_LINEAR_MIPMAP_LINEAR;
    } else if (d.minLinear) {
      min = d.mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    } else {
      min = d.mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    }
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
    auto wrap = [](Address a) { return a == Address::Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE; };
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, wrap(d.u));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, wrap(d.v));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, wrap(d.w));
    glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, d.mipLodBias);
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, d.minLod);
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, d.maxLod);
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, d.border);
    return Keep(std::move(o), out);
  }

  Result CreateShader(ShaderStage stage, const void* bytecode, uint32_t size, Handle* out) override {
    TranslatedShader translated;
    std::string error;
    if (!TranslateShader(stage, bytecode, size, &translated, &error)) return kInvalidArg;
    return Compile(stage, translated.glsl.c_str(), std::move(translated.inputs), out);
  }

  Result CreateBuiltinShader(ShaderStage stage, const char* source, Handle* out) override {
    return Compile(stage, source, BuiltinInputs(source), out);
  }

  Result LinkShaders(Handle vertexShader, Handle pixelShader) override {
    Object* vs = Get(vertexShader, Kind::Shader);
    Object* ps = Get(pixelShader, Kind::Shader);
    if (vs == nullptr || ps == nullptr || vs->stage != ShaderStage::Vertex || ps->stage != ShaderStage::Pixel)
      return kInvalidArg;
    return Link(vs, ps) != 0 ? kOk : kFail;
  }

  Result CreateInputLayout(const InputElement* elements, uint32_t count, Handle vertexShader, Handle* out) override {
    Object* vs = Get(vertexShader, Kind::Shader);
    if (vs == nullptr || count == 0) return kInvalidArg;
    // Every input of the program must be fed.
    for (const ShaderInput& in : vs->inputs) {
      bool fed = false;
      for (uint32_t i = 0; i < count && !fed; ++i) {
        VertexFormatGl f;
        fed = SameSemantic(elements[i].semantic, in.semantic) && elements[i].semanticIndex == in.index &&
              AttributeFormat(elements[i].format, &f);
      }
      if (!fed) return kInvalidArg;
    }
    auto o = std::make_unique<Object>();
    o->kind = Kind::Layout;
    o->elements.assign(elements, elements + count);
    o->semantics.reserve(count);
    for (uint32_t i = 0; i < count; ++i) o->semantics.emplace_back(elements[i].semantic);
    for (uint32_t i = 0; i < count; ++i) o->elements[i].semantic = o->semantics[i].c_str();
    o->texture = vertexShader;
    return Keep(std::move(o), out);
  }

  void SetSamplers(uint32_t start, uint32_t count, const Handle* samplers) override {
    for (uint32_t i = 0; i < count && start + i < kStages; ++i) {
      Object* s = Get(samplers[i], Kind::Sampler);
      const GLuint name = s != nullptr ? s->name : 0;
      if (unitSampler_[start + i] == name) continue;
      glBindSampler(start + i, name);
      unitSampler_[start + i] = name;
    }
  }
  void SetConstantBuffer(ShaderStage stage, uint32_t slot, Handle buffer) override {
    Object* b = Get(buffer, Kind::Buffer);
    const uint32_t binding = stage == ShaderStage::Vertex ? slot : kPixelSlotBase + slot;
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, b != nullptr ? b->name : 0);
  }
  void SetShaderResource(uint32_t slot, Handle view) override {
    if (slot >= kStages) return;
    Object* v = Get(view, Kind::ResourceView);
    unitTexture_[slot] = v != nullptr && Get(v->texture, Kind::Texture) != nullptr ? v->texture : 0;
    BindUnit(slot);
  }
  void UpdateSubresource(Handle buffer, const void* data, uint32_t size) override {
    Object* b = Get(buffer, Kind::Buffer);
    if (b == nullptr) return;
    glBindBuffer(GL_COPY_WRITE_BUFFER, b->name);
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, std::min(size, b->size), data);
  }
  void ResolveTexture(Handle destination, Handle source) override {
    Object* d = Get(destination, Kind::Texture);
    Object* src = Get(source, Kind::Texture);
    if (d == nullptr || src == nullptr || d->samples > 1 || d->width != src->width || d->height != src->height) return;
    Settle(source);
    BeforeChange(destination, false);
    d->pendingClear = 0;
    d->copyOf = 0;
    Untrack(destination);
    Blit(d, src);
  }

  // Copies the whole of src into d, of the same size (resolving samples).
  void Blit(Object* d, Object* src) {
    const bool depth = src->format == Format::D24UnormS8;
    const GLenum attachment = depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, src->Target(), src->name, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    for (GLenum a : {GL_COLOR_ATTACHMENT0 + 1, GL_COLOR_ATTACHMENT0 + 2, GL_COLOR_ATTACHMENT0 + 3}) {
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, a, GL_TEXTURE_2D, 0, 0);
    }
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, depth ? GL_COLOR_ATTACHMENT0 : GL_DEPTH_STENCIL_ATTACHMENT,
                           GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, d->name, 0);
    if (!depth) {
      glReadBuffer(GL_COLOR_ATTACHMENT0);
      glDrawBuffer(GL_COLOR_ATTACHMENT0);
    }
    if (!copyingAhead_ || !DrawCopy(*d, *src)) {
      glDisable(GL_SCISSOR_TEST);
      glBlitFramebuffer(0, 0, src->width, src->height, 0, 0, d->width, d->height,
                        depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, src->Target(), 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    framebuffer_ = FramebufferCache{};
    if (windowBound_) applied_.viewport = false;
    SetWindowBound(false);
    applied_.raster = false;
  }

  // The copy as a drawn pass over d, which is attached to the drawing
  // framebuffer: a software rasterizer copies a blit on this thread, but
  // draws a pass with its own. Only for formats a float read keeps exact.
  bool DrawCopy(const Object& d, const Object& src) {
    if ((d.format != Format::RGBA8Unorm && d.format != Format::BGRA8Unorm) || src.format != d.format ||
        d.Target() != GL_TEXTURE_2D || src.Target() != GL_TEXTURE_2D || d.width != src.width || d.height != src.height)
      return false;
    if (copyProgram_ == 0) {
      static const char* const kVertex =
          "#version 330 core\nvoid main() { gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), "
          "float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0); }\n";
      static const char* const kPixel =
          "#version 330 core\nuniform sampler2D source;\nout vec4 colour;\n"
          "void main() { colour = texelFetch(source, ivec2(gl_FragCoord.xy), 0); }\n";
      copyProgram_ = LinkSources(kVertex, kPixel);
      if (copyProgram_ == 0) copyProgram_ = kNoProgram;
      if (copyVao_ == 0) glGenVertexArrays(1, &copyVao_);
    }
    if (copyProgram_ == kNoProgram) return false;
    glUseProgram(copyProgram_);
    usedProgram_ = copyProgram_;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, src.name);
    unitsStale_ = true;
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, d.width, d.height);
    applied_.viewport = applied_.blend = applied_.depth = applied_.raster = false;
    glBindVertexArray(copyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(vao_);
    return true;
  }

  // A program of the device's own; 0 when it does not build.
  static GLuint LinkSources(const char* vertex, const char* pixel) {
    GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
    const char* sources[2] = {vertex, pixel};
    GLint ok = GL_TRUE;
    for (int i = 0; i < 2 && ok == GL_TRUE; ++i) {
      glShaderSource(shaders[i], 1, &sources[i], nullptr);
      glCompileShader(shaders[i]);
      glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &ok);
    }
    GLuint p = 0;
    if (ok == GL_TRUE) {
      p = glCreateProgram();
      glAttachShader(p, shaders[0]);
      glAttachShader(p, shaders[1]);
      glLinkProgram(p);
      glGetProgramiv(p, GL_LINK_STATUS, &ok);
      if (ok != GL_TRUE) {
        glDeleteProgram(p);
        p = 0;
      }
    }
    glDeleteShader(shaders[0]);
    glDeleteShader(shaders[1]);
    return p;
  }

  // An unscaled, unflipped copy. It is put off: the destination stands in
  // for the source until either changes, so a copy that is only shown (a
  // whole screen onto the window) costs no pass of its own.
  bool CopyTexture(Handle destination, Handle source) override {
    Object* d = Get(destination, Kind::Texture);
    Object* src = Get(source, Kind::Texture);
    if (d == nullptr || src == nullptr || d == src || d->samples > 1 || src->samples > 1 ||
        d->format != src->format || d->format == Format::D24UnormS8 || d->width != src->width ||
        d->height != src->height)
      return false;
    if (destination == backBuffer_ || source == backBuffer_ || d->levels != 1 || src->levels != 1) {
      ResolveTexture(destination, source);
      return true;
    }
    const Handle root = src->copyOf != 0 ? src->copyOf : source;
    if (root == destination) return true;  // it holds that already
    BeforeChange(destination, true);
    d->copyOf = 0;
    d->pendingClear = 0;
    if ((src->pendingClear & kClearColour) != 0) {
      d->pendingClear = kClearColour;
      memcpy(d->clearColour, src->clearColour, sizeof(d->clearColour));
    } else {
      d->copyOf = root;
    }
    Track(destination);
    return true;
  }

  // A copy standing in is dropped. Copies are no longer made ahead at the
  // present unless one still stands in for the texture they were made of:
  // one made at the last present was made for nothing, and the next would
  // be too, since the frame that gives the texture up does so before its
  // first draw.
  void DiscardTexture(Handle texture) override {
    Object* t = Get(texture, Kind::Texture);
    if (t == nullptr) return;
    if (t->copyOf != 0) {
      t->copyOf = 0;
      Untrack(texture);
      unitsStale_ = true;
    }
    if (aheadOf_ == 0) return;
    const bool others = std::any_of(deferred_.begin(), deferred_.end(), [&](Handle h) {
      const Object* o = Get(h, Kind::Texture);
      return o != nullptr && o->copyOf == aheadOf_;
    });
    if (!others) aheadOf_ = 0;
  }

  Result Map(Handle buffer, MapMode mode, void** data) override {
    Object* b = Get(buffer, Kind::Buffer);
    if (b == nullptr || !b->cpuWrite) return kInvalidArg;
    if (b->target == GL_ARRAY_BUFFER) {
      // Discard orphans the storage; no-overwrite promises not to touch what
      // the GPU may still read, so no wait either way.
      glBindBuffer(GL_ARRAY_BUFFER, b->name);
      const GLbitfield bits =
          GL_MAP_WRITE_BIT | (mode == MapMode::WriteDiscard ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT);
      *data = glMapBufferRange(GL_ARRAY_BUFFER, 0, b->size, bits);
      return *data != nullptr ? kOk : kFail;
    }
    *data = b->shadow.data();
    return kOk;
  }
  void Unmap(Handle buffer) override {
    Object* b = Get(buffer, Kind::Buffer);
    if (b == nullptr) return;
    if (b->target == GL_ARRAY_BUFFER) {
      glBindBuffer(GL_ARRAY_BUFFER, b->name);
      glUnmapBuffer(GL_ARRAY_BUFFER);
      return;
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, b->name);
    glBufferData(GL_COPY_WRITE_BUFFER, b->size, b->shadow.data(), GL_STREAM_DRAW);
  }

  void ClearRenderTargetView(Handle view, const float rgba[4]) override {
    const Object* v = Get(view, Kind::TargetView);
    if (v != nullptr && !IsWindowView(view) && Get(v->texture, Kind::Texture) != nullptr) {
      // Put off until the texture is drawn into, read or sampled: a clear
      // then joins that pass, and a clear overwritten first costs nothing.
      const Handle h = v->texture;
      BeforeChange(h, true);
      Object* t = Get(h, Kind::Texture);
      t->copyOf = 0;
      t->pendingClear |= kClearColour;
      memcpy(t->clearColour, rgba, sizeof(t->clearColour));
      Track(h);
      return;
    }
    if (!BindFramebuffer(&view, 1, 0)) return;
    // The platform's clears ignore the scissor and the write masks.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    applied_.raster = applied_.blend = false;
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void ClearDepthStencilView(Handle view, bool depth, bool stencil, float value, uint8_t s) override {
    const Object* v = Get(view, Kind::DepthView);
    Object* t = v != nullptr ? Get(v->texture, Kind::Texture) : nullptr;
    if (t != nullptr) {
      if (!depth && !stencil) return;
      if (depth) {
        t->pendingClear |= kClearDepth;
        t->clearDepth = value;
      }
      if (stencil) {
        t->pendingClear |= kClearStencil;
        t->clearStencil = s;
      }
      Track(v->texture);
      return;
    }
    if (!BindFramebuffer(nullptr, 0, view)) return;
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    applied_.raster = applied_.depth = false;
    glClearDepth(value);
    glClearStencil(s);
    glClear((depth ? GL_DEPTH_BUFFER_BIT : 0u) | (stencil ? GL_STENCIL_BUFFER_BIT : 0u));
  }

  void Draw(uint32_t count, uint32_t start) override {
    uint32_t skipped = 0;
    GLenum mode = 0;
    if (!Prepare(&skipped, &mode)) return;
    glDrawArrays(mode, static_cast<GLint>(start + skipped), static_cast<GLsizei>(count));
    AfterDraw(count);
  }

  void DrawIndexed(uint32_t count, uint32_t startIndex, int32_t baseVertex) override {
    Object* ib = Get(bound_.indexBuffer, Kind::Buffer);
    uint32_t skipped = 0;
    GLenum mode = 0;
    if (ib == nullptr || ib->target != GL_ELEMENT_ARRAY_BUFFER || !Prepare(&skipped, &mode)) return;
    if (elementBuffer_ != ib->name) {
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->name);
      elementBuffer_ = ib->name;
    }
    glDrawElementsBaseVertex(mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * 2),
                             baseVertex + static_cast<GLint>(skipped));
    AfterDraw(count);
  }

  // A software rasterizer takes long runs in draws of at most this many
  // vertices: a longer one outgrows the pool's buffers, and each frame then
  // orphans fresh storage. Short draws also let a frame's first part (below)
  // go before the frame's last draw.
  static constexpr uint32_t kPartVertices = 1024;
  // Unflushed, a software rasterizer starts on the frame only at its end,
  // while this thread waits: so the part drawn so far goes to it after
  // partVertices_, but only once it has finished the part before. Queued
  // behind a running part, a part only adds a scene whose wake-ups and
  // threads compete with this one (50,000 particles drew 1.5x slower so);
  // fed when idle, it overlaps the rest of the frame. A frame's first part
  // is small, so a frame that draws little starts early (13% more frames a
  // second at 1,000 sprites than with parts of 16,384, in draws of 1,024);
  // each later one is twice the one before, up to kSceneVertices, since
  // every part costs this thread a flush (10,000 small circles drew 1.5x
  // slower in parts of 2,048).
  static constexpr uint32_t kFirstPartVertices = 2048;
  static constexpr uint32_t kSceneVertices = 16384;
  void AfterDraw(uint32_t count) {
    if (!software_) return;
    sceneVertices_ += count;
    if (sceneVertices_ < partVertices_) return;
    if (partDone_ != nullptr) {
      if (glClientWaitSync(partDone_, 0, 0) == GL_TIMEOUT_EXPIRED) return;
      glDeleteSync(partDone_);
    }
    // A fence flushes what came before it.
    partDone_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    sceneVertices_ = 0;
    partVertices_ = std::min(partVertices_ * 2, kSceneVertices);
  }
  uint32_t BatchVertexLimit() const override { return software_ ? kPartVertices : 0; }

  // Everything a draw needs bound and applied; false when it cannot draw.
  // skipped: whole vertices of the buffer offset, drawn as the first vertex.
  bool Prepare(uint32_t* skipped, GLenum* mode) {
    if (!BindFramebuffer(bound_.targets.data(), static_cast<uint32_t>(bound_.targets.size()), bound_.depthTarget))
      return false;
    if (windowBound_ && windowDepth_.pendingClear != 0 && DepthStencilUsed()) {
      OpenForClear();
      ClearBound(windowDepth_, -1);
    }
    const GLuint program = Program();
    Object* layout = Get(bound_.layout, Kind::Layout);
    Object* vb = Get(bound_.vertexBuffer, Kind::Buffer);
    Object* vs = Get(bound_.vertexShader, Kind::Shader);
    if (program == 0 || layout == nullptr || vb == nullptr || vs == nullptr || bound_.stride == 0) return false;
    if (unitsStale_) {
      unitsStale_ = false;
      for (uint32_t unit = 0; unit < kStages; ++unit) BindUnit(unit);
    }
    if (program != usedProgram_) {
      glUseProgram(program);
      usedProgram_ = program;
    }
    ApplyStates();
    // The offset's whole vertices become the first vertex, so a batch that
    // moves on through its buffer keeps the attributes it had.
    *skipped = bound_.offset / bound_.stride;
    const AttributeKey key{bound_.layout, bound_.vertexShader, vb->name, bound_.stride, bound_.offset % bound_.stride};
    if (!(key == attributes_.key)) BindAttributes(key, *layout, *vs);
    static const GLenum kModes[] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
    const auto t = static_cast<int32_t>(bound_.topology);
    *mode = t >= 1 && t <= 5 ? kModes[t] : GL_TRIANGLES;
    return true;
  }

  void Flush() override {
    glFlush();
    sceneVertices_ = 0;
  }

  Result ReadTexture(Handle texture, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* out) override {
    Object* t = Get(texture, Kind::Texture);
    if (t == nullptr || t->samples > 1 || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > t->width || y + h > t->height) {
      return kInvalidArg;
    }
    if (texture == backBuffer_ && BackBufferIsWindow()) return ReadWindow(x, y, w, h, out);
    Settle(texture);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    const bool depth = t->format == Format::D24UnormS8;
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                           GL_TEXTURE_2D, t->name, 0);
    if (depth) {
      glReadPixels(x, y, w, h, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, out);
      // Depth in the low 24 bits and stencil above, as the platform lays it out.
      for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i)
        out[i] = (out[i] >> 8) | (out[i] << 24);
    } else {
      glReadBuffer(GL_COLOR_ATTACHMENT0);
      glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
    }
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                           GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR ? kOk : kFail;
  }

  // What the window holds, top row first.
  Result ReadWindow(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* out) {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if (x + w > dw || y + h > dh) return kInvalidArg;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(x, dh - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
    const auto row = static_cast<size_t>(w);
    for (int32_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
      std::swap_ranges(out + static_cast<size_t>(top) * row, out + static_cast<size_t>(top + 1) * row,
                       out + static_cast<size_t>(bottom) * row);
    }
    return glGetError() == GL_NO_ERROR ? kOk : kFail;
  }

  Result ReadTexelFloats(Handle texture, int32_t x, int32_t y, float* out) override {
    Object* t = Get(texture, Kind::Texture);
    if (t == nullptr || t->samples > 1 || t->format == Format::D24UnormS8 || x < 0 || y < 0 || x >= t->width ||
        y >= t->height) {
      return kInvalidArg;
    }
    Settle(texture);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->name, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, out);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR ? kOk : kFail;
  }

  // A blit of what the texture holds (what a copy stands in for), flipped
  // into the window's bottom-up rows.
  bool ShowTexture(Handle texture) override {
    Object* t = Get(texture, Kind::Texture);
    if (!BackBufferIsWindow() || t == nullptr || t->samples > 1 || t->format == Format::D24UnormS8) return false;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w != t->width || h != t->height) return false;
    if (t->pendingClear != 0) Settle(texture);
    Object* src = t->copyOf != 0 ? Get(t->copyOf, Kind::Texture) : t;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src->name, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Started now, the copy runs while the caller waits for its present time.
    Flush();
    framebuffer_.bound = false;
    SetWindowBound(true);
    drawableW_ = w;
    drawableH_ = h;
    applied_.viewport = applied_.raster = false;
    return true;
  }

  bool SolidColour(Handle texture, float* rgba) override {
    const Object* t = Get(texture, Kind::Texture);
    if (t == nullptr || t->copyOf != 0 || (t->pendingClear & kClearColour) == 0) return false;
    memcpy(rgba, t->clearColour, sizeof(t->clearColour));
    return true;
  }

  Result CreateSwapChain(const SwapChainDesc& desc) override {
    Texture2DDesc t;
    t.width = desc.width;
    t.height = desc.height;
    t.format = Format::RGBA8Unorm;
    t.bind = kBindRenderTarget | kBindShaderResource;
    const Result hr = CreateTexture2D(t, nullptr, 0, &backBuffer_);
    if (Failed(hr)) return hr;
    swapChain_ = true;
    realOutput_ =
        !ownWindow_ && strcmp(SDL_GetCurrentVideoDriver(), "offscreen") != 0 && SDL_GL_SetSwapInterval(1) == 0;
    return kOk;
  }
  void ReleaseSwapChain() override {
    Release(backBuffer_);
    backBuffer_ = 0;
    swapChain_ = false;
  }
  bool HasSwapChain() const override { return swapChain_; }
  Result SwapChainBuffer(Handle* texture) override {
    if (!swapChain_) return kInvalidCall;
    *texture = backBuffer_;
    return kOk;
  }
  Result ResizeBuffers(int32_t width, int32_t height) override {
    if (!swapChain_) return kInvalidCall;
    Release(backBuffer_);
    SwapChainDesc desc;
    desc.width = width;
    desc.height = height;
    return CreateSwapChain(desc);
  }
  // The frame drew straight into the window (a device without one has
  // nothing to show).
  Result Present(uint32_t interval) override {
    if (Get(backBuffer_, Kind::Texture) == nullptr) return kInvalidCall;
    if (!ownWindow_) {
      SDL_GL_SetSwapInterval(interval != 0 ? 1 : 0);
      SDL_GL_SwapWindow(window_);
    }
    CopyAhead();
    partVertices_ = kFirstPartVertices;
    return kOk;
  }
  bool BackBufferIsWindow() const override { return swapChain_ && !ownWindow_; }
  bool PresentWaitsForDrawing() const override { return software_; }
  bool PendingDepthStencilClear(Handle texture, float* depth, uint8_t* stencil) override {
    const Object* t = Get(texture, Kind::Texture);
    if (t == nullptr || (t->pendingClear & (kClearDepth | kClearStencil)) != (kClearDepth | kClearStencil)) return false;
    *depth = t->clearDepth;
    *stencil = static_cast<uint8_t>(t->clearStencil);
    return true;
  }
  // Put off as a texture's depth-stencil clear is, until a draw into the
  // window tests or writes either: most frames never do.
  void ClearWindowDepthStencil(bool depth, bool stencil, float value, uint8_t s) override {
    if (!BackBufferIsWindow()) return;
    if (depth) {
      windowDepth_.pendingClear |= kClearDepth;
      windowDepth_.clearDepth = value;
    }
    if (stencil) {
      windowDepth_.pendingClear |= kClearStencil;
      windowDepth_.clearStencil = s;
    }
  }
  Result ContainingOutput() override { return realOutput_ ? kOk : kNotFound; }
  Result WaitForVBlank() override {
    // The next refresh of the display, on the monotonic clock.
    SDL_DisplayMode mode;
    const int rate = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    const int64_t period = 1000000000LL / rate;
    const int64_t now = host::clock::Counter();
    host::clock::SleepUntil((now / period + 1) * period);
    return kOk;
  }
  Result GetFrameStatistics(FrameStatistics*) override { return kFail; }

 private:
  // What the GL context holds now, so that a draw sets only what differs.
  struct FramebufferCache {
    bool bound = false;  // fbo_ is the drawing framebuffer
    bool known = false;  // the attachments below are fbo_'s
    GLuint attached[5] = {0, 0, 0, 0, 0};  // four colour targets and depth
    GLenum targets[5] = {GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D, GL_TEXTURE_2D};
    bool complete = false;
  };
  struct AttributeKey {
    Handle layout = 0, vertexShader = 0;
    GLuint buffer = 0;
    uint32_t stride = 0, offset = 0;
    bool operator==(const AttributeKey& o) const {
      return layout == o.layout && vertexShader == o.vertexShader && buffer == o.buffer && stride == o.stride &&
             offset == o.offset;
    }
  };
  struct AttributeCache {
    AttributeKey key;
    uint32_t enabled = 0;  // attribute arrays switched on
  };
  struct AppliedStates {
    bool viewport = false, blend = false, depth = false, raster = false;  // false: apply at the next draw
    Viewport viewportValue;
    Handle blendState = 0, depthState = 0, rasterState = 0;
    float blendFactor[4] = {0, 0, 0, 0};
    uint32_t stencilRef = 0;
    ScissorRect scissorValue;
  };
  static constexpr GLuint kUnknown = ~0u;

  Object* Get(Handle h, Kind kind) {
    if (h == 0 || h >= objects_.size() || objects_[h] == nullptr || objects_[h]->kind != kind) return nullptr;
    return objects_[h].get();
  }

  Result Keep(std::unique_ptr<Object> o, Handle* out) {
    Handle h;
    if (!free_.empty()) {
      h = free_.back();
      free_.pop_back();
      objects_[h] = std::move(o);
    } else {
      h = static_cast<Handle>(objects_.size());
      objects_.push_back(std::move(o));
    }
    *out = h;
    return kOk;
  }

  // A state object is its description, applied at the draw.
  template <typename Desc>
  Result State(Kind kind, Desc Object::*field, const Desc& desc, Handle* out) {
    auto o = std::make_unique<Object>();
    o->kind = kind;
    (*o).*field = desc;
    return Keep(std::move(o), out);
  }

  Result View(Kind kind, Handle texture, Handle* out) {
    Object* t = Get(texture, Kind::Texture);
    if (t == nullptr) return kInvalidArg;
    auto o = std::make_unique<Object>();
    o->kind = kind;
    o->texture = texture;
    return Keep(std::move(o), out);
  }

  void Destroy(Object& o) {
    switch (o.kind) {
      case Kind::Buffer:
        // GL gives the name out again: attributes cached on it must be set anew.
        if (attributes_.key.buffer == o.name) attributes_ = AttributeCache{};
        if (elementBuffer_ == o.name) elementBuffer_ = kUnknown;
        glDeleteBuffers(1, &o.name);
        break;
      case Kind::Texture:
        for (const GLuint name : framebuffer_.attached) {
          if (name == o.name) framebuffer_ = FramebufferCache{};
        }
        glDeleteTextures(1, &o.name);
        break;
      case Kind::Sampler:
        // GL unbinds a deleted sampler, and may give its name out again.
        for (GLuint& bound : unitSampler_)
          if (bound == o.name) bound = 0;
        glDeleteSamplers(1, &o.name);
        break;
      case Kind::Shader:
        // Programs linked with it go too: GL hands its name out again.
        for (auto it = programs_.begin(); it != programs_.end();) {
          if (it->first.first == o.name || it->first.second == o.name) {
            if (it->second == usedProgram_) usedProgram_ = kUnknown;
            glDeleteProgram(it->second);
            it = programs_.erase(it);
          } else {
            ++it;
          }
        }
        lastPair_ = {0, 0};
        lastProgram_ = 0;
        glDeleteShader(o.name);
        break;
      default: break;
    }
  }

  Result Compile(ShaderStage stage, const char* source, std::vector<ShaderInput> inputs, Handle* out) {
    const GLuint shader = glCreateShader(stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
      glDeleteShader(shader);
      return kInvalidArg;
    }
    auto o = std::make_unique<Object>();
    o->kind = Kind::Shader;
    o->name = shader;
    o->stage = stage;
    o->inputs = std::move(inputs);
    return Keep(std::move(o), out);
  }

  // The linked program of the current pair, made on first use.
  GLuint Program() {
    Object* vs = Get(bound_.vertexShader, Kind::Shader);
    Object* ps = Get(bound_.pixelShader, Kind::Shader);
    if (vs == nullptr || ps == nullptr) return 0;
    return Link(vs, ps);
  }

  // A pair that does not link is kept as 0, so it is tried once.
  GLuint Link(Object* vs, Object* ps) {
    const auto key = std::make_pair(vs->name, ps->name);
    if (key == lastPair_) return lastProgram_;
    auto it = programs_.find(key);
    if (it != programs_.end()) {
      lastPair_ = key;
      lastProgram_ = it->second;
      return it->second;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs->name);
    glAttachShader(p, ps->name);
    glLinkProgram(p);
    GLint ok = GL_FALSE;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      glDeleteProgram(p);
      programs_[key] = 0;
      return 0;
    }
    glUseProgram(p);
    usedProgram_ = p;
    char name[32];
    for (uint32_t slot = 0; slot < 14; ++slot) {
      snprintf(name, sizeof(name), "cb_vs%u", slot);
      GLuint block = glGetUniformBlockIndex(p, name);
      if (block != GL_INVALID_INDEX) glUniformBlockBinding(p, block, slot);
      snprintf(name, sizeof(name), "cb_ps%u", slot);
      block = glGetUniformBlockIndex(p, name);
      if (block != GL_INVALID_INDEX) glUniformBlockBinding(p, block, kPixelSlotBase + slot);
    }
    const GLuint rows = glGetUniformBlockIndex(p, "kv_target");
    if (rows != GL_INVALID_INDEX) glUniformBlockBinding(p, rows, kRowsSlot);
    for (uint32_t unit = 0; unit < kStages; ++unit) {
      snprintf(name, sizeof(name), "tex%u", unit);
      const GLint at = glGetUniformLocation(p, name);
      if (at >= 0) glUniform1i(at, static_cast<GLint>(unit));
    }
    programs_[key] = p;
    lastPair_ = key;
    lastProgram_ = p;
    return p;
  }

  void ProbeCompressedFormats() {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
      const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
      if (name == nullptr) continue;
      if (strcmp(name, "GL_EXT_texture_compression_s3tc") == 0) s3tc_ = true;
      if (strcmp(name, "GL_ARB_texture_compression_bptc") == 0) bptc_ = true;
    }
  }

  // Attaches the targets to the drawing framebuffer; false when none is
  // usable. Only attachments that change are touched, and the framebuffer is
  // checked again only then.
  bool BindFramebuffer(const Handle* views, uint32_t count, Handle depthView) {
    if (count > 0 && IsWindowView(views[0])) {
      BindWindow();
      return true;
    }
    if (windowBound_) {
      SetWindowBound(false);
      applied_.viewport = applied_.raster = false;
    }
    if (!deferred_.empty()) SettleTargets(views, count, depthView);
    if (!framebuffer_.bound) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
      framebuffer_.bound = true;
    }
    bool changed = !framebuffer_.known;
    GLenum buffers[4];
    uint32_t n = 0;
    for (uint32_t i = 0; i < 5; ++i) {
      Object* t = nullptr;
      if (i < 4) {
        Object* v = i < count ? Get(views[i], Kind::TargetView) : nullptr;
        t = v != nullptr ? Get(v->texture, Kind::Texture) : nullptr;
        if (t != nullptr) buffers[n++] = GL_COLOR_ATTACHMENT0 + i;
      } else {
        Object* dv = Get(depthView, Kind::DepthView);
        t = dv != nullptr ? Get(dv->texture, Kind::Texture) : nullptr;
      }
      const GLuint name = t != nullptr ? t->name : 0;
      const GLenum target = t != nullptr ? t->Target() : GL_TEXTURE_2D;
      if (framebuffer_.known && framebuffer_.attached[i] == name && framebuffer_.targets[i] == target) continue;
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, i < 4 ? GL_COLOR_ATTACHMENT0 + i : GL_DEPTH_STENCIL_ATTACHMENT,
                             target, name, 0);
      framebuffer_.attached[i] = name;
      framebuffer_.targets[i] = target;
      changed = true;
    }
    if (changed) {
      framebuffer_.known = true;
      framebuffer_.complete = false;
      if (n == 0 && framebuffer_.attached[4] == 0) return false;
      if (n > 0) {
        glDrawBuffers(static_cast<GLsizei>(n), buffers);
      } else {
        glDrawBuffer(GL_NONE);
      }
      framebuffer_.complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (framebuffer_.complete && !deferred_.empty()) ClearAttached(views, count, depthView);
    return framebuffer_.complete;
  }

  Object* TargetTexture(const Handle* views, uint32_t count, Handle depthView, uint32_t i, Handle* h) {
    Object* v = i < 4 ? (i < count ? Get(views[i], Kind::TargetView) : nullptr) : Get(depthView, Kind::DepthView);
    *h = v != nullptr ? v->texture : 0;
    return v != nullptr ? Get(v->texture, Kind::Texture) : nullptr;
  }

  // Targets about to be drawn into: a copy they stand in for becomes real,
  // and so do copies standing in for them.
  void SettleTargets(const Handle* views, uint32_t count, Handle depthView) {
    for (uint32_t i = 0; i < 5; ++i) {
      Handle h = 0;
      if (TargetTexture(views, count, depthView, i, &h) == nullptr) continue;
      BeforeChange(h, false);
      Object* t = Get(h, Kind::Texture);
      if (t->copyOf != 0) {
        const Handle source = t->copyOf;
        t->copyOf = 0;
        Blit(t, Get(source, Kind::Texture));
        Untrack(h);
      }
    }
  }

  // The put-off clears of the bound targets, inside the pass that draws. A
  // depth-stencil clear waits while the draws neither test nor write depth
  // or stencil: a 2D game clears it every frame and never looks at it, and
  // on a software rasterizer the fill is a whole pass over the screen.
  void ClearAttached(const Handle* views, uint32_t count, Handle depthView) {
    GLint drawBuffer = 0;
    for (uint32_t i = 0; i < 5; ++i) {
      Handle h = 0;
      Object* t = TargetTexture(views, count, depthView, i, &h);
      if (t == nullptr) continue;
      if (t->pendingClear != 0 && (i < 4 || DepthStencilUsed())) {
        OpenForClear();
        ClearBound(*t, i < 4 ? drawBuffer : -1);
        Untrack(h);
      }
      if (i < 4) ++drawBuffer;
    }
  }

  // Whether draws with the bound state touch the depth-stencil target (a
  // disabled depth test writes no depth either).
  bool DepthStencilUsed() {
    const Object* d = Get(bound_.depth, Kind::Depth);
    const DepthStencilDesc ds = d != nullptr ? d->depth : DepthStencilDesc{};
    return ds.depthEnable || ds.stencilEnable;
  }

  // Clears ignore the scissor and the write masks; the states drawn with
  // are set again at the next draw.
  void OpenForClear() {
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    applied_.raster = applied_.blend = applied_.depth = false;
  }

  // Clears t's put-off parts in the drawing framebuffer, where it is colour
  // buffer drawBuffer (or the depth-stencil attachment for -1).
  static void ClearBound(Object& t, GLint drawBuffer) {
    if (drawBuffer >= 0) {
      if ((t.pendingClear & kClearColour) != 0) glClearBufferfv(GL_COLOR, drawBuffer, t.clearColour);
    } else if ((t.pendingClear & (kClearDepth | kClearStencil)) == (kClearDepth | kClearStencil)) {
      glClearBufferfi(GL_DEPTH_STENCIL, 0, t.clearDepth, t.clearStencil);
    } else if ((t.pendingClear & kClearDepth) != 0) {
      glClearBufferfv(GL_DEPTH, 0, &t.clearDepth);
    } else if ((t.pendingClear & kClearStencil) != 0) {
      glClearBufferiv(GL_STENCIL, 0, &t.clearStencil);
    }
    t.pendingClear = 0;
  }

  // Makes a texture's put-off work real now, for a read, an upload or a draw
  // that samples it; the drawing framebuffer stays as it was.
  void Settle(Handle h) {
    Object* t = Get(h, Kind::Texture);
    if (t == nullptr || (t->pendingClear == 0 && t->copyOf == 0)) return;
    if (t->copyOf != 0) {
      const Handle source = t->copyOf;
      t->copyOf = 0;
      Blit(t, Get(source, Kind::Texture));
      unitsStale_ = true;
    }
    if (t->pendingClear != 0) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, clearFbo_);
      const bool depth = t->format == Format::D24UnormS8;
      const GLenum attachment = depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0;
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, t->Target(), t->name, 0);
      glDrawBuffer(depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
      OpenForClear();
      ClearBound(*t, depth ? -1 : 0);
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, t->Target(), 0, 0);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, windowBound_ ? 0 : fbo_);
    }
    Untrack(h);
  }

  // Texture h is about to change (whole: all of it is overwritten): the
  // copies standing in for it become real first. On a whole overwrite the
  // first copy takes h's storage, which already holds what it copied.
  void BeforeChange(Handle h, bool whole) {
    if (h == aheadOf_ && whole) aheadOf_ = 0;
    if (deferred_.empty()) return;
    Handle heir = 0;
    for (size_t i = 0; i < deferred_.size(); ++i) {
      const Handle d = deferred_[i];
      Object* o = Get(d, Kind::Texture);
      if (o == nullptr || o->copyOf != h) continue;
      if (heir != 0) {
        o->copyOf = heir;
        continue;
      }
      heir = d;
      if (whole) {
        Object* t = Get(h, Kind::Texture);
        std::swap(o->name, t->name);
        o->copyOf = 0;
        framebuffer_ = FramebufferCache{};
        unitsStale_ = true;
      } else {
        if (software_) aheadOf_ = h;
        Settle(d);  // leaves the list: look again from the start
        i = static_cast<size_t>(-1);
      }
    }
    if (heir != 0) {
      Untrack(heir);
      unitsStale_ = true;
    }
  }

  // A texture drawn over without a whole overwrite, while copies stood in
  // for it, is likely drawn so again in the next frame (a game that keeps
  // its last frame): its copies are then made real as soon as the frame is
  // shown, by the software rasterizer's threads while this one runs the
  // next step, instead of on this thread at the next frame's first draw.
  // They hold the same pixels either way; a whole overwrite ends it.
  void CopyAhead() {
    if (aheadOf_ == 0) return;
    if (Get(aheadOf_, Kind::Texture) == nullptr) {
      aheadOf_ = 0;
      return;
    }
    const size_t deferred = deferred_.size();
    copyingAhead_ = true;
    BeforeChange(aheadOf_, false);
    copyingAhead_ = false;
    if (deferred_.size() != deferred) Flush();
  }

  void Track(Handle h) {
    if (std::find(deferred_.begin(), deferred_.end(), h) == deferred_.end()) deferred_.push_back(h);
    unitsStale_ = true;
  }
  void Untrack(Handle h) {
    const Object* t = Get(h, Kind::Texture);
    if (t != nullptr && (t->pendingClear != 0 || t->copyOf != 0)) return;
    deferred_.erase(std::remove(deferred_.begin(), deferred_.end(), h), deferred_.end());
  }

  // Binds the unit's texture: a copy samples what it copied, a put-off
  // clear is made first.
  void BindUnit(uint32_t unit) {
    Object* t = Get(unitTexture_[unit], Kind::Texture);
    if (t != nullptr && t->pendingClear != 0) Settle(unitTexture_[unit]);
    if (t != nullptr && t->copyOf != 0) t = Get(t->copyOf, Kind::Texture);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, t != nullptr ? t->name : 0);
  }

  // The window's framebuffer (its own depth and stencil with it) becomes the drawing one.
  void BindWindow() {
    if (windowBound_) return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    framebuffer_.bound = false;
    SetWindowBound(true);
    SDL_GL_GetDrawableSize(window_, &drawableW_, &drawableH_);
    applied_.viewport = applied_.raster = false;
  }

  void SetWindowBound(bool bound) {
    if (bound != windowBound_) glBindBufferBase(GL_UNIFORM_BUFFER, kRowsSlot, rowsBuffers_[bound ? 1 : 0]);
    windowBound_ = bound;
  }

  // The back buffer's view while the window is what it stands for.
  bool IsWindowView(Handle view) {
    if (!BackBufferIsWindow()) return false;
    const Object* v = Get(view, Kind::TargetView);
    return v != nullptr && v->texture == backBuffer_;
  }

  // A rectangle with its top-left origin in back-buffer pixels, as GL's
  // window rectangle: bottom-left origin, stretched to the drawable.
  void WindowRect(float* x, float* y, float* w, float* h) {
    const Object* back = Get(backBuffer_, Kind::Texture);
    const float sx = back != nullptr ? static_cast<float>(drawableW_) / static_cast<float>(back->width) : 1.0f;
    const float sy = back != nullptr ? static_cast<float>(drawableH_) / static_cast<float>(back->height) : 1.0f;
    *x *= sx;
    *w *= sx;
    *h *= sy;
    *y = static_cast<float>(drawableH_) - *y * sy - *h;
  }

  // Points the program's inputs at the layout's elements in the buffer.
  void BindAttributes(const AttributeKey& key, const Object& layout, const Object& vs) {
    glBindBuffer(GL_ARRAY_BUFFER, key.buffer);
    uint32_t wanted = 0;
    for (const ShaderInput& in : vs.inputs) {
      if (in.location >= 32) continue;
      for (const InputElement& e : layout.elements) {
        VertexFormatGl f;
        if (!SameSemantic(e.semantic, in.semantic) || e.semanticIndex != in.index || !AttributeFormat(e.format, &f))
          continue;
        wanted |= 1u << in.location;
        const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(key.offset + e.offset));
        if (f.integer) glVertexAttribIPointer(in.location, f.components, f.type, static_cast<GLsizei>(key.stride), at);
        else
          glVertexAttribPointer(in.location, f.components, f.type, f.normalised, static_cast<GLsizei>(key.stride), at);
        break;
      }
    }
    for (GLuint i = 0; i < 32; ++i) {
      const uint32_t bit = 1u << i;
      if ((wanted & bit) != 0 && (attributes_.enabled & bit) == 0) glEnableVertexAttribArray(i);
      if ((wanted & bit) == 0 && (attributes_.enabled & bit) != 0) glDisableVertexAttribArray(i);
    }
    attributes_.enabled = wanted;
    attributes_.key = key;
  }

  // The state objects and values in force, each group applied again only
  // when its object or value changed or something else touched its GL state.
  void ApplyStates() {
    const Viewport& vp = bound_.viewport;
    if (!applied_.viewport || memcmp(&vp, &applied_.viewportValue, sizeof(Viewport)) != 0) {
      float x = vp.x, y = vp.y, w = vp.w, h = vp.h;
      if (windowBound_) WindowRect(&x, &y, &w, &h);
      glViewport(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w), static_cast<GLsizei>(h));
      glDepthRange(vp.minDepth, vp.maxDepth);
      applied_.viewportValue = vp;
      applied_.viewport = true;
    }
    if (!applied_.blend || applied_.blendState != bound_.blend ||
        memcmp(applied_.blendFactor, bound_.blendFactor, sizeof(applied_.blendFactor)) != 0) {
      ApplyBlend();
      applied_.blendState = bound_.blend;
      memcpy(applied_.blendFactor, bound_.blendFactor, sizeof(applied_.blendFactor));
      applied_.blend = true;
    }
    if (!applied_.depth || applied_.depthState != bound_.depth || applied_.stencilRef != bound_.stencilRef) {
      ApplyDepth();
      applied_.depthState = bound_.depth;
      applied_.stencilRef = bound_.stencilRef;
      applied_.depth = true;
    }
    const Object* r = Get(bound_.raster, Kind::Raster);
    const bool scissor = r != nullptr && r->raster.scissor;
    if (!applied_.raster || applied_.rasterState != bound_.raster ||
        (scissor && memcmp(&applied_.scissorValue, &bound_.scissor, sizeof(ScissorRect)) != 0)) {
      ApplyRaster();
      applied_.rasterState = bound_.raster;
      applied_.scissorValue = bound_.scissor;
      applied_.raster = true;
    }
  }

  void ApplyBlend() {
    const Object* b = Get(bound_.blend, Kind::Blend);
    const BlendDesc blend = b != nullptr ? b->blend : BlendDesc{};
    if (blend.enable) {
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
    glBlendFuncSeparate(BlendFactor(blend.src), BlendFactor(blend.dest), BlendFactor(blend.srcAlpha),
                        BlendFactor(blend.destAlpha));
    glBlendEquationSeparate(BlendOp(blend.op), BlendOp(blend.opAlpha));
    glBlendColor(bound_.blendFactor[0], bound_.blendFactor[1], bound_.blendFactor[2], bound_.blendFactor[3]);
    glColorMask((blend.writeMask & 1) != 0, (blend.writeMask & 2) != 0, (blend.writeMask & 4) != 0,
                (blend.writeMask & 8) != 0);
  }

  void ApplyDepth() {
    const Object* d = Get(bound_.depth, Kind::Depth);
    const DepthStencilDesc ds = d != nullptr ? d->depth : DepthStencilDesc{};
    if (ds.depthEnable) {
      glEnable(GL_DEPTH_TEST);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    glDepthFunc(Compare(ds.depthFunc));
    glDepthMask(ds.depthWriteAll ? GL_TRUE : GL_FALSE);
    if (ds.stencilEnable) {
      glEnable(GL_STENCIL_TEST);
    } else {
      glDisable(GL_STENCIL_TEST);
    }
    glStencilFuncSeparate(GL_FRONT, Compare(ds.front.func), static_cast<GLint>(bound_.stencilRef), ds.stencilReadMask);
    glStencilFuncSeparate(GL_BACK, Compare(ds.back.func), static_cast<GLint>(bound_.stencilRef), ds.stencilReadMask);
    glStencilOpSeparate(GL_FRONT, StencilOp(ds.front.failOp), StencilOp(ds.front.depthFailOp),
                        StencilOp(ds.front.passOp));
    glStencilOpSeparate(GL_BACK, StencilOp(ds.back.failOp), StencilOp(ds.back.depthFailOp), StencilOp(ds.back.passOp));
    glStencilMask(ds.stencilWriteMask);
  }

  void ApplyRaster() {
    const Object* r = Get(bound_.raster, Kind::Raster);
    const RasterizerDesc rs = r != nullptr ? r->raster : RasterizerDesc{};
    glPolygonMode(GL_FRONT_AND_BACK, rs.fill == Fill::Wireframe ? GL_LINE : GL_FILL);
    if (rs.cull == Cull::None) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(rs.cull == Cull::Front ? GL_FRONT : GL_BACK);
    }
    // The vertex programs flip y, which turns the platform's clockwise into
    // counter-clockwise; the window's rows run the other way and turn it back.
    glFrontFace(rs.frontCounterClockwise != windowBound_ ? GL_CW : GL_CCW);
    if (rs.depthClip) {
      glDisable(GL_DEPTH_CLAMP);
    } else {
      glEnable(GL_DEPTH_CLAMP);
    }
    if (rs.scissor) {
      glEnable(GL_SCISSOR_TEST);
      float x = static_cast<float>(bound_.scissor.left), y = static_cast<float>(bound_.scissor.top);
      float w = static_cast<float>(bound_.scissor.right - bound_.scissor.left);
      float h = static_cast<float>(bound_.scissor.bottom - bound_.scissor.top);
      if (windowBound_) WindowRect(&x, &y, &w, &h);
      glScissor(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
  }

  // A released state object's handle is given out again: nothing applied may
  // be judged by it.
  void Forget(Handle h) {
    if (h == applied_.blendState) applied_.blend = false;
    if (h == applied_.depthState) applied_.depth = false;
    if (h == applied_.rasterState) applied_.raster = false;
    if (h == attributes_.key.layout || h == attributes_.key.vertexShader) attributes_.key = AttributeKey{};
  }

  FramebufferCache framebuffer_;
  AttributeCache attributes_;
  AppliedStates applied_;
  GLuint usedProgram_ = kUnknown;
  GLuint elementBuffer_ = kUnknown;  // the vertex array's index buffer

  SDL_Window* window_;
  bool ownWindow_;
  SDL_GLContext context_;
  FeatureLevel level_;
  bool software_;
  uint32_t sceneVertices_ = 0;  // drawn since the last flush
  uint32_t partVertices_ = kFirstPartVertices;  // the size of the next part
  GLuint unitSampler_[kStages] = {};  // the sampler bound to each unit
  GLsync partDone_ = nullptr;   // signalled once the last part sent early is drawn
  Handle aheadOf_ = 0;          // a texture whose copies are made real at each present
  bool copyingAhead_ = false;  // copies made now are drawn, for the rasterizer's threads
  bool s3tc_ = false, bptc_ = false;
  std::vector<std::unique_ptr<Object>> objects_;
  std::vector<Handle> free_;
  std::map<std::pair<GLuint, GLuint>, GLuint> programs_;
  std::pair<GLuint, GLuint> lastPair_{0, 0};  // the pair drawn last, found without a search
  GLuint lastProgram_ = 0;
  GLuint vao_ = 0, fbo_ = 0, readFbo_ = 0, clearFbo_ = 0;
  // The drawn copy's program (kNoProgram when it did not build) and its
  // vertex array, which has no attributes.
  static constexpr GLuint kNoProgram = ~0u;
  GLuint copyProgram_ = 0, copyVao_ = 0;
  std::vector<Handle> deferred_;  // textures with a put-off clear or copy
  Handle unitTexture_[kStages] = {};  // what each stage samples
  bool unitsStale_ = false;  // a stage's texture may be bound under another name
  Handle backBuffer_ = 0;
  bool swapChain_ = false;
  bool realOutput_ = false;
  bool windowBound_ = false;  // the window's framebuffer is the drawing one (set through SetWindowBound)
  GLuint rowsBuffers_[2] = {0, 0};  // kv_rows for a texture and for the window
  Object windowDepth_;  // the put-off clear of the window's depth and stencil
  int drawableW_ = 0, drawableH_ = 0;  // the window's size in pixels while it is bound
};

class GlFactoryImpl : public Factory {
 public:
  Result CreateDevice(DriverType driver, const FeatureLevel* levels, uint32_t count,
                      std::unique_ptr<Device>* out) override {
    FeatureLevel level = kLevel9_1;
    bool found = false;
    // OpenGL 3.3 core gives what feature level 11_0 asks for.
    for (uint32_t i = 0; i < count && !found; ++i) {
      if (levels[i] <= kLevel11_0) {
        level = levels[i];
        found = true;
      }
    }
    if (!found) return kInvalidArg;
    if (!host::window::InitVideo()) return kFail;
    auto* window = static_cast<SDL_Window*>(host::window::NativeHandle());
    const bool own = window == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0;
    if (own) {
      window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      if (window == nullptr) return kFail;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
      if (own) SDL_DestroyWindow(window);
      return kFail;
    }
    KeepDriverLoaded();
    // A software rasteriser is the platform's software device, not a hardware one.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool software =
        renderer != nullptr && (strstr(renderer, "llvmpipe") != nullptr || strstr(renderer, "softpipe") != nullptr);
    if (software != (driver == DriverType::Warp)) {
      SDL_GL_MakeCurrent(window, nullptr);
      SDL_GL_DeleteContext(context);
      if (own) SDL_DestroyWindow(window);
      return kFail;
    }
    *out = std::make_unique<GlDevice>(window, own, context, level, software);
    return kOk;
  }
};

}  // namespace

Factory& GlFactory() {
  static GlFactoryImpl factory;
  return factory;
}

}  // namespace host::gpu
