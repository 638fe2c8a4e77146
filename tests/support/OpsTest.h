#pragma once
// Support for the value-instruction tests: a hand-built VM stack on which one
// assembled instruction runs through the registered handler, and a record of
// the errors it reports (runtime errors carry on, interpreter faults end the
// "process", trapped as test::ExitCalled).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Ops.h"
#include "support/Assembler.h"
#include "support/ExitTrap.h"
#include "support/StateGuard.h"
#include "support/Values.h"

namespace opstest {

// Every report made while it lives, in order. Runtime errors return to the
// code that raised them, as they do once scripts can catch them.
class ErrorLog {
 public:
  ErrorLog() {
    sink_ = &messages;
    Error_SetThrower(&Record);
  }
  ~ErrorLog() {
    Error_SetThrower(nullptr);
    sink_ = nullptr;
  }
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;

  std::vector<std::string> messages;
  std::string Joined() const {
    std::string all;
    for (const std::string& m : messages) all += "[" + m + "]";
    return all;
  }

 private:
  static void Record(RuntimeErrorThrowInfo& info) {
    if (sink_ != nullptr) sink_->push_back(info.message != nullptr ? info.message : "");
  }
  static inline std::vector<std::string>* sink_ = nullptr;
};

inline RValue Value(uint32_t kind, double real) {
  RValue v = test::Kind(kind);
  v.val = real;
  return v;
}
inline RValue Bits(uint32_t kind, int64_t bits) { return test::Kind(kind, bits); }
inline RValue Int32Value(int32_t i) { return test::Int32(i); }
using test::StringValue;
inline RefCountedString* NewString(const char* text) { return StringValue(text).pRefString; }

// A VM stack of its own; values are pushed in program order (the last push
// is the top operand b).
class OpStack {
 public:
  OpStack() {
    memset(memory_, 0x78, sizeof memory_);
    sp_ = memory_ + kSize;
  }
  OpStack& d(double v) { return raw(&v, 8); }
  OpStack& i(int32_t v) { return raw(&v, 4); }
  OpStack& l(int64_t v) { return raw(&v, 8); }
  OpStack& b(int32_t v) { return raw(&v, 4); }
  OpStack& f(float v) { return raw(&v, 4); }
  // A raw string operand: a pointer to a new record (null for a null text).
  OpStack& s(const char* text) {
    RefCountedString* record = text != nullptr ? NewString(text) : nullptr;
    return raw(&record, 8);
  }
  OpStack& v(const RValue& value) { return raw(&value, 16); }

  // Runs one instruction (its first word and operand) through the handler
  // table as the interpreter would.
  void Run(const std::string& instruction, VMExecContext* ctx) {
    test::Program p = test::Assemble(instruction);
    VM_InitHandlers();
    uint32_t word = p.words.at(0);
    sp_ = g_VMHandlerTable[VM_HandlerIndex(word)](word, sp_, p.words.data() + 1, ctx);
  }

  uint8_t* sp() const { return sp_; }
  // Bytes between the stack pointer and the top of the stack.
  int64_t Depth() const { return memory_ + kSize - sp_; }

  double D() const { return read<double>(); }
  int32_t I() const { return read<int32_t>(); }
  int64_t L() const { return read<int64_t>(); }
  float F() const { return read<float>(); }
  RefCountedString* S() const { return read<RefCountedString*>(); }
  RValue V() const { return read<RValue>(); }

 private:
  static constexpr size_t kSize = 512;
  template <typename T>
  T read() const {
    T out;
    memcpy(static_cast<void*>(&out), sp_, sizeof out);
    return out;
  }
  OpStack& raw(const void* p, size_t n) {
    sp_ -= n;
    memcpy(sp_, p, n);
    return *this;
  }
  alignas(16) uint8_t memory_[kSize];
  uint8_t* sp_;
};

// An instruction that must fail with these reports, in order.
struct FaultCase {
  const char* what;
  std::function<void(OpStack&)> push;  // a first, then b
  const char* instruction;
  std::vector<std::string> messages;
};

// Resets the reporter for each test and gives a context for handlers that
// report.
class OpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VM_InitHandlers();
    state_.ResetAll();
    memset(static_cast<void*>(&ctx_), 0, sizeof ctx_);
    ctx_.body = &body_;
  }
  test::StateGuard state_;

  // Runs the instruction; answers the exit code of an interpreter fault, or 0
  // when it finished.
  int RunTrapped(OpStack& stack, const std::string& instruction) {
    test::ExitTrap trap;
    try {
      stack.Run(instruction, &ctx_);
    } catch (const test::ExitCalled& e) {
      return e.code == 0 ? 1000 : e.code;
    }
    return 0;
  }

  // Each case must end the program (exit code -1) after exactly its reports.
  void RunFaults(const FaultCase* cases, size_t n) {
    for (size_t k = 0; k < n; ++k) {
      const FaultCase& c = cases[k];
      ErrorLog log;
      OpStack s;
      c.push(s);
      EXPECT_EQ(RunTrapped(s, c.instruction), -1) << c.what;
      EXPECT_EQ(log.messages, c.messages) << c.what << " " << log.Joined();
    }
  }

  VMExecContext ctx_;
  // The running body, wordless: a fault that abandons it moves to its end.
  VMCodeBlock body_{nullptr, 0, 0, 0};
};

}  // namespace opstest
