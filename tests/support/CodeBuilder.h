#pragma once
// Assembler text for a whole-runner test's event programs, written by a
// chain of calls; its strings go into the package's table.
#include <cstdint>
#include <string>

#include "support/Assembler.h"
#include "support/PackageWriter.h"

namespace test {

class Code {
 public:
  explicit Code(PackageWriter* w) : w_(w) {}
  Code& Num(int value) { return Text("push.i " + std::to_string(value) + "\nconv.i.v\n"); }
  Code& Str(const std::string& text) { return Text("push.s " + std::to_string(w_->addString(text)) + "\nconv.s.v\n"); }
  Code& Call(const std::string& name, int argc) { return Text("call.i " + name + " " + std::to_string(argc) + "\n"); }
  Code& Drop() { return Text("popz.v\n"); }
  Code& Push(const std::string& ref) { return Text("push.v " + ref + "\n"); }
  Code& Pop(const std::string& ref) { return Text("pop.v.v " + ref + "\n"); }
  Code& Set(const std::string& ref, int value) { return Num(value).Pop(ref); }
  Code& Increment(const std::string& ref) { return Push(ref).Num(1).Text("add.v.v\n").Pop(ref); }
  // Prints "said:<label>=<value of ref>".
  Code& Say(const std::string& label, const std::string& ref) {
    Str("said:" + label + "=").Push(ref).Call("string", 1).Text("add.v.v\n");
    return Call("show_debug_message", 1).Drop();
  }
  Code& Text(const std::string& text) {
    text_ += text;
    return *this;
  }
  // Runs `body` only when ref equals value.
  Code& When(const std::string& ref, int value, const std::string& label, const Code& body) {
    Push(ref).Num(value).Text("set.v.v eq\nbf " + label + "\n");
    return Text(body.text_ + label + ":\n");
  }
  int32_t Add(const std::string& name) {
    return w_->addProgram(name, Assembler().allowUnboundNames().assemble(text_ + "exit.i\n"));
  }
  const std::string& text() const { return text_; }

 private:
  PackageWriter* w_;
  std::string text_;
};

}  // namespace test
