#pragma once
// The "DS" builtin group: the data-structure builtins, registered once in
// their fixed order (function ids are positions in the builtin table).
#include <cstdint>

struct RValue;
class CInstance;

void DS_InitFunctions();

// ds_exists(value, kind): whether a structure of that kind lives there.
void F_DsExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// ds_set_precision(prec): the epsilon of every data-structure comparison.
void F_DsSetPrecision(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The handler of names registered ahead of their implementation: reports
// "%s is not implemented yet" with the builtin's name.
void F_NotImplementedYet(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
