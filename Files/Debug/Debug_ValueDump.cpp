/*
 * Turns a script value into console text by its kind, calling itself for array elements. Output is
 * written piece by piece as the walk goes on, and nothing is built up in memory first.
 */
#include "Files/Debug/Debug_ValueDump.h"

#include <cstdint>

#include "Files/Base/Console.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"

const char* GetRValueString(const RValue* value) {
  // Also null for a string value that has no string behind it; Dump prints that as an empty pair
  // of quotes.
  if (value == nullptr || GetRValueKind(value) != VALUE_STRING || value->pRefString == nullptr) return nullptr;
  return value->pRefString->Text();
}

namespace {
constexpr int32_t kShownElements = 30;
constexpr int kDepthLimit = 64;  // a cyclic array must not exhaust the stack

void Dump(IConsole* console, const RValue* value, int depth) {
  if (value->kind == VALUE_UNSET) {
    console->Output("unset");
    return;
  }
  if (value->kind > KIND_MASK) {
    console->Output("UNKNOWN TYPE!!!");
    return;
  }
  switch (value->kind) {
    case VALUE_REAL: {
      const double d = value->val;
      // Whole numbers in the 32-bit range print without decimals: 3.0 gives 3, while 2.5 gives
      // 2.500000. The range is tested before the cast, which would be undefined outside it; NaN
      // fails the test and takes the %f branch.
      if (d > -2147483649.0 && d < 2147483648.0 && static_cast<double>(static_cast<int32_t>(d)) == d)
        console->Output("%d", static_cast<int32_t>(d));
      else console->Output("%f", d);
      break;
    }
    case VALUE_STRING: {
      const char* text = GetRValueString(value);
      console->Output("\"%s\"", text != nullptr ? text : "");
      break;
    }
    case VALUE_ARRAY: {
      console->Output("{ ");
      const ScriptArray* array = value->pArray;
      // A null array, or one nested 64 levels down, prints as empty braces.
      if (array != nullptr && depth < kDepthLimit) {
        const int32_t shown = array->length < kShownElements ? array->length : kShownElements;
        for (int32_t i = 0; i < shown; ++i) {
          if (i > 0) console->Output(" ,");
          Dump(console, &array->items[i], depth + 1);
        }
        // An array of 31 shows elements 0 to 29 and then the dots.
        if (array->length > kShownElements) console->Output(" ... ");
      }
      console->Output(" }");
      break;
    }
    case VALUE_PTR: console->Output("%p", value->ptr); break;
    case VALUE_UNDEFINED: console->Output("undefined"); break;
    case VALUE_OBJECT: console->Output("[[Object %p]]", static_cast<void*>(value->pObj)); break;
    case VALUE_INT32:
    case VALUE_REF: console->Output("%d", value->v32); break;
    case VALUE_INT64: console->Output("%ld", static_cast<long>(value->v64)); break;
    case VALUE_BOOL: console->Output(value->val != 0.0 ? "true" : "false"); break;
    case VALUE_ITERATOR: console->Output("iterator"); break;
    default: console->Output("UNKNOWN TYPE!!!"); break;
  }
}
}  // namespace

void DumpRValue(IConsole* console, const RValue* value) {
  if (console == nullptr || value == nullptr) return;
  Dump(console, value, 0);
}
