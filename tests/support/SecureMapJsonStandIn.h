/*
 * Turns ds_maps into JSON text and back by walking the nesting recursively, and offers both
 * directions together as kJson. A nested map or list is stored as a real number, its index, with a
 * mark bit added to the kind: ToJson follows the index when it sees the mark, and Store sets the
 * mark again on the way back. Both entry points hold the data structure lock while they use the
 * tables.
 */
#pragma once
// A ds_map JSON conversion for the secure-map tests, over json-c: string
// keys; numbers, strings and the nested maps and lists that the marks name.
// It stands in for the engine's own JSON conversion, which the secure files
// carry but do not own.
#include <json-c/json.h>

#include "Files/Code/RefString.h"
#include "Files/Function/Function_Data_Structures_Secure.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Lists.h"

namespace securetest {

// Declared early because MapToJson and ToJson call each other.
json_object* ToJson(const RValue* v);

inline json_object* MapToJson(CDsMap* map) {
  json_object* o = json_object_new_object();
  for (DsMapEntry* e = map->FirstEntry(); e != nullptr; e = map->NextEntry(e)) {
    const char* key = e->pair.key.pRefString != nullptr ? e->pair.key.pRefString->Text() : "";
    json_object_object_add(o, key, ToJson(&e->pair.value));
  }
  return o;
}

inline json_object* ToJson(const RValue* v) {
  if (GetRValueKind(v) == VALUE_STRING) return json_object_new_string(v->pRefString ? v->pRefString->Text() : "");
  // A marked value whose index finds no map or list falls through to the last line and is written
  // as a plain number.
  if ((v->kind & DS_MARK_MAP) != 0) {
    if (CDsMap* m = DsTables.maps.Find(static_cast<int32_t>(v->val))) return MapToJson(m);
  }
  if ((v->kind & DS_MARK_LIST) != 0) {
    if (CDsList* l = DsList_Get(static_cast<int32_t>(v->val))) {
      json_object* a = json_object_new_array();
      for (int32_t i = 0; i < l->m_Size; ++i) json_object_array_add(a, ToJson(&l->m_Elements.items[i]));
      return a;
    }
  }
  return json_object_new_double(v->val);
}

inline void Store(json_object* j, RValue* out) {
  out->flags = 0;
  if (json_object_is_type(j, json_type_string)) {
    CreateRValueString(out, json_object_get_string(j));
  } else if (json_object_is_type(j, json_type_object)) {
    const int32_t index = CreateDsMap(0);
    CDsMap* map = DsTables.maps.Find(index);
    json_object_object_foreach(j, key, value) {
      RValue k;
      RValue v;
      k.flags = 0;
      CreateRValueString(&k, key);
      Store(value, &v);
      map->Add(&k, &v);
      FreeRValue(&k);
      FreeRValue(&v);
    }
    SetRValueReal(out, index);
    // The mark goes on after the index is stored as a real; without it the value would read as an
    // ordinary number.
    out->kind |= DS_MARK_MAP;
  } else if (json_object_is_type(j, json_type_array)) {
    const int32_t index = DsList_Create();
    CDsList* list = DsList_Get(index);
    for (size_t i = 0; i < json_object_array_length(j); ++i) {
      RValue v;
      Store(json_object_array_get_idx(j, i), &v);
      list->Add(&v);
      FreeRValue(&v);
    }
    SetRValueReal(out, index);
    out->kind |= DS_MARK_LIST;
  } else {
    // Other JSON values land here too: json-c gives 1 for true and 0 for false or null.
    SetRValueReal(out, json_object_get_double(j));
  }
}

inline void DsMapToJson(int32_t index, char** text) {
  DsLockScope lock(g_DsLock);
  CDsMap* map = DsTables.maps.Find(index);
  // With no such map the caller's text stays as it was.
  if (map == nullptr) return;
  json_object* o = MapToJson(map);
  MemoryManager::Free(*text);
  *text = DuplicateString(json_object_to_json_string_ext(o, JSON_C_TO_STRING_SPACED));
  // The printed string belongs to the JSON object and goes with it, hence the duplicate taken
  // before this release.
  json_object_put(o);
}

inline int32_t JsonToDsMap(const char* text) {
  json_object* o = json_tokener_parse(text);
  // Only an object can become a map: text that does not parse, or a top-level array such as [1,2],
  // gives -1.
  if (o == nullptr || !json_object_is_type(o, json_type_object)) {
    if (o != nullptr) json_object_put(o);
    return -1;
  }
  DsLockScope lock(g_DsLock);
  RValue v;
  Store(o, &v);
  json_object_put(o);
  return static_cast<int32_t>(v.val);
}

inline const SecureMapJson kJson = {&DsMapToJson, &JsonToDsMap};

}  // namespace securetest
