#pragma once
// An expression block as the IDE sends it for a watch or a breakpoint
// condition: a name, the bytecode assembled from text, and the link tables
// (variables with their sites, string constants, functions with theirs, no
// fixed sites).
#include <cstdint>
#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/DebugClient.h"

namespace test {

// One expression block: name, bytecode and the link tables.
struct ExpressionBlock {
  std::string source;
  struct Variable {
    std::string name;
    uint32_t scope;
    std::vector<uint32_t> offsets;
  };
  std::vector<Variable> variables;
  std::vector<std::string> strings;
  struct Function {
    std::string name;
    std::vector<uint32_t> offsets;  // of the words that take its id
  };
  std::vector<Function> functions;

  void Write(Bytes* out) const {
    auto word = [out](uint32_t w) {
      const auto* p = reinterpret_cast<const uint8_t*>(&w);
      out->insert(out->end(), p, p + 4);
    };
    auto text = [&](const std::string& s) {
      word(static_cast<uint32_t>(s.size() + 1));
      out->insert(out->end(), s.begin(), s.end());
      out->push_back(0);
    };
    text("watch");
    const std::vector<uint32_t> words = test::Assemble(source).words;
    word(static_cast<uint32_t>(4 * words.size()));
    for (uint32_t w : words) word(w);
    word(static_cast<uint32_t>(variables.size()));
    for (const Variable& v : variables) {
      text(v.name);
      word(static_cast<uint32_t>(v.offsets.size()));
      for (uint32_t offset : v.offsets) {
        word(v.scope);
        word(offset);
      }
    }
    word(static_cast<uint32_t>(functions.size()));
    for (const Function& f : functions) {
      text(f.name);
      word(static_cast<uint32_t>(f.offsets.size()));
      for (uint32_t offset : f.offsets) word(offset);
    }
    word(static_cast<uint32_t>(strings.size()));
    for (const std::string& s : strings) text(s);
    word(0);  // fixed-word sites
  }
};

// The block's bytes alone.
inline Bytes BlockBytes(const ExpressionBlock& block) {
  Bytes out;
  block.Write(&out);
  return out;
}

}  // namespace test
