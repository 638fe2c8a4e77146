#pragma once
// The start-up splash: "splash.png" from the game's read area drawn fitted
// and centred into the window for five frames, about two seconds.
#include <cstdint>

struct SplashQuad {
  float left, top, right, bottom;  // window pixels
};
// The image fitted into the window with its aspect ratio kept and centred.
SplashQuad FitSplash(int32_t imageWidth, int32_t imageHeight, int32_t windowWidth, int32_t windowHeight);

// Draws the splash (read once and kept; sleeps 500 ms after every draw but
// the first), or with release frees it. Nothing without a readable PNG.
void DrawSplash(bool release);
// The splash step of the start-up: nothing headless or without the file.
void ShowSplash();
