#pragma once
// The bytes of a shader-model 4 or 5 container before the translator sees
// them: its chunks and signatures, its checksum, the checks of the program
// that the translator takes for granted (it aborts or runs away on a
// program that breaks them), and the one change made to a container so that
// the two stages of a pair always link.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Host/Gpu/Gpu.h"

namespace host::gpu {

// Ceilings of one program, far above what compiled game shaders use; the
// register ranges are the platform's own.
constexpr uint32_t kProgramMaxTokens = 1u << 16;
constexpr uint32_t kProgramMaxInstructions = 1u << 14;
constexpr uint32_t kProgramMaxTemps = 4096;  // r# registers, and x# elements together
constexpr uint32_t kProgramMaxBufferVectors = 4096;
constexpr uint32_t kProgramMaxNesting = 64;

struct SignatureEntry {
  std::string semantic;  // upper case
  uint32_t index;
  uint32_t reg;
  uint32_t system;
  uint32_t maskAt;  // byte offset of the entry's component mask in the container
};

// The entries of the signature chunk with this tag (none when it is absent);
// false for a container or chunk that is not well formed.
bool ReadSignature(const uint8_t* data, uint32_t size, const char* tag, std::vector<SignatureEntry>* out);

// The offset of the data of the chunk with this tag (after its size word), 0 when absent.
uint32_t FindChunk(const uint8_t* data, uint32_t size, const char* tag);

// The container checksum over the bytes after the checksum field.
void DxbcChecksum(const uint8_t* container, size_t size, uint32_t out[4]);

// False, and why in error, for a program the translator may not be given:
// a register used before or beyond its declaration, a register kind or an
// instruction that a vertex or pixel program of this runner cannot have,
// unbalanced flow control, or more than the ceilings above. The container
// must already have passed ReadSignature.
bool CheckProgram(ShaderStage stage, const uint8_t* data, uint32_t size, std::string* error);

// The container with every varying (vertex outputs, pixel inputs, not system
// values, each alone in its register) declared with all four components and
// the checksum written again (a container whose checksum is wrong is
// returned as it is): OpenGL links a pair only when the types of its
// varyings agree, the platform when the registers do.
std::vector<uint8_t> WidenVaryings(ShaderStage stage, const uint8_t* data, uint32_t size);

}  // namespace host::gpu
