#pragma once
// The core builtins. Only the registry calls them; code below the builtins
// calls what they wrap (BindMethod for `method`).
#include <cstdint>

struct RValue;
class CInstance;

// method(instance or struct or undefined, function id or method): a method
// value binding the function to the first argument.
void F_Method(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
