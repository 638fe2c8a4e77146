#pragma once
// The overlay's system views: frame timing, audio, memory and textures.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Debug/Overlay/Overlay_View.h"

struct ImDrawList;
struct ImDrawCmd;

// One section's times, newest points overwriting the oldest past 2000.
struct HistoryRing {
  int32_t maxSize = 2000;
  int32_t offset = 0;
  std::vector<float> xs, ys;
  HistoryRing() {
    xs.reserve(2000);
    ys.reserve(2000);
  }
  void AddPoint(float x, float y);
};

// The width the section bar stands for: 1/15 s.
constexpr double kFpsBarMicroseconds = 66666.664;

class FpsView : public OverlayView {
 public:
  FpsView() : OverlayView("FPS", 0x2) {}
  void Draw() override;
  // Steps 2 to 5 of a frame: the rings and the y maximum from the profiler.
  void Sample(float deltaTime);

  std::vector<HistoryRing> history;
  double yMaximum = 0.0;
  float elapsed = 0.0f;
  float historySeconds = 10.0f;
  bool stacked = false;
  int32_t warmUp = 5;
  int32_t sectionCount = 0;
  int32_t colormap = -1;
};
// Where a profiler time lands along a bar of width w from x0.
float FpsView_BarX(float x0, float width, int64_t time, int64_t frameStart);

class AudioView : public OverlayView {
 public:
  AudioView() : OverlayView("Audio", 0x10) {}
  void Draw() override;
};
struct DebugSignalView {
  const float* samples = nullptr;
  uint32_t frames = 0, channels = 0;
  double minimum = 1.7976931348623157e+308;
  double maximum = 2.2250738585072014e-308;
  int32_t channel = 0;
};
extern DebugSignalView g_DebugSignalView;
// A source's colour by its state 1 to 5; false for a source never played
// (state 0) or any other state, which the list leaves out.
bool AudioView_SourceColour(uint32_t state, float rgba[4]);
extern bool g_AudioDebugModeOn;

class MemoryView : public OverlayView {
 public:
  MemoryView();
  void Draw() override;
  // The histories from the allocator and the collector.
  void Sample();
  // The two buttons: a generation-3 collection at the collector's next
  // step; the collector on or off.
  static void ForceCollection();
  static void ToggleCollector();

  std::vector<double> usedHistory, freeHistory;
  std::vector<int32_t> touchedHistory, collectedHistory;
  int32_t frameCounter = 0;
};
// "%lld (0x%08llx) bytes %.2fMB"
void MemoryView_FormatBytes(char* out, int32_t size, uint64_t bytes);

class TextureView : public OverlayView {
 public:
  TextureView() : OverlayView("Texture", 0x400) {}
  void Draw() override;
  static void SaveFilterUsePoint(const ImDrawList* list, const ImDrawCmd* cmd);
  static void SaveBlend(const ImDrawList* list, const ImDrawCmd* cmd);
  static void UseAlphaBlend(const ImDrawList* list, const ImDrawCmd* cmd);
  static void RestoreBlend(const ImDrawList* list, const ImDrawCmd* cmd);
  static void RestoreFilter(const ImDrawList* list, const ImDrawCmd* cmd);

  int32_t textureIndex = 0;
  bool grid = true;
  bool drawAlpha = true;
  bool tooltipZoom = true;
  uint32_t savedBlend[4] = {};  // source, source alpha, destination, destination alpha
  uint32_t savedFilter[2] = {};
  float dark[3] = {0.125f, 0.125f, 0.125f};
  float light[3] = {0.5f, 0.5f, 0.5f};
  int32_t zoom = 1;
};
// The image's drawn size in an available width: half the smallest power of
// two at least that wide, the height kept in proportion.
void TextureView_ImageSize(float available, int32_t width, int32_t height, float* w, float* h);
// The zoomed region's corner (rx, ry) and side in image pixels, and the
// tooltip's side S, for the mouse at (mx, my) from the image's origin.
struct ZoomRegion {
  float rx, ry, region;
  int32_t side;
};
ZoomRegion TextureView_ZoomRegion(int32_t zoom, float mx, float my, float w, float h);

// The texture groups with their status, loaded and unloaded by hand, and the
// texture manager's autoload and asynchronous switches.
class TextureGroupsView : public OverlayView {
 public:
  TextureGroupsView() : OverlayView("Texture Groups", 0x80) {}
  void Draw() override;
  // One flag a group, new groups' flags true.
  void FollowGroupCount(int32_t count);
  std::vector<uint8_t> prefetch;
};
// "Unloaded", "Loading", "Loaded", "Fetched", else "Unknown".
const char* TextureGroupsView_StatusText(int32_t status);
// Whether the view lists a group: present, and not one of the engine's own.
bool TextureGroupsView_Lists(const char* groupName);

// Flex-panel layouts typed as JSON in the left column, laid out in the right
// one as nested rectangles scaled to fit.
namespace flex {
class Node;
}
class FlexPanelView : public OverlayView {
 public:
  FlexPanelView();
  ~FlexPanelView() override;
  void Draw() override;
  // The source text onto the root; true when an error text is set.
  bool Parse();
  // The error text, or null when the last parse succeeded.
  const char* ErrorText() const { return hasError ? errorText.c_str() : nullptr; }
  // False, and a parse due, once the root's slot no longer holds it.
  bool RootAlive();

  static constexpr size_t kSourceSize = 16384;
  char source[kSourceSize];
  flex::Node* root = nullptr;  // made by the first parse
  int32_t rootIndex = -1;
  std::string errorText;
  bool hasError = false;
  bool reparsePending = true;
};
extern const char kFlexPanelViewInitialText[];
// How much a laid-out tree shrinks to fit the area: 1, or the width ratio
// when the descendants' extents pass the width, times the height ratio when
// they pass the height.
float FlexPanelView_Scale(const flex::Node* root, float availableWidth, float availableHeight);
// Fill colour k of the 14 that the rectangles cycle through (ImGui order).
uint32_t FlexPanelView_Colour(uint32_t k);

OverlayView* NewFpsView();
OverlayView* NewAudioView();
OverlayView* NewMemoryView();
OverlayView* NewTextureView();
