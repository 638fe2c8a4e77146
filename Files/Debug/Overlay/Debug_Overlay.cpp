/*
 * Runs the overlay's frame on an ImGui context of its own. DebugOverlay_NewFrame resets the
 * profiler and counters, makes the context and views on first use, and opens an ImGui frame;
 * DebugOverlay_EndFrame closes the "Total" section, works out the frame rate and, while the
 * overlay is shown, draws the menu bar and open views. The two meet in g_DebugOverlayFrame:
 * frameBegun marks a profiler frame, imguiFrameOpen an ImGui frame, which can stay open across
 * several of them.
 */
#include "Files/Debug/Overlay/Debug_Overlay.h"

#include <imgui.h>


#include "Files/Base/Console.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Debug/Overlay/DbgViews.h"
#include "Files/Debug/Overlay/Debug_FrameProfiler.h"
#include "Files/Debug/Overlay/Overlay_Console.h"
#include "Files/Debug/Overlay/Overlay_Input.h"
#include "Files/Debug/Overlay/Overlay_Render.h"
#include "Files/Debug/Overlay/Overlay_View.h"
#include "Files/Game/Game_Load.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Option/Option_Main.h"
#include "Platform/FrameClock.h"

DebugOverlayState g_DebugOverlay;
DebugOverlayFrameState g_DebugOverlayFrame;

// The initialiser reads the current context before the body replaces it, so nested scopes unwind
// to the right one.
DebugOverlayContextScope::DebugOverlayContextScope() : previous_(ImGui::GetCurrentContext()) {
  ImGui::SetCurrentContext(g_DebugOverlayFrame.context);
}
DebugOverlayContextScope::~DebugOverlayContextScope() { ImGui::SetCurrentContext(previous_); }

namespace {
DebugOverlayRunner s_Runner;

void ScaleItem(const char* label, float value, bool ticked) {
  if (ImGui::MenuItem(label, nullptr, ticked)) g_DebugOverlay.scale = value;
}

void MainMenuBar() {
  if (!ImGui::BeginMainMenuBar()) return;
  if (ImGui::BeginMenu("Debug")) {
    for (OverlayView* v = g_DebugOverlayFrame.views; v != nullptr; v = v->next) {
      if (ImGui::MenuItem(v->name.c_str(), nullptr, v->open)) v->open = !v->open;
    }
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Views")) {
    DbgViews_MenuItems();
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("System")) {
    if (ImGui::BeginMenu("Scale")) {
      float& s = g_DebugOverlay.scale;
      // The lowest step tests with <=, so 0.25 still ticks x0.5, while 1.5 ticks nothing.
      ScaleItem("x0.5", 0.5f, s <= 0.5f);
      ScaleItem("x1", 1.0f, s == 1.0f);
      ScaleItem("x2", 2.0f, s == 2.0f);
      ScaleItem("x3", 3.0f, s == 3.0f);
      ScaleItem("x4", 4.0f, s == 4.0f);
      ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Alpha")) {
      float& a = g_DebugOverlay.alpha;
      if (ImGui::MenuItem("0.5", nullptr, a <= 0.5f)) a = 0.5f;
      // Compared with a float literal on purpose: a double 0.8 would not equal the stored float.
      if (ImGui::MenuItem("0.8", nullptr, a == 0.8f)) a = 0.8f;
      if (ImGui::MenuItem("1.0", nullptr, a == 1.0f)) a = 1.0f;
      ImGui::EndMenu();
    }
    ImGui::EndMenu();
  }
  ImGui::SameLine(ImGui::GetWindowWidth() - 400.0f);
  char text[256];
  const int32_t version[4] = {GameOptions.versionMajor, GameOptions.versionMinor, GameOptions.versionRevision,
                              GameOptions.versionBuild};
  Graphics_MenuBarText(text, sizeof(text), GeneralInfo.loaded ? version : nullptr, GeneralInfo.projectName);
  ImGui::TextUnformatted(text);
  ImGui::EndMainMenuBar();
}
}  // namespace

void DebugOverlay_SetRunner(const DebugOverlayRunner* runner) { s_Runner = runner != nullptr ? *runner : DebugOverlayRunner{}; }

void DebugOverlay_Init() {
  // Read before CreateContext, which leaves the new context current when there was none.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  g_DebugOverlayFrame.context = ImGui::CreateContext();
  ImGui::SetCurrentContext(g_DebugOverlayFrame.context);
  ImGui::StyleColorsDark();
  ImGui_ImplKV_Init();
  ImGui_ImplKVGfx_Init();
  g_DebugOverlayFrame.initialised = true;
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
  OverlayLog_Install();
  ImGui::SetCurrentContext(previous);
}

// imguiFrameOpen is left as it is, so an ImGui frame still open is carried on and not begun twice.
void DebugOverlay_DeviceStarted() {
  g_DebugOverlayFrame.frameBegun = 0;
  g_FrameProfiler.depth = 0;
  // A game restart resets the consoles, their hook with them.
  if (g_DebugOverlayFrame.initialised) OverlayLog_Install();
}

void DebugOverlay_DeviceStopping() {
  if (!g_DebugOverlayFrame.initialised) return;
  DebugOverlayContextScope current;
  ImGui_ImplKVGfx_ReleaseFontsTexture();
}

void DebugOverlay_NewFrame() {
  DebugOverlayFrameState& f = g_DebugOverlayFrame;
  g_FrameProfiler.depth = 0;
  // Set before the push below: FrameProfiler_Push calls this function while the flag is 0 and
  // would recurse.
  f.frameBegun = 1;
  FrameProfiler_Reset(Timing_GetTime());
  g_TextureSwitches = 0;
  g_Frame.batchesThisFrame = 0;
  if (f.views == nullptr) {
    if (!f.initialised) DebugOverlay_Init();
    OverlayViews_Create();
  }
  // A frame that was not drawn leaves its ImGui frame open; ImGui does not accept a second
  // NewFrame before Render or EndFrame.
  if (f.initialised && f.imguiFrameOpen == 0) {
    DebugOverlayContextScope current;
    // Font work comes ahead of ImGui::NewFrame, because ImGui locks the font atlas while a frame
    // is open.
    DebugOverlay_ProcessFontQueue();
    ImGui_ImplKV_NewFrame(s_Runner.deltaTime != nullptr ? s_Runner.deltaTime() : 0);
    if (ImGui_ImplKVGfx_FontTexture() == nullptr) ImGui_ImplKVGfx_CreateFontsTexture();
    ImGui::NewFrame();
    f.imguiFrameOpen = 1;
  }
  g_DebugOverlay.wantsMouse = DebugOverlay_TakesMouse();
  g_DebugOverlay.wantsKeyboard = DebugOverlay_TakesKeyboard();
  FrameProfiler_Push(0xFF000080, "Total");
}

void DebugOverlay_EndFrame() {
  DebugOverlayFrameState& f = g_DebugOverlayFrame;
  // Without a begun frame there would be no "Total" to pop or measure.
  if (f.frameBegun == 0) DebugOverlay_NewFrame();
  FrameProfiler_Pop();
  g_FrameProfiler.depth = 0;
  const FrameSection& total = g_FrameProfiler.sections[0];
  const int64_t span = total.end - total.start;
  // Times are microseconds: a span of 16,667 gives about 60. A zero or negative span gives 0
  // instead of a division.
  f.fps = span > 0 ? 1000000.0f / static_cast<float>(span) : 0.0f;
  const bool drawing = s_Runner.drawEnabled == nullptr || s_Runner.drawEnabled();
  if (f.initialised && (g_DebugOverlayMask & DEBUG_OVERLAY_WINDOW) != 0 && drawing && f.imguiFrameOpen != 0) {
    DebugOverlayContextScope current;
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(g_DebugOverlay.scale, g_DebugOverlay.scale);
    for (OverlayView* v = f.views; v != nullptr; v = v->next) v->UpdateOpen();
    // The menu flips v->open ahead of the drawing loop, so a view ticked here appears in the same
    // frame. A scale picked here waits for the next drawn frame, its value having been handed to
    // ImGui above.
    MainMenuBar();
    for (OverlayView* v = f.views; v != nullptr; v = v->next) {
      if (!v->open) continue;
      v->BeforeWindow();
      v->Draw();
      v->AfterDraw();
    }
    ImGui::Render();
    ImGui_ImplKVGfx_RenderDrawData(ImGui::GetDrawData());
    f.imguiFrameOpen = 0;
    for (OverlayView* v = f.views; v != nullptr; v = v->next) v->StoreOpen();
  }
  // Outside the drawing branch, so the rate is reported with the overlay hidden too.
  if (s_Runner.setFpsReal != nullptr) s_Runner.setFpsReal(f.fps);
  f.frameBegun = 0;
}

bool DebugOverlay_TakesMouse() {
  // Tested first because GetIO needs a context, and there is none until DebugOverlay_Init has run.
  if (!g_DebugOverlayFrame.initialised || (g_DebugOverlayMask & DEBUG_OVERLAY_WINDOW) == 0) return false;
  DebugOverlayContextScope current;
  return ImGui::GetIO().WantCaptureMouse;
}

bool DebugOverlay_TakesKeyboard() {
  if (!g_DebugOverlayFrame.initialised || (g_DebugOverlayMask & DEBUG_OVERLAY_WINDOW) == 0) return false;
  DebugOverlayContextScope current;
  return ImGui::GetIO().WantCaptureKeyboard;
}

