#pragma once
// What a value is (typeof, instanceof, is_instanceof) and whether weak
// references still reach their targets (weak_ref_alive, weak_ref_any_alive).
#include <cstdint>

struct RValue;
class CInstance;

void F_Typeof(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Instanceof(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IsInstanceof(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WeakRefAlive(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WeakRefAnyAlive(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
