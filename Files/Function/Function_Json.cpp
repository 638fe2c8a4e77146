/*
 * Converts script values, maps and lists to json-c trees and text, and back. Writing runs each
 * value through StoredToJson, which applies the filter, checks the depth and hands over to
 * ConvertValue, which recurses for containers. Reading parses the text into a tree first, then
 * builds either arrays and structs (JsonToRValue) or maps and lists (JsonToDSMap, JsonToDSList).
 * Values that JSON cannot hold travel as marker strings starting with '@', so the writers and
 * DecodeMarker must stay in step. The filter, reviver and plain-string settings are shared state,
 * which a builtin may change only under a SettingsScope.
 */
#include "Files/Function/Function_Json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_WalkRoom.h"
#include "Files/Code/ScopedRValue.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Function/Function_Conversion.h"
#include "Files/Game/Game_Assets.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Option/Option_Main.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/ScriptObject/StructText.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Platform/MemoryManager.h"

namespace {

// The index given to an instance reference whose instance is not valid; other kinds use -1.
constexpr int32_t kNoInstance = -4;
constexpr char kStructClass[] = "___struct___";
// The trailing space is part of the prefix. Comparisons use sizeof minus 1 to leave out the
// terminator.
constexpr char kRefPrefix[] = "@ref ";
constexpr char kInt64Prefix[] = "@i64@";
constexpr char kInt64Suffix[] = "$i64$";

// Settings of the running builtin call; each call puts back what it found.
const RValue* s_Filter = nullptr;
const RValue* s_Reviver = nullptr;
// When true, ConvertTree keeps marker strings as ordinary text. Maps and lists do not look at it.
bool s_PlainStrings = false;
// Set only when a parse fails; a later success leaves the old text in place, so read it only after
// a failure.
const char* s_LastError = "";
// Counts the StoredToJson conversions open on this thread, through DepthScope.
thread_local int t_Depth = 0;

// The containers whose conversion is running, sorted.
std::vector<const void*> s_CycleGuard;

// The binary search needs the guard in address order, which CycleEntry keeps. Only containers
// still being converted are listed, so one array held twice side by side is written twice, while
// an array inside itself becomes null.
bool CycleGuard_Contains(const void* p) { return std::binary_search(s_CycleGuard.begin(), s_CycleGuard.end(), p); }

// Holds a container in the guard for one conversion (also when a filter throws).
class CycleEntry {
 public:
  explicit CycleEntry(const void* p) : p_(p) {
    s_CycleGuard.insert(std::lower_bound(s_CycleGuard.begin(), s_CycleGuard.end(), p), p);
  }
  ~CycleEntry() {
    // The position is searched again because entries made or removed in between may have shifted
    // it.
    auto it = std::lower_bound(s_CycleGuard.begin(), s_CycleGuard.end(), p_);
    if (it != s_CycleGuard.end() && *it == p_) s_CycleGuard.erase(it);
  }
  // A copy would take the same pointer out of the guard a second time.
  CycleEntry(const CycleEntry&) = delete;
  CycleEntry& operator=(const CycleEntry&) = delete;

 private:
  const void* p_;
};

struct DepthScope {
  DepthScope() { ++t_Depth; }
  ~DepthScope() { --t_Depth; }
};

// Drops the one reference that the Tree owns. A tree handed to a json-c container must be released
// first, as the container takes that reference over.
struct TreeDeleter {
  void operator()(json_object* tree) const { json_object_put(tree); }
};
using Tree = std::unique_ptr<json_object, TreeDeleter>;

// Calls a filter or reviver (a method, or a number naming a function) with
// the key and the value; true when it was called and out holds its result.
bool CallHook(const RValue* hook, const char* key, const RValue* value, RValue* out) {
  // False leaves out untouched, and the caller goes on with its own value.
  if (hook == nullptr || !IsCallableValue(hook)) return false;
  ScopedRValue keyText;
  ScopedRValue copy;
  SetRValueString(&keyText.v, key != nullptr ? key : "");
  AssignRValue(&copy.v, value);
  // Script code never gets a nesting mark: the container stays the one owner.
  copy.v.kind &= KIND_MASK;
  RValue* argv[2] = {&keyText.v, &copy.v};
  auto* global = reinterpret_cast<CInstance*>(GlobalObject);
  // Any old content goes first, so a hook that returns nothing leaves undefined.
  FreeRValue(out);
  SetRValueUndefined(out);
  CallMethodOrFunction(global, global, out, 2, hook, argv);
  return true;
}

// JSON has no notation for NaN or the infinities, so they are written as marker strings that
// DecodeMarker turns back into reals.
json_object* NumberToJson(double d) {
  if (std::isnan(d)) return json_object_new_string("@@nan$$");
  if (std::isinf(d)) return json_object_new_string(d > 0 ? "@@infinity$$" : "@@-infinity$$");
  return json_object_new_double(d);
}

json_object* Int64ToJson(int64_t v) {
  // Three forms by size: small values are JSON integers, larger ones that a double holds exactly
  // are doubles, and the rest are hex markers. 9007199254740993 (2^53 + 1) has no exact double and
  // becomes "@i64@20000000000001$i64$".
  if (v >= -2147483647LL && v <= 2147483646LL) return json_object_new_int64(v);
  const double d = static_cast<double>(v);
  // The range is tested before the cast back: the largest int64 rounds up to 2^63 as a double, and
  // casting that to int64 would be undefined.
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == v)
    return json_object_new_double(d);
  char text[32];
  std::snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(v));
  return json_object_new_string(text);
}

json_object* RefToJson(const RValue* value) {
  const RefKind type = RefTypeOf(value);
  const int32_t index = RefIndexOf(value);
  const char* name = GetRefTypeName(type);
  char text[300];
  const RefGroup group = RefGroupOf(type);
  if (group == RefGroup::Asset) {
    // Assets are written by name and looked up by name when read; an asset without a name is
    // written as "-1". Data structures, handles and resources carry their index instead.
    const char* asset = GetAssetName(index, RefAssetKind(type));
    std::snprintf(text, sizeof text, "@ref %s(%s)", name, asset != nullptr ? asset : "-1");
  } else if (group == RefGroup::DataStructure || group == RefGroup::Handle || group == RefGroup::Resource) {
    std::snprintf(text, sizeof text, "@ref %s(%d)", name, index);
  } else {
    // Without parentheses the text carries no target, and ParseRefString reads it back as
    // undefined.
    std::snprintf(text, sizeof text, "@ref %s", name);
  }
  return json_object_new_string(text);
}

// A stored value copied out of its container with the serial kept beside
// its marks: script code that the conversion runs (a getter, a filter) may
// change or destroy the container, and the copies stay what was there.
struct StoredCopy {
  RValue key;
  RValue value;
  uint64_t nested;
};

class StoredCopies {
 public:
  StoredCopies() = default;
  StoredCopies(const StoredCopies&) = delete;
  StoredCopies& operator=(const StoredCopies&) = delete;
  ~StoredCopies() {
    for (StoredCopy& c : items) {
      FreeRValue(&c.key);
      FreeRValue(&c.value);
    }
  }
  void Add(const RValue* key, const RValue* value, uint64_t nested) {
    items.push_back({});
    StoredCopy& c = items.back();
    // Both slots start as undefined so that AssignRValue meets a valid value; a list element has
    // no key and keeps the undefined one.
    SetRValueUndefined(&c.key);
    SetRValueUndefined(&c.value);
    if (key != nullptr) AssignRValue(&c.key, key);
    AssignRValue(&c.value, value);
    // The marks are put back on the copy, since ConvertValue tells a nested map or list from a
    // plain number by them.
    c.value.kind |= value->kind & DS_MARKS;
    c.nested = nested;
  }
  std::vector<StoredCopy> items;
};

json_object* StoredToJson(const char* key, const RValue* value, uint64_t nested);

json_object* DsListToJson(CDsList* list) {
  StoredCopies copies;
  // All elements are copied before the first is converted, so script code that changes the list
  // meanwhile cannot disturb the loop below.
  for (int32_t i = 0; i < list->m_Size; ++i) copies.Add(nullptr, &list->m_Elements.items[i], list->NestedSerial(i));
  Tree array(json_object_new_array());
  for (size_t i = 0; i < copies.items.size(); ++i) {
    // A filter is given the position as text: "0", "1" and so on.
    char key[16];
    std::snprintf(key, sizeof key, "%d", static_cast<int32_t>(i));
    json_object_array_add(array.get(), StoredToJson(key, &copies.items[i].value, copies.items[i].nested));
  }
  return array.release();
}

json_object* MarkedToJson(const RValue* value, uint64_t nested) {
  bool isMap = false;
  void* target = DsMarkedTarget(value, nested, &isMap);
  // A mark whose structure cannot be found, or one already being converted, yields null, which is
  // written as JSON null.
  if (target == nullptr || CycleGuard_Contains(target)) return nullptr;
  CycleEntry entry(target);
  if (isMap) return DSMapToJson(static_cast<CDsMap*>(target));
  return DsListToJson(static_cast<CDsList*>(target));
}

json_object* ConvertValue(const RValue* value, uint64_t nested) {
  // Marks are tested before the kind: a nested map or list is stored as a plain number, its table
  // index, and would otherwise be written as that number.
  if ((value->kind & DS_MARKS) != 0) return MarkedToJson(value, nested);
  switch (GetRValueKind(value)) {
    case VALUE_INT32: return json_object_new_int(value->v32);
    case VALUE_INT64: return Int64ToJson(value->v64);
    case VALUE_BOOL: return json_object_new_boolean(value->val != 0.0);
    case VALUE_REAL: return NumberToJson(value->val);
    // Pointers are written as text only; reading gives back a string, not a pointer.
    case VALUE_PTR: {
      if (value->ptr == nullptr) return nullptr;
      char text[32];
      std::snprintf(text, sizeof text, "%p", value->ptr);
      return json_object_new_string(text);
    }
    case VALUE_STRING: {
      const char* text = value->pRefString != nullptr ? value->pRefString->Text() : nullptr;
      return json_object_new_string(text != nullptr ? text : "");
    }
    case VALUE_ARRAY: {
      const ScriptArray* items = value->pArray;
      if (items == nullptr || CycleGuard_Contains(items)) return nullptr;
      // The entry lives until the return, so it covers the conversion of every element.
      CycleEntry entry(items);
      Tree array(json_object_new_array());
      for (int32_t i = 0; i < items->length; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "%d", i);
        json_object_array_add(array.get(), RValueToJson(key, &items->items[i]));
      }
      return array.release();
    }
    case VALUE_REF: return RefToJson(value);
    case VALUE_OBJECT: {
      QVObjectBase* object = value->pObj;
      if (object == nullptr || CycleGuard_Contains(object)) return nullptr;
      CycleEntry entry(object);
      Tree members(json_object_new_object());
      JS_ObjectToJson(object, members.get());
      return members.release();
    }
    default: return nullptr;
  }
}

// Restores the module settings a builtin call changed.
struct SettingsScope {
  const RValue* filter = s_Filter;
  const RValue* reviver = s_Reviver;
  bool plain = s_PlainStrings;
  ~SettingsScope() {
    s_Filter = filter;
    s_Reviver = reviver;
    s_PlainStrings = plain;
  }
};

// Marker strings back to values; false when the text is a plain string.
bool DecodeMarker(RValue* out, const char* text) {
  if (text[0] != '@') return false;
  // Text that starts with the reference prefix counts as a marker even if it is malformed; it then
  // reads as undefined, not as a string.
  if (std::strncmp(text, kRefPrefix, sizeof kRefPrefix - 1) == 0) {
    ParseRefString(out, text);
    return true;
  }
  if (std::strncmp(text, kInt64Prefix, sizeof kInt64Prefix - 1) == 0) {
    const size_t length = std::strlen(text);
    const size_t suffix = sizeof kInt64Suffix - 1;
    // Prefix and suffix take 5 characters each, so more than 10 means at least one character
    // between them. "@i64@ff$i64$" has 12 and gives 255; without the suffix the text stays an
    // ordinary string.
    if (length > 10 && std::strcmp(text + length - suffix, kInt64Suffix) == 0) {
      unsigned long long bits = 0;
      std::sscanf(text, "@i64@%llx", &bits);
      SetRValueInt64(out, static_cast<int64_t>(bits));
      return true;
    }
    return false;
  }
  if (std::strcmp(text, "@@nan$$") == 0) {
    SetRValueReal(out, std::nan(""));
    return true;
  }
  if (std::strcmp(text, "@@infinity$$") == 0) {
    SetRValueReal(out, HUGE_VAL);
    return true;
  }
  if (std::strcmp(text, "@@-infinity$$") == 0) {
    SetRValueReal(out, -HUGE_VAL);
    return true;
  }
  return false;
}

// The value of an int member: int64 beyond the 32-bit magnitude.
void IntToRValue(RValue* out, int64_t v) {
  // 2147483647 and -2147483647 become reals; 2147483648 and -2147483648 become int64.
  if (v > 2147483647LL || v < -2147483647LL) {
    SetRValueInt64(out, v);
  } else {
    SetRValueReal(out, static_cast<double>(v));
  }
}

// The caller must pass an undefined out: the array and object cases overwrite its fields without
// freeing anything. A failed allocation leaves it undefined.
void ConvertTree(RValue* out, json_object* tree) {
  switch (json_object_get_type(tree)) {
    case json_type_boolean: SetRValueBool(out, json_object_get_boolean(tree) != 0); return;
    case json_type_double: SetRValueReal(out, json_object_get_double(tree)); return;
    case json_type_int: IntToRValue(out, json_object_get_int64(tree)); return;
    case json_type_string: {
      const char* text = json_object_get_string(tree);
      if (s_PlainStrings || !DecodeMarker(out, text)) SetRValueString(out, text);
      return;
    }
    case json_type_array: {
      ScriptArray* array = AllocScriptArray();
      if (array == nullptr) return;
      array->owner = g_CurrentArrayOwner;
      out->v64 = 0;
      out->flags = 0;
      out->pArray = array;
      out->kind = VALUE_ARRAY;
      const int32_t count = static_cast<int32_t>(json_object_array_length(tree));
      // Elements are converted from the last to the first, so for [10,20,30] a reviver sees the
      // keys "2", "1", "0" and then the array itself.
      for (int32_t i = count - 1; i >= 0; --i) {
        char key[16];
        std::snprintf(key, sizeof key, "%d", i);
        ScopedRValue element;
        JsonToRValue(&element.v, key, json_object_array_get_idx(tree, static_cast<size_t>(i)));
        SetVariableArrayElement(out, &element.v, nullptr, i);
      }
      return;
    }
    case json_type_object: {
      QVObjectBase* object = QVObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
      if (object == nullptr) return;
      out->v64 = 0;
      out->flags = 0;
      out->pObj = object;
      out->kind = VALUE_OBJECT;
      JS_InitStructObject(out);
      object->m_class = kStructClass;
      json_object_object_foreach(tree, name, member) {
        // The member value is a scoped temporary, freed at the end of each pass once it has been
        // added to the struct.
        ScopedRValue value;
        JsonToRValue(&value.v, name, member);
        QVObjectBase::AddRValue(object, name, &value.v, ERV_Default);
      }
      return;
    }
    default: return;
  }
}

// The scalar rule of maps and lists: markers always decoded, booleans as
// numbers.
void ScalarForDs(RValue* out, json_object* tree) {
  switch (json_object_get_type(tree)) {
    case json_type_boolean: SetRValueReal(out, json_object_get_boolean(tree) != 0 ? 1.0 : 0.0); return;
    case json_type_double: SetRValueReal(out, json_object_get_double(tree)); return;
    case json_type_int: IntToRValue(out, json_object_get_int64(tree)); return;
    // Unlike ConvertTree this ignores s_PlainStrings, and no reviver is called for maps and lists.
    case json_type_string: {
      const char* text = json_object_get_string(tree);
      if (!DecodeMarker(out, text)) SetRValueString(out, text);
      return;
    }
    default: SetRValueUndefined(out); return;
  }
}

// The value of a member or element; the mark it is to carry once stored
// (the structure made for it), or 0.
uint32_t DsMember(RValue* out, json_object* member) {
  SetRValueUndefined(out);
  const json_type type = member != nullptr ? json_object_get_type(member) : json_type_null;
  if (type == json_type_object) {
    // The nested object becomes a map of its own in the table, and the member holds only its
    // index. The returned mark must be set on the stored value, or the index would look like an
    // ordinary number.
    SetRValueReal(out, JsonToDSMap(member));
    return DS_MARK_MAP;
  }
  if (type == json_type_array) {
    SetRValueReal(out, JsonToDSList(member, nullptr));
    return DS_MARK_LIST;
  }
  // JSON null arrives as a null pointer and leaves the member undefined.
  if (member != nullptr) ScalarForDs(out, member);
  return 0;
}

json_object* ParseWithDepth(const char* text, json_tokener_error* error, size_t* used) {
  json_tokener* tokener = json_tokener_new_ex(kJsonMaxDepth);
  // An error code must be set here, because callers read a null tree without an error as the JSON
  // value null.
  if (tokener == nullptr) {
    *error = json_tokener_error_parse_eof;
    return nullptr;
  }
  // A length of -1 makes json-c read up to and including the terminator, which completes a bare
  // number such as 12.
  json_object* tree = json_tokener_parse_ex(tokener, text, -1);
  *error = json_tokener_get_error(tokener);
  // The tokener takes the terminator as part of the text: a value or comment
  // it ends counts it in the parse end, which must not pass the text.
  const size_t length = strlen(text);
  size_t end = std::min(json_tokener_get_parse_end(tokener), length);
  // Text that stops inside a value is an error of its own.
  if (tree == nullptr && *error == json_tokener_continue) {
    tree = json_tokener_parse_ex(tokener, "", 1);
    *error = json_tokener_get_error(tokener);
    // The parse end now refers to the one-character second call, so the length of the text is used
    // instead.
    end = length;
  }
  if (used != nullptr) *used = end;
  json_tokener_free(tokener);
  return tree;
}

// Stores a finished container at the first free index of its table; -1
// (the container deleted) when there is none.
template <class T>
int32_t Publish(DsTable<T>& table, T* item) {
  // Reserving the index and filling the slot happen under one lock, so no other holder of the lock
  // can see the slot reserved but still empty.
  DsLockScope lock(g_DsLock);
  const int32_t index = table.ReserveIndex();
  if (index < 0) {
    delete item;
    return -1;
  }
  table.slots[index] = item;
  return index;
}

// The returned text belongs to the tree and dies with it, so copy it before the tree is released.
const char* PrintTree(json_object* tree, bool pretty) {
  return json_object_to_json_string_ext(tree, pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN);
}

}  // namespace

json_object* JS_ObjectToJson(QVObjectBase* object, json_object* json) {
  if (object == nullptr || json == nullptr) return json;
  // The callback is a lambda without captures; the target object reaches it through the context
  // pointer.
  StructText_ForEachMember(
      object,
      [](void* context, const char* name, const RValue* value) {
        json_object_object_add(static_cast<json_object*>(context), name, RValueToJson(name, value));
      },
      json);
  return json;
}

namespace {

// RValueToJson of a value as its container holds it: its marks name the
// structure of the serial kept beside them.
json_object* StoredToJson(const char* key, const RValue* value, uint64_t nested) {
  if (value == nullptr) return nullptr;
  ScopedRValue filtered;
  // The filter runs before the value is looked at, so its result decides which kind is written and
  // which children are visited.
  if (CallHook(s_Filter, key, value, &filtered.v)) value = &filtered.v;
  // Deep in native callbacks the stack may end before the depth limit does.
  if (t_Depth >= kJsonMaxDepth || !ValueWalkHasRoom()) {
    QVError("json encode: value of \"%s\" nests too deeply", key != nullptr ? key : "");
    return nullptr;
  }
  // Counted only after the check, so a refused value does not use up a level.
  DepthScope depth;
  // Nested values take this lock again on the same thread, so the code relies on it being
  // re-entrant.
  DsLockScope lock(g_DsLock);
  return ConvertValue(value, nested);
}

}  // namespace

json_object* RValueToJson(const char* key, const RValue* value) {
  // A value out of no container owns nothing: a mark on it names nothing.
  return StoredToJson(key, value, 0);
}

json_object* DSMapToJson(CDsMap* map) {
  // A null map is written as an empty object, not as null.
  Tree object(json_object_new_object());
  if (map == nullptr) return object.release();
  StoredCopies copies;
  {
    // Entries are copied under the lock and converted from the copies, because a getter or filter
    // run by the conversion may change the map and break the walk.
    DsLockScope lock(g_DsLock);
    for (DsMapEntry* e = map->FirstEntry(); e != nullptr; e = map->NextEntry(e))
      copies.Add(&e->pair.key, &e->pair.value, e->pair.nested);
  }
  for (const StoredCopy& c : copies.items) {
    const RValue* key = &c.key;
    if (GetRValueKind(key) == VALUE_STRING && key->pRefString != nullptr && key->pRefString->Text() != nullptr) {
      const char* name = key->pRefString->Text();
      json_object_object_add(object.get(), name, StoredToJson(name, &c.value, c.nested));
    } else {
      bool owned = false;
      const char* name = ValueToNewText(key, &owned);
      // json-c makes its own copy of the key, so a name made for this entry can be freed after the
      // add.
      json_object_object_add(object.get(), name, StoredToJson(name, &c.value, c.nested));
      if (owned) QVFree(const_cast<char*>(name));
    }
  }
  return object.release();
}

void JsonToRValue(RValue* out, const char* key, json_object* tree) {
  SetRValueUndefined(out);
  // A reviver can call deep into native callbacks before a level is read.
  if (tree != nullptr && !ValueWalkHasRoom()) {
    QVError("json parse: value of \"%s\" nests too deeply", key != nullptr ? key : "");
    return;
  }
  if (tree != nullptr) ConvertTree(out, tree);
  ScopedRValue revived;
  // The reviver runs after the children are finished. For {"a":[1]} it is called with "0", then
  // "a", then "" for the whole value.
  if (CallHook(s_Reviver, key, out, &revived.v)) {
    FreeRValue(out);
    *out = revived.v;
    // The result has moved to out bit by bit; resetting the source stops the scoped value from
    // freeing it as well.
    SetRValueUndefined(&revived.v);
  }
}

bool ParseJsonToRValue(RValue* out, const char* text) {
  SetRValueUndefined(out);
  if (text == nullptr) return true;
  json_tokener_error error = json_tokener_success;
  size_t used = 0;
  Tree tree(ParseWithDepth(text, &error, &used));
  if (tree != nullptr) {
    const char* rest = text + used;
    while (*rest == ' ' || *rest == '\t' || *rest == '\r' || *rest == '\n') ++rest;
    // For {"a":1} followed by " x", the space is skipped and the x fails the parse only in strict
    // mode; otherwise it is ignored.
    if (GameOptions.strictJson && *rest != '\0') {
      s_LastError = "extra characters at the end of JSON";
      return false;
    }
    JsonToRValue(out, "", tree.get());
    return true;
  }
  // The text was JSON null.
  if (error == json_tokener_success) return true;
  s_LastError = json_tokener_error_desc(error);
  return false;
}

const char* JsonLastError() { return s_LastError; }

int32_t JsonToDSMap(json_object* object) {
  auto* map = new CDsMap();
  DsLockScope lock(g_DsLock);
  // Anything but an object still gives a map, just an empty one, and its index is returned.
  if (object != nullptr && json_object_get_type(object) == json_type_object) {
    json_object_object_foreach(object, name, member) {
      RValue key;
      CreateRValueString(&key, name);
      RValue value;
      const uint32_t mark = DsMember(&value, member);
      // The mark goes on the value inside the map, so it can only be set after a successful Add,
      // and the pair has to be looked up again.
      if (map->Add(&key, &value) && mark != 0) {
        DsMapPair* pair = map->Find(&key);
        if (pair != nullptr) DsMarkStored(&pair->value, &pair->nested, mark);
      }
      FreeRValue(&key);
      FreeRValue(&value);
    }
  }
  return Publish(DsTables.maps, map);
}

int32_t JsonToDSList(json_object* parent, const char* member) {
  json_object* array = parent;
  // With a member name the list comes from that member of parent; with null, parent itself is the
  // array. A missing member or another type gives an empty list.
  if (member != nullptr && !json_object_object_get_ex(parent, member, &array)) array = nullptr;
  auto* list = new CDsList();
  DsLockScope lock(g_DsLock);
  if (array != nullptr && json_object_get_type(array) == json_type_array) {
    const size_t count = json_object_array_length(array);
    for (size_t i = 0; i < count; ++i) {
      RValue value;
      const uint32_t mark = DsMember(&value, json_object_array_get_idx(array, i));
      // The element just added is the last one, hence m_Size - 1.
      if (list->Add(&value) && mark != 0) list->MarkElement(list->m_Size - 1, mark);
      FreeRValue(&value);
    }
  }
  return Publish(DsTables.lists, list);
}

void ParseRefString(RValue* out, const char* text) {
  // Out is cleared before anything is checked, so each early return below answers undefined.
  FreeRValue(out);
  SetRValueUndefined(out);
  if (text == nullptr || std::strncmp(text, kRefPrefix, sizeof kRefPrefix - 1) != 0) return;
  const char* name = text + sizeof kRefPrefix - 1;
  const char* open = std::strchr(name, '(');
  if (open == nullptr) return;
  const std::string typeName(name, size_t(open - name));
  const char* close = std::strchr(open + 1, ')');
  // Without a closing parenthesis the rest of the text is taken as the content.
  const std::string inner = close != nullptr ? std::string(open + 1, size_t(close - open - 1)) : std::string(open + 1);
  const RefKind type = GetRefTypeId(typeName.c_str());
  if (type == RefKind::Unknown) return;
  const RefGroup group = RefGroupOf(type);
  if (group == RefGroup::Asset) {
    int32_t kind = -1;
    const int32_t index = Audio_Find(inner.c_str(), &kind);
    // The name must exist, belong to the kind that the text states and pass the validity check.
    // Otherwise the reference keeps its type with index -1.
    const bool found = index >= 0 && kind == RefAssetKind(type) && RefIsValid(type, index);
    SetRValueRef(out, type, found ? index : -1);
    return;
  }
  if (group == RefGroup::DataStructure || group == RefGroup::Handle || group == RefGroup::Resource) {
    // Text that is no number gives 0, which then has to pass the validity check like any other
    // index.
    const int32_t index = std::atoi(inner.c_str());
    if (RefIsValid(type, index)) {
      SetRValueRef(out, type, index);
    } else {
      SetRValueRef(out, type, type == RefKind::Instance ? kNoInstance : -1);
    }
  }
}

void DSMapToJsonString(int32_t index, char** text) {
  if (text == nullptr) return;
  DsLockScope lock(g_DsLock);
  CDsMap* map = FindDsMap(index);
  // An index that names no map leaves the caller's text as it was.
  if (map == nullptr) return;
  // A save made inside a stringify filter is no part of that stringify.
  SettingsScope settings;
  s_Filter = nullptr;
  Tree tree(DSMapToJson(map));
  // The old text is released through MemoryManager, so it must have come from there. The new one
  // is duplicated because the printed text ends with the tree.
  if (*text != nullptr) MemoryManager::Free(*text);
  *text = MemoryManager::StrDup(json_object_to_json_string(tree.get()));
}

int32_t JsonStringToDSMap(const char* text) {
  if (text == nullptr) return -1;
  json_tokener_error error = json_tokener_success;
  Tree tree(ParseWithDepth(text, &error, nullptr));
  // Null text, a parse failure and any top-level value other than an object all give -1; unlike
  // json_decode, nothing is wrapped.
  if (tree == nullptr || json_object_get_type(tree.get()) != json_type_object) return -1;
  return JsonToDSMap(tree.get());
}

void F_JsonStringify(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) {
    QVError("json_stringify expects a parameter");
    return;
  }
  const bool pretty = argc > 1 && QVGB(args, 1);
  SettingsScope settings;
  // The filter is a pointer into the arguments and holds only for this call, so the scope above
  // must already have saved the previous one.
  s_Filter = argc > 2 ? &args[2] : nullptr;
  Tree tree(RValueToJson(nullptr, &args[0]));
  // A value with no JSON form gives a null tree and is answered as the text null.
  SetRValueString(result, tree != nullptr ? PrintTree(tree.get(), pretty) : "null");
}

void F_JsonParse(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1 || GetRValueKind(&args[0]) != VALUE_STRING) {
    QVError("json_parse : expects a string argument");
    return;
  }
  SettingsScope settings;
  // An undefined second argument counts as no reviver, so a script can pass the third argument
  // alone.
  s_Reviver = argc > 1 && GetRValueKind(&args[1]) != VALUE_UNDEFINED ? &args[1] : nullptr;
  s_PlainStrings = argc > 2 && QVGB(args, 2);
  const char* text = args[0].pRefString != nullptr ? args[0].pRefString->Text() : "";
  FreeRValue(result);
  if (!ParseJsonToRValue(result, text != nullptr ? text : "")) QVError("JSON parse error : %s", JsonLastError());
}

void F_JsonEncode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!ArgsAtLeast(argc, 1, "json_encode")) return;
  const int32_t index = QVGI32(args, 0);
  const bool pretty = argc > 1 && QVGB(args, 1);
  FreeRValue(result);
  // The result is made a string without text before the lookup, which is what a missing map
  // answers.
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_STRING;
  // Held from the lookup to the printing, so no other holder of the lock can remove the map in
  // between.
  DsLockScope lock(g_DsLock);
  CDsMap* map = FindDsMap(index);
  if (map == nullptr) return;
  SettingsScope settings;
  // An encode called from inside a stringify filter must not run that filter on its own values.
  s_Filter = nullptr;
  Tree tree(DSMapToJson(map));
  SetRValueString(result, PrintTree(tree.get(), pretty));
}

void F_JsonDecode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text =
      GetRValueKind(&args[0]) == VALUE_STRING && args[0].pRefString != nullptr ? args[0].pRefString->Text() : nullptr;
  Tree wrapper;
  Tree tree;
  if (text != nullptr) {
    json_tokener_error error = json_tokener_success;
    tree.reset(ParseWithDepth(text, &error, nullptr));
    // Text that does not parse becomes a string value instead of an error. JSON null also has a
    // null tree but no error, and stays null.
    if (tree == nullptr && error != json_tokener_success) tree.reset(json_object_new_string(text));
  } else {
    tree.reset(json_object_new_double(QVGR(args, 0)));
  }
  json_object* object = tree.get();
  if (object == nullptr || json_object_get_type(object) != json_type_object) {
    wrapper.reset(json_object_new_object());
    // Any top-level value other than an object is stored under "default": "[1,2]" gives a map
    // whose "default" is a list. The release hands the tree to the wrapper, which frees it with
    // itself.
    if (json_object_object_add(wrapper.get(), "default", tree.release()) != 0) {
      SetRValueRef(result, RefKind::DsMap, -1);
      return;
    }
    object = wrapper.get();
  }
  SetRValueRef(result, RefKind::DsMap, JsonToDSMap(object));
}
