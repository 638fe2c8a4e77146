#pragma once
// Pieces of assembler text for the programs whole-runner tests write: a
// number argument, a discarded result, builtin calls, and base64 for data
// URIs.
#include <cstdint>
#include <string>
#include <vector>

namespace test::script {

inline std::string Arg(double v) { return "push.d " + std::to_string(v) + "\nconv.d.v\n"; }
inline std::string Discard() { return "popz.v\n"; }
// A call of the arguments already pushed (the last pushed is the first).
inline std::string Call(const std::string& name, int argc) {
  return "call.i " + name + " " + std::to_string(argc) + "\n";
}
// A call that pushes its argument texts itself, the first argument last.
inline std::string Call(const std::string& name, const std::vector<std::string>& args) {
  std::string code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
  return code + "call.i " + name + " " + std::to_string(args.size()) + "\n";
}

inline std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint32_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace test::script
