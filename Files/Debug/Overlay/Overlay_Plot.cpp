/*
 * Draws one line plot at a time into the current ImGui window, with everything held in a single
 * file-wide state. BeginPlot reserves the area and resets the per-plot fields, the Setup calls
 * fill in labels and limits, and the PlotLine calls store series in data units. Drawing waits for
 * EndPlot, which settles the limits, draws frame, ticks and labels, then turns the stored points
 * into pixels in place. Style colours and colormaps sit on their own stacks, which BeginPlot does
 * not reset, so they carry over from plot to plot.
 */
#include "Files/Debug/Overlay/Overlay_Plot.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace plot {
namespace {

struct Colormap {
  std::string name;
  std::vector<uint32_t> colours;
};

// The default colours: a qualitative set, one per series in turn.
const uint32_t kDefaultColours[] = {0xFFB47700, 0xFF0E7FFF, 0xFF2CA02C, 0xFF2827D6, 0xFFBD6794,
                                    0xFF4B568C, 0xFFC277E3, 0xFF7F7F7F, 0xFF22BDBC, 0xFFCFBE17};

struct State {
  bool active = false;
  ImDrawList* list = nullptr;
  ImVec2 outerMin, outerMax;
  std::string xLabel, yLabel;
  // Set by SetupAxes and cleared by the limit setters, so whichever call comes last decides for
  // its axis.
  bool fitX = false, fitY = false;
  bool legend = false;
  DrawnPlot plot;
  // May be lower than plot.series.size() while a plot is open: the entries past it are left from
  // the plot before and get reused.
  size_t used = 0;  // series of plot in use this plot
  // 0 stands for not set and makes EndPlot take DefaultColour instead.
  ImU32 colours[kColourCount] = {};
  // Each entry holds the value its push replaced, not the colour pushed.
  std::vector<std::pair<PlotColour, ImU32>> colourStack;
  std::vector<Colormap> colormaps;
  std::vector<int> colormapStack;
  ImGuiID id = 0;
};
State s;

ImU32 DefaultColour(PlotColour c) {
  return c == kFrameBg ? ImGui::GetColorU32(ImGuiCol_FrameBg) : ImGui::GetColorU32(ImGuiCol_WindowBg);
}

// The list is filled on first use and never shrinks, and PushColormap stores only ids that exist
// or 0, so the index is in range. The reference lasts until a new colormap is added.
const Colormap& CurrentColormap() {
  if (s.colormaps.empty()) AddColormap("Default", kDefaultColours, static_cast<int>(std::size(kDefaultColours)));
  const int id = s.colormapStack.empty() ? 0 : s.colormapStack.back();
  return s.colormaps[static_cast<size_t>(id)];
}

// Returns null outside a plot, which turns the PlotLine calls into no-ops. The pointer holds only
// until the next NewSeries, since growing the vector can move its elements.
DrawnSeries* NewSeries(const char* label, int count) {
  if (!s.active) return nullptr;
  if (s.used == s.plot.series.size()) s.plot.series.emplace_back();
  DrawnSeries& d = s.plot.series[s.used];
  const Colormap& map = CurrentColormap();
  d.label = label != nullptr ? label : "";
  // used is still this series' own index here. With the ten default colours, series 0 and series
  // 10 get the same one.
  d.colour = map.colours.empty() ? 0xFFFFFFFF : map.colours[s.used % map.colours.size()];
  d.points.clear();
  d.points.reserve(static_cast<size_t>(std::max(count, 0)));
  ++s.used;
  return &d;
}

// Series hold data values until the plot ends; they become pixels there.
void Add(DrawnSeries* d, double x, double y) {
  // Narrowing to float keeps whole numbers exact up to 16777216.
  if (d != nullptr) d->points.emplace_back(static_cast<float>(x), static_cast<float>(y));
}

// A round step between about five ticks.
double TickStep(double span) {
  // Written as a negation so that NaN fails too. The 0 tells EndPlot to draw no ticks, as its
  // loops would not advance on such a step.
  if (!(span > 0.0) || !std::isfinite(span)) return 0.0;
  const double raw = span / 5.0;
  // p is the power of ten at or below the raw step and m the factor left over. A span of 300 gives
  // raw 60, p 10 and m 6, which rounds to 5, so the step is 50.
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / p;
  return (m < 1.5 ? 1.0 : m < 3.5 ? 2.0 : m < 7.5 ? 5.0 : 10.0) * p;
}

// Takes the range over all series in use. A NaN fails both comparisons and so does not affect the
// range.
void Fit(bool x, double* lo, double* hi) {
  double a = DBL_MAX, b = -DBL_MAX;
  for (size_t i = 0; i < s.used; ++i) {
    for (const ImVec2& p : s.plot.series[i].points) {
      const double v = x ? p.x : p.y;
      a = std::min(a, v);
      b = std::max(b, v);
    }
  }
  // Still crossed over means no usable value was seen, so the limits stay as they were.
  if (a > b) return;
  // A flat line needs some height to be scaled by: a constant 7 is shown from 6.5 to 7.5.
  if (a == b) {
    a -= 0.5;
    b += 0.5;
  }
  *lo = a;
  *hi = b;
}

}  // namespace

// Screen y grows downwards, so y0 maps to the bottom edge, max.y. With limits 0 to 10 over pixels
// 100 to 300, x = 5 lands at 200. A range of zero length puts the point on the left or bottom edge
// rather than dividing by zero.
ImVec2 ToPixel(const PlotFrame& f, double x, double y) {
  const double w = f.x1 - f.x0, h = f.y1 - f.y0;
  const double tx = w != 0.0 ? (x - f.x0) / w : 0.0, ty = h != 0.0 ? (y - f.y0) / h : 0.0;
  return ImVec2(static_cast<float>(f.min.x + tx * (f.max.x - f.min.x)),
                static_cast<float>(f.max.y - ty * (f.max.y - f.min.y)));
}

// Call EndPlot only after true. A nested call returns false and leaves the outer plot open, so an
// EndPlot for it would close the outer one.
bool BeginPlot(const char* id, ImVec2 size) {
  if (s.active) return false;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Zero fills the space available and a negative size leaves a margin counted from -1. With 400
  // available, 0 and -1 both give 400 and -10 gives 391; 32 is the least.
  if (size.x <= 0.0f) size.x = std::max(avail.x + size.x + (size.x < 0.0f ? 1.0f : 0.0f), 32.0f);
  if (size.y <= 0.0f) size.y = std::max(avail.y + size.y + (size.y < 0.0f ? 1.0f : 0.0f), 32.0f);
  s.outerMin = ImGui::GetCursorScreenPos();
  s.outerMax = ImVec2(s.outerMin.x + size.x, s.outerMin.y + size.y);
  ImGui::PushID(id);
  s.id = ImGui::GetID("plot");
  ImGui::PopID();
  // Takes up the layout space even when the plot is scrolled out of view, so the items after it do
  // not jump.
  ImGui::Dummy(size);
  if (!ImGui::IsItemVisible()) return false;
  s.active = true;
  s.list = ImGui::GetWindowDrawList();
  s.xLabel.clear();
  s.yLabel.clear();
  s.fitX = s.fitY = false;
  s.legend = false;
  s.used = 0;
  // Limits fall back to 0 to 1 here, so they have to be set again after each BeginPlot.
  s.plot.frame = PlotFrame{};
  return true;
}

void SetupLegend() { s.legend = true; }

// Assigns both fit flags outright, so call it before the limit setters: an auto-fit flag given
// afterwards would override fixed limits.
void SetupAxes(const char* xLabel, const char* yLabel, uint32_t xFlags, uint32_t yFlags) {
  s.xLabel = xLabel != nullptr ? xLabel : "";
  s.yLabel = yLabel != nullptr ? yLabel : "";
  s.fitX = (xFlags & kAxisAutoFit) != 0;
  s.fitY = (yFlags & kAxisAutoFit) != 0;
}

// x0 may be larger than x1: ToPixel then mirrors the axis, and TickStep gives it no ticks.
void SetupAxisLimitsX(double x0, double x1) {
  s.plot.frame.x0 = x0;
  s.plot.frame.x1 = x1;
  s.fitX = false;
}
void SetupAxisLimitsY(double y0, double y1) {
  s.plot.frame.y0 = y0;
  s.plot.frame.y1 = y1;
  s.fitY = false;
}

void PlotLine(const char* label, const float* xs, const float* ys, int count, int offset, int stride) {
  DrawnSeries* d = NewSeries(label, count);
  // Checked after NewSeries, so an empty series still takes its colour and its place in the
  // legend. A count above 0 is also needed for the modulo below.
  if (d == nullptr || count <= 0 || xs == nullptr || ys == nullptr) return;
  // The stride is in bytes and applies to both arrays: 8 gives a step of 2 floats, while 0 or less
  // means tightly packed.
  const int step = stride > 0 ? stride / static_cast<int>(sizeof(float)) : 1;
  // The second modulo brings negative offsets into range: with count 5, -1 becomes 4.
  offset = ((offset % count) + count) % count;
  for (int i = 0; i < count; ++i) {
    const int k = (offset + i) % count;
    Add(d, xs[k * step], ys[k * step]);
  }
}

void PlotLine(const char* label, const double* values, int count, double xStart) {
  DrawnSeries* d = NewSeries(label, count);
  if (d == nullptr || values == nullptr) return;
  for (int i = 0; i < count; ++i) Add(d, xStart + i, values[i]);
}

void PlotLine(const char* label, const int32_t* values, int count, double xStart) {
  DrawnSeries* d = NewSeries(label, count);
  if (d == nullptr || values == nullptr) return;
  for (int i = 0; i < count; ++i) Add(d, xStart + i, values[i]);
}

// The getter runs for each index in rising order before this returns, so data need not outlive the
// call.
void PlotLineG(const char* label, PlotGetter getter, void* data, int count) {
  DrawnSeries* d = NewSeries(label, count);
  if (d == nullptr || getter == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const ImVec2 p = getter(i, data);
    Add(d, p.x, p.y);
  }
}

void EndPlot() {
  if (!s.active) return;
  // Cleared first, so the early return below still leaves the next BeginPlot free to open.
  s.active = false;
  ImDrawList* dl = s.list;
  PlotFrame& f = s.plot.frame;
  // Fitting comes before any drawing because ticks and points both go through these limits.
  if (s.fitX) Fit(true, &f.x0, &f.x1);
  if (s.fitY) Fit(false, &f.y0, &f.y1);
  const float line = ImGui::GetTextLineHeight();
  const float pad = 8.0f;
  const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
  dl->AddRectFilled(s.outerMin, s.outerMax, s.colours[kFrameBg] != 0 ? s.colours[kFrameBg] : DefaultColour(kFrameBg));
  // The left margin holds tick values about six digits wide, and the bottom margin one line of
  // them. Each axis label adds one more line.
  f.min = ImVec2(s.outerMin.x + pad + 6.0f * ImGui::CalcTextSize("0").x + (s.yLabel.empty() ? 0.0f : line),
                 s.outerMin.y + pad);
  f.max = ImVec2(s.outerMax.x - pad, s.outerMax.y - pad - line - (s.xLabel.empty() ? 0.0f : line));
  if (f.max.x <= f.min.x || f.max.y <= f.min.y) return;
  dl->AddRectFilled(f.min, f.max, s.colours[kPlotBg] != 0 ? s.colours[kPlotBg] : DefaultColour(kPlotBg));
  // Ticks and their values.
  char label[32];
  const ImU32 grid = ImGui::GetColorU32(ImGuiCol_Border);
  const double xs = TickStep(f.x1 - f.x0), ys = TickStep(f.y1 - f.y0);
  if (xs > 0.0) {
    // Starts at the first multiple of the step inside the limits: 3 to 47 has step 10 and ticks at
    // 10, 20, 30 and 40. The small tolerance keeps a last tick that repeated adding has pushed
    // just past x1.
    for (double v = std::ceil(f.x0 / xs) * xs; v <= f.x1 + xs * 1e-9; v += xs) {
      const float px = ToPixel(f, v, f.y0).x;
      dl->AddLine(ImVec2(px, f.min.y), ImVec2(px, f.max.y), grid);
      snprintf(label, sizeof(label), "%g", v);
      dl->AddText(ImVec2(px - ImGui::CalcTextSize(label).x / 2.0f, f.max.y + 2.0f), text, label);
    }
  }
  if (ys > 0.0) {
    for (double v = std::ceil(f.y0 / ys) * ys; v <= f.y1 + ys * 1e-9; v += ys) {
      const float py = ToPixel(f, f.x0, v).y;
      dl->AddLine(ImVec2(f.min.x, py), ImVec2(f.max.x, py), grid);
      snprintf(label, sizeof(label), "%g", v);
      dl->AddText(ImVec2(f.min.x - ImGui::CalcTextSize(label).x - 4.0f, py - line / 2.0f), text, label);
    }
  }
  if (!s.xLabel.empty()) {
    const float w = ImGui::CalcTextSize(s.xLabel.c_str()).x;
    dl->AddText(ImVec2((f.min.x + f.max.x - w) / 2.0f, f.max.y + line + 2.0f), text, s.xLabel.c_str());
  }
  if (!s.yLabel.empty()) dl->AddText(ImVec2(s.outerMin.x + 2.0f, f.min.y), text, s.yLabel.c_str());
  // The series, clipped to the plot.
  dl->PushClipRect(f.min, f.max, true);
  for (size_t i = 0; i < s.used; ++i) {
    DrawnSeries& d = s.plot.series[i];
    // Overwrites the data values with pixels, so this may run once per plot; the active flag sees
    // to that.
    for (ImVec2& p : d.points) p = ToPixel(f, p.x, p.y);
    if (d.points.size() >= 2) dl->AddPolyline(d.points.data(), static_cast<int>(d.points.size()), d.colour, 0, 1.0f);
  }
  dl->PopClipRect();
  // Drops entries left from a longer plot before, as the legend and LastPlot's readers walk the
  // whole vector.
  s.plot.series.resize(s.used);
  if (s.legend && s.used > 0) {
    // One row from the north-east corner leftwards: a swatch and a name each.
    float width = 0.0f;
    // Must add up to the same advance as the drawing loop below: line, the name and 12, here split
    // into 4 and 8.
    for (const DrawnSeries& d : s.plot.series) width += line + 4.0f + ImGui::CalcTextSize(d.label.c_str()).x + 8.0f;
    ImVec2 at(f.max.x - width - 4.0f, f.min.y + 4.0f);
    dl->AddRectFilled(ImVec2(at.x - 4.0f, at.y - 2.0f), ImVec2(f.max.x - 4.0f, at.y + line + 2.0f),
                      ImGui::GetColorU32(ImGuiCol_PopupBg));
    for (const DrawnSeries& d : s.plot.series) {
      dl->AddRectFilled(ImVec2(at.x, at.y + 2.0f), ImVec2(at.x + line - 4.0f, at.y + line - 2.0f), d.colour);
      at.x += line;
      dl->AddText(at, text, d.label.c_str());
      at.x += ImGui::CalcTextSize(d.label.c_str()).x + 12.0f;
    }
  }
}

// EndPlot is what reads these colours, so a pushed one must stay pushed until then. Colormaps are
// read as each series is added.
void PushStyleColor(PlotColour which, const ImVec4& colour) {
  s.colourStack.emplace_back(which, s.colours[which]);
  s.colours[which] = ImGui::ColorConvertFloat4ToU32(colour);
}

void PopStyleColor(int count) {
  for (; count > 0 && !s.colourStack.empty(); --count) {
    s.colours[s.colourStack.back().first] = s.colourStack.back().second;
    s.colourStack.pop_back();
  }
}

// A name already present returns its id and keeps its first colours; the ones passed in are
// ignored.
int AddColormap(const char* name, const uint32_t* colours, int count) {
  for (size_t i = 0; i < s.colormaps.size(); ++i) {
    if (s.colormaps[i].name == name) return static_cast<int>(i);
  }
  // Keeps id 0 for the default: adding another name to an empty list makes that one id 1.
  if (s.colormaps.empty() && strcmp(name, "Default") != 0) {
    s.colormaps.push_back({"Default", std::vector<uint32_t>(std::begin(kDefaultColours), std::end(kDefaultColours))});
  }
  s.colormaps.push_back({name, std::vector<uint32_t>(colours, colours + std::max(count, 0))});
  return static_cast<int>(s.colormaps.size() - 1);
}

void PushColormap(int id) {
  // An unknown id still pushes an entry, so each push keeps its matching PopColormap.
  s.colormapStack.push_back(id >= 0 && static_cast<size_t>(id) < s.colormaps.size() ? id : 0);
}
void PopColormap() {
  if (!s.colormapStack.empty()) s.colormapStack.pop_back();
}

// Refers to the live state, so the next plot changes what the caller sees.
const DrawnPlot& LastPlot() { return s.plot; }

}  // namespace plot
