#pragma once
// The particle info builtins: a nested struct describing a particle system
// or a particle system asset, and whether an asset index is filled.
#include <cstdint>

struct RValue;
class CInstance;

void F_ParticleGetInfo(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ParticleExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PartSystemGetInfo(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
