#pragma once
// A small line plot over ImGui's draw list for the overlay's views: a frame,
// axes with labels and ticks, fixed or fitted limits, a legend in the
// north-east corner laid out in a row, and line series from arrays, rings
// or a getter. No pan, zoom or hover. Main thread, inside an ImGui window.
#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plot {

constexpr uint32_t kAxisAutoFit = 1;
constexpr uint32_t kAxisNoHighlight = 2;

enum PlotColour { kFrameBg, kPlotBg, kColourCount };

// The rectangle the data fills and the limits it shows.
struct PlotFrame {
  ImVec2 min, max;
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
};
// Where a data point lands in the frame.
ImVec2 ToPixel(const PlotFrame& frame, double x, double y);

bool BeginPlot(const char* id, ImVec2 size);
void EndPlot();
void SetupLegend();
void SetupAxes(const char* xLabel, const char* yLabel, uint32_t xFlags, uint32_t yFlags);
void SetupAxisLimitsX(double x0, double x1);
void SetupAxisLimitsY(double y0, double y1);

// count points of xs and ys from index offset on, wrapping (a ring).
void PlotLine(const char* label, const float* xs, const float* ys, int count, int offset, int stride);
// values[i] at x = xStart + i.
void PlotLine(const char* label, const double* values, int count, double xStart);
void PlotLine(const char* label, const int32_t* values, int count, double xStart);
using PlotGetter = ImVec2 (*)(int index, void* data);
void PlotLineG(const char* label, PlotGetter getter, void* data, int count);

void PushStyleColor(PlotColour which, const ImVec4& colour);
void PopStyleColor(int count);

// A named list of colours that series take in turn; the default one is
// the first. Returns its id (the same for a name added again).
int AddColormap(const char* name, const uint32_t* colours, int count);
void PushColormap(int id);
void PopColormap();

// What the last ended plot drew, for checking the drawing.
struct DrawnSeries {
  std::string label;
  uint32_t colour;
  std::vector<ImVec2> points;
};
struct DrawnPlot {
  PlotFrame frame;
  std::vector<DrawnSeries> series;  // in legend order
};
const DrawnPlot& LastPlot();

}  // namespace plot
