#pragma once
// The text form of values: how numbers, booleans, references, arrays and
// structs look when a builtin needs a string. Text goes into a growable buffer
// the caller owns: a cursor at the terminating NUL, the block, its capacity.
#include <cstddef>
#include <cstdint>
#include "Files/Code/VM_State.h"

struct RValue;
struct RefCountedString;
struct QVObjectBase;

void RValueToString(char** cursor, char** data, int32_t* capacity, const RValue* value);
void AppendText(char** cursor, char** data, int32_t* capacity, const char* text);

// A text buffer that owns its block: freed however the print ends, also
// when a report unwinds through it as a script exception.
class TextBlock {
 public:
  explicit TextBlock(int32_t capacity);
  ~TextBlock();
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;

  // Appends the value's text form; false when the block could not be made.
  bool Append(const RValue* value);
  const char* Text() const { return data_ != nullptr ? data_ : ""; }
  size_t Length() const { return static_cast<size_t>(cursor_ - data_); }

 private:
  char* data_;
  char* cursor_;
  int32_t capacity_;
};

// A struct's members (then each prototype's) as "{ name : value, ... }",
// made into a new string in *result.
void StructToTextPlain(RValue* result, QVObjectBase* object);

// The pointers being printed, kept sorted for binary search.
void TextVisitedSet_Add(const void* p);
void TextVisitedSet_Remove(const void* p);
bool TextVisitedSet_Contains(const void* p);
int TextVisitedSet_Compare(const void* a, const void* b);
