// Digests, Base64 and zlib compression of buffer ranges, and their builtins.
#include <zlib.h>

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Args.h"
#include "Files/Buffer/Buffer_Digest.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/RefString.h"
#include "Platform/Base64.h"
#include "Platform/Digest.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

using buffer_args::BufferArg;
using buffer_args::SetBufferRef;

namespace {

// Feeds the digest range to `feed(bytes, n)` in at most a few pieces; false
// for a buffer of size 0 (no digest).
template <typename Feed>
bool ForDigestRange(const IBuffer* buffer, int32_t offset, int32_t count, Feed feed) {
  // The range is measured against size, the whole block, and not against usedSize, so bytes past
  // the used part are digested too. A negative count means size bytes.
  const int64_t size = buffer->size;
  if (size <= 0 || buffer->data == nullptr) return false;
  int64_t n = count < 0 ? size : count;
  int64_t from = offset;
  // A wrap buffer brings any offset into 0 to size - 1 and keeps n as asked, even past the end.
  // With size 10, offset -3 becomes 7.
  if (buffer->type == BUFFER_WRAP) {
    from %= size;
    if (from < 0) from += size;
  } else {
    // Other types clamp instead: the offset is held to the last byte at most, and n is cut to what
    // follows it. With size 10, offset 8 and count 5, only bytes 8 and 9 are fed.
    if (from < 0) from = 0;
    if (from >= size) from = size - 1;
    if (n > size - from) n = size - from;
  }
  // Each pass feeds up to the end of the block and then restarts at 0. In a wrap buffer of size
  // 10, offset 8 and count 5 feed bytes 8 to 9, then 0 to 2. A count of 0 feeds nothing yet still
  // returns true, so the caller gives the digest of no bytes.
  while (n > 0) {
    const int64_t piece = n < size - from ? n : size - from;
    feed(buffer->data + from, static_cast<uint32_t>(piece));
    n -= piece;
    from = 0;
  }
  return true;
}

// Lets go of the old value of the result before the new string is put in its place.
void SetText(RValue* result, const char* text) {
  FreeRValue(result);
  CreateRValueString(result, text);
}

// Smallest first output block of Decompress, in bytes.
constexpr int32_t kInflateFirstBlock = 8192;

}  // namespace

// Runs init, update for each piece, and final in that order. When there is nothing to digest it
// returns before the final step and leaves the result as the caller set it.
void IBuffer::MD5(RValue* result, int32_t offset, int32_t count) {
  if (result == nullptr) return;
  MD5Context context;
  MD5Init(&context);
  if (!ForDigestRange(this, offset, count, [&](const uint8_t* p, uint32_t n) { MD5Update(&context, p, n); })) return;
  MD5Final(&context);
  // 16 digest bytes give 32 hex digits, plus the terminator; SHA1 needs 41 for its 20 bytes.
  char hex[33];
  MD5ToHex(&context, hex);
  SetText(result, hex);
}

void IBuffer::SHA1(RValue* result, int32_t offset, int32_t count) {
  if (result == nullptr) return;
  SHA1Context context;
  SHA1Reset(&context);
  if (!ForDigestRange(this, offset, count, [&](const uint8_t* p, uint32_t n) { SHA1Input(&context, p, n); })) return;
  SHA1Result(&context);
  char hex[41];
  SHA1ToHex(&context, hex);
  SetText(result, hex);
}

// The running value starts with all bits set and goes from piece to piece through crc, so a
// wrapped range gives one checksum. It is stored as it stands after the last piece, without a
// further step here; a double holds every uint32_t exactly.
void IBuffer::CRC32(RValue* result, int32_t offset, int32_t count) {
  if (result == nullptr) return;
  uint32_t crc = 0xFFFFFFFFu;
  if (!ForDigestRange(this, offset, count, [&](const uint8_t* p, uint32_t n) { crc = Crc32Update(crc, p, n); })) return;
  FreeRValue(result);
  SetRValueReal(result, static_cast<double>(crc));
}

void IBuffer::Base64Encode(RValue* result, int32_t offset, int32_t count) {
  if (result == nullptr) return;
  uint8_t* bytes = nullptr;
  int32_t n = 0;
  CopyOutRange(&bytes, &n, offset, count);
  // Room for the padded text and its terminator, computed in 64 bits so that n * 4 cannot
  // overflow. For n = 10 this is 13 + 4 = 17: 16 characters and the zero. A capacity beyond
  // INT32_MAX skips the encoding and leaves the result alone.
  const int64_t capacity = static_cast<int64_t>(n) * 4 / 3 + 4;
  char* text =
      capacity <= INT32_MAX
          ? static_cast<char*>(MemoryManager::CheckedAlloc(static_cast<uint64_t>(capacity), __FILE__, __LINE__, false))
          : nullptr;
  if (text != nullptr && base64_encode(bytes, static_cast<uint32_t>(n), text, static_cast<int32_t>(capacity))) {
    SetText(result, text);
  }
  MemoryManager::Free(text);
  MemoryManager::Free(bytes);
}

// True means that the text had at least one byte to decode and that memory was there for it; the
// outcome of the copy into the buffer is not part of the answer.
bool IBuffer::Base64Decode(const char* text, int32_t offset, int32_t count) {
  if (text == nullptr) return false;
  const int32_t n = base64_decoded_length(text);
  if (n < 1) return false;
  auto* bytes = static_cast<uint8_t*>(MemoryManager::CheckedAlloc(static_cast<uint64_t>(n), __FILE__, __LINE__, false));
  if (bytes == nullptr) return false;
  const int32_t got = base64_decode(text, n, bytes, false);
  // The first flag is set for grow buffers and also for size 0, which covers the empty buffer that
  // F_BufferBase64Decode starts from; the second is set for wrap buffers. IBuffer::Load passes the
  // same flags.
  CopyFromMemory(bytes, got, 0, count, offset, type == BUFFER_GROW || size == 0, type == BUFFER_WRAP, false);
  MemoryManager::Free(bytes);
  return true;
}

// Works on a copy of the range and returns a new block that the caller must free or hand on. Null,
// with a size of 0, stands for an empty range, lack of memory or a failed deflate.
uint8_t* IBuffer::Compress(int32_t offset, int32_t count, int32_t* compressedSize) {
  if (compressedSize != nullptr) *compressedSize = 0;
  uint8_t* source = nullptr;
  int32_t n = 0;
  CopyOutRange(&source, &n, offset, count);
  if (source == nullptr || n <= 0) {
    MemoryManager::Free(source);
    return nullptr;
  }
  // One deflate call must hold the whole stream: never less than zlib's own bound.
  uint64_t capacity = static_cast<uint64_t>(n) + static_cast<uint64_t>(n) / 100 + 12;
  const uint64_t bound = compressBound(static_cast<uLong>(n));
  if (bound > capacity) capacity = bound;
  auto* out = capacity <= INT32_MAX
                  ? static_cast<uint8_t*>(MemoryManager::CheckedAlloc(capacity, __FILE__, __LINE__, false))
                  : nullptr;
  bool done = false;
  z_stream stream{};
  // Window bits of 15 select the zlib wrapper, which is the format inflateInit in Decompress
  // expects; a raw or gzip setting here would break the round trip.
  if (out != nullptr && deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK) {
    stream.next_in = source;
    stream.avail_in = static_cast<uInt>(n);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(capacity);
    // With Z_FINISH only Z_STREAM_END says that the whole stream fitted into the output; Z_OK
    // would mean a cut-off stream, so it counts as failure.
    done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    deflateEnd(&stream);
  }
  // The copy can go only now, since deflate read from it through next_in.
  MemoryManager::Free(source);
  if (!done) {
    MemoryManager::Free(out);
    return nullptr;
  }
  const auto total = static_cast<int32_t>(stream.total_out);
  auto* shrunk =
      static_cast<uint8_t*>(MemoryManager::Realloc(out, static_cast<uint64_t>(total), __FILE__, __LINE__, false));
  // Shrinking is optional: when Realloc gives null, the larger block is still valid and is
  // returned with the same compressed size.
  if (shrunk != nullptr) out = shrunk;
  if (compressedSize != nullptr) *compressedSize = total;
  return out;
}

// Inflates the used bytes from the start of the buffer, wherever the position stands. The caller
// owns the returned block; null means that no complete stream came out.
uint8_t* IBuffer::Decompress(int32_t* decompressedSize) {
  if (decompressedSize != nullptr) *decompressedSize = 0;
  if (data == nullptr || usedSize <= 0) return nullptr;
  z_stream stream{};
  stream.next_in = data;
  stream.avail_in = static_cast<uInt>(usedSize);
  const int init = inflateInit(&stream);
  if (init != Z_OK) {
    ErrorConsole->Output("inflateInit failed with error:%d\n", init);
    return nullptr;
  }
  // The output doubles as it fills: a fixed step would take quadratic time
  // on a small stream that inflates hugely. A script size caps it.
  int64_t capacity =
      static_cast<int64_t>(usedSize) * 2 > kInflateFirstBlock ? static_cast<int64_t>(usedSize) * 2 : kInflateFirstBlock;
  if (capacity > INT32_MAX) capacity = INT32_MAX;
  auto* out =
      static_cast<uint8_t*>(MemoryManager::CheckedAlloc(static_cast<uint64_t>(capacity), __FILE__, __LINE__, false));
  bool ended = false;
  int64_t total = 0;
  while (out != nullptr) {
    // Set anew on each pass, because a Realloc below may have moved the block; writing goes on at
    // the first free byte.
    stream.next_out = out + total;
    stream.avail_out = static_cast<uInt>(capacity - total);
    const int code = inflate(&stream, Z_NO_FLUSH);
    total = capacity - stream.avail_out;
    if (code == Z_STREAM_END) {
      ended = true;
      break;
    }
    // A truncated stream ends here as well: once the input is used up and no progress is possible,
    // inflate returns Z_BUF_ERROR instead of Z_OK, which also keeps the loop from running forever.
    if (code != Z_OK) {
      ErrorConsole->Output("inflate failed with error:%d %s\n", code, stream.msg != nullptr ? stream.msg : "");
      break;
    }
    // Only a full output block calls for growth; with room left, inflate is simply called again.
    if (stream.avail_out != 0) continue;
    if (capacity >= INT32_MAX) {
      ErrorConsole->Output("inflate failed with error:%d %s\n", Z_MEM_ERROR, "output larger than a buffer can hold");
      break;
    }
    const int64_t grown = capacity * 2 < INT32_MAX ? capacity * 2 : INT32_MAX;
    auto* bigger =
        static_cast<uint8_t*>(MemoryManager::Realloc(out, static_cast<uint64_t>(grown), __FILE__, __LINE__, false));
    // The old block still belongs to out when growing fails, and is freed below because ended is
    // still false.
    if (bigger == nullptr) break;
    out = bigger;
    capacity = grown;
  }
  inflateEnd(&stream);
  // Partial output is never handed out: without Z_STREAM_END the block is dropped.
  if (!ended) {
    MemoryManager::Free(out);
    return nullptr;
  }
  if (decompressedSize != nullptr) *decompressedSize = static_cast<int32_t>(total);
  return out;
}

namespace buffer_digest {

namespace {

// One wrapper serves the four methods with this signature; the method is chosen at compile time.
// With a bad buffer index the result is not touched.
template <void (IBuffer::*Digest)(RValue*, int32_t, int32_t)>
void F_Digest(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer != nullptr) (buffer->*Digest)(result, QVGI32(args, 1), QVGI32(args, 2));
}

// A buffer over a new block, of the source's type and alignment; the
// reference result (index -1 when there is no block).
void ResultBuffer(RValue* result, IBuffer* source, uint8_t* block, int32_t size) {
  if (block == nullptr || size == 0) {
    MemoryManager::Free(block);
    return;
  }
  // On success the block stays with the new buffer and must not be freed here; with a negative
  // index it is still this function's to free.
  const int32_t index = Buffer_CreateFromMemory(block, size, true, source->type, source->alignment);
  if (index < 0) {
    MemoryManager::Free(block);
    return;
  }
  SetBufferRef(result, index);
}

}  // namespace

void F_BufferMd5(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
  F_Digest<&IBuffer::MD5>(r, s, o, c, a);
}
void F_BufferSha1(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
  F_Digest<&IBuffer::SHA1>(r, s, o, c, a);
}
void F_BufferCrc32(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
  F_Digest<&IBuffer::CRC32>(r, s, o, c, a);
}
void F_BufferBase64Encode(RValue* r, CInstance* s, CInstance* o, int32_t c, RValue* a) {
  F_Digest<&IBuffer::Base64Encode>(r, s, o, c, a);
}

// The result is -1 from the start, so each early way out already has its answer. The new buffer is
// deleted here if decoding fails and otherwise goes to Buffer_Adopt.
void F_BufferBase64Decode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBufferRef(result, -1);
  auto* buffer = new CBuffer(nullptr, 0, false, BUFFER_GROW, 1);
  if (!buffer->Base64Decode(QVGS(args, 0), 0, -1)) {
    delete buffer;
    return;
  }
  const int32_t index = Buffer_Adopt(buffer);
  if (index >= 0) SetBufferRef(result, index);
}

// Decodes into an existing buffer at the given offset. Text that cannot be decoded is passed over
// without a message or a result.
void F_BufferBase64DecodeExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer != nullptr) buffer->Base64Decode(QVGS(args, 1), QVGI32(args, 2), -1);
}

void F_BufferCompress(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBufferRef(result, -1);
  IBuffer* buffer = BufferArg(args, 0, "Error in buffer_compress(): Illegal Buffer Index");
  if (buffer == nullptr) return;
  int32_t size = 0;
  uint8_t* block = buffer->Compress(QVGI32(args, 1), QVGI32(args, 2), &size);
  ResultBuffer(result, buffer, block, size);
}

void F_BufferDecompress(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBufferRef(result, -1);
  IBuffer* buffer = BufferArg(args, 0, "Error in buffer_decompress(): Illegal Buffer Index");
  if (buffer == nullptr) return;
  int32_t size = 0;
  uint8_t* block = buffer->Decompress(&size);
  ResultBuffer(result, buffer, block, size);
}

}  // namespace buffer_digest
