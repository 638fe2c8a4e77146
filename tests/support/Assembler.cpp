/*
 * Turns assembly text into 32-bit VM words and turns such words back into text. Assembling cuts
 * the source into tokens and runs one line encoder twice: the first pass measures sizes and places
 * labels, the second writes the result. Disassembling walks the words, names branch targets after
 * their byte offsets and prints a line as an instruction if that same encoder turns it back into
 * identical words, otherwise as .word data. The bindings and string tables held by the assembler
 * serve both directions, so text reads back properly when the same ones are set. Bad source ends
 * in an exception carrying the line number.
 */
#include "support/Assembler.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <set>

#include "Files/Code/VM_Instruction.h"

namespace test {

// The line number is folded into what() and also kept apart from the bare message, so a caller can
// test either without parsing text.
AsmError::AsmError(int line, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line), message_(message) {}

// Gives the byte offset of a label. An unknown name throws, so a misspelt label can't pass for
// offset 0.
int32_t Program::label(const std::string& name) const {
  auto it = labels.find(name);
  if (it == labels.end()) throw std::out_of_range("no label '" + name + "' in the program");
  return it->second;
}

// The two directions treat repeats differently: a rebound name takes the new id, while an id keeps
// the first name it was given. After binding a to 5 and then b to 5, both assemble to 5, and 5 is
// printed as a.
Assembler& Assembler::bindVariable(const std::string& name, int32_t id) {
  variables_[name] = id;
  variableNames_.emplace(id, name);
  return *this;
}

// Follows the same rule as variables: the last id wins for a name, the first name wins for an id.
Assembler& Assembler::bindFunction(const std::string& name, int32_t id) {
  functions_[name] = id;
  functionNames_.emplace(id, name);
  return *this;
}

// Programs start with a copy of this table, and new literals are appended behind it, so the
// indices set here stay valid in the assembled result.
Assembler& Assembler::setStrings(std::vector<std::string> strings) {
  strings_ = std::move(strings);
  return *this;
}

Assembler& Assembler::setDebugStrings(std::vector<std::string> strings) {
  debugStrings_ = std::move(strings);
  return *this;
}

namespace {

// The attribute makes the compiler check the arguments against the format string, which a variadic
// function can't do by itself.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 511 characters is cut off; vsnprintf still terminates the buffer.
std::string Format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

struct Token {
  std::string text;
  // Keeps the string "5" apart from the number 5, and a quoted word apart from a keyword or label
  // of the same spelling.
  bool quoted = false;
};

// The casts to unsigned char matter because the cctype functions are undefined for negative
// values, which bytes above 0x7F become where char is signed.
bool IsPlainIdentifier(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Also the runtime's own builtin names: between "@@" ("@@try_hook@@") or
// after "$" ("$PRINT").
bool IsIdentifier(const std::string& s) {
  // More than four characters are required so that something stands between the two markers;
  // "@@@@" falls through and is rejected as a plain name.
  if (s.size() > 4 && s.rfind("@@", 0) == 0 && s.compare(s.size() - 2, 2, "@@") == 0)
    return IsPlainIdentifier(s.substr(2, s.size() - 4));
  if (s.size() > 1 && s[0] == '$') return IsPlainIdentifier(s.substr(1));
  return IsPlainIdentifier(s);
}

// [+-]? (0x hex | decimal). Hex may give a full 64-bit pattern.
bool ParseInteger(const std::string& s, __int128* out) {
  size_t i = 0;
  bool neg = false;
  // The sign is consumed here, so the prefix test below sees "0x" in "-0x10" as well.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  bool hex = s.size() > i + 1 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
  if (hex) i += 2;
  // Rejects an empty text, a lone sign and a bare "0x", which have no digits.
  if (i >= s.size()) return false;
  // 128 bits hold both the full unsigned and the full signed 64-bit range, so callers can do their
  // range checks before narrowing.
  unsigned __int128 mag = 0;
  for (; i < s.size(); ++i) {
    int d;
    char c = s[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    mag = mag * (hex ? 16 : 10) + static_cast<unsigned>(d);
    // Checking after each digit keeps the product from overflowing: the value is at most 2^64
    // beforehand, so times 16 plus 15 still fits easily. 2^64 itself passes here and is turned
    // away by the callers' own limits.
    if (mag > (static_cast<unsigned __int128>(1) << 64)) return false;
  }
  *out = neg ? -static_cast<__int128>(mag) : static_cast<__int128>(mag);
  return true;
}

// Succeeds if strtod consumes the whole text, so "1.5x" fails. Whatever strtod reads is accepted,
// including exponents, "inf" and "nan".
bool ParseReal(const std::string& s, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

// Returns -1 for an unknown suffix, which ResolveMnemonic turns into an error message.
int TypeCode(const std::string& suffix) {
  static const std::map<std::string, int> kTypes = {
      {"d", VMT_DOUBLE}, {"f", VMT_FLOAT},    {"i", VMT_INT},    {"l", VMT_LONG}, {"b", VMT_BOOL}, {"v", VMT_VAR},
      {"s", VMT_STRING}, {"ds", VMT_DSTRING}, {"~", VMT_DELETE}, {"u", VMT_NONE}, {"e", VMT_SHORT}};
  auto it = kTypes.find(suffix);
  return it == kTypes.end() ? -1 : it->second;
}

// One table serves both directions: encoding looks up the name, TargetName searches by value.
const std::map<std::string, int32_t>& TargetNames() {
  static const std::map<std::string, int32_t> kTargets = {{"self", VM_TARGET_SELF},
                                                          {"other", VM_TARGET_OTHER},
                                                          {"all", VM_TARGET_ALL},
                                                          {"noone", VM_TARGET_NOONE},
                                                          {"global", VM_TARGET_GLOBAL},
                                                          {"builtin", VM_TARGET_BUILTIN},
                                                          {"local", VM_TARGET_LOCAL},
                                                          {"local_or_self", VM_TARGET_LOCAL_OR_SELF},
                                                          {"stacktop", VM_TARGET_STACKTOP},
                                                          {"keyed", VM_TARGET_KEYED},
                                                          {"reserved11", VM_TARGET_RESERVED_11},
                                                          {"reserved12", VM_TARGET_RESERVED_12},
                                                          {"enclosing_arg", VM_TARGET_ENCLOSING_ARG},
                                                          {"unset", VM_TARGET_UNSET},
                                                          {"argument", VM_TARGET_ARGUMENT},
                                                          {"static", VM_TARGET_STATIC}};
  return kTargets;
}

// The returned pointer stays valid because it points into the static table. Null means the value
// has no name and the callers print the number.
const char* TargetName(int32_t t) {
  for (const auto& [name, value] : TargetNames())
    if (value == t) return name.c_str();
  return nullptr;
}

// Indexed by comparison code. Slot 0 is null, so both users must stay within 1 to 6 before
// touching an entry.
constexpr const char* kComparisonNames[7] = {nullptr, "lt", "le", "eq", "ne", "ge", "gt"};

// Groups opcodes that share an operand syntax. The encoder and the disassembler each switch over
// this type, so a new form needs a matching case in both or its text will not read back.
enum class Form {
  Arith,
  Set,
  Unary,
  Plain,
  Pop,
  PopV,
  PushV,
  PushI,
  Dup,
  CallV,
  Call,
  Branch,
  PushEnv,
  PopEnv,
  Push,
  PushVar,
  Break
};

// The default is harmless for unknown opcodes because none get here: ResolveMnemonic yields
// opcodes from the table of known ones, and the disassembler tests VM_IsKnownOpcode first.
Form FormOf(uint8_t op) {
  switch (op) {
    case VMOP_SET: return Form::Set;
    case VMOP_NEG:
    case VMOP_NOT: return Form::Unary;
    case VMOP_RET:
    case VMOP_EXIT:
    case VMOP_POPZ: return Form::Plain;
    case VMOP_POP: return Form::Pop;
    case VMOP_POPV: return Form::PopV;
    case VMOP_PUSHV: return Form::PushV;
    case VMOP_PUSHI: return Form::PushI;
    case VMOP_DUP: return Form::Dup;
    case VMOP_CALLV: return Form::CallV;
    case VMOP_CALL: return Form::Call;
    case VMOP_B:
    case VMOP_BT:
    case VMOP_BF: return Form::Branch;
    case VMOP_PUSHENV: return Form::PushEnv;
    case VMOP_POPENV: return Form::PopEnv;
    case VMOP_PUSH: return Form::Push;
    case VMOP_PUSHLOC:
    case VMOP_PUSHGLB:
    case VMOP_PUSHBLTN: return Form::PushVar;
    case VMOP_BREAK: return Form::Break;
    default: return Form::Arith;  // conv and the two-operand operations
  }
}

// Mnemonic name -> opcodes (both calls share "call"), from the engine's own table.
const std::map<std::string, std::vector<uint8_t>>& OpcodesByName() {
  static const std::map<std::string, std::vector<uint8_t>> kNames = [] {
    std::map<std::string, std::vector<uint8_t>> m;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    // Going upwards also leaves opcodes that share a name in ascending order.
    for (int op = 0; op < 256; ++op)
      if (VM_IsKnownOpcode(static_cast<uint8_t>(op)))
        m[VM_OpcodeName(static_cast<uint8_t>(op))].push_back(static_cast<uint8_t>(op));
    return m;
  }();
  return kNames;
}

const std::map<std::string, uint16_t>& BreakOpsByName() {
  static const std::map<std::string, uint16_t> kNames = [] {
    std::map<std::string, uint16_t> m;
    // Relies on the named extended operations being numbered without gaps from the first constant
    // to the last.
    for (uint32_t sub = VMBRK_PUSHREF; sub <= VMBRK_CHKINDEX; ++sub)
      m[VM_BreakOpName(static_cast<uint16_t>(sub))] = static_cast<uint16_t>(sub);
    return m;
  }();
  return kNames;
}

// The result of reading an instruction name: which opcode to encode and with which types. Types
// the opcode doesn't take stay 0.
struct Mnemonic {
  uint8_t opcode = 0;
  int type1 = 0;
  int type2 = 0;
  int breakOp = -1;  // named extended operation, or -1
  std::string name;  // as written, for messages
};

// Empty parts are kept, so "a..b" gives three parts and "a." gives two; ResolveMnemonic uses them
// to spot malformed names. There is at least one part, even for an empty text.
std::vector<std::string> SplitDots(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Splits "push.l.v" into a known name and its type suffixes: the split whose
// suffix count is the count the opcode takes wins, so push.l (push of an int64)
// and push.l.v (the local push) both resolve.
Mnemonic ResolveMnemonic(int line, const std::string& text) {
  std::vector<std::string> parts = SplitDots(text);
  for (const auto& p : parts)
    if (p.empty()) throw AsmError(line, "malformed instruction '" + text + "'");
  // Extended operations take no type suffixes, so their names are matched whole, before the
  // general search by opcode.
  if (parts.size() == 1) {
    auto b = BreakOpsByName().find(parts[0]);
    if (b != BreakOpsByName().end()) {
      Mnemonic m;
      m.opcode = VMOP_BREAK;
      m.breakOp = b->second;
      m.name = text;
      return m;
    }
  }
  // Every split is tried; a failure is explained against the longest known name.
  std::string error;
  // Longer names go first. For "push.l", the name "push.l" is left with no types and doesn't fit,
  // so the next round reads it as "push" with the type l. With "push.l.v" the first round already
  // fits.
  for (size_t k = std::min<size_t>(2, parts.size()); k >= 1; --k) {
    std::string name = parts[0];
    for (size_t j = 1; j < k; ++j) name += "." + parts[j];
    auto it = OpcodesByName().find(name);
    if (it == OpcodesByName().end()) continue;
    std::vector<int> types;
    std::string bad;
    for (size_t j = k; j < parts.size(); ++j) {
      int t = TypeCode(parts[j]);
      // The first unknown suffix is remembered for the message. Its -1 is still stored so that the
      // count comparison below stays right.
      if (t < 0 && bad.empty()) bad = parts[j];
      types.push_back(t);
    }
    for (uint8_t op : it->second) {
      // This test must come before the two call tests, which read types[0] and need the type count
      // to have been confirmed.
      if (!bad.empty() || static_cast<size_t>(VM_TypeCount(op)) != types.size()) continue;
      // The value call and the call by id share their name; the type picks one.
      if (op == VMOP_CALLV && types[0] != VMT_VAR) continue;
      if (op == VMOP_CALL && types[0] == VMT_VAR) continue;
      Mnemonic m;
      m.opcode = op;
      m.type1 = types.size() > 0 ? types[0] : 0;
      m.type2 = types.size() > 1 ? types[1] : 0;
      m.name = text;
      return m;
    }
    if (error.empty()) {
      // Opcodes sharing a name are described by the first of them, which is enough for a message.
      int wanted = VM_TypeCount(it->second[0]);
      // An unknown suffix is blamed if the number of suffixes is right; otherwise the wrong count
      // is the more useful thing to report.
      if (!bad.empty() && static_cast<size_t>(wanted) == types.size())
        error = "unknown type suffix '." + bad + "' in '" + text + "'";
      else
        error = Format("'%s' takes %d type suffix%s, got %zu in '%s'", name.c_str(), wanted, wanted == 1 ? "" : "es",
                       types.size(), text.c_str());
    }
  }
  if (error.empty()) throw AsmError(line, "unknown instruction '" + text + "'");
  throw AsmError(line, error);
}

// Writes the escapes that Tokenize reads, so a string survives the round trip. Bytes from 0x80 up
// pass unchanged, which leaves UTF-8 text readable. Hex escapes have exactly two digits, so a
// digit that follows in the text isn't taken as part of them.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  // Reading the bytes as unsigned matters: a negative char would pass the test for values below
  // 0x20 and be escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += Format("\\x%02X", c);
        else out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Returns -1 for a character that isn't a hex digit, which the caller tests before combining two
// digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits a line into tokens (whitespace and commas separate; quoted texts are
// one token; ';', '#' and "//" start a comment) and takes off leading labels.
std::vector<Token> Tokenize(int line, std::string_view text, std::vector<std::string>* labels) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
      ++i;
      continue;
    }
    // A single slash is ordinary text; two in a row start a comment. Inside quotes these
    // characters are not special, since the string branch consumes them itself.
    if (c == ';' || c == '#' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) break;
    Token t;
    if (c == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char d = text[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          t.text += d;
          continue;
        }
        // A backslash at the end of the line leaves the string open, so the check after the loop
        // reports it as unterminated.
        if (i >= text.size()) break;
        char e = text[i++];
        switch (e) {
          case 'n': t.text += '\n'; break;
          case 't': t.text += '\t'; break;
          case 'r': t.text += '\r'; break;
          // Appends a real NUL byte; the text is a std::string, so later characters are not lost.
          case '0': t.text += '\0'; break;
          case '"': t.text += '"'; break;
          case '\\': t.text += '\\'; break;
          case 'x': {
            // Positions past the end count as bad digits, so a short escape at the end of the line
            // is reported instead of read out of bounds.
            int h = i < text.size() ? HexDigit(text[i]) : -1;
            int l = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            if (h < 0 || l < 0) throw AsmError(line, "\\x needs two hex digits");
            // For "\x41" this is 4 * 16 + 1 = 65, the letter A.
            t.text += static_cast<char>(h * 16 + l);
            i += 2;
            break;
          }
          default: throw AsmError(line, std::string("unknown escape '\\") + e + "'");
        }
      }
      if (!closed) throw AsmError(line, "unterminated string");
    } else {
      while (i < text.size()) {
        char d = text[i];
        // A quote also ends a bare token, so an instruction and a string written without a space
        // between them still become two tokens.
        if (d == ' ' || d == '\t' || d == ',' || d == '\r' || d == '"' || d == ';' || d == '#' ||
            (d == '/' && i + 1 < text.size() && text[i + 1] == '/'))
          break;
        t.text += d;
        ++i;
      }
    }
    // An empty quoted string is kept as a token, since it is a valid operand.
    tokens.push_back(std::move(t));
  }
  size_t first = 0;
  // Several labels may precede one instruction, as in "a: b: ret". A lone colon is too short to be
  // a label and stays behind as a token, and a quoted text is not taken for one.
  while (first < tokens.size() && !tokens[first].quoted && tokens[first].text.size() > 1 &&
         tokens[first].text.back() == ':') {
    std::string name = tokens[first].text.substr(0, tokens[first].text.size() - 1);
    // Labels must be plain names; the "@@" and "$" forms are refused here although operands allow
    // them.
    if (!IsPlainIdentifier(name)) throw AsmError(line, "bad label name '" + name + "'");
    labels->push_back(name);
    ++first;
  }
  // Afterwards the first token, if there is one, is the instruction or directive itself.
  tokens.erase(tokens.begin(), tokens.begin() + static_cast<long>(first));
  return tokens;
}

// Splits the value in host memory order. The disassembler reads 64-bit operands back with a plain
// memcpy, so both sides must keep the same order.
void AppendU64(std::vector<uint32_t>* words, uint64_t v) {
  uint32_t w[2];
  std::memcpy(w, &v, 8);
  words->push_back(w[0]);
  words->push_back(w[1]);
}

}  // namespace

// Encodes the instruction of one line. Without a label table (first pass) every
// label reads as the instruction's own offset: only sizes matter then.
class AsmLine {
 public:
  // The references outlive a single line on purpose: names defined by .var and .func stay visible
  // for the rest of the pass. A null label table marks the sizing pass.
  AsmLine(const Assembler& as, Program& prog, std::map<std::string, int32_t>& vars,
          std::map<std::string, int32_t>& funcs, const std::map<std::string, int32_t>* labels)
      : as_(as), prog_(prog), vars_(vars), funcs_(funcs), labels_(labels) {}

  // Appends the words of one line to the program. The token list must not be empty, and pc must be
  // the byte offset where the instruction will start, because branch distances are counted from
  // it.
  void encode(int line, const std::vector<Token>& tokens, int32_t pc);

 private:
  // Being marked noreturn lets a function such as lookup end in a call to this without a return
  // value.
  [[noreturn]] void fail(const std::string& msg) const { throw AsmError(line_, msg); }
  // Must run before operands are read by position, since plain() and the helpers built on it don't
  // check the index.
  void expectArgs(size_t min, size_t max, const char* usage) const {
    if (args_.size() < min || args_.size() > max) fail(std::string("usage: ") + usage);
  }
  void noArgs() const {
    if (!args_.empty()) fail("'" + mn_.name + "' takes no operands");
  }
  const std::string& plain(size_t i) const {
    if (args_[i].quoted) fail("unexpected string \"" + args_[i].text + "\"");
    return args_[i].text;
  }
  // The limits are compared in 128 bits before narrowing, so a caller may allow both signs and
  // unsigned patterns. With an upper limit of UINT64_MAX, 0xFFFFFFFFFFFFFFFF is accepted and
  // returned as -1, which has the same bits.
  int64_t integer(size_t i, __int128 min, __int128 max, const char* what) const {
    __int128 v;
    if (!ParseInteger(plain(i), &v)) fail(std::string("bad ") + what + " '" + args_[i].text + "'");
    if (v < min || v > max) fail(std::string(what) + " out of range: " + args_[i].text);
    return static_cast<int64_t>(v);
  }
  // Takes signed and unsigned spellings alike: -1 and 65535 both give 0xFFFF. The mask stops the
  // sign bits of a negative value from spilling into the upper half of the instruction word.
  uint32_t imm16(size_t i, const char* what) const {
    return static_cast<uint32_t>(integer(i, -32768, 65535, what)) & 0xFFFF;
  }
  double real(size_t i) const {
    double d;
    if (!ParseReal(plain(i), &d)) fail("bad number '" + args_[i].text + "'");
    return d;
  }
  // Names defined in the source hide those bound on the assembler. With allowUnbound_ set, an
  // unknown name becomes id 0 instead of an error, and its place can still be found through the
  // recorded sites.
  int32_t lookup(const std::string& name, const std::map<std::string, int32_t>& local,
                 const std::map<std::string, int32_t>& bound, const char* what) const {
    auto it = local.find(name);
    if (it != local.end()) return it->second;
    it = bound.find(name);
    if (it != bound.end()) return it->second;
    if (as_.allowUnbound_) return 0;
    fail(std::string("unknown ") + what + " '" + name + "' (bind it or give its id)");
  }
  int32_t functionId(size_t i) const {
    const std::string& s = plain(i);
    if (IsIdentifier(s)) {
      // The site is noted before the lookup, so it is recorded even for a name that has no
      // binding. Numeric ids leave no entry.
      prog_.functionSites.push_back({s, pc_});
      return lookup(s, funcs_, as_.functions_, "function");
    }
    return static_cast<int32_t>(integer(i, INT32_MIN, UINT32_MAX, "function id"));
  }
  // A target written as an immediate (no relative form): name or integer.
  uint32_t immediateTarget(size_t i) const {
    // Known names are tried first; anything else must be a 16-bit number.
    const std::string& s = plain(i);
    auto it = TargetNames().find(s);
    if (it != TargetNames().end()) return static_cast<uint32_t>(it->second) & 0xFFFF;
    return imm16(i, "instance target");
  }
  // Distances are in words and count from the branch instruction itself: at pc 20, a label at 32
  // gives (32 - 20) / 4 = 3. A number is taken as such a distance directly.
  int32_t branchWords(size_t i) const {
    const std::string& s = plain(i);
    int64_t target;
    if (IsIdentifier(s)) {
      // The distance doesn't change the size of the instruction, so the sizing pass can use 0. A
      // label that doesn't exist is therefore reported in the second pass.
      if (!labels_) return 0;
      auto it = labels_->find(s);
      if (it == labels_->end()) fail("unknown label '" + s + "'");
      target = it->second;
      int64_t words = (target - pc_) / 4;
      // Without this check the caller's mask would silently cut the distance down to some other
      // target.
      if (words < VM_BRANCH_MIN_WORDS || words > VM_BRANCH_MAX_WORDS) fail("label '" + s + "' is out of branch range");
      return static_cast<int32_t>(words);
    }
    return static_cast<int32_t>(integer(i, VM_BRANCH_MIN_WORDS, VM_BRANCH_MAX_WORDS, "branch offset"));
  }
  // target.var[] [write] starting at argument i; returns the reference and sets the word's immediate.
  uint32_t varRef(size_t i, uint32_t* immediate);
  void emit(uint32_t w) { prog_.words.push_back(w); }
  // A quoted text becomes the index of its first equal entry, or of a new entry at the end, so
  // repeated literals share one index. An unquoted number is used as it stands, without comparing
  // it to the table size.
  uint32_t internString(size_t i, std::vector<std::string>* table) {
    const Token& t = args_[i];
    if (!t.quoted) return static_cast<uint32_t>(integer(i, 0, UINT32_MAX, "string index"));
    for (size_t k = 0; k < table->size(); ++k)
      if ((*table)[k] == t.text) return static_cast<uint32_t>(k);
    table->push_back(t.text);
    return static_cast<uint32_t>(table->size() - 1);
  }
  void encodePush();
  void encodeBreak();

  const Assembler& as_;
  Program& prog_;
  std::map<std::string, int32_t>& vars_;
  std::map<std::string, int32_t>& funcs_;
  const std::map<std::string, int32_t>* labels_;
  // The state from here on belongs to the current line. encode() resets the line, the offset and
  // the operands each time, but directives return before the mnemonic is replaced.
  int line_ = 0;
  int32_t pc_ = 0;
  Mnemonic mn_;
  std::vector<Token> args_;
};

// One operand fills two places: flags and id go into the returned reference word, a fixed target
// into the instruction's immediate. For "self.x[]" the target flag is set and the no-index flag is
// not; for "*.x" it is the other way round.
uint32_t AsmLine::varRef(size_t i, uint32_t* immediate) {
  const std::string& s = plain(i);
  size_t dot = s.find('.');
  // Both sides of the dot must be non-empty. Target and variable are split at the first dot.
  if (dot == std::string::npos || dot == 0 || dot + 1 == s.size())
    fail("bad variable reference '" + s + "' (want target.variable)");
  std::string target = s.substr(0, dot);
  std::string var = s.substr(dot + 1);
  uint32_t ref = 0;
  // The length test leaves a bare "[]" to be rejected as a bad id instead of becoming an empty
  // name.
  if (var.size() > 2 && var.compare(var.size() - 2, 2, "[]") == 0) {
    var.resize(var.size() - 2);
  } else {
    ref |= VM_VARREF_NO_INDEX;
  }
  int32_t id;
  if (IsIdentifier(var)) {
    prog_.variableSites.push_back({var, pc_});
    id = lookup(var, vars_, as_.variables_, "variable");
  } else {
    __int128 v;
    if (!ParseInteger(var, &v) || v < 0 || v > VM_VARREF_ID_MASK) fail("bad variable id '" + var + "'");
    id = static_cast<int32_t>(v);
  }
  // Ids from bindings and .var may be negative or too large. Or-ing one in unchecked would
  // overwrite the flag bits of the reference.
  if (id < 0 || static_cast<uint32_t>(id) > VM_VARREF_ID_MASK) fail("variable id out of range in '" + s + "'");
  ref |= static_cast<uint32_t>(id);
  *immediate = 0;
  // A star means the target comes from the stack, so the flag stays clear and the immediate stays
  // 0.
  if (target != "*") {
    ref |= VM_VARREF_TARGET_IMMEDIATE;
    auto it = TargetNames().find(target);
    __int128 t;
    if (it != TargetNames().end()) {
      *immediate = static_cast<uint32_t>(it->second) & 0xFFFF;
    } else if (ParseInteger(target, &t)) {
      // Targets that fit 16 signed bits are stored directly. Larger ones are tried as a distance
      // from VM_INSTANCE_ID_BASE, so base + 7 is stored as 7 with the relative flag, and
      // VarRefText adds the base again.
      if (t >= -32768 && t <= 32767) {
        *immediate = static_cast<uint32_t>(static_cast<int32_t>(t)) & 0xFFFF;
      } else if (t - VM_INSTANCE_ID_BASE >= -32768 && t - VM_INSTANCE_ID_BASE <= 32767) {
        ref |= VM_VARREF_INSTANCE_RELATIVE;
        *immediate = static_cast<uint32_t>(static_cast<int32_t>(t - VM_INSTANCE_ID_BASE)) & 0xFFFF;
      } else {
        fail("instance target out of range in '" + s + "'");
      }
    } else {
      fail("unknown instance target '" + target + "'");
    }
  }
  for (size_t k = i + 1; k < args_.size(); ++k) {
    if (plain(k) == "write") ref |= VM_VARREF_WRITE;
    else fail("unexpected '" + args_[k].text + "' after variable reference");
  }
  return ref;
}

void AsmLine::encodePush() {
  const int t = mn_.type1;
  // This type is carried in the instruction's own immediate, so no operand word follows.
  if (t == VMT_SHORT) {
    expectArgs(1, 1, "push.e <int16>");
    emit(VM_MakeWord(VMOP_PUSH, t, 0, imm16(0, "immediate")));
    return;
  }
  if (t == VMT_VAR) {
    expectArgs(1, 2, "push.v <target>.<variable>[[]] [write]");
    uint32_t imm;
    uint32_t ref = varRef(0, &imm);
    emit(VM_MakeWord(VMOP_PUSH, t, 0, imm));
    emit(ref);
    return;
  }
  if (t >= VMT_DELETE) fail("push has no constant of type " + std::string(VM_TypeSuffix(t)) + " (use .word)");
  expectArgs(1, 1, "push.<type> <constant>");
  // The instruction word is written before its constant is parsed. If parsing throws, the
  // exception abandons the whole program, so the half-written instruction isn't returned.
  emit(VM_MakeWord(VMOP_PUSH, t, 0, 0));
  switch (t) {
    case VMT_DOUBLE: {
      double d = real(0);
      uint64_t bits;
      // Copies the bit pattern; a cast would convert the value instead.
      std::memcpy(&bits, &d, 8);
      AppendU64(&prog_.words, bits);
      break;
    }
    case VMT_FLOAT: {
      float f = static_cast<float>(real(0));
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      emit(bits);
      break;
    }
    case VMT_INT:
      // An int push may name a function, which also records the site. The number range covers both
      // spellings of a word, so -1 and 0xFFFFFFFF give the same operand.
      emit(static_cast<uint32_t>(IsIdentifier(plain(0)) ? functionId(0) : integer(0, INT32_MIN, UINT32_MAX, "int32")));
      break;
    case VMT_LONG: AppendU64(&prog_.words, static_cast<uint64_t>(integer(0, INT64_MIN, UINT64_MAX, "int64"))); break;
    case VMT_BOOL: {
      const std::string& s = plain(0);
      // Values other than 0 and 1 can be written as numbers, because the operand is a full word.
      if (s == "true") emit(1);
      else if (s == "false") emit(0);
      else emit(static_cast<uint32_t>(integer(0, INT32_MIN, UINT32_MAX, "bool")));
      break;
    }
    case VMT_STRING: emit(internString(0, &prog_.strings)); break;
    case VMT_DSTRING: emit(internString(0, &prog_.debugStrings)); break;
  }
}

void AsmLine::encodeBreak() {
  if (mn_.breakOp < 0) {  // "break" itself
    expectArgs(0, 1, "break [sub-operation]");
    // Without an operand this is the fixed breakpoint word; a sub-operation is merged into the low
    // 16 bits of the pause word instead.
    emit(args_.empty() ? VM_BREAKPOINT_WORD : (VM_PAUSE_WORD | imm16(0, "sub-operation")));
    return;
  }
  if (mn_.breakOp == VMBRK_PUSHREF) {
    expectArgs(2, 2, "pushref <asset type> <index or function>");
    uint32_t type = static_cast<uint32_t>(integer(0, 0, 255, "asset type"));
    uint32_t index;
    if (IsIdentifier(plain(1))) {
      int32_t id = functionId(1);
      // The top 8 bits of the operand hold the asset type, so an id beyond 24 bits would corrupt
      // it. A negative id fails for the same reason.
      if (id < 0 || id > 0xFFFFFF) fail("function id does not fit 24 bits");
      index = static_cast<uint32_t>(id);
    } else {
      index = static_cast<uint32_t>(integer(1, 0, 0xFFFFFF, "index"));
    }
    emit(VM_MakeWord(VMOP_BREAK, VMT_INT, 0, VMBRK_PUSHREF));
    // Type 5 with index 0x12 gives 0x05000012.
    emit(type << 24 | index);
    return;
  }
  noArgs();
  emit(VM_MakeWord(VMOP_BREAK, VMT_SHORT, 0, static_cast<uint32_t>(mn_.breakOp)));
}

void AsmLine::encode(int line, const std::vector<Token>& tokens, int32_t pc) {
  line_ = line;
  pc_ = pc;
  // A string in first place can't be an instruction, and the checks below look at the text alone.
  if (tokens[0].quoted) fail("expected an instruction, found a string");
  const std::string& head = tokens[0].text;
  args_.assign(tokens.begin() + 1, tokens.end());

  // Raw words are the way to write what has no instruction syntax; the disassembler falls back on
  // them too. Signed and unsigned 32-bit spellings are both accepted.
  if (head == ".word") {
    if (args_.empty()) fail("usage: .word <u32>...");
    for (size_t i = 0; i < args_.size(); ++i) emit(static_cast<uint32_t>(integer(i, INT32_MIN, UINT32_MAX, "word")));
    return;
  }
  // Definitions produce no words, so they don't move labels. A name counts from its line onwards,
  // and a later definition replaces the earlier one for the lines after it.
  if (head == ".var" || head == ".func") {
    expectArgs(2, 2, head == ".var" ? ".var <name> <id>" : ".func <name> <id>");
    if (!IsIdentifier(plain(0))) fail("bad name '" + args_[0].text + "'");
    int32_t id = static_cast<int32_t>(integer(1, INT32_MIN, INT32_MAX, "id"));
    (head == ".var" ? vars_ : funcs_)[args_[0].text] = id;
    return;
  }
  if (head[0] == '.') fail("unknown directive '" + head + "'");

  mn_ = ResolveMnemonic(line, head);
  const uint8_t op = mn_.opcode;
  const int t1 = mn_.type1, t2 = mn_.type2;
  switch (FormOf(op)) {
    case Form::Arith:
    case Form::Unary:
      // The temporary usage string lives until the end of this statement, so handing out its
      // c_str() is valid for the call.
      expectArgs(0, 1, (mn_.name + " [immediate]").c_str());
      emit(VM_MakeWord(op, t1, t2, args_.empty() ? 0 : imm16(0, "immediate")));
      break;
    case Form::Set: {
      expectArgs(1, 1, "set.<t1>.<t2> lt|le|eq|ne|ge|gt|<code>");
      uint32_t code = 0;
      const std::string& s = plain(0);
      bool named = false;
      // Starts at 1 because slot 0 holds a null pointer, which must not be compared with a string.
      for (uint32_t k = 1; k <= 6; ++k)
        if (s == kComparisonNames[k]) code = k, named = true;
      if (!named) code = static_cast<uint32_t>(integer(0, 0, 15, "comparison"));
      // The comparison sits in bits 8 to 11, so eq, code 3, becomes 0x300.
      emit(VM_MakeWord(op, t1, t2, code << 8));
      break;
    }
    case Form::Plain:
      noArgs();
      emit(VM_MakeWord(op, t1, 0, 0));
      break;
    case Form::Pop:
      if (t1 == VMT_SHORT) {
        expectArgs(2, 2, "pop.e.<type> <distance bytes> <adjust bytes>");
        // The byte distances are stored divided by 4 in one signed byte each, hence -128 * 4 =
        // -512 to 127 * 4 = 508.
        int64_t d = integer(0, -512, 508, "distance");
        int64_t e = integer(1, -512, 508, "adjust");
        if (d % 4 != 0 || e % 4 != 0) fail("pop.e distances are multiples of 4");
        // The distance goes into the low byte and the adjustment into the next one: "8 -4" gives 2
        // and 0xFF, so 0xFF02.
        uint32_t low = (static_cast<uint32_t>(e / 4) & 0xFF) << 8 | (static_cast<uint32_t>(d / 4) & 0xFF);
        emit(VM_MakeWord(op, t1, t2, low));
      } else {
        if (VM_OperandSize[t1] != 4)
          fail("pop." + std::string(VM_TypeSuffix(t1) + 1) + " has no variable operand (use .word)");
        expectArgs(1, 2, "pop.<t1>.<t2> <target>.<variable>[[]] [write]");
        uint32_t imm;
        // The reference is built before the first word is written because it also supplies that
        // word's immediate. The recorded site is the start of the instruction, not the operand
        // word.
        uint32_t ref = varRef(0, &imm);
        emit(VM_MakeWord(op, t1, t2, imm));
        emit(ref);
      }
      break;
    case Form::PopV:
    case Form::PushV:
      expectArgs(0, 1, (mn_.name + " [instance target]").c_str());
      // A missing operand stands for the keyed target, and the disassembler leaves that one out in
      // turn.
      emit(VM_MakeWord(op, t1, t2,
                       args_.empty() ? static_cast<uint32_t>(VM_TARGET_KEYED) & 0xFFFF : immediateTarget(0)));
      break;
    case Form::PushI:
      expectArgs(1, 1, "push.i.<type> <int16>");
      emit(VM_MakeWord(op, t1, 0, imm16(0, "immediate")));
      break;
    case Form::Dup:
      if (!args_.empty() && !args_[0].quoted && args_[0].text == "swap") {
        expectArgs(3, 3, "dup.<type> swap <top items> <items below>");
        // The top count takes the low 11 bits and the count below it the next 4, so "swap 2 1"
        // gives 1 << 11 | 2 = 0x802 plus the swap flag.
        uint32_t a = static_cast<uint32_t>(integer(1, 0, 0x7FF, "swap count"));
        uint32_t b = static_cast<uint32_t>(integer(2, 0, 0xF, "swap count"));
        emit(VM_MakeWord(op, t1, 0, VM_DUP_SWAP | b << 11 | a));
      } else {
        expectArgs(1, 1, "dup.<type> <count - 1>  |  dup.<type> swap <a> <b>");
        // The number written is one less than the number of items, so 0 duplicates a single item.
        emit(VM_MakeWord(op, t1, 0, static_cast<uint32_t>(integer(0, 0, 0x7FFF, "dup count"))));
      }
      break;
    case Form::CallV:
      expectArgs(1, 1, "call.v <argument count>");
      emit(VM_MakeWord(op, t1, 0, static_cast<uint32_t>(integer(0, 0, 0xFFFF, "argument count"))));
      break;
    case Form::Call:
      // The value type has already been resolved to the other call opcode, so what fails here is a
      // type that neither form accepts.
      if (t1 != VMT_INT) fail("call takes .i (function id) or .v (value); use .word for others");
      expectArgs(2, 2, "call.i <function> <argument count>");
      // The argument count belongs to the instruction word and the function id to the operand
      // after it, the reverse of the order in the source.
      emit(VM_MakeWord(op, t1, 0, static_cast<uint32_t>(integer(1, 0, 0xFFFF, "argument count"))));
      emit(static_cast<uint32_t>(functionId(0)));
      break;
    case Form::Branch:
      expectArgs(1, 1, (mn_.name + " <label or word offset>").c_str());
      // Built by hand because the distance fills the bits below the opcode, where other
      // instructions keep types. The mask removes the sign bits of a negative distance, which
      // would otherwise overwrite the opcode.
      emit(static_cast<uint32_t>(op) << 24 | (static_cast<uint32_t>(branchWords(0)) & VM_BRANCH_MASK));
      break;
    case Form::PushEnv: {
      expectArgs(1, 2, "pushenv [struct] <label>");
      uint32_t flags = 0;
      // Index of the label operand, which moves up by one behind the struct keyword.
      size_t at = 0;
      if (args_.size() == 2) {
        if (plain(0) != "struct") fail("usage: pushenv [struct] <label>");
        flags = VM_PUSHENV_STRUCT;
        at = 1;
      }
      emit(static_cast<uint32_t>(op) << 24 | flags | (static_cast<uint32_t>(branchWords(at)) & VM_BRANCH_MASK));
      break;
    }
    case Form::PopEnv:
      expectArgs(1, 1, "popenv <label> | popenv exit");
      // The keyword is tested first, so here "exit" means the fixed word and is not looked up as a
      // label.
      if (!args_[0].quoted && args_[0].text == "exit") emit(VM_POPENV_EXIT_WORD);
      else emit(static_cast<uint32_t>(op) << 24 | (static_cast<uint32_t>(branchWords(0)) & VM_BRANCH_MASK));
      break;
    case Form::Push: encodePush(); break;
    case Form::PushVar: {
      // The variable reference is one word, so a type with an operand of another size would give
      // the instruction a length that doesn't match what is written.
      if (VM_OperandSize[t1] != 4) fail(mn_.name + " needs a type with a 4-byte operand (normally .v)");
      expectArgs(1, 2, "push.l|push.g|push.b.<type> <target>.<variable> [write]");
      uint32_t imm;
      uint32_t ref = varRef(0, &imm);
      emit(VM_MakeWord(op, t1, 0, imm));
      emit(ref);
      break;
    }
    case Form::Break: encodeBreak(); break;
  }
}

// Leaves the assembler itself unchanged, so one set of bindings can serve several programs. New
// strings are added to the program's copies of the tables.
Program Assembler::assemble(std::string_view text) const {
  struct Line {
    int number;
    std::vector<std::string> labels;
    std::vector<Token> tokens;
  };
  std::vector<Line> lines;
  int number = 0;
  size_t start = 0;
  // With <= a text that is empty or ends in a newline still yields one last empty line, and substr
  // at the very end is valid.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view raw = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    Line l;
    l.number = ++number;
    l.tokens = Tokenize(l.number, raw, &l.labels);
    // Blank and comment lines are dropped here but have already been counted, so error messages
    // keep the source numbering.
    if (!l.labels.empty() || !l.tokens.empty()) lines.push_back(std::move(l));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }

  // Pass 1 sizes every line and places the labels; pass 2 encodes for real.
  std::map<std::string, int32_t> labels;
  {
    // The program of the sizing pass is thrown away and contributes its length alone. This holds
    // together as long as an instruction has the same size in both passes; otherwise the labels
    // would be off.
    Program scratch;
    scratch.strings = strings_;
    scratch.debugStrings = debugStrings_;
    std::map<std::string, int32_t> vars, funcs;
    AsmLine enc(*this, scratch, vars, funcs, nullptr);
    for (const Line& l : lines) {
      // Labels are placed before the line is encoded, so they mark its first byte. After one
      // 8-byte instruction a label stands at 8, and a label on a last line of its own marks the
      // end of the program.
      for (const std::string& name : l.labels)
        if (!labels.emplace(name, scratch.lengthBytes()).second)
          throw AsmError(l.number, "label '" + name + "' defined twice");
      if (!l.tokens.empty()) enc.encode(l.number, l.tokens, scratch.lengthBytes());
    }
  }
  Program prog;
  prog.strings = strings_;
  prog.debugStrings = debugStrings_;
  prog.labels = labels;
  // Fresh maps make the second pass start without names, so a definition further down doesn't leak
  // into earlier lines.
  std::map<std::string, int32_t> vars, funcs;
  AsmLine enc(*this, prog, vars, funcs, &labels);
  for (const Line& l : lines)
    if (!l.tokens.empty()) enc.encode(l.number, l.tokens, prog.lengthBytes());
  return prog;
}

namespace {

// The reverse of AsmLine::varRef: it rebuilds target, variable, index marker and write flag from
// the instruction word and its reference. Ids without a name are printed as numbers, which varRef
// reads as well.
std::string VarRefText(uint32_t word, uint32_t ref, const std::map<int32_t, std::string>& names) {
  std::string target;
  if (VM_VarTargetOnStack(ref)) {
    target = "*";
  } else {
    int32_t t = VM_Immediate(word);
    if (ref & VM_VARREF_INSTANCE_RELATIVE) {
      // Adds back the base that was subtracted when encoding, so the text shows the full instance
      // id.
      target = std::to_string(t + VM_INSTANCE_ID_BASE);
    } else {
      const char* n = TargetName(t);
      target = n ? n : std::to_string(t);
    }
  }
  int32_t id = VM_VarId(ref);
  auto it = names.find(id);
  std::string text = target + "." + (it != names.end() ? it->second : std::to_string(id));
  if (VM_VarIndexOnStack(ref)) text += "[]";
  if (VM_VarWrite(ref)) text += " write";
  return text;
}

// The shortest text that reads back as the same double.
std::string RealText(double d) {
  // 17 significant digits identify a double in every case, so shorter forms are tried first; 0.1
  // is printed as 0.1. A NaN equals nothing and falls through to the last line.
  for (int digits = 15; digits < 17; ++digits) {
    std::string t = Format("%.*g", digits, d);
    if (std::strtod(t.c_str(), nullptr) == d) return t;
  }
  return Format("%.17g", d);
}

}  // namespace

std::string Assembler::disassemble(const uint32_t* words, size_t count, bool offsets) const {
  const int32_t length = static_cast<int32_t>(count * 4);
  // Instruction starts, as the decoder walks them.
  std::vector<int32_t> starts;
  // Stepping by instruction length keeps operand words out of the list. The last instruction may
  // claim more words than are left, which the print loop handles.
  for (int32_t pc = 0; pc < length; pc += VM_InstructionLength(words[pc / 4])) starts.push_back(pc);
  std::set<int32_t> startSet(starts.begin(), starts.end());
  // A branch may lead to just behind the last instruction, so the end counts as a valid target.
  startSet.insert(length);

  std::map<std::string, int32_t> labels;
  std::set<int32_t> labelled;
  for (int32_t pc : starts) {
    uint32_t w = words[pc / 4];
    uint8_t op = VM_Opcode(w);
    // The exit form of popenv is left out because it carries no distance.
    bool branchy = op == VMOP_B || op == VMOP_BT || op == VMOP_BF || op == VMOP_PUSHENV ||
                   (op == VMOP_POPENV && !VM_PopEnvIsExit(w));
    if (!branchy) continue;
    // Computed in 64 bits so that a wild distance can't overflow before the range test.
    int64_t target = static_cast<int64_t>(pc) + 4 * static_cast<int64_t>(VM_BranchWords(w));
    // A target inside an operand word gets no label, because no printed line begins there; such a
    // branch keeps its numeric distance.
    if (target >= 0 && target <= length && startSet.count(static_cast<int32_t>(target))) {
      labelled.insert(static_cast<int32_t>(target));
      labels["L" + std::to_string(target)] = static_cast<int32_t>(target);
    }
  }

  std::string out;
  auto emitLine = [&](const std::string& text, int32_t pc) {
    std::string line = "    " + text;
    if (offsets) {
      // Pads short lines so the offsets line up. The offset is written as a comment, so the
      // listing can still be assembled.
      if (line.size() < 40) line.resize(40, ' ');
      line += Format(" ; %04x", pc);
    }
    out += line + "\n";
  };
  auto wordsText = [&](int32_t pc, int32_t n) {
    std::string t = ".word";
    for (int32_t k = 0; k < n; ++k) t += Format(" 0x%08X", words[pc / 4 + k]);
    return t;
  };

  for (int32_t pc : starts) {
    if (labelled.count(pc)) out += "L" + std::to_string(pc) + ":\n";
    const uint32_t w = words[pc / 4];
    const int32_t len = VM_InstructionLength(w);
    // Must come before the operand is read. A final instruction that needs 8 bytes with 4 left is
    // printed as a single .word.
    if (pc + len > length) {  // operand runs past the end
      emitLine(wordsText(pc, (length - pc) / 4), pc);
      continue;
    }
    const uint32_t* operand = words + pc / 4 + 1;
    const uint8_t op = VM_Opcode(w);
    const int t1 = VM_Type1(w), t2 = VM_Type2(w);
    // Stays empty where no text form applies, and an empty text is printed as raw words below.
    std::string text;
    if (VM_IsKnownOpcode(op)) {
      std::string mn = VM_OpcodeName(op);
      int n = VM_TypeCount(op);
      if (n >= 1) mn += VM_TypeSuffix(t1);
      if (n >= 2) mn += VM_TypeSuffix(t2);
      auto branchText = [&](uint32_t word) {
        int64_t target = static_cast<int64_t>(pc) + 4 * static_cast<int64_t>(VM_BranchWords(word));
        if (target >= 0 && target <= length && labelled.count(static_cast<int32_t>(target)))
          return "L" + std::to_string(target);
        // The explicit sign makes the number visibly a relative distance, and ParseInteger accepts
        // a leading plus.
        return Format("%+d", VM_BranchWords(word));
      };
      switch (FormOf(op)) {
        case Form::Arith:
        case Form::Unary:
          text = mn;
          // A zero immediate is left out because the encoder takes a missing one as 0.
          if (VM_ImmediateU(w)) text += " " + std::to_string(VM_Immediate(w));
          break;
        case Form::Set: {
          int c = VM_Comparison(w);
          text = mn + " " + (c >= 1 && c <= 6 ? kComparisonNames[c] : std::to_string(c));
          break;
        }
        case Form::Plain: text = mn; break;
        case Form::Pop:
          if (t1 == VMT_SHORT) text = mn + Format(" %d %d", VM_PopEDistance(w), VM_PopEAdjust(w));
          else if (len == 8) text = mn + " " + VarRefText(w, operand[0], variableNames_);
          break;
        case Form::PopV:
        case Form::PushV: {
          int32_t t = VM_Immediate(w);
          text = mn;
          if (t != VM_TARGET_KEYED) {
            const char* n = TargetName(t);
            text += " " + (n ? std::string(n) : std::to_string(t));
          }
          break;
        }
        case Form::PushI: text = mn + " " + std::to_string(VM_Immediate(w)); break;
        case Form::Dup:
          // Both forms print what the encoder expects: the two swap counts, or the item count less
          // one.
          if (VM_DupIsSwap(w)) text = mn + Format(" swap %d %d", VM_DupSwapTop(w), VM_DupSwapBelow(w));
          else text = mn + " " + std::to_string(VM_DupCount(w) - 1);
          break;
        case Form::CallV: text = mn + " " + std::to_string(VM_CallArgCount(w)); break;
        case Form::Call:
          if (len == 8) {
            int32_t id = static_cast<int32_t>(operand[0]);
            auto it = functionNames_.find(id);
            text = mn + " " + (it != functionNames_.end() ? it->second : std::to_string(id)) + " " +
                   std::to_string(VM_CallArgCount(w));
          }
          break;
        case Form::Branch: text = mn + " " + branchText(w); break;
        case Form::PushEnv: text = mn + ((w & VM_PUSHENV_STRUCT) ? " struct " : " ") + branchText(w); break;
        case Form::PopEnv: text = VM_PopEnvIsExit(w) ? mn + " exit" : mn + " " + branchText(w); break;
        case Form::Push:
          switch (t1) {
            case VMT_DOUBLE: {
              double d;
              // The words are aligned to 4 bytes, so the 8-byte value is copied out instead of
              // read through a cast pointer.
              std::memcpy(&d, operand, 8);
              text = mn + " " + RealText(d);
              break;
            }
            case VMT_FLOAT: {
              float f;
              std::memcpy(&f, operand, 4);
              // Nine significant digits are enough to identify a float.
              text = mn + " " + Format("%.9g", static_cast<double>(f));
              break;
            }
            case VMT_INT: text = mn + " " + std::to_string(static_cast<int32_t>(operand[0])); break;
            case VMT_LONG: {
              int64_t v;
              std::memcpy(&v, operand, 8);
              text = mn + " " + std::to_string(v);
              break;
            }
            case VMT_BOOL:
              text = mn + " " +
                     (operand[0] == 1   ? "true"
                      : operand[0] == 0 ? "false"
                                        : std::to_string(static_cast<int32_t>(operand[0])));
              break;
            case VMT_VAR: text = mn + " " + VarRefText(w, operand[0], variableNames_); break;
            case VMT_STRING:
            case VMT_DSTRING: {
              const auto& table = t1 == VMT_STRING ? strings_ : debugStrings_;
              uint32_t idx = operand[0];
              // An index outside the table is printed as a number, which internString takes back
              // unchanged.
              text = mn + " " + (idx < table.size() ? Quote(table[idx]) : std::to_string(idx));
              break;
            }
            case VMT_SHORT: text = mn + " " + std::to_string(VM_Immediate(w)); break;
          }
          break;
        case Form::PushVar:
          if (len == 8) text = mn + " " + VarRefText(w, operand[0], variableNames_);
          break;
        case Form::Break: {
          uint16_t sub = VM_BreakOp(w);
          // The complete word is compared first, because only the exact breakpoint word may be
          // printed as a bare "break".
          if (w == VM_BREAKPOINT_WORD) text = "break";
          else if (sub == VMBRK_PUSHREF && len == 8) {
            uint32_t idx = static_cast<uint32_t>(VM_PushRefIndex(operand[0]));
            auto it = functionNames_.find(static_cast<int32_t>(idx));
            text = Format("pushref %d ", VM_PushRefType(operand[0])) +
                   (it != functionNames_.end() ? it->second : std::to_string(idx));
          } else if (sub >= VMBRK_PUSHREF) text = VM_BreakOpName(sub);
          else text = "break " + std::to_string(sub);
          break;
        }
      }
    }
    // Keep the line only when it assembles back to exactly these words.
    bool exact = false;
    // The check catches bits the text can't express and lookups that lead elsewhere. If a table
    // holds "a" at both 0 and 1, index 1 prints as "a", encodes as 0, and so ends up as .word.
    if (!text.empty()) {
      try {
        Program check;
        check.strings = strings_;
        check.debugStrings = debugStrings_;
        std::map<std::string, int32_t> vars, funcs;
        AsmLine enc(*this, check, vars, funcs, &labels);
        std::vector<std::string> ignored;
        // The real offset is passed because label distances depend on it. The line number is 0
        // since an error here is swallowed and not shown.
        enc.encode(0, Tokenize(0, text, &ignored), pc);
        // The sizes are compared first so that memcmp doesn't read past a shorter encoding.
        exact = check.words.size() == static_cast<size_t>(len / 4) &&
                std::memcmp(check.words.data(), words + pc / 4, static_cast<size_t>(len)) == 0;
      } catch (const AsmError&) {
        exact = false;
      }
    }
    emitLine(exact ? text : wordsText(pc, len / 4), pc);
  }
  // No instruction starts at the end offset, so a label there has to be written after the loop.
  if (labelled.count(length)) out += "L" + std::to_string(length) + ":\n";
  return out;
}

// Starts without bindings or strings, so names must be defined in the text itself with .var and
// .func.
Program Assemble(std::string_view text) { return Assembler().assemble(text); }

// Has no names or strings to draw on, so ids and string indices come out as numbers.
std::string Disassemble(const std::vector<uint32_t>& words, bool offsets) {
  return Assembler().disassemble(words, offsets);
}

}  // namespace test
