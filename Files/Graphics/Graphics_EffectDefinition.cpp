/*
 * Turns JSON descriptions of layer effects into definition records and keeps them in a registry by
 * name. AddDefinition registers a blank record and lets ParseJSON fill it, while
 * FindOrCreateDefinition answers from the registry, then from a global variable's text, then by
 * building a record from the name. The registry owns its records, so a pointer handed out is good
 * only until that name is registered again or the registry is emptied. Texts and value arrays come
 * from MemoryManager but records and parameter arrays from new, and the freeing functions keep to
 * that split.
 */
#include "Files/Graphics/Graphics_EffectDefinition.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

EffectDefinitionMap g_EffectDefinitions;

namespace {

// While the package is read a runtime error would end the game before it
// starts; a broken definition is noted on the error console instead.
bool s_ReadingPackage = false;

// JSON texts belong to the parsed tree and go with it, so whatever a definition keeps has to be
// copied.
char* CopyText(const char* text) { return text != nullptr ? MemoryManager::StrDup(text) : nullptr; }

char* Joined(const char* a, const char* b) {
  const size_t n = strlen(a), m = strlen(b);
  auto* out = static_cast<char*>(MemoryManager::Alloc(n + m + 1, __FILE__, __LINE__, false));
  memcpy(out, a, n);
  // Copying m + 1 bytes brings the terminator along: "blur" and "_shader" take 4 + 7 + 1 = 12
  // bytes. Neither argument may be null.
  memcpy(out + n, b, m + 1);
  return out;
}

// The text of a key, or null when the key is missing or null.
const char* TextOf(json_object* object, const char* key) {
  json_object* v = nullptr;
  if (!json_object_object_get_ex(object, key, &v) || v == nullptr) return nullptr;
  // The text is borrowed from the object. A value that is not a string comes back as its JSON
  // text, so the number 5 reads as "5".
  return json_object_get_string(v);
}

json_object* Member(json_object* object, const char* key) {
  json_object* v = nullptr;
  // A key holding JSON null also gives a null pointer, the same as a missing key.
  return json_object_object_get_ex(object, key, &v) ? v : nullptr;
}

void Convert(json_object* v, int32_t type, EffectValue* out) {
  // An array entry of JSON null arrives as a null pointer, which json-c reads as 0, false or no
  // text. An unknown type converts nothing and leaves the value zero.
  switch (type) {
    case kEffectParamFloat: out->f = static_cast<float>(json_object_get_double(v)); break;
    case kEffectParamInt: out->i = json_object_get_int(v); break;
    case kEffectParamBool: out->b = json_object_get_boolean(v) ? 1 : 0; break;
    case kEffectParamSampler: out->s = CopyText(json_object_get_string(v)); break;
    default: break;
  }
}

// The two forms of a value list: an array (count values, the first entries
// converted, the rest zero) or, for a single value, a scalar. convertAll
// false keeps an array's values zero for types other than float and int.
EffectValue* ReadValues(json_object* array, json_object* scalar, const EffectParameter& p, bool limits) {
  const int64_t count = p.ValueCount();
  // Limits have a meaning only for numbers, so those of a bool or sampler keep their zeroed array.
  const bool converts = !limits || p.type == kEffectParamFloat || p.type == kEffectParamInt;
  if (array != nullptr && json_object_is_type(array, json_type_array)) {
    if (count <= 0) return nullptr;
    auto* values = static_cast<EffectValue*>(
        MemoryManager::Alloc(sizeof(EffectValue) * static_cast<size_t>(count), __FILE__, __LINE__, true));
    // Surplus entries are ignored and absent ones stay zero: four elements given [1, 0.5] hold 1,
    // 0.5, 0, 0.
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(json_object_array_length(array)));
    for (int64_t i = 0; i < n && converts; ++i)
      Convert(json_object_array_get_idx(array, static_cast<size_t>(i)), p.type, &values[i]);
    return values;
  }
  // A bare value is accepted only for one element with no array size; an array size of 1 also
  // makes one value but needs the array form.
  if (p.elements == 1 && p.arraySize == 0 && scalar != nullptr) {
    auto* values = static_cast<EffectValue*>(MemoryManager::Alloc(sizeof(EffectValue), __FILE__, __LINE__, true));
    if (converts) Convert(scalar, p.type, values);
    return values;
  }
  return nullptr;
}

int32_t ParameterType(const char* text) {
  if (text == nullptr) return 0;
  static const char* const kTypes[] = {"float", "int", "bool", "sampler"};
  // The table's order has to match the kEffectParam constants, since the index plus one is the
  // type: "bool" at index 2 gives 3. Unknown text gives 0.
  for (int32_t i = 0; i < 4; ++i)
    if (strcmp(text, kTypes[i]) == 0) return i + 1;
  return 0;
}

void ReadParameter(json_object* object, EffectParameter* p, const char* definitionName) {
  p->name = CopyText(TextOf(object, "name"));
  p->displayName = CopyText(TextOf(object, "displayname"));
  if (json_object* v = Member(object, "convertValueToTimeModulated"))
    p->timeModulation = static_cast<float>(json_object_get_double(v));
  // Type, elements and array size have to be read before the values, because ReadValues sizes and
  // converts by them.
  p->type = ParameterType(TextOf(object, "type"));
  if (json_object* v = Member(object, "elements")) p->elements = std::max(json_object_get_int(v), 0);
  if (json_object* v = Member(object, "arraysize")) p->arraySize = std::max(json_object_get_int(v), 0);
  // Checked before anything is allocated, so text asking for a huge array is turned down. The
  // parameter keeps its slot with its three value pointers null, which FreeParameter accepts.
  if (p->ValueCount() > kEffectMaxValues) {
    ErrorConsole->Output("Malformed parameter in filter/effect %s\n", definitionName != nullptr ? definitionName : "");
    return;
  }
  json_object* defaults = Member(object, "defaults");
  json_object* single = Member(object, "default");
  // An array under "defaults" wins. Otherwise "default" is offered both as array and as scalar, so
  // [1, 2] and 0.5 both work there, and a scalar under "defaults" serves when "default" is
  // missing.
  if (defaults == nullptr || !json_object_is_type(defaults, json_type_array)) {
    json_object* alternative = single;
    single = single != nullptr ? single : defaults;
    defaults = alternative;
  }
  p->defaults = ReadValues(defaults, single, *p, false);
  // The same member is passed for both forms, and ReadValues picks by its JSON type.
  p->minimum = ReadValues(Member(object, "min"), Member(object, "min"), *p, true);
  p->maximum = ReadValues(Member(object, "max"), Member(object, "max"), *p, true);
  if (p->type == kEffectParamSampler) {
    if (const char* options = TextOf(object, "options")) {
      std::string text(options);
      size_t start = 0;
      // Tokens have to match exactly, blanks included: "repeat|filter" sets both flags, "repeat |
      // filter" sets neither. After a trailing bar start equals the size, which substr still
      // accepts as an empty token.
      while (start <= text.size()) {
        const size_t bar = text.find('|', start);
        const std::string token = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (token == "repeat") p->repeat = 1;
        if (token == "filter") p->filter = 1;
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
    }
  }
}

void FreeParameter(EffectParameter* p) {
  MemoryManager::Free(p->name);
  MemoryManager::Free(p->displayName);
  // The count is worked out again from elements and arraySize, so these must not change once
  // values have been read, or sampler texts would be missed or overrun.
  const int64_t count = p->ValueCount();
  EffectValues_Free(p->defaults, p->type, count);
  EffectValues_Free(p->minimum, p->type, count);
  EffectValues_Free(p->maximum, p->type, count);
}

}  // namespace

int64_t EffectParameter::ValueCount() const {
  // Widened before multiplying, so two large 32-bit factors cannot overflow. 4 elements with array
  // size 8 make 32 values, with array size 0 they make 4.
  const int64_t n = int64_t{std::max(elements, 0)} * (arraySize > 0 ? arraySize : 1);
  return n;
}

void EffectValues_Free(EffectValue* values, int32_t type, int64_t count) {
  if (values == nullptr) return;
  // The type has to be the one the values were read with; for another type the union's bits would
  // be taken for text pointers.
  if (type == kEffectParamSampler)
    for (int64_t i = 0; i < count; ++i) MemoryManager::Free(values[i].s);
  MemoryManager::Free(values);
}

void EffectDefinition::ParseJSON(EffectDefinition* d, const char* text) {
  // Missing text is treated like text that fails to parse. The definition should be freshly made,
  // since its fields are overwritten without being freed.
  json_object* root = text != nullptr ? json_tokener_parse(text) : nullptr;
  if (root == nullptr) {
    if (s_ReadingPackage) ErrorConsole->Output("JSON parse error\n");
    else QVError("JSON parse error");
    return;
  }
  if (!json_object_is_type(root, json_type_object)) {
    json_object_put(root);
    return;
  }
  d->name = CopyText(TextOf(root, "name"));
  d->displayName = CopyText(TextOf(root, "displayname"));
  if (const char* type = TextOf(root, "type")) {
    if (strcmp(type, "filter") == 0) d->kind = kEffectKindFilter;
    else if (strcmp(type, "effect") == 0) d->kind = kEffectKindEffect;
  }
  // Anything that is not an effect, an unknown type included, gets a shader name built from its
  // own name, or none if it has no name.
  if (d->kind == kEffectKindEffect) d->shaderOrScript = CopyText(TextOf(root, "scriptname"));
  else if (d->name != nullptr) d->shaderOrScript = Joined(d->name, "_shader");
  json_object* parameters = Member(root, "parameters");
  if (parameters != nullptr && json_object_is_type(parameters, json_type_array)) {
    const size_t n = json_object_array_length(parameters);
    // Room is made for each entry, but only accepted ones are counted. If the second of three is
    // malformed, the other two fill slots 0 and 1 and parameterCount is 2.
    d->parameters = new EffectParameter[n > 0 ? n : 1];
    for (size_t i = 0; i < n; ++i) {
      json_object* entry = json_object_array_get_idx(parameters, i);
      if (entry == nullptr || !json_object_is_type(entry, json_type_object)) {
        ErrorConsole->Output("Malformed parameter in filter/effect %s\n", d->name != nullptr ? d->name : "");
        continue;
      }
      ReadParameter(entry, &d->parameters[d->parameterCount++], d->name);
    }
  }
  // Releases the whole tree, so no borrowed text may be used after this.
  json_object_put(root);
}

void EffectDefinition::Free(EffectDefinition* d) {
  if (d == nullptr) return;
  MemoryManager::Free(d->name);
  MemoryManager::Free(d->displayName);
  MemoryManager::Free(d->shaderOrScript);
  // Only counted slots were ever filled; delete[] then takes the unused ones as well.
  for (int32_t i = 0; i < d->parameterCount; ++i) FreeParameter(&d->parameters[i]);
  delete[] d->parameters;
  delete d;
}

namespace EffectsManager {

void RegisterDefinition(const char* name, EffectDefinition* definition) {
  auto [at, added] = g_EffectDefinitions.emplace(name != nullptr ? name : "", definition);
  if (!added) {
    // The replaced record is freed at once, so the new definition must not be the very one already
    // registered under this name.
    EffectDefinition::Free(at->second);
    at->second = definition;
  }
}

void LoadDefinitions(const DefinitionRecord* records, int32_t count) {
  // The flag covers just this loop; a definition added later from a game's text raises the script
  // error instead.
  s_ReadingPackage = true;
  for (int32_t i = 0; i < count; ++i) AddDefinition(records[i].name, records[i].json);
  s_ReadingPackage = false;
}

void AddDefinition(const char* name, const char* json) {
  const std::string key = name != nullptr ? name : "";
  auto* definition = new EffectDefinition();
  // Registered first: a parse error may leave by a script exception.
  RegisterDefinition(key.c_str(), definition);
  // Text that fails to parse leaves the blank record registered, so later lookups find it and do
  // not read the text again.
  EffectDefinition::ParseJSON(definition, json);
}

EffectDefinition* FindOrCreateDefinition(const char* name) {
  const std::string key = name != nullptr ? name : "";
  auto found = g_EffectDefinitions.find(key);
  if (found != g_EffectDefinitions.end()) return found->second;
  // For "blur" this looks for a global variable named "blur_info". Without such an id, a global
  // object or a set value, the definition is made up from the name.
  const int32_t id = Variable_LookupId((key + "_info").c_str());
  RValue* info = id >= 0 && GlobalObject != nullptr ? GlobalObject->GetMemberForRead(id) : nullptr;
  if (info != nullptr && GetRValueKind(info) != VALUE_UNSET) {
    const char* text = QVGS(info, 0);
    ErrorConsole->Output("Info string found for filter/effect \"%s\":\n%s\n", key.c_str(), text != nullptr ? text : "");
    AddDefinition(key.c_str(), text);
    // AddDefinition returns nothing, so the record is fetched back from the registry.
    return g_EffectDefinitions[key];
  }
  auto* d = new EffectDefinition();
  d->name = CopyText(key.c_str());
  d->displayName = CopyText(key.c_str());
  // rfind from position 0 tests the prefix only. "effect_rain" becomes an effect run by the script
  // "effect_rain", "blur" a filter using "blur_shader"; neither gets parameters.
  if (key.rfind("effect_", 0) == 0 || key.rfind("_effect_", 0) == 0) {
    d->kind = kEffectKindEffect;
    d->shaderOrScript = CopyText(key.c_str());
  } else {
    d->kind = kEffectKindFilter;
    d->shaderOrScript = Joined(key.c_str(), "_shader");
  }
  // Registering the made-up record lets the next lookup end at the first search.
  RegisterDefinition(key.c_str(), d);
  return d;
}

}  // namespace EffectsManager

void EffectDefinitions_Free() {
  for (auto& entry : g_EffectDefinitions) EffectDefinition::Free(entry.second);
  // Emptied right after the records are freed, so no lookup can return a freed one.
  g_EffectDefinitions.clear();
}
