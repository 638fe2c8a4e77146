#pragma once
// The MD5 block function (RFC 1321), below the digest builtins so that the
// shader container's checksum can use it too.
#include <cstdint>

namespace host {

// Folds one 64-byte block into the four state words.
void Md5Block(uint32_t state[4], const uint8_t block[64]);

}  // namespace host
