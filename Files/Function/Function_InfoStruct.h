#pragma once
// A struct a builtin answers with, built member by member (the info
// builtins of rooms and particles).
#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/ScriptObject/QVObjectBase.h"

struct InfoStruct {
  QVObjectBase* object;
  void Real(const char* name, double v) { QVObjectBase::AddReal(object, name, v); }
  void Bool(const char* name, bool v) { QVObjectBase::AddBool(object, name, v); }
  void String(const char* name, const char* v) { QVObjectBase::AddString(object, name, v != nullptr ? v : ""); }
  void Ref(const char* name, RefKind type, int32_t index) {
    QVObjectBase::AddReference(
        object, name, static_cast<int64_t>((static_cast<uint64_t>(type) << 32) | static_cast<uint32_t>(index)));
  }
  // Takes the value over.
  void Value(const char* name, RValue* v) {
    QVObjectBase::AddRValue(object, name, v, ERV_Default);
    FreeRValue(v);
  }
};
