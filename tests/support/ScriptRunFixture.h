/*
 * Builds the interpreter's global state before each test and takes it down afterwards, so that
 * assembled text can run on it. SetUp fills the function registry first, because Assemble binds
 * each registered name to its index in the builtin table. Scripts are bound to numbers from 100000
 * upwards in the order they were added, so a script has to be added before code that calls it is
 * assembled. Values passed to the record builtin gather in one static list, which the tests read
 * and TearDown frees.
 */
#pragma once
// The kit's code runner over the real interpreter, call handlers and builtin
// registry, with the exception layer installed: code records with optional
// position tables and source text, scripts in the script table, a few test
// builtins, and the helpers that turn "{label}" operands into byte offsets.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_LineMap.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/Code/VM_CallStack.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/KRL_Builtins.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "support/ObjectTestSupport.h"
#include "support/Assembler.h"
#include "support/CodeRunner.h"
#include "support/StateGuard.h"

namespace extest {

using objtest::Number;
using objtest::Undefined;

// A null pointer, another kind and a string without a pRefString all give the same placeholder, so
// a test can compare the text without checking the kind first.
inline std::string Text(const RValue* v) {
  if (v == nullptr || GetRValueKind(v) != VALUE_STRING || v->pRefString == nullptr) return "<not a string>";
  return v->pRefString->Text();
}

// A member's string text, "<missing>" when absent.
inline std::string MemberText(const RValue& s, const char* name) {
  if (GetRValueKind(&s) != VALUE_OBJECT) return "<not a struct>";
  RValue* m = QVObjectBase::FindMember(s.pObj, name);
  return m == nullptr ? "<missing>" : Text(m);
}

class ScriptRunTest : public objtest::ObjectLayerTest, protected test::CodeRunner {
 protected:
  void SetUp() override {
    objtest::ObjectLayerTest::SetUp();
    g_pStructPrototype = nullptr;
    Variable_InitNameTables(0, 16);
    g_PackageSuppliesVariableNames = true;
    GC_CreateRootSet();
    GlobalObject_Create();
    Function_ResetRegistry();
    Function_Add("@@try_hook@@", F_TryHook, 2);
    Function_Add("@@try_unhook@@", F_TryUnhook, 0);
    Function_Add("@@throw@@", F_Throw, 1);
    Function_Add("@@finish_catch@@", F_FinishCatch, 0);
    Function_Add("@@finish_finally@@", F_FinishFinally, 0);
    Function_Add("exception_unhandled_handler", F_ExceptionUnhandledHandler, 1);
    Exception_RegisterFunctions();
    Function_Add("fail", &Fail, 0);
    Function_Add("record", &Record, 1);
    Function_Add("range_error", &RangeErrorBuiltin, 0);
    Function_Add("reference_error", &ReferenceErrorBuiltin, 0);
    VM_InitHandlers();
    Exception_Init();
    Exception_InstallThrower();
    // The table is kept by value and an empty one put in its place, so Script may free and rebuild
    // the items array without touching the saved one.
    savedTable_ = ScriptTable;
    ScriptTable = {};
    state_.ResetAll();
    g_Headless = true;
    CurrentEvent = {};
    Recorded().clear();
  }

  void TearDown() override {
    // These are the copies made by Record; they are freed while the object layer is still up.
    for (RValue& v : Recorded()) FreeRValue(&v);
    Recorded().clear();
    Exception_Reset();
    Exception_RemoveThrower();
    // Scripts and the items array go before the saved table returns. In the other order, the Free
    // would release the saved table's array and leave the one built by Script behind.
    for (CScript* s : scripts_) delete s;
    MemoryManager::Free(ScriptTable.items);
    ScriptTable = savedTable_;
    FreeRecords();
    Code_FreeLineTables();
    Function_ResetRegistry();
    GlobalObject_Free();
    GC_DestroyRootSet();
    objtest::ObjectLayerTest::TearDown();
    Variable_FreeNameTables();
    g_pStructPrototype = nullptr;
    ExpectRunsFinished();
  }

  // Assembles source where "{label}" stands for the byte offset of label and
  // builtins are named by their registry names.
  std::vector<uint32_t> Assemble(const std::string& source, std::map<std::string, int32_t>* labels = nullptr) {
    std::string bound;
    for (int32_t i = 0; i < g_BuiltinCount; ++i) {
      std::string name = g_BuiltinTable[i].name;
      // The "@@" at both ends is dropped, so code can name the function plainly: "@@throw@@" has 9
      // characters, and substr(2, 5) leaves "throw".
      if (name.rfind("@@", 0) == 0) name = name.substr(2, name.size() - 4);
      bound += ".func " + name + " " + std::to_string(i) + "\n";
    }
    for (size_t i = 0; i < scripts_.size(); ++i)
      bound += ".func " + scriptNames_[i] + " " + std::to_string(100000 + i) + "\n";
    // Label offsets are known only once the code is assembled, so it is done twice. The first pass
    // puts 0 for each placeholder and yields the labels; the second puts the real offsets in. If
    // label "h" lies at byte 24, "{h}" is "0" at first and "24" afterwards. The offsets hold in
    // the second pass only where an operand takes the same room whatever its number.
    static const std::regex placeholder(R"(\{(\w+)\})");
    std::string first = std::regex_replace(source, placeholder, "0");
    test::Program p = test::Assemble(bound + first);
    if (labels != nullptr) *labels = p.labels;
    std::string text = source;
    std::smatch m;
    std::string out;
    // The match holds iterators into text, so text stays unchanged in the loop and the result
    // grows in out.
    auto begin = text.cbegin();
    while (std::regex_search(begin, text.cend(), m, placeholder)) {
      out.append(begin, m[0].first);
      out += std::to_string(p.label(m[1].str()));
      begin = m[0].second;
    }
    // What follows the last placeholder, or the whole source when there is none, is copied here.
    out.append(begin, text.cend());
    return test::Assemble(bound + out).words;
  }

  int32_t LabelOffset(const std::string& source, const std::string& label) {
    std::map<std::string, int32_t> labels;
    Assemble(source, &labels);
    // A label that the source does not define makes at() throw instead of giving an offset of 0.
    return labels.at(label);
  }

  // A code record; with positions, a position table of {offset, character}
  // pairs over the given source text.
  CCode* Code(const std::string& source, const char* name = "test_code", std::vector<CodePositionEntry> positions = {},
              const char* text = nullptr) {
    return KeepCode(NewCode(Assemble(source), name, 0, 0, std::move(positions), text));
  }

  // A script named name (callable as "call.i name argc" in later code).
  void Script(const std::string& name, const std::string& source, std::vector<CodePositionEntry> positions = {},
              const char* text = nullptr) {
    // The name is stored before the body is assembled, but scripts_ grows only afterwards, and
    // Assemble stops at scripts_.size(). A body can therefore call scripts added earlier, while
    // its own name is not yet bound.
    scriptNames_.push_back(name);
    CScript* script = NewScript(name, nullptr);
    script->code = NewCode(Assemble(source), script->name, 0, 0, std::move(positions), text);
    scripts_.push_back(script);
    MemoryManager::Free(ScriptTable.items);
    ScriptTable.items =
        static_cast<CScript**>(MemoryManager::Alloc(sizeof(CScript*) * scripts_.size(), __FILE__, __LINE__, true));
    // The order must match the numbering in Assemble: entry 0 is the script bound to 100000, entry
    // 1 the one bound to 100001.
    for (size_t i = 0; i < scripts_.size(); ++i) ScriptTable.items[i] = scripts_[i];
    ScriptTable.count = static_cast<int32_t>(scripts_.size());
    ScriptTable.capacity = ScriptTable.count;
  }

  RValue Run(CCode* code) { return test::CodeRunner::Run(code, 0, nullptr, Undefined()); }

  // The builtins are static functions without access to the fixture, so the list they fill has to
  // be static too.
  static std::vector<RValue>& Recorded() {
    static std::vector<RValue> values;
    return values;
  }

 private:
  static void Fail(RValue*, CInstance*, CInstance*, int32_t, RValue*) { QVError("boom %d", 42); }
  static void Record(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue copy = Undefined();
    // A call without arguments records Undefined, so the length of the list still equals the
    // number of calls.
    if (argc > 0) {
      copy.kind = args[0].kind;
      copy.flags = args[0].flags;
      copy.v64 = args[0].v64;
      CopyRValue(&copy, &args[0]);
    }
    Recorded().push_back(copy);
  }
  static void RangeErrorBuiltin(RValue*, CInstance*, CInstance*, int32_t, RValue*) { ThrowRangeError(); }
  static void ReferenceErrorBuiltin(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    ThrowReferenceError("no such variable");
  }

  ScriptTableRecord savedTable_;
  std::vector<CScript*> scripts_;
  std::vector<std::string> scriptNames_;
  test::StateGuard state_;
};

}  // namespace extest
