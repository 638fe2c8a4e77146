/*
 * Lets scripts read and write a nine-slice's borders, enabled flag and tile modes through pairs of
 * native callbacks. The init function hands the table of pairs to the object layer, along with a
 * prototype pointer that is kept here between calls. Each callback first turns the script object
 * into a NineSlice by its kind, and returns the result untouched if that fails. Getters find the
 * array index in args[0]; setters find the new value there and the index in args[1]. Writing a
 * border or a tile mode marks the geometry dirty.
 */
#include "Files/Sprite/NineSlice_Properties.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Sprite/NineSlice.h"

namespace {

// Bounds both the index check and the whole-array copy, and must agree with the five elements
// GetTileMode lists by hand.
constexpr int32_t kModes = 5;

QVObjectBase* s_Prototype = nullptr;
// Registry slot of the prototype, -1 until one has been made; it lets a later call ask whether the
// pointer is still registered.
int32_t s_PrototypeSlot = -1;

NineSlice* Settings(QVObjectBase* self) {
  // The kind test is what permits the static_cast: another kind of object would be read with the
  // wrong layout.
  return self != nullptr && self->m_kind == OBJECT_KIND_NINESLICE ? static_cast<NineSlice*>(self) : nullptr;
}

void Number(RValue* result, double d) {
  // The result may still hold an earlier value, so that is released before the number overwrites
  // it.
  FreeRValue(result);
  SetRValueReal(result, d);
}

// A plain property read or written with an index is refused.
bool Indexed(const RValue* index) {
  if (PropertyArgumentIndex(index, ARRAY_INDEX_NONE) == ARRAY_INDEX_NONE) return false;
  QVError("trying to index a property which is not an array");
  return true;
}

// The field is a template argument, so each border gets a function of its own with the plain
// signature the table needs.
template <int32_t NineSlice::*Field>
RValue* GetBorder(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue** args) {
  NineSlice* s = Settings(self);
  if (s == nullptr || Indexed(args[0])) return result;
  Number(result, s->*Field);
  return result;
}

template <int32_t NineSlice::*Field>
RValue* SetBorder(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue** args) {
  NineSlice* s = Settings(self);
  if (s == nullptr || Indexed(args[1])) return result;
  s->*Field = RValueToInt32(args[0]);
  s->geometryDirty = true;
  return result;
}

RValue* GetEnabled(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue** args) {
  NineSlice* s = Settings(self);
  if (s == nullptr || Indexed(args[0])) return result;
  Number(result, s->enabled ? 1.0 : 0.0);
  return result;
}

// The cache does not depend on whether the sprite is drawn sliced.
RValue* SetEnabled(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue** args) {
  NineSlice* s = Settings(self);
  if (s == nullptr || Indexed(args[1])) return result;
  s->enabled = RValueToBool(args[0]);
  return result;
}

// The index stays 64-bit until it has been compared: narrowed first, 4294967296 would become 0 and
// pass.
bool ModeIndexInRange(int64_t index) {
  if (index >= 0 && index < kModes) return true;
  QVError("trying to access index %d from an array with %d elements", static_cast<int32_t>(index), kModes);
  return false;
}

RValue* GetTileMode(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue** args) {
  NineSlice* s = Settings(self);
  if (s == nullptr) return result;
  const int64_t index = PropertyArgumentIndex(args[0], ARRAY_INDEX_NONE);
  if (index == ARRAY_INDEX_NONE) {
    FreeRValue(result);
    MakeRealArrayResult(result, {static_cast<double>(s->tileModes[0]), static_cast<double>(s->tileModes[1]),
                                 static_cast<double>(s->tileModes[2]), static_cast<double>(s->tileModes[3]),
                                 static_cast<double>(s->tileModes[4])});
    return result;
  }
  if (ModeIndexInRange(index)) Number(result, s->tileModes[index]);
  return result;
}

RValue* SetTileMode(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue** args) {
  NineSlice* s = Settings(self);
  if (s == nullptr) return result;
  const int64_t index = PropertyArgumentIndex(args[1], ARRAY_INDEX_NONE);
  if (index != ARRAY_INDEX_NONE) {
    if (!ModeIndexInRange(index)) return result;
    s->tileModes[index] = RValueToInt32(args[0]);
    s->geometryDirty = true;
    return result;
  }
  if (GetRValueKind(args[0]) != VALUE_ARRAY) return result;
  const ScriptArray* array = args[0]->pArray;
  const int32_t length = array != nullptr ? array->length : 0;
  // A null array counts as length 0 above, so it is refused here before its items are touched.
  if (length <= 0) {
    QVError("Array passed to tilemode property is too small - should have %d elements", kModes);
    return result;
  }
  if (array->items == nullptr) {
    QVError("Invalid array passed to tilemode property");
    return result;
  }
  // Refused before the copy starts, so a short array changes no mode; elements past the fifth are
  // ignored.
  if (length < kModes) {
    QVError("Array passed to tilemode property is too small - should have %d elements", kModes);
    return result;
  }
  // Bad elements are replaced one by one instead of failing the write: {0, 7, 2, 1, 4} is stored
  // as 0, 0, 2, 1, 4, with one console line naming the 7.
  for (int32_t i = 0; i < kModes; ++i) {
    int32_t mode = RValueToInt32(&array->items[i]);
    if (mode < 0 || mode > 4) {
      ErrorConsole->Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                           mode);
      mode = 0;
    }
    s->tileModes[i] = mode;
    s->geometryDirty = true;
  }
  return result;
}

// Each row is name, getter, setter; the pointer types are erased, so a swapped pair would still
// compile.
const QVObjectBase::NativeProperty kProperties[] = {
    {"left", reinterpret_cast<void*>(&GetBorder<&NineSlice::left>),
     reinterpret_cast<void*>(&SetBorder<&NineSlice::left>)},
    {"top", reinterpret_cast<void*>(&GetBorder<&NineSlice::top>), reinterpret_cast<void*>(&SetBorder<&NineSlice::top>)},
    {"right", reinterpret_cast<void*>(&GetBorder<&NineSlice::right>),
     reinterpret_cast<void*>(&SetBorder<&NineSlice::right>)},
    {"bottom", reinterpret_cast<void*>(&GetBorder<&NineSlice::bottom>),
     reinterpret_cast<void*>(&SetBorder<&NineSlice::bottom>)},
    {"enabled", reinterpret_cast<void*>(&GetEnabled), reinterpret_cast<void*>(&SetEnabled)},
    {"tilemode", reinterpret_cast<void*>(&GetTileMode), reinterpret_cast<void*>(&SetTileMode)},
};

}  // namespace

void NineSlice_InitScriptInterface(NineSlice* settings) {
  // The object layer may have been reset since the prototype was made.
  if (s_Prototype != nullptr &&
      !(KRL_ObjectStillRegistered(s_Prototype, &s_PrototypeSlot) && s_Prototype->m_class != nullptr &&
        std::strcmp(s_Prototype->m_class, "NineSlicePrototype") == 0))
    s_Prototype = nullptr;
  // Noted before the call below, which gets the prototype pointer by address and may fill it in;
  // the slot is then recorded just for a new prototype.
  const bool fresh = s_Prototype == nullptr;
  QVObjectBase::InitNativeStruct(settings, &s_Prototype, "NineSlice", "NineSlicePrototype", kProperties,
                                 static_cast<int32_t>(sizeof kProperties / sizeof kProperties[0]));
  if (fresh && s_Prototype != nullptr) s_PrototypeSlot = s_Prototype->m_slot;
}
