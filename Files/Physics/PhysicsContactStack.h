#pragma once
// The room's physics world as the movement phase steps it. The physics
// library installs the stepper; without one a step does nothing.
#include <cstdint>

using PhysicsWorldStepper = void (*)(void* world, int32_t stepsPerSecond, bool flag);
void PhysicsWorld_SetStepper(PhysicsWorldStepper stepper);
void PhysicsWorldUpdate(void* world, int32_t stepsPerSecond, bool flag);
