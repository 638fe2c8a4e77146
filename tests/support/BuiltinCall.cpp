/*
 * Runs a registered builtin outside the interpreter and gathers the errors it raises. A
 * BuiltinCaller publishes itself in g_Caller and installs Record as the error thrower; Call and
 * Number both lead to CallWith, which runs the table entry's handler, and Record files messages
 * with the newest caller until TakeErrors empties its list.
 */
#include "support/BuiltinCall.h"

#include <gtest/gtest.h>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"

namespace test {

namespace {

BuiltinCaller* g_Caller = nullptr;

// What a report that leaves the builtin unwinds with.
struct ReportLeft {};

void Record(RuntimeErrorThrowInfo& info) {
  if (g_Caller == nullptr) return;
  g_Caller->errors.push_back(info.message != nullptr ? info.message : "");
  // Thrown after the message is stored, so CallWith can catch it and the text is still there.
  if (g_Caller->leaveOnReport) throw ReportLeft{};
}

}  // namespace

BuiltinCaller::BuiltinCaller() : previous_(g_Caller) {
  g_Caller = this;
  Error_SetThrower(&Record);
}

BuiltinCaller::~BuiltinCaller() {
  // Callers nest, so they must end in reverse order; the thrower is reset only when the outermost
  // one goes.
  g_Caller = previous_;
  if (g_Caller == nullptr) Error_SetThrower(nullptr);
}

RValue BuiltinCaller::Call(const char* name, std::initializer_list<RValue> args, CInstance* self, CInstance* other) {
  return CallWith(name, std::vector<RValue>(args), self, other);
}

RValue BuiltinCaller::CallWith(const char* name, const std::vector<RValue>& args, CInstance* self,
                               CInstance* other) {
  RValue result;
  SetRValueUndefined(&result);
  int32_t id = -1;
  if (!Function_Find(name, &id)) {
    ADD_FAILURE() << name << " is not registered";
    return result;
  }
  std::vector<RValue> argv(args);
  BuiltinFunction* entry = &g_BuiltinTable[id];
  BuiltinFunction* saved = g_pCurrentBuiltin;
  g_pCurrentBuiltin = entry;
  try {
    entry->handler(&result, self, other != nullptr ? other : self, static_cast<int32_t>(argv.size()),
                   argv.empty() ? nullptr : argv.data());
  } catch (const ReportLeft&) {}
  // Reached after a caught ReportLeft too, so a builtin that was already running becomes current
  // again.
  g_pCurrentBuiltin = saved;
  return result;
}

double BuiltinCaller::Number(const char* name, std::initializer_list<RValue> args) {
  RValue r = Call(name, args);
  const double d = RValueToReal(&r);
  FreeRValue(&r);
  return d;
}

std::string BuiltinCaller::TakeErrors() {
  std::string all;
  for (size_t i = 0; i < errors.size(); ++i) {
    if (i != 0) all += '|';
    all += errors[i];
  }
  errors.clear();
  return all;
}

}  // namespace test
