#pragma once
// The window under the runner's own dialogs: an SDL window with an OpenGL and
// a Dear ImGui context of its own. A frame runs between BeginFrame and
// EndFrame; the contexts that were current before (the game's) are current
// again after each. Main thread only.
#include <cstdint>
#include <vector>

union SDL_Event;
struct SDL_Window;
struct ImGuiContext;

namespace host::dialog {

class DialogWindow {
 public:
  DialogWindow() = default;
  ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // False (nothing open) without a video system or GL.
  bool Open(const char* title, int width, int height);
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  uint32_t WindowId() const;
  void HandleEvent(const SDL_Event& event);
  // Makes the dialog's contexts current and starts an ImGui frame filling the
  // window; EndFrame draws it, puts the game's contexts back and resizes the
  // window to the wanted height (0 keeps it).
  void BeginFrame();
  void EndFrame(int wantedHeight);
  // Frames drawn since Open.
  int Frames() const { return frames_; }

 private:
  SDL_Window* window_ = nullptr;
  void* glContext_ = nullptr;
  ImGuiContext* imgui_ = nullptr;
  SDL_Window* savedWindow_ = nullptr;
  void* savedGl_ = nullptr;
  ImGuiContext* savedImgui_ = nullptr;
  // Key releases that came before any frame saw the press wait for the
  // next frame, so a quick tap is never lost.
  bool pressedSinceFrame_[512] = {};
  std::vector<SDL_Event>* deferred_ = nullptr;
  int frames_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// Routes an event to the open dialog window it belongs to; false when it
// belongs to none. The main window's pump calls it for every event.
bool RouteDialogEvent(const SDL_Event& event);

// Called before a dialog window opens: the runner shows the frame it may
// still hold back, so the game's window is current under the dialog.
void SetDialogOpenHook(void (*hook)());

// Called at the start of every modal round (tests drive the dialogs so).
using ModalRoundHook = void (*)();
void SetModalRoundHook(ModalRoundHook hook);

// One round of a modal dialog's loop: waits a little for input, routes it,
// and notes a quit asked for meanwhile.
void PumpModalDialog(bool* quitAsked);
// Puts the noted quit back in the queue once the modal dialog is done.
void RepostQuit(bool quitAsked);

}  // namespace host::dialog
