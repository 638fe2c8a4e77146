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
#include "support/ObjectTestSupport.h"
#include "support/BuiltinCall.h"

namespace mathtest {

inline RValue Num(double d) { return objtest::Number(d); }
inline RValue Int32(int32_t i) {
  RValue v;
  v.v64 = 0;
  v.v32 = i;
  v.flags = 0;
  v.kind = VALUE_INT32;
  return v;
}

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
    g_CompareEpsilon = kDefaultCompareEpsilon;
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
  test::BuiltinCaller call;
  std::vector<RValue> held_;
};

}  // namespace mathtest
