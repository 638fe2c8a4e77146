#pragma once
// Texts and "said:" lines for the programs whole-runner tests write. Given a
// writer, texts go into its package string table by index, so every event's
// program shares the one table; without one they are written inline and the
// assembler adds them.
#include <string>

#include "support/PackageWriter.h"

namespace test::script {

class PackageScript {
 public:
  // `separator` stands between a said label and its value.
  constexpr explicit PackageScript(const char* separator = "=") : separator_(separator) {}
  constexpr explicit PackageScript(PackageWriter& writer, const char* separator = "=")
      : writer_(&writer), separator_(separator) {}

  std::string Text(const std::string& text) const {
    if (writer_ == nullptr) return "push.s \"" + text + "\"\nconv.s.v\n";
    return "push.s " + std::to_string(writer_->addString(text)) + "\nconv.s.v\n";
  }
  static std::string Global(const std::string& name) { return "push.v global." + name + "\n"; }
  static std::string Store(const std::string& name) { return "pop.v.v global." + name + "\n"; }
  // Says "said:<label><separator><value>" for the value the code leaves.
  std::string Say(const std::string& label, const std::string& value) const {
    return Text("said:" + label + separator_) + value + "call.i string 1\nadd.v.v\ncall.i show_debug_message 1\npopz.v\n";
  }

 private:
  PackageWriter* writer_ = nullptr;
  const char* separator_;
};

}  // namespace test::script
