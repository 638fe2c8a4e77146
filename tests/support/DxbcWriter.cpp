/*
 * Turns shader text into a DXBC container, one line at a time. AssembleDxbc hands each line to an
 * Assembler, which records the version, adds a signature entry, or parses operands and appends an
 * instruction to the token stream. The first line it refuses ends the run with an empty result and
 * the reason. Container must come after the last line: it lays the two signatures and the code out
 * behind a header and fills in the checksum at the end.
 */
#include "DxbcWriter.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "Host/Gpu/ShaderContainer.h"

namespace test {
namespace {

// ---- the text ----
struct Operand {
  // The longest operand is a four-value immediate, one token and four floats; a register takes two
  // or three.
  uint32_t tokens[8];
  int count = 0;
};

std::string Trim(std::string s) {
  while (!s.empty() && isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

// Colour letters stand for the same components as xyzw. The -1 lets the mask and swizzle loops
// refuse other letters.
int Component(char c) {
  switch (c) {
    case 'x':
    case 'r': return 0;
    case 'y':
    case 'g': return 1;
    case 'z':
    case 'b': return 2;
    case 'w':
    case 'a': return 3;
    default: return -1;
  }
}

class Assembler {
 public:
  // Keeps the first reason only, so the precise one from ParseOperand survives the "bad" line its
  // caller reports afterwards. The false result lets callers return the call itself.
  bool Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
  }

  // dst: a mask; src: a swizzle (four) or a select (one letter when one is asked).
  bool ParseOperand(std::string text, bool destination, Operand* out) {
    // Tokens are appended at out->count, so the operand passed in must be a fresh one.
    text = Trim(text);
    if (text.rfind("l(", 0) == 0) {
      std::vector<float> values;
      std::stringstream list(text.substr(2, text.find(')') - 2));
      std::string item;
      while (std::getline(list, item, ',')) values.push_back(strtof(Trim(item).c_str(), nullptr));
      if (values.size() != 1 && values.size() != 4) return Fail("bad immediate " + text);
      // The low two bits give the component count, 2 meaning four and 1 meaning one; 4 in bits 12
      // and up is the immediate type. 0xE4 is the unchanged swizzle, so l(1.0) starts with 0x4001
      // and a four-value immediate with 0x4E46.
      out->tokens[out->count++] =
          (values.size() == 4 ? 2u : 1u) | (values.size() == 4 ? (1u << 2) | (0xE4u << 4) : 0u) | (4u << 12);
      for (float v : values) memcpy(&out->tokens[out->count++], &v, 4);
      return true;
    }
    std::string comps;
    const size_t dot = text.rfind('.');
    // A dot with a bracket closing after it lies inside the index and does not start the
    // components.
    if (dot != std::string::npos && text.find(']', dot) == std::string::npos) {
      comps = text.substr(dot + 1);
      text = text.substr(0, dot);
    }
    uint32_t type;
    size_t at = 1;
    bool noComponents = false;
    if (text.rfind("cb", 0) == 0) {
      type = 8;
      at = 2;
    } else {
      switch (text[0]) {
        case 'r': type = 0; break;
        case 'v': type = 1; break;
        case 'o': type = 2; break;
        case 's':
          type = 6;
          noComponents = true;
          break;
        case 't': type = 7; break;
        default: return Fail("bad operand " + text);
      }
    }
    const uint32_t index = static_cast<uint32_t>(strtoul(text.c_str() + at, nullptr, 10));
    const size_t bracket = text.find('[');
    const bool twoD = bracket != std::string::npos;
    // For cb0[2] the first index is 0 and this one is 2; as a source with xyzw its token is
    // 0x208E46.
    const uint32_t second = twoD ? static_cast<uint32_t>(strtoul(text.c_str() + bracket + 1, nullptr, 10)) : 0;
    uint32_t token = (type << 12) | ((twoD ? 2u : 1u) << 20);
    if (!noComponents) {
      token |= 2u;  // four components
      if (destination) {
        // No letters means that all four components are written. o1.xy gives mask 3 and the token
        // 0x102032.
        uint32_t mask = comps.empty() ? 0xF : 0;
        for (char c : comps) {
          if (Component(c) < 0) return Fail("bad mask " + comps);
          mask |= 1u << Component(c);
        }
        token |= mask << 4;
      } else if (comps.size() == 1) {
        token |= (2u << 2) | (static_cast<uint32_t>(Component(comps[0])) << 4);
      } else {
        // A short swizzle repeats its last letter: xy becomes xyyy, packed two bits each from the
        // lowest up as 0x54.
        std::string swz = comps.empty() ? "xyzw" : comps;
        while (swz.size() < 4) swz += swz.back();
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) {
          if (Component(swz[static_cast<size_t>(i)]) < 0) return Fail("bad swizzle " + comps);
          bits |= static_cast<uint32_t>(Component(swz[static_cast<size_t>(i)])) << (2 * i);
        }
        token |= (1u << 2) | (bits << 4);
      }
    }
    out->tokens[out->count++] = token;
    out->tokens[out->count++] = index;
    if (twoD) out->tokens[out->count++] = second;
    return true;
  }

  // The length in the top byte counts 32-bit tokens, the opcode's own included. A bare ret is
  // 0x0100003E; a mov between two plain registers has two tokens for each operand, so its length
  // is 5.
  void Emit(uint32_t opcode, const std::vector<Operand>& operands, const std::vector<uint32_t>& extra = {},
            uint32_t controls = 0) {
    uint32_t length = 1;
    for (const Operand& o : operands) length += static_cast<uint32_t>(o.count);
    length += static_cast<uint32_t>(extra.size());
    code_.push_back(opcode | (controls << 11) | (length << 24));
    for (const Operand& o : operands) code_.insert(code_.end(), o.tokens, o.tokens + o.count);
    code_.insert(code_.end(), extra.begin(), extra.end());
  }

  // Blank and comment-only lines succeed without emitting anything. Other lines either change the
  // state or fail with a reason in error_.
  bool Line(const std::string& raw) {
    const std::string line = Trim(raw.substr(0, raw.find("//")));
    if (line.empty()) return true;
    std::string op = line.substr(0, line.find_first_of(" \t"));
    std::string rest = op.size() < line.size() ? Trim(line.substr(op.size())) : "";
    if (op == "vs_4_0" || op == "ps_4_0" || op == "vs_5_0" || op == "ps_5_0") {
      // Vertex shaders set bit 16 and the major version sits in bits 4 to 7: vs_4_0 gives 0x10040,
      // ps_5_0 gives 0x50.
      version_ = ((op[0] == 'v' ? 1u : 0u) << 16) | (static_cast<uint32_t>(op[3] - '0') << 4);
      shex_ = op[3] == '5';
      return true;
    }
    if (op == "in" || op == "out") {
      std::stringstream ss(rest);
      Signature e;
      std::string reg, mask, type;
      ss >> e.name >> e.index >> reg >> mask >> type;
      // A type left out stays an empty string and falls through to 3, float.
      e.type = type == "uint" ? 1 : type == "int" ? 2 : 3;
      e.reg = static_cast<uint32_t>(atoi(reg.c_str() + 1));
      for (char c : mask) e.mask |= static_cast<uint8_t>(1u << Component(c));
      e.system = e.name == "SV_Position" ? 1 : 0;
      (op == "in" ? inputs_ : outputs_).push_back(e);
      return true;
    }
    std::vector<std::string> args;
    {
      // Commas inside brackets belong to their argument, so "r0, l(1, 0, 0, 1)" splits into two
      // arguments, not five.
      int depth = 0;
      std::string cur;
      for (char c : rest) {
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        if (c == ',' && depth == 0) {
          args.push_back(Trim(cur));
          cur.clear();
        } else {
          cur += c;
        }
      }
      if (!Trim(cur).empty()) args.push_back(Trim(cur));
    }
    Operand a, b, c, d;
    static const std::map<std::string, uint32_t> kBare = {{"ret", 62},     {"loop", 48},      {"endloop", 22},
                                                          {"else", 18},    {"endif", 21},     {"break", 2},
                                                          {"continue", 7}, {"endswitch", 23}, {"dcl_globalFlags", 106}};
    if (kBare.count(op) != 0) {
      Emit(kBare.at(op), {});
    } else if (op == "dcl_temps") {
      // The count follows the opcode as a plain word, not as an operand.
      Emit(104, {}, {static_cast<uint32_t>(atoi(rest.c_str()))});
    } else if (op == "dcl_input" || op == "dcl_input_ps" || op == "dcl_input_ps_constant" || op == "dcl_output") {
      if (args.size() != 1 || !ParseOperand(args[0], true, &a)) return Fail("bad " + line);
      // Pixel inputs carry their interpolation: 2 linear, 1 constant.
      Emit(op == "dcl_input"    ? 95
           : op == "dcl_output" ? 101
                                : 98,
           {a}, {},
           op == "dcl_input_ps"            ? 2
           : op == "dcl_input_ps_constant" ? 1
                                           : 0);
    } else if (op == "dcl_output_siv") {
      std::stringstream ss(rest);
      std::string reg, name;
      ss >> reg >> name;
      // ParseOperand has already recorded the reason, so a plain false is enough here and in the
      // declarations below.
      if (!ParseOperand(reg, true, &a)) return false;
      Emit(103, {a}, {1});  // position
    } else if (op == "dcl_sampler") {
      if (!ParseOperand(rest, false, &a)) return false;
      Emit(90, {a});
    } else if (op == "dcl_resource_texture2d") {
      if (!ParseOperand(rest, false, &a)) return false;
      // The component bits lie below the type at bit 12, so t0 goes from 0x107E46 to 0x107000.
      a.tokens[0] &= ~0xFFFu;  // a resource declaration has no components
      Emit(88, {a}, {0x5555}, 3);
    } else if (op == "dcl_constantbuffer") {
      if (!ParseOperand(rest, false, &a)) return false;
      // The bracketed number goes out as the second index; in this declaration it is the buffer's
      // size, not an element.
      Emit(89, {a});
    } else if (op == "mov" || op == "add" || op == "mul" || op == "dp4") {
      const size_t sources = op == "mov" ? 1 : 2;
      // The count is checked first, since the later tests index args.
      if (args.size() != sources + 1 || !ParseOperand(args[0], true, &a) || !ParseOperand(args[1], false, &b) ||
          (sources == 2 && !ParseOperand(args[2], false, &c))) {
        return Fail("bad " + line);
      }
      const uint32_t code = op == "mov" ? 54 : op == "add" ? 0 : op == "mul" ? 56 : 17;
      if (sources == 1) {
        Emit(code, {a, b});
      } else {
        Emit(code, {a, b, c});
      }
    } else if (op == "sample") {
      if (args.size() != 4 || !ParseOperand(args[0], true, &a) || !ParseOperand(args[1], false, &b) ||
          !ParseOperand(args[2], false, &c) || !ParseOperand(args[3], false, &d)) {
        return Fail("bad " + line);
      }
      Emit(69, {a, b, c, d});
    } else {
      return Fail("unknown instruction " + op);
    }
    return true;
  }

  std::vector<uint8_t> Container() {
    std::vector<std::vector<uint8_t>> chunks;
    chunks.push_back(SignatureChunk("ISGN", inputs_));
    chunks.push_back(SignatureChunk("OSGN", outputs_));
    // Eight bytes of chunk header, then the version and length words, then the tokens.
    std::vector<uint8_t> code(8 + 4 * code_.size() + 8);
    memcpy(code.data(), shex_ ? "SHEX" : "SHDR", 4);
    const auto bytes = static_cast<uint32_t>(8 + 4 * code_.size());
    memcpy(code.data() + 4, &bytes, 4);
    // This length is in words and counts itself and the version, while the chunk size above is in
    // bytes without the chunk header. A lone ret gives 3 words and 12 bytes.
    const uint32_t head[2] = {version_, static_cast<uint32_t>(code_.size() + 2)};
    memcpy(code.data() + 8, head, 8);
    memcpy(code.data() + 16, code_.data(), 4 * code_.size());
    chunks.push_back(code);

    // Each chunk has an offset word after the 32 fixed bytes, so with three chunks the first
    // starts at 44.
    const auto headerSize = static_cast<uint32_t>(32 + 4 * chunks.size());
    std::vector<uint8_t> out(headerSize);
    memcpy(out.data(), "DXBC", 4);
    const uint32_t one = 1, count = static_cast<uint32_t>(chunks.size());
    memcpy(out.data() + 20, &one, 4);
    memcpy(out.data() + 28, &count, 4);
    for (size_t i = 0; i < chunks.size(); ++i) {
      const auto offset = static_cast<uint32_t>(out.size());
      memcpy(out.data() + 32 + 4 * i, &offset, 4);
      out.insert(out.end(), chunks[i].begin(), chunks[i].end());
    }
    const auto total = static_cast<uint32_t>(out.size());
    // The total lies in the range the checksum covers, so it has to be written before the sum is
    // taken.
    memcpy(out.data() + 24, &total, 4);
    uint32_t sum[4];
    DxbcChecksum(out.data(), out.size(), sum);
    memcpy(out.data() + 4, sum, 16);
    return out;
  }

  std::string error_;

 private:
  struct Signature {
    std::string name;
    uint32_t index = 0, reg = 0, system = 0;
    uint32_t type = 3;  // 1 uint, 2 int, 3 float
    uint8_t mask = 0;
  };

  // The data is the entry count, the offset 8 of the first entry, 24 bytes for each entry, then
  // the names.
  static std::vector<uint8_t> SignatureChunk(const char* tag, const std::vector<Signature>& entries) {
    std::vector<uint8_t> data(8 + 24 * entries.size());
    const auto n = static_cast<uint32_t>(entries.size()), eight = 8u;
    memcpy(data.data(), &n, 4);
    memcpy(data.data() + 4, &eight, 4);
    for (size_t i = 0; i < entries.size(); ++i) {
      const Signature& e = entries[i];
      // Name offsets count from the start of the data, not of the chunk: with a single entry its
      // name is at 32.
      const auto name = static_cast<uint32_t>(data.size());
      data.insert(data.end(), e.name.begin(), e.name.end());
      data.push_back(0);
      const uint32_t words[5] = {name, e.index, e.system, e.type, e.reg};
      memcpy(data.data() + 8 + 24 * i, words, 20);
      data[8 + 24 * i + 20] = e.mask;
      data[8 + 24 * i + 21] = strcmp(tag, "ISGN") == 0 ? e.mask : 0;
    }
    while (data.size() % 4 != 0) data.push_back(0xAB);
    std::vector<uint8_t> chunk(8);
    memcpy(chunk.data(), tag, 4);
    // The padding is part of the size: a single POSITION entry needs 32 bytes and 9 for the name,
    // and 41 is padded to 44.
    const auto size = static_cast<uint32_t>(data.size());
    memcpy(chunk.data() + 4, &size, 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    return chunk;
  }

  // Without a version line the code counts as a 4.0 pixel shader.
  uint32_t version_ = 0x40;
  bool shex_ = false;
  std::vector<uint32_t> code_;
  std::vector<Signature> inputs_, outputs_;
};

}  // namespace

// Forwards to the host's own routine, so fixtures carry the sum the host computes.
void DxbcChecksum(const uint8_t* container, size_t size, uint32_t out[4]) {
  host::gpu::DxbcChecksum(container, size, out);
}

std::vector<uint8_t> AssembleDxbc(const std::string& text, std::string* error) {
  Assembler a;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!a.Line(line)) {
      // The reason is written only on failure; after a success the caller's string is left as it
      // was.
      if (error != nullptr) *error = a.error_;
      return {};
    }
  }
  return a.Container();
}

}  // namespace test
