/*
 * Shows how long the profiler's sections took, as a bar in the title bar and as lines over the
 * last seconds. After the warm-up each Draw calls Sample, which adds the section times from
 * g_FrameProfiler to one HistoryRing per section, and then draws from both. Section 0 is plotted
 * by itself as the frame time, while the others add up to a stack. The rings must match the
 * profiler's section count, so Sample starts them afresh when it changes.
 */
#include <imgui.h>

#include <cmath>
#include <cstdio>

#include "Files/Debug/Overlay/Debug_FrameProfiler.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Debug/Overlay/Overlay_Plot.h"
#include "Files/Debug/Overlay/Overlay_Views.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"

// Grows to maxSize, then overwrites the oldest point. From then on offset is the index of the
// oldest, which the plot needs to join the points in time order: with maxSize 3 the fourth point
// replaces index 0 and offset becomes 1.
void HistoryRing::AddPoint(float x, float y) {
  if (static_cast<int32_t>(xs.size()) < maxSize) {
    xs.push_back(x);
    ys.push_back(y);
    return;
  }
  xs[static_cast<size_t>(offset)] = x;
  ys[static_cast<size_t>(offset)] = y;
  offset = (offset + 1) % maxSize;
}

// Works on the difference in double, so large timestamps keep their precision. A time half of
// kFpsBarMicroseconds after frameStart lands in the middle of the width; later times may pass its
// right end.
float FpsView_BarX(float x0, float width, int64_t time, int64_t frameStart) {
  return x0 + static_cast<float>(static_cast<double>(time - frameStart) / kFpsBarMicroseconds * width);
}

void FpsView::Sample(float deltaTime) {
  const FrameProfilerState& p = g_FrameProfiler;
  const int32_t n = p.count;
  if (n != sectionCount || history.empty()) {
    // Each ring made anew keeps its own reserved room (a copied one would not).
    history.clear();
    history.resize(static_cast<size_t>(std::max(n, 0)));
    sectionCount = n;
    if (colormap < 0) {
      std::vector<uint32_t> colours(static_cast<size_t>(n) + 1, 0xFFFFFFFF);
      for (int32_t i = 1; i < n; ++i) colours[static_cast<size_t>(i)] = p.sections[i].colour;
      colormap = plot::AddColormap("FPS", colours.data(), static_cast<int>(colours.size()));
    }
  }
  elapsed += deltaTime;
  if (n <= 0) return;
  history[0].AddPoint(elapsed, static_cast<float>(static_cast<double>(p.sections[0].end - p.sections[0].start) / 1e6));
  double sum = 0.0;
  for (int32_t i = 1; i < n; ++i) {
    // A running total in seconds, so each line lies on the ones before it: sections of 2,000 and
    // 3,000 microseconds are plotted at 0.002 and 0.005.
    sum += static_cast<double>(p.sections[i].end - p.sections[i].start) / 1000000.0;
    history[static_cast<size_t>(i)].AddPoint(elapsed, static_cast<float>(sum));
  }
  // A sum of 0 has no logarithm: the maximum stays where it was.
  if ((n - 1 < 1 || sum < 1.0 / 30.0) && sum > 0.0) {
    // Rounds up to a power of ten and does not go down again: a sum of 0.005 asks for 0.01. Sums
    // of 1/30 second or more are passed over, so one slow frame cannot flatten the graph.
    yMaximum = std::max(yMaximum, std::pow(10.0, std::ceil(std::log10(sum))));
  }
}

void FpsView::Draw() {
  if (warmUp > 0) {
    --warmUp;
    return;
  }
  Sample(ImGui::GetIO().DeltaTime);
  const FrameProfilerState& p = g_FrameProfiler;
  const int32_t n = p.count;
  ImGui::SetNextWindowSize(ImVec2(static_cast<float>(g_Display.backBufferWidth) * 0.8f, -1.0f), ImGuiCond_FirstUseEver);
  char title[256];
  // ImGui takes the window's identity from what follows ###, so the changing figures do not make a
  // new window each frame.
  snprintf(title, sizeof(title), "FPS - tswaps=%d, vbatches=%d, %dfps###%s", g_TextureSwitches, g_Frame.batchesThisFrame,
           static_cast<int>(g_DebugOverlayFrame.fps), name.c_str());
  const bool visible = ImGui::Begin(title, &open, 0);
  // The bar sits in the title bar, so it shows collapsed too.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float tw = std::ceil(ImGui::CalcTextSize(title, nullptr, false).x);
  // The next multiple of 75 above the title's width, 200 giving 225 and 225 giving 300, so the bar
  // mostly stays put while the digits change.
  const int32_t r = (static_cast<int32_t>(tw) + 75) / 75 * 75;
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  // The false replaces the current clip rectangle with the whole window's, without which the title
  // bar could be clipped away.
  dl->PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), false);
  const auto x0 = static_cast<float>(static_cast<int32_t>(pos.x + static_cast<float>(r)));
  const auto w = static_cast<float>(static_cast<int32_t>(size.x - 75.0f - static_cast<float>(r)));
  const float y0 = pos.y + ImGui::GetStyle().FramePadding.y;
  const float y1 = y0 + std::floor(ImGui::GetTextLineHeight());
  for (int32_t i = 1; i < n; ++i) {
    const FrameSection& s = p.sections[i];
    dl->AddRectFilled(ImVec2(FpsView_BarX(x0, w, s.start, p.frameStart), y0),
                      ImVec2(FpsView_BarX(x0, w, s.end, p.frameStart), y1), s.colour);
  }
  const float quarter = static_cast<float>(static_cast<int32_t>(w) / 4);
  for (int k = 0; k <= 4; ++k) {
    dl->AddLine(ImVec2(x0 + static_cast<float>(k) * quarter, y0), ImVec2(x0 + static_cast<float>(k) * quarter, y1),
                0xFFFFFFFF, 1.0f);
  }
  dl->PopClipRect();
  if (visible) {
    ImGui::BeginGroup();
    ImGui::Checkbox("Stacked", &stacked);
    ImGui::SameLine();
    ImGui::TextUnformatted("       ");
    ImGui::SameLine();
    ImGui::SliderFloat("History", &historySeconds, 1.0f, 30.0f, "%.1f s");
    ImGui::EndGroup();
    const ImVec4 bg(0.2f, 0.2f, 0.2f, g_DebugOverlay.alpha);
    plot::PushStyleColor(plot::kFrameBg, bg);
    plot::PushStyleColor(plot::kPlotBg, bg);
    if (plot::BeginPlot("##Scrolling", ImVec2(-1, 200))) {
      plot::SetupLegend();
      plot::SetupAxes(nullptr, nullptr, plot::kAxisNoHighlight, plot::kAxisNoHighlight);
      plot::SetupAxisLimitsX(elapsed - historySeconds, elapsed);
      plot::SetupAxisLimitsY(0.0, yMaximum);
      if (stacked) {
        plot::PushColormap(colormap);
        for (int32_t i = 1; i < n && static_cast<size_t>(i) < history.size(); ++i) {
          const HistoryRing& ring = history[static_cast<size_t>(i)];
          plot::PlotLine(p.sections[i].name, ring.xs.data(), ring.ys.data(), static_cast<int>(ring.xs.size()),
                         ring.offset, sizeof(float));
        }
        plot::PopColormap();
      }
      if (!history.empty()) {
        const HistoryRing& ring = history[0];
        plot::PlotLine("FrameTime", ring.xs.data(), ring.ys.data(), static_cast<int>(ring.xs.size()), ring.offset,
                       sizeof(float));
      }
      plot::EndPlot();
    }
    // Matches the two pushes above, which happen whether or not the plot opens.
    plot::PopStyleColor(2);
  }
  AfterWindow();
  ImGui::End();
}

OverlayView* NewFpsView() { return new FpsView(); }
