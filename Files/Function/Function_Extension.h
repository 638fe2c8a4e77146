#pragma once
// The extension query builtins: whether an extension exists, its version and
// its options.
#include <cstdint>

struct RValue;
class CInstance;

void F_ExtensionExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExtensionGetVersion(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExtensionGetOptions(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExtensionGetOptionCount(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExtensionGetOptionNames(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ExtensionGetOptionValue(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
