#pragma once
// The "Math" builtin group: type tests and methods, arrays, random numbers
// and arithmetic, conversions, strings, geometry, type names and weak
// references, registered once in their fixed order (function ids are
// positions in the builtin table).

void Math_InitFunctions();
