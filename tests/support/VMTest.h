#pragma once
// Fixture for interpreter tests: the kit's code runner with a stand-in call
// handler, installed in the handler table for the length of a test, that
// reaches test builtins by id and the fixture's scripts through
// VM_EnterScript.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Script/Script_Class.h"
#include "support/Assembler.h"
#include "support/CodeRunner.h"
#include "support/StateGuard.h"
#include "support/Values.h"

namespace vmtest {

using Builtin = std::function<void(VMExecContext* ctx, int32_t argc, RValue* args, RValue* result)>;

using test::Real;
using test::Undefined;
using test::Unset;

class VMTest : public ::testing::Test, protected test::CodeRunner {
 protected:
  static VMTest* current;

  void SetUp() override {
    VM_InitHandlers();
    memcpy(savedTable_, g_VMHandlerTable, sizeof savedTable_);
    memcpy(savedSpecial_, g_VMSpecialHandlers, sizeof savedSpecial_);
    g_VMHandlerTable[25] = TestCall;
    g_VMHandlerTable[7] = TestConv;
    for (VMHandler& h : g_VMSpecialHandlers) h = nullptr;
    current = this;
    g_CodeExecutionEnabled = true;
    state_.ResetAll();
    g_ConstructorPermission = 0;
  }

  void TearDown() override {
    memcpy(g_VMHandlerTable, savedTable_, sizeof savedTable_);
    memcpy(g_VMSpecialHandlers, savedSpecial_, sizeof savedSpecial_);
    for (CScript* s : scripts_) delete s;  // each deletes its code
    FreeRecords();
    current = nullptr;
    ExpectRunsFinished();
  }

  using test::CodeRunner::Run;  // not the test's own Run

  // Assembles source into words that live as long as the test.
  uint32_t* Words(const std::string& source, int32_t* length) {
    return KeepWords(test::Assemble(source).words, length);
  }

  // A code record over assembled words, owned by the fixture.
  CCode* Code(const std::string& source, int32_t args = 0, int32_t locals = 0, const char* name = "test_code") {
    return KeepCode(MakeCode(source, args, locals, name));
  }

  CCode* MakeCode(const std::string& source, int32_t args, int32_t locals, const char* name) {
    return NewCode(test::Assemble(source).words, name, args, locals);
  }

  // A script whose code runs the source; its id is 100000 + the returned index.
  int32_t Script(const std::string& source, int32_t args = 0, const char* name = "test_script") {
    scripts_.push_back(NewScript(name, MakeCode(source, args, 0, name)));
    return static_cast<int32_t>(scripts_.size()) - 1 + 100000;
  }

  // Reserves a script id whose table entry is null.
  int32_t MissingScript() {
    scripts_.push_back(nullptr);
    return static_cast<int32_t>(scripts_.size()) - 1 + 100000;
  }

  CScript* ScriptRecord(int32_t id) { return scripts_[static_cast<size_t>(id - 100000)]; }

  int32_t AddBuiltin(Builtin builtin) {
    builtins_.push_back(std::move(builtin));
    return static_cast<int32_t>(builtins_.size()) - 1;
  }

  std::vector<CScript*> scripts_;
  std::vector<Builtin> builtins_;
  test::StateGuard state_;

 private:
  // call.i <id>, argument count in the immediate: builtins of the fixture
  // below 100000, scripts of the fixture from 100000.
  static uint8_t* TestCall(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
    int32_t argc = static_cast<int32_t>(word & 0xFFFF);
    int32_t id = static_cast<int32_t>(*operand);
    VMTest* t = current;
    if (id < 100000) {
      RValue result = Undefined();
      auto* args = reinterpret_cast<RValue*>(sp);
      t->builtins_.at(static_cast<size_t>(id))(ctx, argc, args, &result);
      g_pCurrentExec = ctx;
      for (int32_t i = 0; i < argc; ++i) FreeRValue(&args[i]);
      uint8_t* slot = sp + 16 * argc - 16;
      memcpy(slot, &result, 16);
      return slot;
    }
    size_t index = static_cast<size_t>(id - 100000);
    CScript* script = index < t->scripts_.size() ? t->scripts_[index] : nullptr;
    return VM_EnterScript(script, argc, sp, ctx, nullptr);
  }

  // conv.v.b: a whole value to the raw bool that bt and bf pop.
  static uint8_t* TestConv(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext*) {
    if (((word >> 16) & 0xFF) != 0x45) ADD_FAILURE() << "test conv handles conv.v.b only";
    RValue v;
    memcpy(static_cast<void*>(&v), sp, 16);
    int32_t flag = (GetRValueKind(&v) == VALUE_REAL || GetRValueKind(&v) == VALUE_BOOL) && v.val > 0.5 ? 1 : 0;
    FreeRValue(&v);
    sp += 12;
    memcpy(sp, &flag, 4);
    return sp;
  }

  VMHandler savedTable_[32];
  VMHandler savedSpecial_[VM_SPECIAL_COUNT];
};

inline VMTest* VMTest::current = nullptr;

}  // namespace vmtest
