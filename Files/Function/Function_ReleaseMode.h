#pragma once
// The switch between the checked and the fast variants of the builtins that
// games call in tight loops (grid cells; the vertex builder once it exists).
#include <cstdint>

struct RValue;
class CInstance;

// Records whether checks are on (g_CheckedBuiltins) and re-points the
// swappable names: the grid pair, then the vertex builders.
void SetCheckedBuiltins(bool checked);
// krl_release_mode (value): checks on exactly when the value is below 0.5.
void F_KrlReleaseMode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
