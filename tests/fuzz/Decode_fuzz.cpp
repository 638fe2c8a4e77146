// The bytecode pre-decoder: any words decode to a handler per instruction
// and an index map that agrees with the instruction lengths, blocks over the
// same words share only a decoding of the same length, and nothing is read
// past the block. The input is the words (a trailing part word is dropped).
#include <cstring>
#include <memory>

#include "FuzzTarget.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Instruction.h"

namespace {

void CheckDecoding(VMCodeBlock& block, const uint32_t* words) {
  VMHandler* handlers = VM_DecodeCodeBlock(&block);
  FUZZ_CHECK(handlers != nullptr && block.indexMap != nullptr);
  const int32_t entries = block.length / 4;
  int32_t n = 0;
  int32_t next = 0;  // word index of the next instruction
  for (int32_t w = 0; w < entries; ++w) {
    if (w == next) {
      FUZZ_CHECK(block.indexMap[w] == n);
      FUZZ_CHECK(handlers[n] != nullptr);
      next += static_cast<int32_t>(VM_InstructionLength(words[w]) / 4);
      ++n;
    } else {
      FUZZ_CHECK(block.indexMap[w] == -1);
    }
  }
  FUZZ_CHECK(block.indexMap[entries] == n && handlers[n] != nullptr);
}

}  // namespace

KOVRA_FUZZ_TARGET(decode) {
  const size_t count = size / 4;
  // An exact-size copy, so any read past the block is caught.
  std::unique_ptr<uint32_t[]> words(new uint32_t[count > 0 ? count : 1]);
  if (count > 0) memcpy(words.get(), data, count * 4);
  const int32_t length = static_cast<int32_t>(count * 4);
  fuzz::Guarded([&] {
    VMCodeBlock block(words.get(), length, 0, 0);
    CheckDecoding(block, words.get());
    {
      VMCodeBlock same(words.get(), length, 0, 0);
      VM_DecodeCodeBlock(&same);
      FUZZ_CHECK(same.handlers == block.handlers);
    }
    if (length >= 4) {
      VMCodeBlock shorter(words.get(), length - 4, 0, 0);
      CheckDecoding(shorter, words.get());
      FUZZ_CHECK(shorter.handlers != block.handlers);
    }
  });
}
