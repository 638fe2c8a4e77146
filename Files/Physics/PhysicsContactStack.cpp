#include "Files/Physics/PhysicsContactStack.h"

namespace {
PhysicsWorldStepper s_Stepper = nullptr;
}

void PhysicsWorld_SetStepper(PhysicsWorldStepper stepper) { s_Stepper = stepper; }

void PhysicsWorldUpdate(void* world, int32_t stepsPerSecond, bool flag) {
  if (s_Stepper != nullptr && world != nullptr) s_Stepper(world, stepsPerSecond, flag);
}
