/*
 * Turns a vertex or pixel program into GLSL 330 in two library steps: vkd3d-shader makes SPIR-V
 * from the bytecode, and SPIRV-Cross makes GLSL from that. TranslateShader drives both, and checks
 * the container and program before either library sees the bytes. The signature entries it reads
 * first are used again near the end, when SPIR-V locations are looked up as registers to name
 * inputs and varyings. The binding numbers handed out in ToSpirv are read back there to name
 * buffers and textures, so the two places must agree. BuiltinInputs stands apart and reads the
 * same kind of input list from GLSL text.
 */
#include "Host/Gpu/ShaderTranslate.h"

#include <spirv_cross/spirv_cross_c.h>
#include <strings.h>
#include <vkd3d/vkd3d_shader.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Host/Gpu/ShaderContainer.h"

namespace host::gpu {

namespace {

// Puts the uniform buffers of both stages in one numbering: vertex slot 2 is binding 2, pixel slot
// 2 is binding 16. This holds while vertex slots stay below 14.
constexpr uint32_t kPixelSlotBase = 14;

// Copies the bytes because p need not be aligned for a 32-bit read; four bytes must be there.
uint32_t Word(const uint8_t* p) {
  uint32_t w;
  memcpy(&w, p, 4);
  return w;
}

// The library's message, or a reason when it gave none.
std::string Reason(const char* messages) {
  return messages != nullptr && messages[0] != '\0' ? messages : "translation failed";
}

// Entries with a system value are passed over, so null can also mean that the register holds only
// such a value. When several entries share a register the first one wins. The result points into
// the vector.
const SignatureEntry* ByRegister(const std::vector<SignatureEntry>& entries, uint32_t reg) {
  for (const SignatureEntry& e : entries) {
    if (e.reg == reg && e.system == 0) return &e;
  }
  return nullptr;
}

// Both stages must build this name alike, since it is what joins a vertex output to a pixel input:
// TEXCOORD with index 3 is v_TEXCOORD3 on either side.
std::string VaryingName(const SignatureEntry& e) { return "v_" + e.semantic + std::to_string(e.index); }

// DXBC to SPIR-V for OpenGL, with every buffer, texture and sampler bound by register.
bool ToSpirv(ShaderStage stage, const void* bytecode, uint32_t size, std::vector<uint32_t>* spirv, std::string* error) {
  vkd3d_shader_compile_info info{};
  info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
  info.source.code = bytecode;
  info.source.size = size;
  info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
  info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
  info.log_level = VKD3D_SHADER_LOG_ERROR;

  vkd3d_shader_scan_descriptor_info scan{};
  scan.type = VKD3D_SHADER_STRUCTURE_TYPE_SCAN_DESCRIPTOR_INFO;
  // The scan fills this chained structure with the descriptors the program declares, from which
  // the bindings for the compile are made.
  info.next = &scan;
  char* messages = nullptr;
  if (vkd3d_shader_scan(&info, &messages) < 0) {
    *error = Reason(messages);
    vkd3d_shader_free_messages(messages);
    return false;
  }
  vkd3d_shader_free_messages(messages);
  // Cleared so that the compile below starts without a pointer to the text just freed.
  messages = nullptr;

  std::vector<vkd3d_shader_resource_binding> bindings;
  std::vector<vkd3d_shader_combined_resource_sampler> combined;
  // These point into the scan's own array, so the scan result may be freed only after the pairs
  // are built.
  std::vector<const vkd3d_shader_descriptor_info*> textures, samplers;
  const uint32_t base = stage == ShaderStage::Vertex ? 0 : kPixelSlotBase;
  for (unsigned i = 0; i < scan.descriptor_count; ++i) {
    const vkd3d_shader_descriptor_info& d = scan.descriptors[i];
    vkd3d_shader_resource_binding b{};
    b.type = d.type;
    b.register_space = d.register_space;
    b.register_index = d.register_index;
    b.shader_visibility = VKD3D_SHADER_VISIBILITY_ALL;
    b.binding.set = 0;
    b.binding.count = 1;
    if (d.type == VKD3D_SHADER_DESCRIPTOR_TYPE_CBV) {
      b.flags = VKD3D_SHADER_BINDING_FLAG_BUFFER;
      b.binding.binding = base + d.register_index;
    } else if (d.type == VKD3D_SHADER_DESCRIPTOR_TYPE_SRV) {
      b.flags = VKD3D_SHADER_BINDING_FLAG_IMAGE;
      b.binding.binding = d.register_index;
      textures.push_back(&d);
    } else if (d.type == VKD3D_SHADER_DESCRIPTOR_TYPE_SAMPLER) {
      b.flags = VKD3D_SHADER_BINDING_FLAG_IMAGE;
      // Samplers are numbered from 32, so s3 gets 35, while a texture keeps its plain register
      // number.
      b.binding.binding = 32 + d.register_index;
      samplers.push_back(&d);
    } else {
      *error = "unordered access views are not supported";
      vkd3d_shader_free_scan_descriptor_info(&scan);
      return false;
    }
    bindings.push_back(b);
  }
  // Texture n drawn with sampler m is the combined sampler on unit n.
  for (const auto* t : textures) {
    // The descriptor list does not tell which pairs are used, so every texture is paired with
    // every sampler: 2 textures and 3 samplers give 6 entries. All pairs of one texture carry its
    // register as binding, which later becomes the number in its name.
    for (const auto* s : samplers) {
      vkd3d_shader_combined_resource_sampler c{};
      c.resource_space = t->register_space;
      c.resource_index = t->register_index;
      c.sampler_space = s->register_space;
      c.sampler_index = s->register_index;
      c.shader_visibility = VKD3D_SHADER_VISIBILITY_ALL;
      c.flags = VKD3D_SHADER_BINDING_FLAG_IMAGE;
      c.binding = {0, t->register_index, 1};
      combined.push_back(c);
    }
  }

  vkd3d_shader_spirv_target_info target{};
  target.type = VKD3D_SHADER_STRUCTURE_TYPE_SPIRV_TARGET_INFO;
  target.entry_point = "main";
  target.environment = VKD3D_SHADER_SPIRV_ENVIRONMENT_OPENGL_4_5;
  vkd3d_shader_interface_info interface {};
  interface.type = VKD3D_SHADER_STRUCTURE_TYPE_INTERFACE_INFO;
  interface.next = &target;
  interface.bindings = bindings.data();
  interface.binding_count = static_cast<unsigned>(bindings.size());
  interface.combined_samplers = combined.data();
  interface.combined_sampler_count = static_cast<unsigned>(combined.size());
  // Takes the place of the scan structure in the chain; the compile reaches the SPIR-V target
  // through the interface's own next pointer.
  info.next = &interface;

  vkd3d_shader_code out{};
  const int rc = vkd3d_shader_compile(&info, &out, &messages);
  // Freed before the result is tested, so that both ways out release it.
  vkd3d_shader_free_scan_descriptor_info(&scan);
  if (rc < 0) {
    *error = Reason(messages);
    vkd3d_shader_free_messages(messages);
    return false;
  }
  vkd3d_shader_free_messages(messages);
  // The size is in bytes and SPIR-V is made of 4-byte words, so 20 bytes give 5 words. The copy
  // has to be made before the library's buffer is freed.
  spirv->assign(static_cast<const uint32_t*>(out.code), static_cast<const uint32_t*>(out.code) + out.size / 4);
  vkd3d_shader_free_shader_code(&out);
  return true;
}

// Owns the SPIRV-Cross context, and with it the parsed program, compiler, lists and strings
// obtained through it. They all go when it is destroyed, so a result must be copied out first.
// Copying is deleted because two owners would destroy one context twice.
class CrossContext {
 public:
  CrossContext() { spvc_context_create(&context_); }
  ~CrossContext() { spvc_context_destroy(context_); }
  CrossContext(const CrossContext&) = delete;
  CrossContext& operator=(const CrossContext&) = delete;
  spvc_context get() const { return context_; }
  const char* Error() const { return spvc_context_get_last_error_string(context_); }

 private:
  spvc_context context_ = nullptr;
};

using ResourceList = std::pair<const spvc_reflected_resource*, size_t>;
// The list stays the library's; if the call leaves the locals alone, the result is an empty list.
ResourceList Resources(spvc_resources resources, spvc_resource_type type) {
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;
  spvc_resources_get_resource_list_for_type(resources, type, &list, &count);
  return {list, count};
}

}  // namespace

// Finds each layout text in turn; stepping on by one character keeps strstr from returning the
// same match again.
std::vector<ShaderInput> BuiltinInputs(const char* source) {
  std::vector<ShaderInput> inputs;
  for (const char* p = source; (p = strstr(p, "layout(location = ")) != nullptr; ++p) {
    unsigned location = 0;
    char type[16] = {}, name[64] = {};
    // All three fields must match, so an "out" declaration is skipped. The name ends at the first
    // character that is not a letter or digit, such as the semicolon.
    if (sscanf(p, "layout(location = %u) in %15s in_%63[A-Za-z0-9]", &location, type, name) != 3) continue;
    const size_t n = strlen(name);
    size_t digits = n;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    // Trailing digits are the index, and none means 0: in_TEXCOORD1 at location 2 gives TEXCOORD,
    // 1, 2, and in_POSITION gives POSITION with index 0.
    const uint32_t index = digits < n ? static_cast<uint32_t>(atoi(name + digits)) : 0;
    name[digits] = '\0';
    inputs.push_back({name, index, location});
  }
  return inputs;
}

// Inputs are appended to out before the last compile step, so out should come in empty and its
// contents count only when the result is true.
bool TranslateShader(ShaderStage stage, const void* bytecode, uint32_t size, TranslatedShader* out,
                     std::string* error) {
  std::string why;
  // Lets the code below write a reason without testing the pointer each time.
  if (error == nullptr) error = &why;
  const auto* bytes = static_cast<const uint8_t*>(bytecode);
  std::vector<SignatureEntry> inputs, outputs;
  if (bytes == nullptr || !ReadSignature(bytes, size, "ISGN", &inputs) ||
      !ReadSignature(bytes, size, "OSGN", &outputs)) {
    *error = "not a shader container";
    return false;
  }
  // The program's own stage (the version token's type: 0 pixel, 1 vertex, above that the other
  // stages) must be the one asked for.
  const uint32_t code =
      FindChunk(bytes, size, "SHDR") != 0 ? FindChunk(bytes, size, "SHDR") : FindChunk(bytes, size, "SHEX");
  // The offset is tested first because 0 means no program chunk. The stage is in the upper half of
  // the version token: 0x00010050 gives 1, a vertex program.
  if (code == 0 || (Word(bytes + code) >> 16) != (stage == ShaderStage::Vertex ? 1u : 0u)) {
    *error = "not a program of this stage";
    return false;
  }
  // The library aborts or runs away on programs that break what it assumes.
  if (!CheckProgram(stage, bytes, size, error)) return false;
  // Only declared masks and the checksum change, so the old size still holds and the signatures
  // read above still match.
  const std::vector<uint8_t> widened = WidenVaryings(stage, bytes, size);
  std::vector<uint32_t> spirv;
  if (!ToSpirv(stage, widened.data(), size, &spirv, error)) return false;

  CrossContext context;
  spvc_parsed_ir ir = nullptr;
  spvc_compiler compiler = nullptr;
  if (spvc_context_parse_spirv(context.get(), spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(context.get(), SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
          SPVC_SUCCESS) {
    *error = Reason(context.Error());
    return false;
  }
  spvc_resources resources = nullptr;
  spvc_compiler_create_shader_resources(compiler, &resources);
  char name[64];
  // GL 3.3 links by name: buffers, textures and varyings are named by register.
  auto [buffers, bufferCount] = Resources(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER);
  for (size_t i = 0; i < bufferCount; ++i) {
    const unsigned binding = spvc_compiler_get_decoration(compiler, buffers[i].id, SpvDecorationBinding);
    // Undoes the offset given in ToSpirv: binding 16 becomes cb_ps2, binding 2 becomes cb_vs2.
    if (binding >= kPixelSlotBase) {
      snprintf(name, sizeof(name), "cb_ps%u", binding - kPixelSlotBase);
    } else {
      snprintf(name, sizeof(name), "cb_vs%u", binding);
    }
    // The type's name is the block name that OpenGL looks up; the variable gets a different one
    // below.
    spvc_compiler_set_name(compiler, buffers[i].base_type_id, name);
    snprintf(name, sizeof(name), "kv_cb%u", binding);
    spvc_compiler_set_name(compiler, buffers[i].id, name);
  }
  auto [images, imageCount] = Resources(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE);
  for (size_t i = 0; i < imageCount; ++i) {
    const unsigned binding = spvc_compiler_get_decoration(compiler, images[i].id, SpvDecorationBinding);
    snprintf(name, sizeof(name), "tex%u", binding);
    spvc_compiler_set_name(compiler, images[i].id, name);
  }
  auto [ins, inCount] = Resources(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT);
  for (size_t i = 0; i < inCount; ++i) {
    const unsigned location = spvc_compiler_get_decoration(compiler, ins[i].id, SpvDecorationLocation);
    const SignatureEntry* e = ByRegister(inputs, location);
    // Without a matching entry the library's own name stays.
    if (e == nullptr) continue;
    if (stage == ShaderStage::Vertex) {
      spvc_compiler_set_name(compiler, ins[i].id, ("in_" + e->semantic + std::to_string(e->index)).c_str());
      out->inputs.push_back({e->semantic, e->index, location});
    } else {
      spvc_compiler_set_name(compiler, ins[i].id, VaryingName(*e).c_str());
    }
  }
  auto [outs, outCount] = Resources(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT);
  for (size_t i = 0; i < outCount; ++i) {
    const unsigned location = spvc_compiler_get_decoration(compiler, outs[i].id, SpvDecorationLocation);
    if (stage == ShaderStage::Vertex) {
      const SignatureEntry* e = ByRegister(outputs, location);
      if (e != nullptr) spvc_compiler_set_name(compiler, outs[i].id, VaryingName(*e).c_str());
    } else {
      // Pixel outputs go by location alone, so location 1 is o_target1.
      snprintf(name, sizeof(name), "o_target%u", location);
      spvc_compiler_set_name(compiler, outs[i].id, name);
    }
  }

  spvc_compiler_options options = nullptr;
  spvc_compiler_create_compiler_options(compiler, &options);
  spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  // GLSL 330 has binding qualifiers only through this extension; without them the program is bound
  // by the names set above.
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
  // The platform's clip space: y = -y and z = 2z - w at the end of the vertex program.
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FLIP_VERTEX_Y, stage == ShaderStage::Vertex);
  // Moves depth from 0..w to -w..w: z = 0 becomes -w and z = w stays w.
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FIXUP_DEPTH_CONVENTION, stage == ShaderStage::Vertex);
  spvc_compiler_install_compiler_options(compiler, options);
  const char* source = nullptr;
  if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS || source == nullptr) {
    *error = Reason(context.Error());
    return false;
  }
  // Copies the text, which belongs to the context and goes with it on return.
  out->glsl = source;
  return true;
}

}  // namespace host::gpu
