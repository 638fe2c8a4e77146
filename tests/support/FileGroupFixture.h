#pragma once
// The File group registered over a game folder (also the current
// directory) and a save area beside it, both fresh for each test, with the
// data-structure tables and the error reports of a ContainerTest. Files
// still open at the end are closed unsaved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_File_Tables.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Folders.h"
#include "support/ConsoleCapture.h"
#include "support/DsTestSupport.h"
#include "support/GameFolders.h"
#include "support/ObjectTestSupport.h"

namespace filetest {

namespace fs = std::filesystem;

inline RValue Num(double d) { return objtest::Number(d); }

class FileGroupTest : public dstest::ContainerTest {
 protected:
  void SetUp() override {
    dstest::ContainerTest::SetUp();
    folders_.emplace();
    root_ = folders_->root;
    game_ = folders_->game;
    save_ = folders_->save;
    Function_ResetRegistry();
    File_InitFunctions();
  }
  void TearDown() override {
    for (RValue& v : held_) FreeRValue(&v);
    held_.clear();
    FileTables_Clear(false);
    File_Shutdown();  // the INI and the search; nothing is left to save
    Function_ResetRegistry();
    folders_.reset();
    LoadSave_FreeAllowedPaths();
    dstest::ContainerTest::TearDown();
  }

  static void Put(const fs::path& p, const std::string& bytes) { test::ScratchGameFolders::Put(p, bytes); }
  static std::string Get(const fs::path& p) { return test::ScratchGameFolders::Get(p); }

  // Calls and drops the result.
  void Do(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    FreeRValue(&r);
  }
  double N(const char* name, std::initializer_list<RValue> args) { return call.Number(name, args); }
  // A string result's text ("<kind N>" for any other kind).
  std::string S(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    std::string text;
    if (GetRValueKind(&r) == VALUE_STRING) {
      text = r.pRefString != nullptr && r.pRefString->Text() != nullptr ? r.pRefString->Text() : "";
    } else {
      text = "<kind " + std::to_string(GetRValueKind(&r)) + ">";
    }
    FreeRValue(&r);
    return text;
  }
  uint32_t Kind(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    const uint32_t kind = GetRValueKind(&r);
    FreeRValue(&r);
    return kind;
  }
  // A string argument, kept until the test ends.
  RValue Str(const char* text) { return Keep(objtest::String(text)); }
  RValue Keep(RValue v) {
    held_.push_back(v);
    return v;
  }

  std::optional<test::ScratchGameFolders> folders_;
  fs::path root_, game_, save_;
  test::ConsoleCapture console;
  std::vector<RValue> held_;
};

}  // namespace filetest
