/*
 * Holds independent helpers for numbers, script values and text, where appending and formatting
 * build the new text first and replace the target only on success.
 */
#include "Files/Base/Common.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

float WrapFloat(float value, float n) {
  if (n <= 0.0f || (value >= 0.0f && value < n)) return value;
  // The inner fmod keeps the sign of value, so n is added and a second fmod brings the sum back
  // under n: for n 360, -30 becomes 330 and 370 becomes 10.
  return std::fmod(std::fmod(value, n) + n, n);
}

namespace {

// NaN yields the other argument; of two equal values the one without the
// sign bit wins.
float MaxOf(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  if (a == b) return std::signbit(a) ? b : a;
  return a > b ? a : b;
}

float ColumnLength(const float m[4][4], int c) {
  return std::sqrt(m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c]);
}

}  // namespace

// Only the upper 3x3 part counts, so a translation in the fourth row does not change the result.
float Matrix_MaxAxisScale(const float m[4][4]) {
  return MaxOf(MaxOf(ColumnLength(m, 0), ColumnLength(m, 1)), ColumnLength(m, 2));
}

void SetRValueStringFromRecord(RValue* v, const RefCountedString* record) {
  SetRValueString(v, record != nullptr ? record->Text() : "");
}

void CreateRValueStringFromRecord(RValue* v, const RefCountedString* record) {
  v->flags = 0;
  CreateRValueString(v, record != nullptr ? record->Text() : "");
}

void CreateRValueStruct(RValue* v) {
  // Whatever v held is overwritten without being released, so v must not own anything on entry.
  v->flags = 0;
  v->kind = VALUE_OBJECT;
  v->pObj = QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
}

char* ConcatStrings(const char* a, const char* b) {
  if (a == nullptr) return DuplicateString(b);
  if (b == nullptr) return DuplicateString(a);
  const size_t la = strlen(a);
  const size_t lb = strlen(b);
  char* text = static_cast<char*>(MemoryManager::CheckedAlloc(la + lb + 1, __FILE__, __LINE__, false));
  if (text == nullptr) return nullptr;
  memcpy(text, a, la);
  memcpy(text + la, b, lb + 1);
  return text;
}

void RValueStringAppend(RValue* v, const RValue* second) {
  RefCountedString* first = GetRValueKind(v) == VALUE_STRING ? v->pRefString : nullptr;
  const RefCountedString* other = GetRValueKind(second) == VALUE_STRING ? second->pRefString : nullptr;
  const size_t la = first != nullptr ? static_cast<size_t>(first->Length()) : 0;
  const size_t lb = other != nullptr ? static_cast<size_t>(other->Length()) : 0;
  // The length is stored as int32_t and the terminator needs one byte more, so a longer sum is
  // refused with v unchanged.
  if (la + lb > static_cast<size_t>(INT32_MAX) - 1) {
    MemoryManager::ReportOutOfMemory(la + lb + 1);
    return;
  }
  char* text = static_cast<char*>(MemoryManager::CheckedAlloc(la + lb + 1, __FILE__, __LINE__, false));
  void* mem =
      text != nullptr ? MemoryManager::CheckedAlloc(sizeof(RefCountedString), __FILE__, __LINE__, false) : nullptr;
  if (mem == nullptr) {
    MemoryManager::Free(text);
    return;
  }
  // Both texts are copied before the old one is released, so v and second may be the same value.
  if (la > 0) memcpy(text, first->Text(), la);
  if (lb > 0) memcpy(text + la, other->Text(), lb);
  text[la + lb] = '\0';
  RefCountedString* record = ::new (mem) RefCountedString(text, static_cast<int32_t>(la + lb));
  // Anything but a string (an array, a struct) is released as usual.
  if (first == nullptr) FreeRValue(v);
  else ReleaseRefString(first);
  v->pRefString = record;
  v->kind = VALUE_STRING;
}

size_t BoundedStringLength(const char* bytes, size_t n) {
  // The search stops at n, so bytes needs no terminator: ab, a zero and cd with n 5 gives 2, and
  // no zero gives n.
  const void* zero = memchr(bytes, 0, n);
  return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : n;
}

bool FormatText(std::string* out, const char* format, va_list args) {
  va_list copy;
  // The measuring call uses up its argument list, so it gets a copy and args stays fresh for the
  // real one.
  va_copy(copy, args);
  const int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return false;
  // One byte extra for the terminator vsnprintf writes, dropped by the resize below.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  *out = std::move(text);
  return true;
}
