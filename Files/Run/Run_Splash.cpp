/*
 * Shows a PNG for a few frames at start-up, loading its bytes once into a file-wide record and
 * handing them undecoded to the frame presenter. ShowSplash runs the frames; DrawSplash loads on
 * first use, fits the image to the current client size and pauses between draws. A last
 * DrawSplash(true) gives the bytes back and resets the record.
 */
#include "Files/Run/Run_Splash.h"

#include <cstring>

#include "Files/Code/Code_Runner.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_FrameLoop.h"
#include "Files/Run/Run_Window.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kSplashFile = "splash.png";
constexpr int64_t kSplashPause = 500000;
constexpr int kSplashFrames = 5;

struct SplashState {
  uint8_t* bytes = nullptr;
  int32_t size = 0;
  int32_t width = 0, height = 0;
  bool read = false;  // tried once
  int32_t draws = 0;
};
SplashState s_Splash;

uint32_t BigEndian(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

// The PNG's size from its header; false for anything else.
bool PngSize(const uint8_t* bytes, int32_t size, int32_t* w, int32_t* h) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 24 bytes reach to the end of the height: signature 8, chunk length 4, chunk type 4, width 4,
  // height 4.
  if (size < 24 || memcmp(bytes, kSignature, 8) != 0 || memcmp(bytes + 12, "IHDR", 4) != 0) return false;
  const uint32_t width = BigEndian(bytes + 16), height = BigEndian(bytes + 20);
  // Larger values would not fit the signed results.
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
  *w = static_cast<int32_t>(width);
  *h = static_cast<int32_t>(height);
  return true;
}

bool SplashPath(char* path) { return LoadSave_ResolveReadPath(path, kSplashFile) == 0 && path[0] != '\0'; }

void ReadSplash() {
  if (s_Splash.read) return;
  // Set before the attempt, so a missing or rejected file is not looked up again until a release
  // resets the record.
  s_Splash.read = true;
  char path[4096];
  if (!SplashPath(path)) return;
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadFile(path, &size);
  if (bytes == nullptr) return;
  if (!PngSize(bytes, size, &s_Splash.width, &s_Splash.height)) {
    MemoryManager::Free(bytes);
    return;
  }
  s_Splash.bytes = bytes;
  s_Splash.size = size;
}

}  // namespace

SplashQuad FitSplash(int32_t imageWidth, int32_t imageHeight, int32_t windowWidth, int32_t windowHeight) {
  const float ww = static_cast<float>(windowWidth), wh = static_cast<float>(windowHeight);
  SplashQuad q{0.0f, 0.0f, ww, wh};
  if (imageWidth <= 0 || imageHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return q;
  // Comparing aspect ratios picks the axis that gets margins. A 100x100 image in a 200x100 window
  // has 1 against 2, so the side margin is (1 - 0.5) / 2 * 200 = 50 and the quad runs from 50 to
  // 150 at full height.
  const float image = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
  const float window = ww / wh;
  if (image < window) {
    const float margin = (1.0f - image / window) / 2.0f * ww;
    q.left = margin;
    q.right = ww - margin;
  } else if (image > window) {
    const float margin = (1.0f - window / image) / 2.0f * wh;
    q.top = margin;
    q.bottom = wh - margin;
  }
  return q;
}

void DrawSplash(bool release) {
  const FramePresenter& presenter = GetFramePresenter();
  if (release) {
    // The presenter lets go of the splash before the bytes it was given are freed.
    if (s_Splash.bytes != nullptr && presenter.releaseSplash != nullptr) presenter.releaseSplash();
    MemoryManager::Free(s_Splash.bytes);
    s_Splash = SplashState{};
    return;
  }
  ReadSplash();
  if (s_Splash.bytes == nullptr) return;
  const SplashQuad quad =
      FitSplash(s_Splash.width, s_Splash.height, g_RunnerWindow.clientWidth, g_RunnerWindow.clientHeight);
  if (presenter.drawSplash != nullptr) presenter.drawSplash(s_Splash.bytes, s_Splash.size, quad);
  // The count rises only when there is an image, so five draws make four pauses of 500000
  // microseconds, two seconds in all.
  if (s_Splash.draws++ > 0) GetFrameLoopClock().sleep(kSplashPause, false);
}

void ShowSplash() {
  if (g_Headless) return;
  char path[4096];
  if (!SplashPath(path) || !LoadSave_FileExists(path)) return;
  const FramePresenter& presenter = GetFramePresenter();
  for (int i = 0; i < kSplashFrames; ++i) {
    if (presenter.frameBegin != nullptr) presenter.frameBegin();
    DrawSplash(false);
    if (presenter.frameEnd != nullptr) presenter.frameEnd(true);
    PumpWindowMessages();
  }
  DrawSplash(true);
}
