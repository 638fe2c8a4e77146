#pragma once
// The Math group fixture with string arguments and text results.
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/RefString.h"
#include "support/MathFixture.h"

namespace stringtest {

using mathtest::Num;

class StringTest : public mathtest::MathTest {
 protected:
  // A string argument, kept until the test ends.
  RValue S(const char* text) { return Keep(objtest::String(text)); }
  // The text of name(args...), or "<kind>" for a result that is no string.
  std::string Text(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    std::string text = GetRValueKind(&r) == VALUE_STRING && r.pRefString != nullptr
                           ? r.pRefString->Text()
                           : "<" + std::to_string(GetRValueKind(&r)) + ">";
    FreeRValue(&r);
    return text;
  }
  // An array of strings, kept.
  RValue Strings(std::initializer_list<const char*> items) {
    RValue a = Keep(call.Call("array_create", {Num(0)}));
    for (const char* t : items) call.Call("array_push", {a, S(t)});
    return a;
  }
  // The texts of an array's elements ("<kind>" for others).
  static std::vector<std::string> Texts(const RValue& a) {
    std::vector<std::string> out;
    if (GetRValueKind(&a) != VALUE_ARRAY || a.pArray == nullptr) return out;
    for (int32_t i = 0; i < a.pArray->length; ++i) {
      const RValue& v = a.pArray->items[i];
      out.push_back(GetRValueKind(&v) == VALUE_STRING ? v.pRefString->Text()
                                                      : "<" + std::to_string(GetRValueKind(&v)) + ">");
    }
    return out;
  }
};

}  // namespace stringtest
