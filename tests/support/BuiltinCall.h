#pragma once
// Calls registered builtins by name the way the interpreter's call does:
// the result starts undefined and the running builtin is the one named in
// error messages. Runtime errors raised meanwhile are collected (the report
// returns to the builtin, which goes on with its fallback), or, with
// leaveOnReport set, collected and then unwind the builtin at once, as when
// the report is thrown to a script's try.
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"

class CInstance;

namespace test {

class BuiltinCaller {
 public:
  BuiltinCaller();
  ~BuiltinCaller();
  BuiltinCaller(const BuiltinCaller&) = delete;
  BuiltinCaller& operator=(const BuiltinCaller&) = delete;

  // The result of name(args...); the caller releases it (FreeRValue). An
  // unregistered name fails the test and gives undefined. Without an other
  // instance, self stands for it.
  RValue Call(const char* name, std::initializer_list<RValue> args, CInstance* self = nullptr,
              CInstance* other = nullptr);
  // As Call, with arguments made at run time.
  RValue CallWith(const char* name, const std::vector<RValue>& args, CInstance* self = nullptr,
                  CInstance* other = nullptr);
  // As Call, for results that hold nothing to release.
  double Number(const char* name, std::initializer_list<RValue> args);

  // The messages reported since the last Take, joined by '|'; "" for none.
  std::string TakeErrors();
  std::vector<std::string> errors;
  // Reports leave the builtin (Call returns what the result held by then).
  bool leaveOnReport = false;

 private:
  BuiltinCaller* previous_;
};

}  // namespace test
