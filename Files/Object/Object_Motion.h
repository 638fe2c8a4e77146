#pragma once
// The movement phase of a step and the helpers the motion routines share.
class CInstance;

// The nearest whole number when within 0.0001 of it (ties to even).
float Motion_Snap(float v);
// Friction, gravity, the path step (with its end-of-path event) and the
// speed step for every active instance of the current room.
void HandleInstanceMovement();
// At the start of an update: the previous position and path position.
void Motion_RememberPrevious(CInstance* instance);
