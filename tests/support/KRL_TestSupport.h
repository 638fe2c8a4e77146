#pragma once
// Shared by the language-layer tests: the functions fixture plus the root
// struct prototype forgotten between tests, and small value makers.
#include <bit>
#include <cstdint>
#include <string>

#include "Files/Code/Code_Convert.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/ObjectMembers.h"
#include "support/FunctionsTestSupport.h"

namespace krltest {

using objtest::Number;
using objtest::String;
using objtest::Struct;
using objtest::Undefined;

using test::Bool;
using test::Int32;
using test::Unset;
inline RValue OfKind(uint32_t kind, int64_t bits = 0) { return test::Kind(kind, bits); }

inline uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

inline std::string Text(const RValue& v) {
  const char* t = GetRValueKind(&v) == VALUE_STRING ? RValueStringText(&v) : nullptr;
  return t != nullptr ? t : "<not a string>";
}

class LanguageTest : public fntest::FunctionsTest {
 protected:
  void SetUp() override {
    fntest::FunctionsTest::SetUp();
    g_pStructPrototype = nullptr;
  }
  void TearDown() override {
    g_pStructPrototype = nullptr;
    fntest::FunctionsTest::TearDown();
  }
  // A new struct value of the language layer.
  static QVObjectBase* NewLanguageStruct() {
    RValue v;
    JS_NewStruct(&v);
    return v.pObj;
  }
  fntest::Errors errors_;
};

}  // namespace krltest
