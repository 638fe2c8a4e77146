#pragma once
// Audio group data files as tests need them: a container header, the "AUDO"
// chunk with its table of entry offsets, then each entry's bytes. The
// mutators spoil one part of a good file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test {

struct AudioGroupFile {
  std::vector<std::vector<uint8_t>> entries;
  char tag[5] = "AUDO";

  std::string Bytes() const {
    const uint32_t table = 20 + 4 * static_cast<uint32_t>(entries.size());
    std::vector<uint32_t> offsets;
    uint32_t at = table;
    for (const auto& e : entries) {
      offsets.push_back(e.empty() ? 0 : at);
      at += static_cast<uint32_t>(e.size());
    }
    std::string out;
    auto word = [&](uint32_t w) { out.append(reinterpret_cast<const char*>(&w), 4); };
    out += "FORM";
    word(at - 8);
    out.append(tag, 4);
    word(at - 16);
    word(static_cast<uint32_t>(entries.size()));
    for (uint32_t o : offsets) word(o);
    for (const auto& e : entries) out.append(reinterpret_cast<const char*>(e.data()), e.size());
    return out;
  }
  // A sound's data as the package's audio entries hold it: its length, then
  // its bytes.
  static std::vector<uint8_t> Sized(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> out(4);
    const auto n = static_cast<uint32_t>(file.size());
    memcpy(out.data(), &n, 4);
    out.insert(out.end(), file.begin(), file.end());
    return out;
  }
  // The word at a byte offset replaced.
  static std::string WithWord(std::string bytes, size_t at, uint32_t w) {
    memcpy(&bytes[at], &w, 4);
    return bytes;
  }
};

}  // namespace test
