/*
 * Declares script-facing wrappers that share one signature, so that Buffer_InitFunctions can list
 * them in its table. The digest, checksum and encode wrappers pass a byte range to an IBuffer
 * method, plain decode, compress and decompress answer with a reference to a new buffer, and the
 * extended decode writes into an existing one.
 */
#pragma once
// The digest, Base64 and compression builtins of the Buffers group.
#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

namespace buffer_digest {
void F_BufferMd5(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSha1(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferCrc32(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferBase64Encode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferBase64Decode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferBase64DecodeExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferCompress(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferDecompress(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
}  // namespace buffer_digest
