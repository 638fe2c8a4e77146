#pragma once
// Writes the compiled shader block the engine's tools put in a package: the
// header words, the constant-buffer, variable, sampler and input tables, the
// names and the bytecode, from a readable description.
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct BlockBuffer {
  std::string name;
  int32_t slot;
  uint32_t size;
};
struct BlockVariable {
  std::string name;
  uint32_t buffer, offset, size, type, columns, rows, elements;
};
struct BlockSampler {
  std::string name;
  int32_t slot;
};
struct BlockInput {
  std::string semantic;
  uint32_t index;
};
struct ShaderBlockDesc {
  std::vector<BlockBuffer> buffers;
  std::vector<BlockVariable> variables;
  std::vector<BlockSampler> samplers;
  std::vector<BlockInput> inputs;
  std::vector<uint8_t> bytecode = {0x44, 0x58, 0x42, 0x43};
};

std::vector<uint8_t> WriteShaderBlock(const ShaderBlockDesc& desc);

}  // namespace test
