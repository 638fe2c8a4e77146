#pragma once
// Layer effect definitions: a filter (one shader pass) or an effect (a
// constructor script), with its parameters, from the package's "FEDS" chunk,
// from a game's "<name>_info" JSON text, or made up from the name alone.
// The registry keeps them by name for the whole process. Main thread only.
#include <cstdint>
#include <map>
#include <string>

constexpr int32_t kEffectKindFilter = 1;
constexpr int32_t kEffectKindEffect = 2;

// Parameter types.
constexpr int32_t kEffectParamFloat = 1;
constexpr int32_t kEffectParamInt = 2;
constexpr int32_t kEffectParamBool = 3;
constexpr int32_t kEffectParamSampler = 4;

// Values of one parameter beyond this many are refused (no values kept).
constexpr int64_t kEffectMaxValues = 1 << 20;

// One stored value; which member holds it follows the parameter's type.
union EffectValue {
  float f;
  int32_t i;
  uint8_t b;
  char* s;  // owned sprite name
};

struct EffectParameter {
  char* name = nullptr;
  char* displayName = nullptr;
  float timeModulation = 0.0f;
  int32_t type = 0;
  int32_t elements = 0;
  int32_t arraySize = 0;
  EffectValue* defaults = nullptr;
  EffectValue* minimum = nullptr;
  EffectValue* maximum = nullptr;
  uint8_t repeat = 0;
  uint8_t filter = 0;

  // elements x array size (an array size of 0 counts as 1), never negative.
  int64_t ValueCount() const;
};

struct EffectDefinition {
  char* name = nullptr;
  char* displayName = nullptr;
  char* shaderOrScript = nullptr;
  int32_t kind = 0;
  int32_t parameterCount = 0;
  EffectParameter* parameters = nullptr;

  static void ParseJSON(EffectDefinition* definition, const char* text);
  static void Free(EffectDefinition* definition);
};

// Frees values of a type (sampler texts included) and the array.
void EffectValues_Free(EffectValue* values, int32_t type, int64_t count);

using EffectDefinitionMap = std::map<std::string, EffectDefinition*>;
extern EffectDefinitionMap g_EffectDefinitions;

namespace EffectsManager {
// The FEDS chunk's definitions, each registered under its record's name.
struct DefinitionRecord {
  const char* name;
  const char* json;
};
void LoadDefinitions(const DefinitionRecord* records, int32_t count);
void AddDefinition(const char* name, const char* json);
EffectDefinition* FindOrCreateDefinition(const char* name);
// Takes the definition; one already under that name is freed.
void RegisterDefinition(const char* name, EffectDefinition* definition);
}  // namespace EffectsManager

// Every definition freed and the registry emptied.
void EffectDefinitions_Free();
