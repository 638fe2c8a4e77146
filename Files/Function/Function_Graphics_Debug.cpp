// The debug-view builtins: views, sections and controls of the overlay, the
// debug references they read, and the fonts scripts add to the overlay.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RefString.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Debug/Overlay/DbgControls.h"
#include "Files/Debug/Overlay/DbgRef.h"
#include "Files/Debug/Overlay/DbgViews.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Debug/Overlay/Overlay_Render.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Platform/MemoryManager.h"

namespace {

// The count is tested before the value, so a short call does not read past args. An explicit
// undefined counts as missing, which lets scripts skip a middle argument and still give later
// ones.
bool Given(int32_t argc, const RValue* args, int i) {
  return argc > i && GetRValueKind(&args[i]) != VALUE_UNDEFINED;
}

// The text form of any value; "" when absent.
std::string TextOf(int32_t argc, const RValue* args, int i) {
  if (!Given(argc, args, i)) return "";
  bool owned = false;
  const char* text = ValueToNewText(&args[i], &owned);
  std::string copy = text != nullptr ? text : "";
  // The conversion may return text it allocated or text that belongs to the value; the owned flag
  // tells which, and the former is freed once the copy is made.
  if (owned) QVFree(const_cast<char*>(text));
  return copy;
}

// A label argument: a string's text, else none (the reference's name).
const char* LabelOf(int32_t argc, const RValue* args, int i) {
  // Numbers are not turned into text here, unlike in TextOf. The pointer is not a copy, so it must
  // not be used after the argument's string is gone.
  if (argc <= i || GetRValueKind(&args[i]) != VALUE_STRING) return nullptr;
  return RValueStringText(&args[i]);
}

void SetPointer(RValue* result, void* p) {
  // Releases whatever result held before it is overwritten. Zeroing v64 before the pointer is
  // stored leaves no old bits behind where a pointer is narrower than 64 bits. The kind set here
  // is the one PointerArg accepts when a script hands the pointer back.
  FreeRValue(result);
  result->v64 = 0;
  result->ptr = p;
  result->flags = 0;
  result->kind = VALUE_PTR;
}

const void* PointerArg(int32_t argc, const RValue* args) {
  // Anything but a pointer value becomes null, so a number or a string passed as a view, section
  // or control is looked up as null and not reinterpreted as an address.
  return argc > 0 && GetRValueKind(&args[0]) == VALUE_PTR ? args[0].ptr : nullptr;
}

// A reference argument read and checked against the table's capacity; the
// message names the argument's position counted from 1. -1 makes nothing.
int32_t CheckedRef(RValue* args, int i) {
  const int32_t r = QVGRef(args, i, RefKind::DbgRef);
  // With a capacity of 64, 0 to 63 pass. This proves that the number fits the table, not that the
  // slot holds a reference.
  if (r < 0 || r >= g_DbgRefs.capacity) {
    QVError("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), i + 1,
            GetRefTypeName(RefKind::DbgRef), r, g_DbgRefs.capacity);
    return -1;
  }
  return r;
}

// One control per reference (each element of an array in order); the result
// is the last control made, a null pointer when an index named no
// reference, and stays undefined when no index passed the check.
template <class Make>
void EachRef(RValue* result, RValue* args, int i, Make make) {
  // Tells apart two cases in which last is null: no index passed the check, or an index passed and
  // make returned null. Only the second writes result.
  bool tried = false;
  DbgControl* last = nullptr;
  auto one = [&](RValue* values, int at) {
    const int32_t r = CheckedRef(values, at);
    // A bad element is skipped and the loop goes on: with [3, -1, 5] controls are made for 3 and
    // 5, and the result is the one for 5.
    if (r < 0) return;
    tried = true;
    // A null from a later element does not replace a control made earlier.
    if (DbgControl* c = make(r)) last = c;
  };
  if (GetRValueKind(&args[i]) == VALUE_ARRAY && args[i].pArray != nullptr) {
    ScriptArray* array = args[i].pArray;
    for (int32_t e = 0; e < array->length; ++e) one(array->items, e);
  } else {
    one(args, i);
  }
  if (tried) SetPointer(result, last);
}

// RealOr and IntOr give the fallback both for a missing argument and for undefined, by way of
// Given.
double RealOr(int32_t argc, RValue* args, int i, double fallback) {
  return Given(argc, args, i) ? QVGR(args, i) : fallback;
}
int32_t IntOr(int32_t argc, RValue* args, int i, int32_t fallback) {
  return Given(argc, args, i) ? QVGI32(args, i) : fallback;
}

// A callback argument: a callable value kept in a new hidden global with a
// reference to it, or a dbgref naming one. -1 when there is none.
int32_t CallbackRef(RValue* args, int i, const char* notFunction) {
  RValue* a = &args[i];
  const uint32_t kind = GetRValueKind(a);
  // Plain numbers are let through because they may be function ids; IsCallableValue then decides.
  // Other kinds, such as strings or undefined, give -1 without an error.
  const bool callableKind = kind == VALUE_REAL || kind == VALUE_OBJECT || kind == VALUE_INT32 ||
                            kind == VALUE_INT64 || (kind == VALUE_REF && RefTypeOf(a) == RefKind::Script);
  // A handle that is not a script is read as an existing debug reference, so no hidden global is
  // made for it.
  if (kind == VALUE_REF && !callableKind) return CheckedRef(args, i);
  if (!callableKind) return -1;
  if (!IsCallableValue(a)) {
    QVError("%s", notFunction);
    return -1;
  }
  char name[32];
  // The counter gives each callback its own global, for example @@DbgRef7@@ and then @@DbgRef8@@,
  // so a new button does not overwrite the callback of an older one. The longest possible number
  // still fits the 32 bytes.
  std::snprintf(name, sizeof name, "@@DbgRef%d@@", g_DbgCallbackCounter++);
  const int32_t id = Variable_GetOrAddId(name);
  if (GlobalObject == nullptr || id < 0) return -1;
  // A debug reference points at a variable, not at a value, so the callable has to be stored in
  // the global before the reference to it is created.
  Variable_SetValue(GlobalObject, id, ARRAY_INDEX_NONE, a);
  return DbgRef_Create(name, GlobalObject, id, ARRAY_INDEX_NONE);
}

// The index argument of ref_create: negative means the whole value.
int32_t IndexOf(RValue* args, int i) {
  const int32_t index = QVGI32(args, i);
  return index < 0 ? DBGREF_NO_INDEX : index;
}

int32_t RefFromDbgRef(int32_t argc, RValue* args) {
  const int32_t r = RefIndexOf(&args[0]);
  // This asks the table for the entry itself, which is stricter than the capacity test in
  // CheckedRef: an index with no entry is refused here before anything is derived from it.
  if (DbgRef_At(r) == nullptr) {
    QVError("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), 1,
            GetRefTypeName(RefKind::DbgRef), r, g_DbgRefs.count);
    return -1;
  }
  // With the source alone, the new reference covers its whole value.
  if (argc < 2) return DbgRef_CreateElement(r, DBGREF_NO_INDEX);
  RValue* a1 = &args[1];
  // The kind of the second argument picks the derivation: a debug reference supplies the index, a
  // string names a member, and anything else is read as an element number.
  switch (GetRValueKind(a1)) {
    case VALUE_REF:
      if (RefTypeOf(a1) != RefKind::DbgRef) {
        QVError("argument 1 invalid handle, expecting dbgref got %s", GetRefTypeName(RefTypeOf(a1)));
        return -1;
      }
      return DbgRef_CreateIndexed(r, RefIndexOf(a1));
    case VALUE_STRING: {
      // A name not seen before is given an id here, so a member can be named before other code has
      // used it. A third argument selects an element inside that member.
      const int32_t id = Variable_GetOrAddId(RValueStringText(a1));
      return DbgRef_CreateMember(r, id, argc > 2 ? IndexOf(args, 2) : DBGREF_NO_INDEX);
    }
    // The last case takes its index from the third argument when there is one, else from the
    // second: a reference followed by 4 gives element 4, and followed by -1 gives the whole value.
    default: return DbgRef_CreateElement(r, IndexOf(args, argc > 2 ? 2 : 1));
  }
}

int32_t RefFromTarget(CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  RValue* a0 = &args[0];
  if (GetRValueKind(a0) == VALUE_REF && RefTypeOf(a0) != RefKind::Instance && RefTypeOf(a0) != RefKind::Object)
    QVError("argument 0 invalid handle, expecting dbgref got %s", GetRefTypeName(RefTypeOf(a0)));
  QVObjectBase* target = nullptr;
  if (GetRValueKind(a0) == VALUE_OBJECT) {
    target = a0->pObj;
  } else {
    // Numbers and handles are resolved the way a with statement does it, relative to self and
    // other. Just the first instance is taken, so an object with several instances yields a
    // reference to one of them.
    WithIterator it;
    WithIterator_Init(&it, QVGI32(args, 0), self, other, 0);
    target = reinterpret_cast<QVObjectBase*>(WithIterator_NextTakingPart(&it));
  }
  // Reached both when no instance matched and when no variable was named.
  if (target == nullptr || argc < 2) {
    QVError("Unable to create a ref");
    return -1;
  }
  std::string name;
  int32_t id;
  // The reference needs the name as well as the id, so whichever one the script gave is used to
  // find the other. An id with no known name gets an empty one.
  if (GetRValueKind(&args[1]) == VALUE_STRING) {
    name = RValueStringText(&args[1]) != nullptr ? RValueStringText(&args[1]) : "";
    id = Variable_GetOrAddId(name.c_str());
  } else {
    id = QVGI32(args, 1);
    const char* known = Variable_GetName(id);
    name = known != nullptr ? known : "";
  }
  if (argc < 3) return DbgRef_Create(name.c_str(), target, id, DBGREF_NO_INDEX);
  // A handle as the third argument means the index comes from another reference; a plain number is
  // fixed now, with negatives meaning no index.
  if (GetRValueKind(&args[2]) == VALUE_REF)
    return DbgRef_CreateIndexedVariable(name.c_str(), target, id, RefIndexOf(&args[2]));
  return DbgRef_Create(name.c_str(), target, id, IndexOf(args, 2));
}

}  // namespace

void F_RefCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  if (argc < 1) {
    QVError("Unable to create a ref");
    return;
  }
  // The first argument decides the path: an existing debug reference is extended, and anything
  // else is treated as the owner of a variable.
  const bool fromRef = GetRValueKind(&args[0]) == VALUE_REF && RefTypeOf(&args[0]) == RefKind::DbgRef;
  const int32_t made = fromRef ? RefFromDbgRef(argc, args) : RefFromTarget(self, other, argc, args);
  // On failure result is left as it was, so the script does not get a handle with a negative
  // index.
  if (made >= 0) SetRValueRef(result, RefKind::DbgRef, made);
}

void F_DbgView(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const std::string name = TextOf(argc, args, 0);
  // A view starts hidden unless the script asks otherwise, while a section in F_DbgSection starts
  // open. Left-out positions are passed as -1 and a left-out size as 500 by 400.
  const bool visible = Given(argc, args, 1) && QVGB(args, 1);
  SetPointer(result, DbgView_Create(name.c_str(), visible, IntOr(argc, args, 2, -1), IntOr(argc, args, 3, -1),
                                    IntOr(argc, args, 4, 500), IntOr(argc, args, 5, 400)));
}

void F_DbgSection(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const std::string name = TextOf(argc, args, 0);
  const bool open = !Given(argc, args, 1) || QVGB(args, 1);
  SetPointer(result, DbgSection_Create(name.c_str(), open));
}

void F_DbgViewDelete(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The view, section and control handlers below share this pattern: the script passes back the
  // pointer it got at creation, and PointerArg filters it before the lookup.
  SetRValueBool(result, DbgViews_DeleteView(PointerArg(argc, args)));
}
void F_DbgViewExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueBool(result, DbgViews_FindView(PointerArg(argc, args)) != nullptr);
}
void F_DbgSectionDelete(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueBool(result, DbgViews_DeleteSection(PointerArg(argc, args)));
}
void F_DbgSectionExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueBool(result, DbgViews_FindSection(PointerArg(argc, args)) != nullptr);
}
void F_DbgControlDelete(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  DbgViews_DeleteControl(PointerArg(argc, args));
  SetRValueBool(result, false);
}
void F_DbgControlExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueBool(result, DbgViews_FindControl(PointerArg(argc, args)) != nullptr);
}
void F_DbgSetView(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueBool(result, DbgViews_SetView(PointerArg(argc, args)));
}
void F_DbgSetSection(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueBool(result, DbgViews_SetSection(PointerArg(argc, args)));
}

void F_DbgSameLine(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetPointer(result, DbgSameLine_Create());
}

void F_DbgSlider(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) return;
  const double minimum = RealOr(argc, args, 1, DBL_MIN), maximum = RealOr(argc, args, 2, DBL_MAX);
  // The label comes before the step in the argument list. The range, step and label are read once
  // and shared by the sliders made from an array of references.
  const double step = RealOr(argc, args, 4, -1.0);
  const char* label = LabelOf(argc, args, 3);
  EachRef(result, args, 0, [&](int32_t r) { return DbgSlider_Create(label, r, minimum, maximum, step); });
}

void F_DbgSliderInt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) return;
  const int32_t minimum = DoubleToInt32Sat(RealOr(argc, args, 1, DBL_MIN));
  // DBL_MAX is far outside the int32 range, where a plain cast would be undefined, so the double
  // goes through the converting helper first.
  const int32_t maximum = DoubleToInt32Sat(RealOr(argc, args, 2, DBL_MAX));
  const int32_t step = DoubleToInt32Sat(RealOr(argc, args, 4, -1.0));
  const char* label = LabelOf(argc, args, 3);
  EachRef(result, args, 0, [&](int32_t r) { return DbgSliderInt_Create(label, r, minimum, maximum, step); });
}

void F_DbgWatch(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) return;
  // One label serves all the references in an array; null leaves the naming to the reference.
  const char* label = LabelOf(argc, args, 1);
  EachRef(result, args, 0, [&](int32_t r) { return DbgWatch_Create(label, r); });
}
void F_DbgCheckbox(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) return;
  const char* label = LabelOf(argc, args, 1);
  EachRef(result, args, 0, [&](int32_t r) { return DbgCheckbox_Create(label, r); });
}
void F_DbgColour(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) return;
  const char* label = LabelOf(argc, args, 1);
  EachRef(result, args, 0, [&](int32_t r) { return DbgColour_Create(label, r); });
}
void F_DbgTextInput(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) return;
  const char* label = LabelOf(argc, args, 1);
  // The type is passed on as text, or as null when it is missing or not a string.
  const char* type = LabelOf(argc, args, 2);
  EachRef(result, args, 0, [&](int32_t r) { return DbgTextInput_Create(label, r, type); });
}

namespace {
// Separates live text from fixed text: an array or a handle is read through references, and any
// other value is shown as its own text.
bool IsRefForm(const RValue* v) { return GetRValueKind(v) == VALUE_ARRAY || GetRValueKind(v) == VALUE_REF; }
}  // namespace

void F_DbgText(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc >= 1 && IsRefForm(&args[0])) {
    EachRef(result, args, 0, [&](int32_t r) { return DbgText_Create(nullptr, r); });
    return;
  }
  const std::string text = TextOf(argc, args, 0);
  // The -1 stands where a reference would go and marks the text as fixed.
  SetPointer(result, DbgText_Create(text.c_str(), -1));
}

void F_DbgTextSeparator(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Read before the two forms split, because both use it; 0 when left out.
  const int32_t align = IntOr(argc, args, 1, 0);
  if (argc >= 1 && IsRefForm(&args[0])) {
    EachRef(result, args, 0, [&](int32_t r) { return DbgTextSeparator_Create(nullptr, r, align); });
    return;
  }
  const std::string text = TextOf(argc, args, 0);
  SetPointer(result, DbgTextSeparator_Create(text.c_str(), -1, align));
}

void F_DbgDropDown(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) return;
  // There are two forms. With an array of values, the third argument may be an array of names or
  // the label, and the label may also come fourth. Without one, the second argument is text
  // describing the items, and an array of names is refused with an error.
  const bool valueArray = GetRValueKind(&args[1]) == VALUE_ARRAY && args[1].pArray != nullptr;
  std::string label;
  bool hasLabel = false;
  if (argc >= 4 && GetRValueKind(&args[3]) != VALUE_UNDEFINED) {
    label = TextOf(argc, args, 3);
    hasLabel = true;
  }
  const ScriptArray* labels = nullptr;
  if (argc >= 3) {
    if (GetRValueKind(&args[2]) == VALUE_ARRAY) {
      if (valueArray) labels = args[2].pArray;
      else QVError("dbg_drop_down :: when value array is not provided, label array is not supported.");
    } else {
      label = TextOf(argc, args, 2);
      hasLabel = true;
    }
  }
  // Null means that no label was given, which is different from a label that is empty text.
  const char* labelText = hasLabel ? label.c_str() : nullptr;
  if (!valueArray) {
    const std::string items = TextOf(argc, args, 1);
    EachRef(result, args, 0, [&](int32_t r) { return DbgDropDown_CreateFromSpec(labelText, r, items.c_str()); });
    return;
  }
  const ScriptArray* values = args[1].pArray;
  // Without separate names, the values' own text serves as the item names.
  const ScriptArray* names = labels != nullptr ? labels : values;
  std::vector<std::string> itemNames;
  // Names are read up to the shorter array, so 5 values with 3 names give 3 names, and 3 values
  // with 5 names also give 3. The value count is passed on separately.
  const int32_t named = std::min(values->length, names != nullptr ? names->length : 0);
  for (int32_t i = 0; i < named; ++i) {
    bool owned = false;
    const char* t = ValueToNewText(&names->items[i], &owned);
    itemNames.emplace_back(t != nullptr ? t : "");
    if (owned) QVFree(const_cast<char*>(t));
  }
  // An empty value array makes no control and leaves result untouched.
  if (values->length <= 0) return;
  EachRef(result, args, 0, [&](int32_t r) {
    return DbgDropDown_CreateFromArrays(labelText, r, itemNames, values->items, values->length);
  });
}

void F_DbgSprite(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) return;
  const char* label = LabelOf(argc, args, 2);
  const int32_t width = IntOr(argc, args, 3, -1), height = IntOr(argc, args, 4, -1);
  RValue* sprites = &args[0];
  RValue* images = &args[1];
  const bool spriteArray = GetRValueKind(sprites) == VALUE_ARRAY && sprites->pArray != nullptr;
  const bool imageArray = GetRValueKind(images) == VALUE_ARRAY && images->pArray != nullptr;
  if (!spriteArray && !imageArray) {
    // Both are checked before either result is tested, so a call with two bad references reports
    // both.
    const int32_t s = CheckedRef(args, 0), i = CheckedRef(args, 1);
    if (s >= 0 && i >= 0) SetPointer(result, DbgSprite_Create(label, s, i, width, height));
    return;
  }
  // Element by element up to the shorter array; a single reference pairs with each.
  const int32_t n = spriteArray && imageArray ? std::min(sprites->pArray->length, images->pArray->length)
                    : spriteArray             ? sprites->pArray->length
                                              : images->pArray->length;
  // Follows the same rule as EachRef: result is written once a pair has passed the check, even if
  // no control came of it.
  bool tried = false;
  DbgControl* last = nullptr;
  for (int32_t e = 0; e < n; ++e) {
    // Three sprites with five images make three controls; one sprite reference with four images
    // makes four, all showing the same sprite.
    const int32_t s = spriteArray ? CheckedRef(sprites->pArray->items, e) : CheckedRef(args, 0);
    const int32_t i = imageArray ? CheckedRef(images->pArray->items, e) : CheckedRef(args, 1);
    if (s < 0 || i < 0) continue;
    tried = true;
    if (DbgControl* c = DbgSprite_Create(label, s, i, width, height)) last = c;
  }
  if (tried) SetPointer(result, last);
}

void F_DbgButton(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) return;
  // The callback is resolved first, so a bad one makes no button and leaves result as it was. The
  // position in this message counts from 0, while CheckedRef counts from 1.
  const int32_t r = CallbackRef(args, 1, "argument 1 needs to be function");
  if (r < 0) return;
  const char* label = LabelOf(argc, args, 0);
  SetPointer(result, DbgButton_Create(label, r, IntOr(argc, args, 2, 150), IntOr(argc, args, 3, 25)));
}

void F_DbgSpriteButton(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 3) return;
  const int32_t function = CallbackRef(args, 0, "argument 0 needs to be function");
  if (function < 0) return;
  const int32_t sprite = CheckedRef(args, 1), image = CheckedRef(args, 2);
  // The sizes and the crop rectangle are passed as 0 when left out. The two colours are assigned
  // only when given, so the descriptor's own defaults stay otherwise.
  DbgSpriteButtonDesc desc;
  desc.width = IntOr(argc, args, 3, 0);
  desc.height = IntOr(argc, args, 4, 0);
  desc.cropX = IntOr(argc, args, 5, 0);
  desc.cropY = IntOr(argc, args, 6, 0);
  desc.cropWidth = IntOr(argc, args, 7, 0);
  desc.cropHeight = IntOr(argc, args, 8, 0);
  // Read as 64 bits and then cut to 32, because a colour with its top byte set does not fit a
  // signed 32-bit integer: 0xFF0000FF is 4278190335, above the limit of 2147483647.
  if (Given(argc, args, 9)) desc.background = static_cast<uint32_t>(QVGI64(args, 9));
  if (Given(argc, args, 10)) desc.tint = static_cast<uint32_t>(QVGI64(args, 10));
  SetPointer(result, DbgSpriteButton_Create(function, sprite, image, desc));
}

void F_DbgGetGamepadInput(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  const int32_t index = g_DebugOverlay.gamepadIndex;
  // Negative results are states, not slots: -1 when gamepad input is off and -3 when it is on but
  // the index is -1. Otherwise the slot index is returned.
  SetRValueReal(result, !g_DebugOverlay.gamepadInput ? -1.0 : index == -1 ? -3.0 : index);
}

void F_DbgAddFontGlyphs(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) return;
  const std::string name = TextOf(argc, args, 0);
  const int32_t pixelSize = IntOr(argc, args, 1, 8), glyphRanges = IntOr(argc, args, 2, -1);
  const std::string path = LoadSave_FindFile(name.c_str());
  // A font that cannot be found or read is skipped without an error, and nothing is queued.
  if (path.empty()) return;
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadFile(path.c_str(), &size);
  if (data == nullptr) return;
  // The bytes move into a new[] buffer, so the loader's block can go back to the allocator it came
  // from. The new buffer is handed to the queue and is not freed here.
  auto* image = new uint8_t[size_t(size)];
  std::memcpy(image, data, size_t(size));
  MemoryManager::Free(data);
  DebugOverlay_QueueFont(image, static_cast<uint32_t>(size), pixelSize, glyphRanges);
}
