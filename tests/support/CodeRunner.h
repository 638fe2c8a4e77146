#pragma once
// The test kit's script-running harness: code records and scripts over
// assembled words, kept for the length of a test, and runs through the real
// interpreter. The fixtures pick the call path around it: the interpreter
// tests put a stand-in call handler in front of their own builtins, the
// exception and call-stack tests use the real handlers and builtin registry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_LineMap.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Script/Script_Class.h"
#include "support/Assembler.h"
#include "support/ExitTrap.h"
#include "support/Values.h"

namespace test {

class CodeRunner {
 public:
  CodeRunner() = default;
  CodeRunner(const CodeRunner&) = delete;
  CodeRunner& operator=(const CodeRunner&) = delete;
  ~CodeRunner() { FreeRecords(); }

  // Keeps words for the length of the test; *length gets their byte count.
  uint32_t* KeepWords(std::vector<uint32_t> words, int32_t* length) {
    words_.push_back(std::make_unique<std::vector<uint32_t>>(std::move(words)));
    *length = static_cast<int32_t>(words_.back()->size() * 4);
    return words_.back()->data();
  }

  // A code record over the words (not owned: hand it to a script or to
  // KeepCode). With positions, a position table of {offset, character}
  // pairs over the given source text.
  CCode* NewCode(std::vector<uint32_t> words, const char* name, int32_t args = 0, int32_t locals = 0,
                 std::vector<CodePositionEntry> positions = {}, const char* text = nullptr) {
    int32_t length = 0;
    uint32_t* kept = KeepWords(std::move(words), &length);
    auto* code = new CCode(-1);
    code->body = new VMCodeBlock(kept, length, locals, args);
    code->argumentCount = args;
    code->localsCount = locals;
    code->name = name;
    if (!positions.empty()) {
      tables_.push_back(std::make_unique<std::vector<CodePositionEntry>>(std::move(positions)));
      code->lineTable = new VMCodeBlock(reinterpret_cast<uint32_t*>(tables_.back()->data()),
                                        static_cast<int32_t>(4 * tables_.back()->size()), 0, 0);
    }
    if (text != nullptr) code->text = text;
    return code;
  }
  CCode* KeepCode(CCode* code) {
    codes_.push_back(code);
    return code;
  }
  // A script record that owns its code; name is copied and kept.
  CScript* NewScript(const std::string& name, CCode* code) {
    names_.push_back(std::make_unique<std::string>(name));
    auto* script = new CScript();
    script->name = names_.back()->c_str();
    script->code = code;
    return script;
  }

  RValue Run(CCode* code, int32_t argc = 0, RValue* args = nullptr, RValue initial = Unset()) {
    RValue result = initial;
    VM_Execute(code, nullptr, nullptr, &result, nullptr, argc, args);
    return result;
  }

  // Runs code as a native entry of the runner does: an exception that
  // leaves it goes to the unhandled-exception report. Gives the exit code,
  // -1000 when the run ends normally.
  int RunAsEntry(CCode* code, RValue initial = Undefined()) {
    ExitTrap trap;
    try {
      try {
        RValue r = Run(code, 0, nullptr, initial);
        FreeRValue(&r);
      } catch (QVKRLException& ex) {
        ReportUnhandledException(&ex.value);
      }
    } catch (const ExitCalled& exit) {
      return exit.code;
    }
    return -1000;
  }

  // Deletes the kept code records (the fixture deletes its scripts, which
  // own theirs); the words stay until the harness goes.
  void FreeRecords() {
    for (CCode* c : codes_) delete c;
    codes_.clear();
  }

  // What every run must leave behind.
  static void ExpectRunsFinished() {
    EXPECT_EQ(g_pCurrentExec, nullptr) << "a run left itself published";
    EXPECT_EQ(g_VMStackPool.inUse, 0) << "a run kept its stack chunk";
  }

 private:
  std::vector<std::unique_ptr<std::vector<uint32_t>>> words_;
  std::vector<std::unique_ptr<std::vector<CodePositionEntry>>> tables_;
  std::vector<std::unique_ptr<std::string>> names_;
  std::vector<CCode*> codes_;
};

}  // namespace test
