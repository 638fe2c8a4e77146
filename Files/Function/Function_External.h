#pragma once
// external_define, external_call and external_free: native library functions
// declared and called by scripts.
#include <cstdint>

struct RValue;
class CInstance;

void F_ExternalDefine(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExternalCall(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExternalFree(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
