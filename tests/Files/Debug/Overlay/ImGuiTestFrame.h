#pragma once
// A Dear ImGui context of a test's own, 800 x 600, with frames begun and
// ended by hand; the one that was current comes back when it goes.
#include <imgui.h>
#include <imgui_internal.h>

namespace test {

class ImGuiTestFrame {
 public:
  ImGuiTestFrame() : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~ImGuiTestFrame() {
    if (open_) ImGui::EndFrame();
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_);
  }
  ImGuiTestFrame(const ImGuiTestFrame&) = delete;
  ImGuiTestFrame& operator=(const ImGuiTestFrame&) = delete;

  void Begin() {
    ImGui::NewFrame();
    open_ = true;
  }
  void End() {
    ImGui::Render();
    open_ = false;
  }

 private:
  ImGuiContext* previous_;
  ImGuiContext* context_;
  bool open_ = false;
};

}  // namespace test
