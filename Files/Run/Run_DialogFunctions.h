#pragma once
// The dialog builtins: asynchronous (an id now, the answer as event 63) and
// modal (the answer returned). The Interaction group registers them.
#include <cstdint>

struct RValue;
class CInstance;

void F_ShowMessage(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShowQuestion(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShowMessageAsync(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShowQuestionAsync(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GetInteger(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GetString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// get_string_async and get_integer_async make the same request.
void F_GetStringAsync(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GetLoginAsync(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
