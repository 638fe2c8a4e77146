#pragma once
// The fx builtins: layer effects made by name, their parameters and their
// single-layer switch; and the layer builtins that hold them.
#include <cstdint>

struct RValue;
class CInstance;

void F_FxCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FxGetName(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FxGetParameterNames(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FxGetParameter(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FxGetParameters(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FxGetSingleLayer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FxSetParameter(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FxSetParameters(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FxSetSingleLayer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerSetFx(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetFx(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerClearFx(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerEnableFx(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerFxIsEnabled(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
