#pragma once
// The movement phase of a step and the helpers the motion routines share.
#include <cstdint>

class CInstance;

// The nearest whole number when within 0.0001 of it (ties to even).
float Motion_Snap(float v);
// Friction, gravity, the path step (with its end-of-path event) and the
// speed step for every active instance of the current room; in a room with a
// physics world the world is stepped instead, and the result is true (the
// update then skips the collision events).
bool HandleInstanceMovement(bool flag);
// The physics world's rate: the game speed when set, else 30.
int32_t Motion_PhysicsStepsPerSecond();
// At the start of an update: the previous position and path position.
void Motion_RememberPrevious(CInstance* instance);
