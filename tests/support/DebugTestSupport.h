#pragma once
// Reading back what the debugger writers put into a reply buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Files/Buffer/IBuffer.h"

namespace dbgtest {

class Reader {
 public:
  explicit Reader(const IBuffer& buffer) : data_(buffer.data), size_(static_cast<size_t>(buffer.usedSize)) {}

  uint32_t U32() { return Take<uint32_t>(); }
  int32_t S32() { return Take<int32_t>(); }
  float F32() { return Take<float>(); }
  double F64() { return Take<double>(); }
  uint64_t U64() { return Take<uint64_t>(); }
  // u32 length with the NUL, then the bytes.
  std::string Text() {
    const uint32_t n = U32();
    EXPECT_GE(n, 1u);
    EXPECT_LE(at_ + n, size_);
    if (n == 0 || at_ + n > size_) return {};
    std::string s(reinterpret_cast<const char*>(data_ + at_), n - 1);
    EXPECT_EQ(data_[at_ + n - 1], 0);
    at_ += n;
    return s;
  }
  // Skips one value, returning its kind word.
  uint32_t SkipValue() {
    const uint32_t kind = U32();
    switch (kind & 0x0FFFFFFF) {
      case 0:
      case 13:
      case 10:
      case 15:
      case 2:
      case 3: at_ += 8; break;
      case 1: Text(); break;
      case 6: at_ += 12; break;
      case 7: at_ += 4; break;
      default: break;
    }
    return kind;
  }
  size_t Position() const { return at_; }
  size_t Left() const { return size_ - at_; }
  void Skip(size_t n) { at_ += n; }

 private:
  template <typename T>
  T Take() {
    T v{};
    EXPECT_LE(at_ + sizeof(T), size_) << "read past the written bytes";
    if (at_ + sizeof(T) > size_) return v;
    memcpy(&v, data_ + at_, sizeof(T));
    at_ += sizeof(T);
    return v;
  }
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace dbgtest
