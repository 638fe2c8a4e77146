#pragma once
// Reading back what the debugger writers put into a reply buffer, or what
// arrived over the link: typed little-endian fields checked against the
// bytes, texts, tags and values decoded by their kind word.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"

namespace dbgtest {

// A value as its kind word gives it.
struct DecodedValue {
  uint32_t kind = 0;
  double number = 0;  // numbers and bools
  std::string text;  // strings
  uint64_t bits = 0;  // arrays, pointers, objects, int64, references
  int32_t objectKind = 0;
  int32_t i32 = 0;
};

class Reader {
 public:
  explicit Reader(const IBuffer& buffer) : data_(buffer.data), size_(static_cast<size_t>(buffer.usedSize)) {}
  // The bytes of a reply, read from offset at.
  explicit Reader(const std::vector<uint8_t>& bytes, size_t at = 0) : data_(bytes.data()), size_(bytes.size()), at_(at) {}

  uint8_t U8() { return Take<uint8_t>(); }
  uint16_t U16() { return Take<uint16_t>(); }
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
    if (n == 0 || at_ + n > size_) {
      overran_ = true;
      return {};
    }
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
  DecodedValue Value() {
    DecodedValue v;
    v.kind = U32();
    switch (v.kind & 0x0FFFFFFF) {
      case 0:
      case 13: v.number = F64(); break;
      case 1: v.text = Text(); break;
      case 2:
      case 3:
      case 10:
      case 15: v.bits = U64(); break;
      case 6:
        v.bits = U64();
        v.objectKind = S32();
        break;
      case 7: v.i32 = S32(); break;
      default: break;
    }
    return v;
  }
  // A tag's four characters as they arrive: last character first.
  std::string Tag() {
    std::string t(4, '\0');
    for (char& c : t) c = static_cast<char>(U8());
    return t;
  }
  // A read ran past the bytes.
  bool Overran() const { return overran_; }
  size_t Position() const { return at_; }
  size_t Left() const { return at_ <= size_ ? size_ - at_ : 0; }
  void Skip(size_t n) { at_ += n; }

 private:
  template <typename T>
  T Take() {
    T v{};
    EXPECT_LE(at_ + sizeof(T), size_) << "read past the written bytes";
    if (at_ + sizeof(T) > size_) {
      overran_ = true;
      return v;
    }
    memcpy(&v, data_ + at_, sizeof(T));
    at_ += sizeof(T);
    return v;
  }
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool overran_ = false;
};

}  // namespace dbgtest
