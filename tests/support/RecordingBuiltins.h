#pragma once
// Builtins for tests that record every call (name, self, other, arguments) and
// then run an optional action supplied by the test, which may re-enter the VM.
// They are registered in the engine's builtin registry like real builtins.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"

namespace test {

// A value as it was when the call began (strings by their text, so the record
// stays valid after the value is released).
struct RecordedValue {
  uint32_t kind = 0;  // kind bits only
  uint32_t flags = 0;
  double real = 0;  // payload read as a double
  int64_t bits = 0;  // payload read as a 64-bit integer
  std::string text;  // string kind: its text
  static RecordedValue From(const RValue& v);
};

struct RecordedCall {
  std::string name;
  int32_t id = -1;  // registry index
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  std::vector<RecordedValue> args;
  int32_t depth = 0;  // recorded calls still running when this one began
};

class RecordingBuiltins {
 public:
  using Action = std::function<void(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)>;
  static constexpr int kMaxBuiltins = 64;

  // Each builtin reports to the recorder that added it while that recorder
  // lives; afterwards its handler does nothing. Reset the registry
  // (Function_ResetRegistry) between tests that each register builtins.
  RecordingBuiltins();
  ~RecordingBuiltins();
  RecordingBuiltins(const RecordingBuiltins&) = delete;
  RecordingBuiltins& operator=(const RecordingBuiltins&) = delete;

  // Registers name through Function_Add and returns its builtin id. Without
  // an action the result is left as the caller prepared it.
  int32_t add(const std::string& name, int32_t argc = -1, Action action = nullptr);
  // A builtin whose result is the given number.
  int32_t addReturning(const std::string& name, double value, int32_t argc = -1);

  // The handler registered for an id this recorder added.
  TRoutine handler(int32_t id) const;

  const std::vector<RecordedCall>& calls() const { return calls_; }
  std::vector<std::string> callNames() const;
  void clear() { calls_.clear(); }

 private:
  template <int N>
  static void Trampoline(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
  template <int... N>
  static const TRoutine* MakeTable(std::integer_sequence<int, N...>);
  void dispatch(size_t entry, RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

  struct Entry {
    const char* name;
    int32_t id;
    Action action;
  };
  std::vector<Entry> entries_;
  std::vector<RecordedCall> calls_;
  int32_t running_ = 0;
};

}  // namespace test
