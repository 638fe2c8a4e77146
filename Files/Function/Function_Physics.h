#pragma once
// The physics builtin group: worlds, fixtures, bodies, queries, debug
// drawing, joints and physics particles.

// Registers the group's builtins in their fixed order.
void Physics_RegisterFunctions();
// The physics-particle builtins (called by the above, in their place).
void Physics_RegisterParticleFunctions();
