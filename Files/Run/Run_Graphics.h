#pragma once
// The start-up step "Init Graphics": hands the graphics device the main
// window's sizes and the game's display flags, opens it and makes it the
// frame loop's presenter. Main thread only.

// False when the start-up must end.
bool Run_InitGraphics();
// Closes the device and takes it out of the frame loop.
void Run_FinishGraphics();
