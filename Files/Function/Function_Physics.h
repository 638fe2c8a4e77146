#pragma once
// The physics builtin group: worlds, fixtures, bodies, queries, debug
// drawing and joints.

// Registers the group's builtins in their fixed order.
void Physics_RegisterFunctions();
