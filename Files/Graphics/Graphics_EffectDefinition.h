#pragma once
// Effect definitions from the package ("FEDS"): a name and its JSON text,
// parsed once at load and kept by name. Main thread only.
#include <map>
#include <string>

struct json_object;

struct EffectDefinition {
  json_object* json = nullptr;  // owned
};

using EffectDefinitionMap = std::map<std::string, EffectDefinition*>;
extern EffectDefinitionMap g_EffectDefinitions;

// False (with the reason on the error console) for a text that is no JSON object.
bool EffectDefinition_Parse(EffectDefinition* definition, const char* text);
// Takes both; a definition already under that name is replaced.
void EffectDefinition_Register(EffectDefinitionMap* map, char* name, EffectDefinition* definition);
void EffectDefinitions_Free();
