#pragma once
// Registers the particle group: types, info structs, systems, particles,
// emitters and effects, in that order.
void Particle_InitFunctions();
