/*
 * Keeps each view's open and collapsed state in step with two shared words that hold a bit per
 * view, and links the views into one list. UpdateOpen copies the open word into a view and
 * StoreOpen copies it back; BeforeWindow and AfterWindow do the same for the collapsed word around
 * an ImGui window. A view whose bit is 0 leaves both words alone.
 */
#include "Files/Debug/Overlay/Overlay_View.h"

#include <imgui.h>

#include <cstring>

#include "Files/Code/Code_Runner.h"
#include "Files/Debug/Overlay/DbgViews.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Debug/Overlay/Overlay_Console.h"
#include "Files/Debug/Overlay/Overlay_Views.h"

uint32_t g_DbgNodeIdCounter = 0;

OverlayView::OverlayView(const char* name_, uint32_t bit_) : name(name_ != nullptr ? name_ : ""), bit(bit_ & ~DEBUG_OVERLAY_WINDOW) {}

void OverlayView::UpdateOpen() {
  if (bit != 0) open = (bit & g_DebugOverlayMask & ~DEBUG_OVERLAY_WINDOW) != 0;
}

void OverlayView::BeforeWindow() {
  // ImGuiCond_Always makes the stored bit win over ImGui's own state, so a window the user folds
  // stays folded only if AfterWindow saves that before the next call.
  ImGui::SetNextWindowCollapsed((bit & g_DebugOverlay.collapsedWindows & ~DEBUG_OVERLAY_WINDOW) != 0, ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(g_DebugOverlay.alpha);
}

void OverlayView::AfterWindow() {
  if (ImGui::IsWindowCollapsed()) {
    g_DebugOverlay.collapsedWindows |= bit;
  } else {
    g_DebugOverlay.collapsedWindows &= ~bit;
  }
}

void OverlayView::StoreOpen() {
  if (bit == 0) return;
  if (open) {
    g_DebugOverlayMask |= bit;
  } else {
    g_DebugOverlayMask &= ~bit;
  }
}

DbgNode::DbgNode(const char* name_) : id(g_DbgNodeIdCounter++), name(name_ != nullptr ? name_ : "") {}

namespace {
// The script-made views; the first view window of a frame takes the
// background alpha set before it.
class DbgViewHost : public OverlayView {
 public:
  DbgViewHost() : OverlayView("DebugView", DEBUG_OVERLAY_DEBUG_VIEW) {}
  void Draw() override { DbgViews_Draw(); }
};
}  // namespace

void OverlayViews_Create() {
  if (g_DebugOverlayFrame.views != nullptr) return;
  OverlayView* list[] = {NewFpsView(),           NewConsoleView(), NewAudioView(),      NewMemoryView(),
                         new TextureGroupsView(), NewTextureView(), new FlexPanelView(), new DbgViewHost()};
  // Stops one short of the end, so the last view keeps its null next, which ends the walk in
  // OverlayViews_Find.
  for (size_t i = 0; i + 1 < sizeof(list) / sizeof(list[0]); ++i) list[i]->next = list[i + 1];
  g_DebugOverlayFrame.views = list[0];
}

OverlayView* OverlayViews_Find(const char* name) {
  for (OverlayView* v = g_DebugOverlayFrame.views; v != nullptr; v = v->next) {
    if (v->name == name) return v;
  }
  return nullptr;
}
