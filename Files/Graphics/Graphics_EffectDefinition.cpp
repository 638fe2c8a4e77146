#include "Files/Graphics/Graphics_EffectDefinition.h"

#include <json-c/json.h>

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

EffectDefinitionMap g_EffectDefinitions;

namespace {
void Release(EffectDefinition* definition) {
  if (definition == nullptr) return;
  if (definition->json != nullptr) json_object_put(definition->json);
  delete definition;
}
}  // namespace

bool EffectDefinition_Parse(EffectDefinition* definition, const char* text) {
  json_object* json = text != nullptr ? json_tokener_parse(text) : nullptr;
  if (json == nullptr || !json_object_is_type(json, json_type_object)) {
    if (json != nullptr) json_object_put(json);
    ErrorConsole->Output("Effect definition is not a JSON object\n");
    return false;
  }
  definition->json = json;
  return true;
}

void EffectDefinition_Register(EffectDefinitionMap* map, char* name, EffectDefinition* definition) {
  const std::string key = name != nullptr ? name : "";
  MemoryManager::Free(name);
  auto [at, added] = map->emplace(key, definition);
  if (!added) {
    Release(at->second);
    at->second = definition;
  }
}

void EffectDefinitions_Free() {
  for (auto& entry : g_EffectDefinitions) Release(entry.second);
  g_EffectDefinitions.clear();
}
