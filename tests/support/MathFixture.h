#pragma once
// The Math group registered on a fresh object layer, called by name.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_Method.h"
#include "support/KRL_TestSupport.h"
#include "support/ObjectTestSupport.h"
#include "support/BuiltinCall.h"
#include "support/StateGuard.h"

namespace mathtest {

inline RValue Num(double d) { return objtest::Number(d); }
using krltest::Int32;

// WELL512a written from its published description, to check the engine's
// generator and the builtins' use of it.
struct Well512 {
  uint32_t s[16];
  uint32_t i = 0;
  explicit Well512(uint32_t seed) {
    uint32_t x = seed;
    for (uint32_t& w : s) {
      x = (x * 214013u + 2531011u) >> 16;
      w = x;
    }
  }
  uint32_t Next() {
    uint32_t a = s[i], c = s[(i + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = s[i] = b ^ c;
    const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    i = (i + 15) & 15;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return s[i];
  }
};

class MathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    objtest::ResetObjectLayer();
    Function_ResetRegistry();
    Math_InitFunctions();
    g_CompareEpsilon = kDefaultCompareEpsilon;
  }
  void TearDown() override {
    for (RValue& v : held_) FreeRValue(&v);
    held_.clear();
    UnboundMethodCache_Clear();
    Function_ResetRegistry();
    objtest::ResetObjectLayer();
  }
  // A result kept until the test ends.
  RValue Keep(RValue v) {
    held_.push_back(v);
    return v;
  }
  // A new array of numbers, kept.
  RValue Array(std::initializer_list<double> items) {
    RValue a = Keep(call.Call("array_create", {Num(0)}));
    for (double d : items) call.Call("array_push", {a, Num(d)});
    return a;
  }
  static std::vector<double> Numbers(const RValue& a) {
    std::vector<double> out;
    if (a.kind != VALUE_ARRAY || a.pArray == nullptr) return out;
    for (int32_t i = 0; i < a.pArray->length; ++i) out.push_back(a.pArray->items[i].val);
    return out;
  }
  test::StateGuard guard_;  // the tolerance and the generator the builtins change
  test::BuiltinCaller call;
  std::vector<RValue> held_;
};

}  // namespace mathtest
