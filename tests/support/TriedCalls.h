#pragma once
// Code made of tried calls for whole-runner tests: each call runs in a try
// block and prints "said:<label>=<result>", or "said:<label>!<message>" for
// the error it raised and the try caught. Assemble adds the game's end.
#include <regex>
#include <string>

#include "support/Assembler.h"

namespace test {

// Pushes a text as a value.
inline std::string TextValue(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\n"; }

class TriedCalls {
 public:
  // `call` is assembly that leaves one value.
  void Try(const std::string& label, const std::string& call) {
    const std::string n = std::to_string(count_++);
    code_ += "push.i -1\nconv.i.v\npush.i {caught" + n + "}\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n" +
             TextValue("said:" + label + "=") + call + "call.i string 1\nadd.v.v\ncall.i show_debug_message 1\npopz.v\n" +
             "call.i @@try_unhook@@ 0\npopz.v\nb done" + n + "\n" +
             // The exception value is on the stack.
             "caught" + n + ":\npop.v.v global.caught\ncall.i @@try_unhook@@ 0\npopz.v\n" +
             TextValue("said:" + label + "!") + TextValue("message") +
             "push.v global.caught\ncall.i struct_get 2\nadd.v.v\n" +
             "call.i show_debug_message 1\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n" + "done" + n + ":\n";
  }
  // Plain code between the tried calls (its stack left as it found it).
  void Code(const std::string& code) { code_ += code; }
  // The code with every catch label's byte offset filled in, then the end.
  Program Assemble() const { return Assembler().allowUnboundNames().assemble(Source()); }
  // The same as assembler text (for a package description's code).
  std::string Source() const {
    const std::string source = code_ + "push.i 0\nconv.i.v\ncall.i game_end 1\npopz.v\nexit.i\n";
    const std::regex placeholder("\\{([A-Za-z_0-9]+)\\}");
    const Program first = Assembler().allowUnboundNames().assemble(std::regex_replace(source, placeholder, "0"));
    std::string out;
    std::smatch m;
    auto begin = source.cbegin();
    while (std::regex_search(begin, source.cend(), m, placeholder)) {
      out.append(begin, m[0].first);
      out += std::to_string(first.label(m[1].str()));
      begin = m[0].second;
    }
    out.append(begin, source.cend());
    return out;
  }

 private:
  std::string code_;
  int count_ = 0;
};

}  // namespace test
