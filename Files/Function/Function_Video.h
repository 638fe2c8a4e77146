#pragma once
// The video builtins: one video at a time, its pictures read by video_draw
// onto a surface of their own.
#include <cstdint>

void Video_RegisterFunctions();
// Frees the video surface and frame buffer (video_draw after a video ended;
// game end).
void Video_ReleaseDrawState();
// The buffer the newest picture was converted into, -1 when none.
int32_t Video_FrameBufferIndex();
