/*
 * Shows memory use and garbage collector figures as tables and as graphs over recent frames. Each
 * Draw begins with Sample, which adds one entry to all four histories, then draws the window and
 * finally counts the frame. This goes on while the window is collapsed, so the histories keep in
 * step with frameCounter. The buttons just change g_GCSwitches, and the collector rows are read
 * from the collector's own state.
 */
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Files/Debug/Overlay/Overlay_Plot.h"
#include "Files/Debug/Overlay/Overlay_Views.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryStats.h"

namespace {
constexpr size_t kHistoryCapacity = 1000;
constexpr double kMegabyte = 1048576.0;

// Past capacity - 1 entries the oldest goes, so the history keeps 999.
template <typename T>
void Append(std::vector<T>* history, T value) {
  // With 999 entries the first is erased before the push, so the size stays at 999 and the room
  // reserved by the constructor is not outgrown.
  if (history->size() >= kHistoryCapacity - 1) history->erase(history->begin());
  history->push_back(value);
}

const GenerationRecord* CurrentGeneration() {
  const int32_t g = g_GCSwitches.lastCollectedGeneration;
  // The last collected generation may lie outside 0 to 4; the callers take null as zeros.
  return g >= 0 && g <= 4 ? &g_GCGenerations[g] : nullptr;
}

// Live objects of generations 0 to 4, over the collector's object table.
void CountGenerations(int32_t counts[5]) {
  for (int g = 0; g < 5; ++g) counts[g] = 0;
  const GCObjectTable& t = g_GCObjectTable;
  int32_t seen = 0;
  // Slots can be empty, so the loop covers the whole capacity but stops once it has seen as many
  // objects as are in use. With three objects in slots 0, 4 and 9, slot 9 is the last one read.
  for (int32_t i = 0; i < t.capacity && seen < t.used && t.objects != nullptr; ++i) {
    const QVObjectBase* o = t.objects[i];
    if (o == nullptr) continue;
    // Counted before the generation test, so an object outside 0 to 4 still helps to end the loop.
    ++seen;
    if (o->m_generation >= 0 && o->m_generation < 5) ++counts[o->m_generation];
  }
}

// Expects two columns: the second NextColumn leads back to the first one, ready for the next row.
void Row(const char* label, const char* value) {
  ImGui::TextUnformatted(label);
  ImGui::NextColumn();
  ImGui::TextUnformatted(value);
  ImGui::NextColumn();
}

// A graph of two histories over the frames from `start` to `end`, the y axis
// in `unit`.
template <typename T>
void HistoryGraph(const char* title, const char* unit, double start, double end, const char* firstName,
                  const std::vector<T>& first, const char* secondName, const std::vector<T>& second) {
  if (!plot::BeginPlot(title, ImVec2(-1, 200))) return;
  plot::SetupLegend();
  plot::SetupAxes("frames", unit, plot::kAxisAutoFit | plot::kAxisNoHighlight,
                  plot::kAxisAutoFit | plot::kAxisNoHighlight);
  plot::SetupAxisLimitsX(start, end);
  plot::PlotLine(firstName, first.data(), static_cast<int>(first.size()), start);
  plot::PlotLine(secondName, second.data(), static_cast<int>(second.size()), start);
  plot::EndPlot();
}
}  // namespace

void MemoryView_FormatBytes(char* out, int32_t size, uint64_t bytes) {
  // One megabyte comes out as "1048576 (0x00100000) bytes 1.00MB". Text that does not fit in size
  // is cut and still terminated.
  snprintf(out, static_cast<size_t>(size), "%lld (0x%08llx) bytes %.2fMB", static_cast<long long>(bytes),
           static_cast<unsigned long long>(bytes), static_cast<double>(bytes) / kMegabyte);
}

MemoryView::MemoryView() : OverlayView("Memory", 0x200) {
  usedHistory.reserve(kHistoryCapacity);
  freeHistory.reserve(kHistoryCapacity);
  touchedHistory.reserve(kHistoryCapacity);
  collectedHistory.reserve(kHistoryCapacity);
}

void MemoryView::ForceCollection() {
  // Nothing is collected in this call, so the rows drawn after the button still describe the
  // earlier collection.
  g_GCSwitches.forceCollect = true;
  g_GCSwitches.nextGeneration = 3;
}

void MemoryView::ToggleCollector() { g_GCSwitches.enabled = !g_GCSwitches.enabled; }

void MemoryView::Sample() {
  uint64_t used = 0, free = 0, peak = 0;
  GetMemoryStats(&used, &free, &peak);
  Append(&usedHistory, static_cast<double>(used) / kMegabyte);
  Append(&freeHistory, static_cast<double>(free) / kMegabyte);
  const GenerationRecord* g = CurrentGeneration();
  // A missing generation is stored as 0 and not skipped, so the collector histories stay as long
  // as the memory ones.
  Append(&touchedHistory, g != nullptr ? g->touched : 0);
  Append(&collectedHistory, g != nullptr ? g->freed : 0);
}

void MemoryView::Draw() {
  Sample();
  uint64_t used = 0, free = 0, peak = 0;
  GetMemoryStats(&used, &free, &peak);
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
  if (ImGui::Begin("Memory", &open, 0)) {
    ImGui::Columns(1);
    // A frameCounter of 300 gives 0 to 1000 and one of 1500 gives 500 to 1500, so the axis starts
    // to move after 1000 frames.
    const double start = std::max(0, frameCounter - static_cast<int32_t>(kHistoryCapacity));
    const double end = start + static_cast<double>(kHistoryCapacity);
    // One buffer serves all the rows, as ImGui turns the text into draw data before Row returns.
    char text[96];
    if (ImGui::CollapsingHeader("Memory##header", ImGuiTreeNodeFlags_DefaultOpen)) {
      ImGui::Columns(2);
      MemoryView_FormatBytes(text, sizeof(text), used);
      Row("Allocated memory", text);
      MemoryView_FormatBytes(text, sizeof(text), free);
      Row("Free memory", text);
      ImGui::Columns(1);
      HistoryGraph("Memory Graph", "MB", start, end, "alloc", usedHistory, "free", freeHistory);
    }
    if (ImGui::CollapsingHeader("Garbage Collector##header", ImGuiTreeNodeFlags_DefaultOpen)) {
      if (ImGui::Button("Force Collection")) ForceCollection();
      ImGui::SameLine();
      if (ImGui::Button("Toggle GC")) ToggleCollector();
      const GenerationRecord* g = CurrentGeneration();
      ImGui::Columns(2);
      Row("GC Enabled", g_GCSwitches.enabled ? "true" : "false");
      snprintf(text, sizeof(text), "%d", g != nullptr ? g->touched : 0);
      Row("Objects Touched", text);
      snprintf(text, sizeof(text), "%d", g != nullptr ? g->freed : 0);
      Row("Objects Collected", text);
      snprintf(text, sizeof(text), "%lld", static_cast<long long>(g != nullptr ? g->timeCurrent : 0));
      Row("Traversal Time", text);
      snprintf(text, sizeof(text), "%d", g_GCSwitches.collectionCounter);
      Row("GC Frame", text);
      snprintf(text, sizeof(text), "%d", g_GCSwitches.lastCollectedGeneration);
      Row("Generation Collected", text);
      int32_t counts[5];
      CountGenerations(counts);
      for (int g = 0; g < 5; ++g) {
        char label[32];
        snprintf(label, sizeof(label), "Generation %d", g);
        snprintf(text, sizeof(text), "%d", counts[g]);
        Row(label, text);
      }
      ImGui::Columns(1);
      HistoryGraph("GC graph", "num objects", start, end, "touched", touchedHistory, "collected", collectedHistory);
    }
  }
  // ImGui needs End even when Begin returned false, so these calls stay outside the if.
  AfterWindow();
  ImGui::End();
  ++frameCounter;
}

OverlayView* NewMemoryView() { return new MemoryView(); }
