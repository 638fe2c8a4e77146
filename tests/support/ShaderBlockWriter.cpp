/*
 * Lays a shader block out in one byte vector. All table sizes are known from the description, so
 * the offsets of the header, tables and bytecode are fixed first and the vector is allocated
 * zeroed to that length. The tables are then filled in place, while each name is appended behind
 * the bytecode and its offset stored in the entry that owns it. Offsets count from the start of
 * the block.
 */
#include "ShaderBlockWriter.h"

#include <cstring>

namespace test {
namespace {
void Put(std::vector<uint8_t>& out, size_t at, uint32_t word) { memcpy(out.data() + at, &word, 4); }
// Offset 0 can stand for "no name" because the header occupies it. Appending may move the vector's
// storage, so callers keep offsets into it, not pointers.
uint32_t AddName(std::vector<uint8_t>& out, const std::string& name) {
  if (name.empty()) return 0;
  const auto at = static_cast<uint32_t>(out.size());
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  return at;
}
}  // namespace

std::vector<uint8_t> WriteShaderBlock(const ShaderBlockDesc& s) {
  const uint32_t header = 13 * 4;
  const uint32_t buffers = header;
  const auto variables = static_cast<uint32_t>(buffers + 20 * s.buffers.size());
  const auto samplers = static_cast<uint32_t>(variables + 32 * s.variables.size());
  const auto fourth = static_cast<uint32_t>(samplers + 12 * s.samplers.size());
  const uint32_t inputs = fourth;
  // One buffer, one variable, no samplers and three inputs give variables at 72, samplers and
  // inputs both at 104, and code at 164.
  const auto code = static_cast<uint32_t>(inputs + 20 * s.inputs.size());
  std::vector<uint8_t> out(code + s.bytecode.size(), 0);
  const uint32_t words[13] = {1,
                              static_cast<uint32_t>(s.buffers.size()),
                              static_cast<uint32_t>(s.variables.size()),
                              static_cast<uint32_t>(s.samplers.size()),
                              0,
                              static_cast<uint32_t>(s.inputs.size()),
                              static_cast<uint32_t>(s.bytecode.size()),
                              buffers,
                              variables,
                              samplers,
                              fourth,
                              inputs,
                              code};
  for (uint32_t i = 0; i < 13; ++i) Put(out, i * 4, words[i]);
  // An empty vector's data() may be null, which memcpy must not be given.
  if (!s.bytecode.empty()) memcpy(out.data() + code, s.bytecode.data(), s.bytecode.size());
  for (size_t i = 0; i < s.buffers.size(); ++i) {
    const uint32_t name = AddName(out, s.buffers[i].name);
    const size_t e = buffers + 20 * i;
    Put(out, e, name);
    Put(out, e + 4, static_cast<uint32_t>(s.buffers[i].slot));
    // The words at +8 and +12 keep their initial zeros.
    Put(out, e + 16, s.buffers[i].size);
  }
  for (size_t i = 0; i < s.variables.size(); ++i) {
    const BlockVariable& v = s.variables[i];
    const uint32_t name = AddName(out, v.name);
    const size_t e = variables + 32 * i;
    const uint32_t w[8] = {name, v.buffer, v.offset, v.size, v.type, v.columns, v.rows, v.elements};
    for (uint32_t k = 0; k < 8; ++k) Put(out, e + 4 * k, w[k]);
  }
  for (size_t i = 0; i < s.samplers.size(); ++i) {
    const uint32_t name = AddName(out, s.samplers[i].name);
    Put(out, samplers + 12 * i, name);
    Put(out, samplers + 12 * i + 4, static_cast<uint32_t>(s.samplers[i].slot));
  }
  for (size_t i = 0; i < s.inputs.size(); ++i) {
    const uint32_t name = AddName(out, s.inputs[i].semantic);
    Put(out, inputs + 20 * i, name);
    Put(out, inputs + 20 * i + 4, s.inputs[i].index);
  }
  return out;
}

}  // namespace test
