#pragma once
// Whole-runner tests that follow a game through its release console: code
// that prints "said:<text>" with show_debug_message, and the texts read back
// in order.
#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/PackageWriter.h"

namespace test {

// A program that prints "said:<text>" and then runs `more` (assembly).
inline int32_t AddSayProgram(PackageWriter* w, const std::string& name, const std::string& text,
                             const std::string& more = "") {
  const uint32_t s = w->addString("said:" + text);
  return w->addProgram(
      name, Assembler().allowUnboundNames().assemble(
                "push.s " + std::to_string(s) + "\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n" + more + "exit.i"));
}

// The texts after "said:" in the output, in order.
inline std::vector<std::string> SaidLines(const std::string& out) {
  std::vector<std::string> said;
  size_t at = 0;
  while ((at = out.find("said:", at)) != std::string::npos) {
    const size_t end = out.find('\n', at);
    said.push_back(out.substr(at + 5, end - at - 5));
    at = end;
  }
  return said;
}

}  // namespace test
