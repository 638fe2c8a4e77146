#pragma once
// The overlay's input: the display size, the frame time and the engine's
// mouse, keys, typed characters and gamepad handed to ImGui each frame.
// Main thread only.
#include <cstdint>

void ImGui_ImplKV_Init();
// deltaTime in microseconds.
void ImGui_ImplKV_NewFrame(int64_t deltaTime);
