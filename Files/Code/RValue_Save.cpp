#include "Files/Code/RValue_Save.h"

#include <memory>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_WalkRoom.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Platform/MemoryManager.h"

namespace {

// Fixed-size fields go through the buffer's scratch value, so the typed write
// sees a plain number or word and no getter conversion applies.
void WriteNumber(IBuffer* buffer, int32_t dataType, double d) {
  RValue* s = &buffer->scratch;
  FreeRValue(s);
  s->val = d;
  s->flags = 0;
  s->kind = VALUE_REAL;
  buffer->Write(dataType, s);
}

void WriteWord(IBuffer* buffer, int64_t word) {
  RValue* s = &buffer->scratch;
  FreeRValue(s);
  s->v64 = word;
  s->flags = 0;
  s->kind = VALUE_INT64;
  buffer->Write(BUFFER_U64, s);
}

// The arrays being written, outermost first: one met again inside itself is
// written empty, as the depth limit writes, so two self references do not
// double the writes at every level.
struct SavePath {
  const ScriptArray* arrays[SAVED_VALUE_MAX_DEPTH];
  int32_t depth = 0;

  bool Holds(const ScriptArray* array) const {
    for (int32_t i = 0; i < depth; ++i)
      if (arrays[i] == array) return true;
    return false;
  }
};

void Save(RValue* value, IBuffer* buffer, SavePath* path) {
  const uint32_t kind = GetRValueKind(value);
  WriteNumber(buffer, BUFFER_U32, static_cast<double>(kind));
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: WriteNumber(buffer, BUFFER_F64, value->val); break;
    case VALUE_STRING: {
      const char* text = value->pRefString != nullptr ? value->pRefString->text : nullptr;
      buffer->WriteString(text);
      break;
    }
    case VALUE_ARRAY: {
      ScriptArray* array = value->pArray;
      // Deep in native callbacks the stack may end first: what it cannot
      // hold is written empty, as past the depth limit.
      if (array == nullptr || path->depth >= SAVED_VALUE_MAX_DEPTH || !ValueWalkHasRoom() || path->Holds(array)) {
        Buffer_WriteInt32(buffer, 0);
        break;
      }
      Buffer_WriteInt32(buffer, array->length);
      path->arrays[path->depth++] = array;
      for (int32_t i = 0; i < array->length; ++i) Save(&array->items[i], buffer, path);
      --path->depth;
      break;
    }
    case VALUE_PTR: WriteWord(buffer, static_cast<int64_t>(reinterpret_cast<uintptr_t>(value->ptr))); break;
    case VALUE_INT32: Buffer_WriteInt32(buffer, value->v32); break;
    case VALUE_INT64:
    case VALUE_REF: WriteWord(buffer, value->v64); break;
    default: break;
  }
}

// Bytes a read can still take. A wrap buffer never runs out, but it cannot
// hold more distinct saved data than its size.
int64_t BytesLeft(const IBuffer* buffer) {
  if (buffer->type == BUFFER_WRAP) return buffer->size;
  int64_t left = static_cast<int64_t>(buffer->size) - buffer->position;
  return left > 0 ? left : 0;
}

bool ReadField(IBuffer* buffer, int32_t dataType, RValue* out) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_REAL;
  if (BytesLeft(buffer) < Buffer_SizeOf(dataType)) return false;
  return buffer->Read(dataType, out) == BUFFER_OK;
}

bool Load(RValue* value, IBuffer* buffer, int32_t depth) {
  RValue field;
  if (!ReadField(buffer, BUFFER_S32, &field)) return false;
  const uint32_t kind = static_cast<uint32_t>(field.v32);
  // Kinds are 24-bit; anything else is not a saved value.
  if (kind > VALUE_REF && kind != VALUE_UNSET) return false;

  value->v64 = 0;
  value->flags = 0;
  value->kind = kind;
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      if (!ReadField(buffer, BUFFER_F64, &field)) return false;
      value->val = field.val;
      return true;
    case VALUE_INT32:
      if (!ReadField(buffer, BUFFER_S32, &field)) return false;
      value->v64 = static_cast<uint32_t>(field.v32);
      return true;
    case VALUE_INT64:
    case VALUE_REF:
      if (!ReadField(buffer, BUFFER_U64, &field)) return false;
      value->v64 = field.v64;
      return true;
    case VALUE_PTR:
      // An address of the run that saved it: never trusted.
      if (!ReadField(buffer, BUFFER_U64, &field)) return false;
      SetRValueUndefined(value);
      return true;
    case VALUE_STRING: {
      SetRValueUndefined(value);
      if (BytesLeft(buffer) < 1) return false;
      // A text that runs to the end without its terminator is cut short:
      // the read then leaves the position past the end.
      if (buffer->Read(BUFFER_STRING, &field) != BUFFER_OK || GetRValueKind(&field) != VALUE_STRING ||
          (buffer->type != BUFFER_WRAP && buffer->position > buffer->size)) {
        FreeRValue(&field);
        return false;
      }
      // The read made a record of its own; the value takes it over.
      *value = field;
      return true;
    }
    case VALUE_ARRAY: {
      SetRValueUndefined(value);
      if (depth >= SAVED_VALUE_MAX_DEPTH || !ValueWalkHasRoom()) return false;
      if (!ReadField(buffer, BUFFER_S32, &field)) return false;
      const int32_t count = field.v32;
      // Every element takes at least its 4-byte kind.
      if (count < 0 || count > BytesLeft(buffer) / 4) return false;
      ScriptArray* array = AllocScriptArray();
      if (array == nullptr) return false;
      value->pArray = array;
      value->kind = VALUE_ARRAY;
      GC_WriteBarrier(GetContextStackTop(), array->holder);
      if (count == 0) return true;
      auto* items = static_cast<RValue*>(
          MemoryManager::Alloc(sizeof(RValue) * static_cast<uint64_t>(count), __FILE__, __LINE__, true));
      if (items == nullptr) return false;
      array->items = items;
      array->capacity = count;
      array->length = count;
      // Elements are charged to this array while they load.
      PushContextStack(array->holder);
      bool ok = true;
      for (int32_t i = 0; i < count && ok; ++i) ok = Load(&items[i], buffer, depth + 1);
      PopContextStack();
      return ok;
    }
    case VALUE_OBJECT: {
      // Members are not saved; a struct without an object would be dereferenced
      // later, so it comes back as an empty one.
      SetRValueUndefined(value);
      JS_NewStruct(value);
      if (GetRValueKind(value) != VALUE_OBJECT) return false;
      GC_WriteBarrier(GetContextStackTop(), value->pObj);
      return true;
    }
    default:
      // Kinds without payload (undefined, unset...) load with an empty one.
      return true;
  }
}

}  // namespace

void SaveRValue(RValue* value, IBuffer* buffer) {
  if (value == nullptr || buffer == nullptr) return;
  auto path = std::make_unique<SavePath>();
  Save(value, buffer, path.get());
}

bool LoadRValue(RValue* value, IBuffer* buffer) {
  if (value == nullptr) return false;
  FreeRValue(value);
  SetRValueUndefined(value);
  if (buffer == nullptr) return false;
  if (Load(value, buffer, 0)) return true;
  // What a failed read built belongs to the collector now.
  FreeRValue(value);
  SetRValueUndefined(value);
  return false;
}
