#pragma once
// Debugger requests as the IDE sends them: magic, 44, the total length,
// the command id, then the command's fields, all little-endian.
#include <cstdint>
#include <cstring>
#include <vector>

namespace dbgtest {

class Request {
 public:
  explicit Request(uint32_t command) {
    U32(0xBE11C0DE);
    U32(44);
    U32(0);
    U32(command);
  }
  Request& U32(uint32_t v) { return Put(&v, 4); }
  Request& S32(int32_t v) { return Put(&v, 4); }
  Request& U64(uint64_t v) { return Put(&v, 8); }
  Request& Bytes(const void* p, size_t n) { return Put(p, n); }
  // One entry of a breakpoint request: address, set or clear, condition.
  Request& Breakpoint(const void* address, bool set, const std::vector<uint8_t>& condition = {}) {
    U64(reinterpret_cast<uintptr_t>(address));
    U32(set ? 1 : 0);
    U32(static_cast<uint32_t>(condition.size()));
    return Bytes(condition.data(), condition.size());
  }
  // The packet, its length word filled in.
  std::vector<uint8_t> Packet() const {
    std::vector<uint8_t> b = bytes_;
    const auto n = static_cast<uint32_t>(b.size());
    memcpy(b.data() + 8, &n, 4);
    return b;
  }

 private:
  Request& Put(const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), c, c + n);
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

// Little-endian words of an answer.
inline uint32_t WordOf(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t w = 0;
  if (offset + 4 <= bytes.size()) memcpy(&w, bytes.data() + offset, 4);
  return w;
}

}  // namespace dbgtest
