#pragma once
// Capture of runtime errors and message boxes for the variable tests.
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Host/Dialog/MessageBox.h"

namespace varstest {

// Collects the messages of runtime errors raised while it lives; QVError
// returns to its caller afterwards, as it does once a report is handled.
class Errors {
 public:
  Errors() {
    Current() = this;
    Error_SetThrower(&Record);
  }
  ~Errors() {
    Error_SetThrower(nullptr);
    Current() = nullptr;
  }
  Errors(const Errors&) = delete;
  Errors& operator=(const Errors&) = delete;

  // Every message so far, joined by '|'; cleared.
  std::string Take() {
    std::string all;
    for (size_t i = 0; i < messages.size(); ++i) all += (i ? "|" : "") + messages[i];
    messages.clear();
    return all;
  }
  std::vector<std::string> messages;

 private:
  static Errors*& Current() {
    static Errors* current = nullptr;
    return current;
  }
  static void Record(RuntimeErrorThrowInfo& info) {
    if (Current() != nullptr) Current()->messages.push_back(info.message != nullptr ? info.message : "");
  }
};

// Message boxes shown while it lives.
class Boxes {
 public:
  Boxes() {
    previous_ = host::SetMessageBoxHook([this](const char* text, const char*, uint32_t) {
      texts.push_back(text != nullptr ? text : "");
      return host::IDOK;
    });
  }
  ~Boxes() { host::SetMessageBoxHook(std::move(previous_)); }
  std::vector<std::string> texts;

 private:
  host::MessageBoxHook previous_;
};

}  // namespace varstest
