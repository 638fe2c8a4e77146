#pragma once
// Text to bytecode words and back, for tests. The syntax is described in
// tests/support/README.md. Bad input throws AsmError naming the line.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test {

class AsmError : public std::runtime_error {
 public:
  AsmError(int line, const std::string& message);
  int line() const { return line_; }
  // The message without the "line N: " prefix.
  const std::string& message() const { return message_; }

 private:
  int line_;
  std::string message_;
};

// A use of a variable or function by name: the byte offset of its instruction.
struct NameSite {
  std::string name;
  int32_t offset;
};

struct Program {
  std::vector<uint32_t> words;
  // Every reference written by name, in text order; the package writer links
  // them into the package's reference chains.
  std::vector<NameSite> variableSites;
  std::vector<NameSite> functionSites;
  std::vector<std::string> strings;  // push.s table: the preset entries, then new texts
  std::vector<std::string> debugStrings;  // push.ds table, likewise
  std::map<std::string, int32_t> labels;  // byte offsets

  int32_t lengthBytes() const { return static_cast<int32_t>(words.size() * 4); }
  // Byte offset of a label; throws std::out_of_range naming it when missing.
  int32_t label(const std::string& name) const;
};

class Assembler {
 public:
  // Names a variable or function id for the text (several names may share an id;
  // the disassembler prints the first one bound).
  Assembler& bindVariable(const std::string& name, int32_t id);
  Assembler& bindFunction(const std::string& name, int32_t id);
  // Preset string tables: a quoted push.s/push.ds text already in the table
  // uses its index; new texts are appended.
  Assembler& setStrings(std::vector<std::string> strings);
  Assembler& setDebugStrings(std::vector<std::string> strings);
  // Names nobody bound assemble as id 0 (a package resolves them by name).
  Assembler& allowUnboundNames() {
    allowUnbound_ = true;
    return *this;
  }

  Program assemble(std::string_view text) const;

  // One line per instruction, assemblable again with this assembler to the same
  // words. Words it cannot express come out as .word lines. With offsets, each
  // line ends in a comment giving its byte offset.
  std::string disassemble(const uint32_t* words, size_t count, bool offsets = false) const;
  std::string disassemble(const std::vector<uint32_t>& words, bool offsets = false) const {
    return disassemble(words.data(), words.size(), offsets);
  }

 private:
  friend class AsmLine;
  std::map<std::string, int32_t> variables_;
  std::map<std::string, int32_t> functions_;
  std::map<int32_t, std::string> variableNames_;
  std::map<int32_t, std::string> functionNames_;
  std::vector<std::string> strings_;
  std::vector<std::string> debugStrings_;
  bool allowUnbound_ = false;
};

// Shorthands with no bindings.
Program Assemble(std::string_view text);
std::string Disassemble(const std::vector<uint32_t>& words, bool offsets = false);

}  // namespace test
