/*
 * Draws the audio window: a plot of the engine's debug signal, one line per channel, above a table
 * of sources coloured by state. g_DebugSignalView carries the sample pointer, layout and current
 * channel from MainMix to the getter the plot calls for its points. Its minimum and maximum
 * outlast the frame and set the next frame's Y axis.
 */
#include <imgui.h>

#include "Files/Debug/Overlay/Overlay_Plot.h"
#include "Files/Debug/Overlay/Overlay_Views.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"

DebugSignalView g_DebugSignalView;
bool g_AudioDebugModeOn = false;

namespace {
// Samples are interleaved by channel: with 2 channels, channel 1 at index 3 reads sample 1 + 2 * 3
// = 7. Reading also widens the stored range, which this code never narrows.
ImVec2 SampleGetter(int index, void* data) {
  auto* s = static_cast<DebugSignalView*>(data);
  const double v = s->samples[static_cast<size_t>(s->channel) + static_cast<size_t>(s->channels) * static_cast<size_t>(index)];
  if (v < s->minimum) s->minimum = v;
  if (v > s->maximum) s->maximum = v;
  return ImVec2(static_cast<float>(index), static_cast<float>(v));
}

void MainMix() {
  DebugSignalView& s = g_DebugSignalView;
  if (!plot::BeginPlot("##MainMix", ImVec2(-1, 200))) return;
  plot::SetupLegend();
  plot::SetupAxes(nullptr, nullptr, plot::kAxisNoHighlight, plot::kAxisNoHighlight);
  const double spread = s.maximum - s.minimum;
  // Half the spread is left free above and below: a range of -0.2 to 0.6 gives an axis from -0.6
  // to 1.0. A flat signal gets 0.5, so the axis keeps some height.
  const double m = spread > 1e-6 ? 0.5 * spread : 0.5;
  plot::SetupAxisLimitsX(0.0, s.frames);
  plot::SetupAxisLimitsY(s.minimum - m, s.maximum + m);
  if (!g_AudioDebugModeOn) {
    Audio_CheckResult(QVAL_EngineSetDebugMode(true));
    g_AudioDebugModeOn = true;
  }
  const QVAL_DebugSignal signal = Audio_EngineAcquireDebugSignal();
  s.samples = signal.samples;
  // With no samples both counts become 0, so the loop below draws nothing and the getter never
  // meets a null pointer.
  s.frames = signal.samples != nullptr ? signal.frames : 0;
  s.channels = signal.samples != nullptr ? signal.channels : 0;
  char label[8];
  for (uint32_t c = 0; c < s.channels; ++c) {
    snprintf(label, sizeof(label), "ch%d", static_cast<int>(c));
    // The getter learns its channel only from this field, so it must be set before the plot call.
    s.channel = static_cast<int32_t>(c);
    plot::PlotLineG(label, &SampleGetter, &s, static_cast<int>(s.frames));
  }
  Audio_EngineReleaseDebugSignal();
  // The samples belong to the library once released.
  s.samples = nullptr;
  plot::EndPlot();
}

void Sources() {
  if (!ImGui::BeginTable("Sources", 8, 0)) return;
  const struct {
    const char* name;
    float width;
  } columns[] = {{"source", 45}, {"buffer", 45}, {"syncSource", 70}, {"numQueued", 65},
                 {"gain", 40},   {"name", 100},  {"pos", 80}};
  for (const auto& c : columns) ImGui::TableSetupColumn(c.name, ImGuiTableColumnFlags_WidthFixed, c.width);
  ImGui::TableHeadersRow();
  QVAL_DebugInfo* records = nullptr;
  uint32_t count = 0;
  // The record array is this function's to release, by the delete[] below.
  Audio_EngineGetDebugInfo(&records, &count);
  for (uint32_t i = 0; records != nullptr && i < count; ++i) {
    const QVAL_DebugInfo& r = records[i];
    float rgba[4];
    // Tested before the row is begun, so a skipped source leaves no blank row.
    if (!AudioView_SourceColour(r.state, rgba)) continue;
    const ImVec4 colour(rgba[0], rgba[1], rgba[2], rgba[3]);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextColored(colour, "%d", static_cast<int>(r.source));
    ImGui::TableNextColumn();
    ImGui::TextColored(colour, "%d", r.buffer);
    ImGui::TableNextColumn();
    ImGui::TextColored(colour, "%d", static_cast<int>(r.master));
    ImGui::TableNextColumn();
    ImGui::TextColored(colour, "%d", static_cast<int>(r.buffersQueued));
    ImGui::TableNextColumn();
    ImGui::TextColored(colour, "%d", r.gain);
    ImGui::TableNextColumn();
    ImGui::TextColored(colour, "%-10s", r.bufferName != nullptr ? r.bufferName : "none");
    ImGui::TableNextColumn();
    ImGui::TextColored(colour, "%08x", r.position);
    ImGui::TableNextColumn();
  }
  delete[] records;
  ImGui::EndTable();
}
}  // namespace

// States 1 to 5 index the table from 0, so 1 is magenta and 5 is red. Outside that range rgba is
// not written.
bool AudioView_SourceColour(uint32_t state, float rgba[4]) {
  static const float kColours[5][4] = {{1, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 0, 1}};
  if (state < 1 || state > 5) return false;
  for (int i = 0; i < 4; ++i) rgba[i] = kColours[state - 1][i];
  return true;
}

void AudioView::Draw() {
  ImGui::SetNextWindowPos(ImVec2(20, 40), ImGuiCond_Once);
  ImGui::SetNextWindowSize(ImVec2(520, 400), ImGuiCond_Once);
  if (ImGui::Begin("Audio", &open, 0)) {
    if (ImGui::BeginChild("##Audio", ImVec2(0, 0))) {
      if (ImGui::CollapsingHeader("Main Mix", ImGuiTreeNodeFlags_DefaultOpen)) MainMix();
      Sources();
    }
    // ImGui wants EndChild and End whatever BeginChild and Begin returned, unlike EndTable, which
    // only follows a true BeginTable.
    ImGui::EndChild();
  }
  AfterWindow();
  ImGui::End();
}

OverlayView* NewAudioView() { return new AudioView(); }
