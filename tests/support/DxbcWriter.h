#pragma once
// Writes shader-model 4 bytecode containers from readable text, for the
// shader fixtures: the input and output signatures, the token stream of a
// few instructions and the container checksum.
//
//   vs_4_0 | ps_4_0                         first line
//   in  POSITION 0 v0 xyz                   input signature entry
//   in  TEXCOORD 0 v2 xy uint               ... of whole numbers (uint, int; float when left out)
//   out SV_Position 0 o0 xyzw               output signature entry
//   dcl_constantbuffer cb0[4]
//   dcl_sampler s0
//   dcl_resource_texture2d t0
//   dcl_input v0.xyz | dcl_input_ps v1.xyzw | dcl_input_ps_constant v1.x | dcl_output o1.xy
//   dcl_output_siv o0.xyzw position | dcl_temps 2
//   mov|add|mul|dp4 dst, src[, src]          sample dst, coord, t0, s0
//   ret  loop  endloop  else  endif  break  continue  endswitch  dcl_globalFlags
//
// Operands: r0.xyzw, v1.xy, o0, cb0[2].xyzw, l(1.0, 0.5, 0, 1), t0, s0, with
// a mask on destinations and a swizzle (or one component) on sources.
#include <cstdint>
#include <string>
#include <vector>

namespace test {

// Null-size result and the reason in error for text it cannot read.
std::vector<uint8_t> AssembleDxbc(const std::string& text, std::string* error = nullptr);

// The container checksum over the bytes after the checksum field.
void DxbcChecksum(const uint8_t* container, size_t size, uint32_t out[4]);

}  // namespace test
