/*
 * Builds the text form of a value by appending to a growable buffer. RValueToString picks a
 * printer by kind; arrays call back into it for each element, and structs run their toString
 * method. Two pieces of shared state steer the recursion: a sorted set of the containers being
 * printed, which stops cycles, and a nesting depth, which decides whether strings get quotes.
 * Scope guards change both, so they are restored when an error unwinds. TextBlock wraps the same
 * calls around a buffer it owns.
 */
#include "Files/Code/Code_Text.h"

#include "Files/ScriptObject/StructText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_ScopedCount.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/Code_WalkRoom.h"
#include "Files/Game/Game_Assets.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

namespace {

// Sorted by address and free of duplicates; its count is also the number of containers open in the
// current print, which the array and struct printers limit.
struct VisitedSet {
  const void** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
VisitedSet g_Visited;

// Index of p, or -(insertion point) - 1.
int32_t VisitedSearch(const void* p) {
  int32_t lo = 0, hi = g_Visited.count - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int c = TextVisitedSet_Compare(g_Visited.items[mid], p);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  // The extra -1 keeps "insert at 0" distinct from "found at 0". Searching {10, 20, 30} for 25
  // ends with lo = 2 and returns -3, which TextVisitedSet_Add turns back into 2.
  return -lo - 1;
}

// Grows so that used + n bytes and a terminator fit.
void Reserve(char** cursor, char** data, int32_t* capacity, int64_t n) {
  // Kept as an offset because the reallocation may move the block, after which the old cursor
  // would point into freed memory.
  int64_t used = *cursor - *data;
  if (used + n + 1 <= *capacity) return;
  int64_t grown = static_cast<int64_t>(*capacity) * 2;
  // Doubling alone may not cover a long text: with capacity 16, 10 bytes used and n = 30, 32 is
  // too small and 42 is taken.
  if (grown < used + n + 2) grown = used + n + 2;
  *data = static_cast<char*>(MemoryManager::Realloc(*data, static_cast<uint64_t>(grown), __FILE__, __LINE__, false));
  *capacity = static_cast<int32_t>(grown);
  *cursor = *data + used;
}

// Leaves the cursor on the new NUL, so the block is a complete C string after each append and the
// next one overwrites the terminator.
void AppendBytes(char** cursor, char** data, int32_t* capacity, const char* text, size_t n) {
  Reserve(cursor, data, capacity, static_cast<int64_t>(n));
  std::memcpy(*cursor, text, n);
  *cursor += n;
  **cursor = '\0';
}

// Keeps the visited set and the nesting depth right when a report unwinds
// through a print (an element's error, a throwing toString).
class NestingGuard {
 public:
  explicit NestingGuard(const void* p) : p_(p) {
    TextVisitedSet_Add(p);
    ++g_TextNestingDepth;
  }
  ~NestingGuard() {
    TextVisitedSet_Remove(p_);
    --g_TextNestingDepth;
  }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  const void* p_;
};

// Sets the nesting depth to 0 while a toString method runs, so values which that method prints are
// formatted as top-level text, with strings unquoted. The saved depth comes back on unwinding too.
class DepthOverride {
 public:
  DepthOverride() : saved_(g_TextNestingDepth) { g_TextNestingDepth = 0; }
  ~DepthOverride() { g_TextNestingDepth = saved_; }
  DepthOverride(const DepthOverride&) = delete;
  DepthOverride& operator=(const DepthOverride&) = delete;

 private:
  int32_t saved_;
};

// Owns one value and releases it at the end of the scope, also on unwinding. The constructor makes
// it a complete value at once, so the destructor has something valid to free even if nothing was
// stored.
class ValueHolder {
 public:
  explicit ValueHolder(uint32_t kind) {
    v.v64 = 0;
    v.flags = 0;
    v.kind = kind;
  }
  ~ValueHolder() { FreeRValue(&v); }
  ValueHolder(const ValueHolder&) = delete;
  ValueHolder& operator=(const ValueHolder&) = delete;
  RValue v;
};

void AppendArray(char** cursor, char** data, int32_t* capacity, const RValue* value) {
  ScriptArray* array = value->pArray;
  // Past the print depth, or the stack's room, the nesting is printed as a
  // repeat would be.
  if (array == nullptr || g_Visited.count >= kValueWalkMaxDepth || !ValueWalkHasRoom() ||
      TextVisitedSet_Contains(array)) {
    AppendText(cursor, data, capacity, "\"Warning: recursive array found\"");
    return;
  }
  // Entered before the elements are read, so an element that leads back to this array is caught.
  // It leaves the set afterwards, so one array listed twice side by side prints in full both
  // times.
  NestingGuard guard(array);
  AppendText(cursor, data, capacity, "[ ");
  // The length is read again on each round, because printing an element may run a toString method
  // that changes the array.
  for (int32_t i = 0; i < array->length; ++i) {
    if (i > 0) AppendText(cursor, data, capacity, ",");
    ValueHolder element(VALUE_UNDEFINED);
    GetVariableArrayElement(&element.v, const_cast<RValue*>(value), nullptr, i, false, false);
    RValueToString(cursor, data, capacity, &element.v);
  }
  AppendText(cursor, data, capacity, " ]");
}

void AppendStruct(char** cursor, char** data, int32_t* capacity, const RValue* value) {
  QVObjectBase* object = value->pObj;
  if (object == nullptr) {
    AppendText(cursor, data, capacity, "null");
    return;
  }
  if (g_Visited.count >= kValueWalkMaxDepth || !ValueWalkHasRoom() || TextVisitedSet_Contains(object)) {
    AppendText(cursor, data, capacity, "\"Warning: recursive struct found\"");
    return;
  }
  NestingGuard guard(object);
  // Stays unset when the name has no id or the lookup finds nothing, and then the callable test
  // below ends the print with no text added.
  ValueHolder method(VALUE_UNSET);
  int32_t id = Variable_GetId("toString");
  if (id >= 0) Variable_GetValue(object, id, ARRAY_INDEX_NONE, &method.v, 0, 0);
  if (!JS_IsCallable(&method.v)) return;
  // Declared after the guard so that it is undone first: from depth 0 the guard makes 1, this sets
  // 0, then 1 is restored and the guard returns it to 0.
  DepthOverride depth;
  ValueHolder result(VALUE_UNDEFINED);
  // Self is the struct, or the method's bound self when it has one.
  CallBoundMethod(object, object, &result.v, &method.v, 0, nullptr);
  // Only a string result is used, and it is appended without quotes even inside an array.
  if (GetRValueKind(&result.v) == VALUE_STRING) {
    const char* text = RValueStringText(&result.v);
    if (text != nullptr) AppendText(cursor, data, capacity, text);
  }
}

// An asset with a known name prints that name after its type; other references, and assets without
// a name, print the index instead.
void AppendReference(char** cursor, char** data, int32_t* capacity, const RValue* value) {
  RefKind type = RefTypeOf(value);
  int32_t index = RefIndexOf(value);
  const char* typeName = GetRefTypeName(type);
  char buf[64];
  if (RefGroupOf(type) == RefGroup::Asset && index >= 0) {
    const char* name = GetAssetName(index, RefAssetKind(type));
    if (name != nullptr) {
      AppendText(cursor, data, capacity, "ref ");
      AppendText(cursor, data, capacity, typeName);
      AppendText(cursor, data, capacity, " ");
      AppendText(cursor, data, capacity, name);
      return;
    }
  }
  std::snprintf(buf, sizeof buf, "ref %s %d", typeName, index);
  AppendText(cursor, data, capacity, buf);
}

void AppendNumber(char** cursor, char** data, int32_t* capacity, double d) {
  // Room for the longest "%.2f" text: the largest double has 309 digits before the point, 313
  // characters with sign and decimals.
  char buf[400];
  // NaN and the infinities are dealt with first; like out-of-range numbers they must not reach the
  // cast to int64_t, which would be undefined. Past these tests 5.0 prints as "5" and 2.5 as
  // "2.50".
  if (std::isnan(d)) {
    AppendText(cursor, data, capacity, "NaN");
    return;
  }
  if (std::isinf(d)) {
    AppendText(cursor, data, capacity, d < 0 ? "-inf" : "inf");
    return;
  }
  // Whole numbers print without decimals; outside the 64-bit range they
  // cannot be whole in that sense and print with two. -2^63 is in range.
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<double>(static_cast<int64_t>(d)) == d)
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(static_cast<int64_t>(d)));
  else std::snprintf(buf, sizeof buf, "%.2f", d);
  AppendText(cursor, data, capacity, buf);
}

}  // namespace

int TextVisitedSet_Compare(const void* a, const void* b) {
  // Ordering unrelated pointers with < is unspecified in C++; as integers they have one consistent
  // order, which the binary search depends on.
  uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

void TextVisitedSet_Add(const void* p) {
  if (g_Visited.count >= g_Visited.capacity) {
    // Capacities run 10, 15, 22 and so on, by half each time.
    int32_t capacity = g_Visited.capacity < 10 ? 10 : g_Visited.capacity + g_Visited.capacity / 2;
    void* items = g_Visited.items;
    MemoryManager::ReallocPtr(items, sizeof(void*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__);
    if (items == nullptr) return;
    g_Visited.items = static_cast<const void**>(items);
    g_Visited.capacity = capacity;
  }
  int32_t at = VisitedSearch(p);
  if (at >= 0) return;  // already present: a pointer is in the set once
  at = -at - 1;
  std::memmove(&g_Visited.items[at + 1], &g_Visited.items[at],
               sizeof(void*) * static_cast<size_t>(g_Visited.count - at));
  g_Visited.items[at] = p;
  ++g_Visited.count;
}

// Closes the gap so the order holds. A pointer that is absent leaves the set unchanged and only
// writes a console line.
void TextVisitedSet_Remove(const void* p) {
  int32_t at = VisitedSearch(p);
  if (at < 0) {
    ErrorConsole->Output("This should not happen\n");
    return;
  }
  std::memmove(&g_Visited.items[at], &g_Visited.items[at + 1],
               sizeof(void*) * static_cast<size_t>(g_Visited.count - at - 1));
  --g_Visited.count;
}

bool TextVisitedSet_Contains(const void* p) { return g_Visited.count > 0 && VisitedSearch(p) >= 0; }

void AppendText(char** cursor, char** data, int32_t* capacity, const char* text) {
  if (text == nullptr) return;
  AppendBytes(cursor, data, capacity, text, std::strlen(text));
}

void RValueToString(char** cursor, char** data, int32_t* capacity, const RValue* value) {
  const ScopedCount entry(g_RValueToStringCount);
  char buf[64];
  switch (GetRValueKind(value)) {
    case VALUE_REAL: AppendNumber(cursor, data, capacity, value->val); break;
    case VALUE_STRING: {
      const char* text = RValueStringText(value);
      if (text == nullptr) break;
      // Quotes appear only inside a container: the string a prints as a, but an array holding it
      // prints as [ "a" ].
      if (g_TextNestingDepth > 0) {
        AppendText(cursor, data, capacity, "\"");
        AppendText(cursor, data, capacity, text);
        AppendText(cursor, data, capacity, "\"");
      } else {
        AppendText(cursor, data, capacity, text);
      }
      break;
    }
    case VALUE_ARRAY: AppendArray(cursor, data, capacity, value); break;
    case VALUE_PTR:
      if (value->ptr == nullptr) {
        AppendText(cursor, data, capacity, "null");
      } else {
        std::snprintf(buf, sizeof buf, "%p", value->ptr);
        AppendText(cursor, data, capacity, buf);
      }
      break;
    case VALUE_UNDEFINED: AppendText(cursor, data, capacity, "undefined"); break;
    case VALUE_OBJECT: AppendStruct(cursor, data, capacity, value); break;
    case VALUE_INT32:
      std::snprintf(buf, sizeof buf, "%d", value->v32);
      AppendText(cursor, data, capacity, buf);
      break;
    case VALUE_INT64:
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value->v64));
      AppendText(cursor, data, capacity, buf);
      break;
    // A boolean keeps its value in the double member and prints as a digit, not as a word.
    case VALUE_BOOL: AppendText(cursor, data, capacity, value->val != 0.0 ? "1" : "0"); break;
    case VALUE_REF: AppendReference(cursor, data, capacity, value); break;
    case VALUE_UNSET: QVError("STRING argument is unset"); break;
    default: break;  // vectors, accessors, null and iterators have no text
  }
}

void StructToTextPlain(RValue* result, QVObjectBase* object) { StructText_Build(result, object); }

// Members initialise in declaration order, so data_ is set before cursor_ and capacity_ read it. A
// failed allocation leaves capacity 0, and Append then refuses.
TextBlock::TextBlock(int32_t capacity)
    : data_(static_cast<char*>(MemoryManager::Alloc(static_cast<uint64_t>(capacity), __FILE__, __LINE__, true))),
      cursor_(data_),
      capacity_(data_ != nullptr ? capacity : 0) {}

TextBlock::~TextBlock() {
  if (data_ != nullptr) MemoryManager::Free(data_);
}

bool TextBlock::Append(const RValue* value) {
  if (data_ == nullptr) return false;
  // The members' own addresses are passed, so growth updates them in place; a pointer taken
  // earlier from Text() may be stale after this call.
  RValueToString(&cursor_, &data_, &capacity_, value);
  return true;
}
