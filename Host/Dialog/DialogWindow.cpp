#include "Host/Dialog/DialogWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <cstring>

#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"
#include "imgui.h"

namespace host::dialog {

namespace {

std::vector<DialogWindow*>& OpenWindows() {
  static std::vector<DialogWindow*> open;
  return open;
}

uint32_t EventWindowId(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
  }
}

using GlClearColorFn = void (*)(float, float, float, float);
using GlClearFn = void (*)(unsigned);
using GlViewportFn = void (*)(int, int, int, int);

// The game's GL and ImGui contexts, put back when the dialog's work ends.
class ContextSwitch {
 public:
  ContextSwitch(SDL_Window* window, void* gl, ImGuiContext* imgui)
      : window_(SDL_GL_GetCurrentWindow()), gl_(SDL_GL_GetCurrentContext()), imgui_(ImGui::GetCurrentContext()) {
    if (gl != nullptr) SDL_GL_MakeCurrent(window, gl);
    ImGui::SetCurrentContext(imgui);
  }
  ~ContextSwitch() {
    SDL_GL_MakeCurrent(window_, gl_);
    ImGui::SetCurrentContext(imgui_);
  }
  ContextSwitch(const ContextSwitch&) = delete;
  ContextSwitch& operator=(const ContextSwitch&) = delete;

 private:
  SDL_Window* window_;
  SDL_GLContext gl_;
  ImGuiContext* imgui_;
};

}  // namespace

DialogWindow::~DialogWindow() { Close(); }

uint32_t DialogWindow::WindowId() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }

namespace {
void (*s_OpenHook)() = nullptr;
}  // namespace

void SetDialogOpenHook(void (*hook)()) { s_OpenHook = hook; }

bool DialogWindow::Open(const char* title, int width, int height) {
  Close();
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  if (s_OpenHook != nullptr) s_OpenHook();
  frames_ = 0;
  width_ = width;
  height_ = height;
  // The context attributes are global: the game's are put back afterwards.
  int major = 0, minor = 0, profile = 0;
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
  auto restoreAttributes = [&] {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
  };
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP);
  if (window_ == nullptr) {
    restoreAttributes();
    return false;
  }
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previousGl = SDL_GL_GetCurrentContext();
  glContext_ = SDL_GL_CreateContext(window_);
  restoreAttributes();
  // The dialog draws inside the game's frame: it never waits for a vertical blank.
  if (glContext_ != nullptr) SDL_GL_SetSwapInterval(0);
  if (glContext_ == nullptr) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_GL_MakeCurrent(previousWindow, previousGl);
    return false;
  }
  ImGuiContext* previousImgui = ImGui::GetCurrentContext();
  imgui_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The cursor belongs to the game's window.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  ImGui_ImplSDL2_InitForOpenGL(window_, glContext_);
  const bool rendererUp = ImGui_ImplOpenGL3_Init("#version 130");
  SDL_GL_MakeCurrent(previousWindow, previousGl);
  ImGui::SetCurrentContext(previousImgui);
  if (!rendererUp) {
    Close();
    return false;
  }
  OpenWindows().push_back(this);
  return true;
}

void DialogWindow::Close() {
  auto& open = OpenWindows();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  if (imgui_ != nullptr) {
    ContextSwitch use(window_, glContext_, imgui_);
    ImGuiIO& io = ImGui::GetIO();
    if (io.BackendRendererUserData != nullptr) ImGui_ImplOpenGL3_Shutdown();
    if (io.BackendPlatformUserData != nullptr) ImGui_ImplSDL2_Shutdown();
  }
  if (imgui_ != nullptr) {
    ImGuiContext* keep = ImGui::GetCurrentContext();
    ImGui::DestroyContext(imgui_);
    ImGui::SetCurrentContext(keep == imgui_ ? nullptr : keep);
    imgui_ = nullptr;
  }
  if (glContext_ != nullptr) {
    SDL_Window* currentWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext current = SDL_GL_GetCurrentContext();
    SDL_GL_DeleteContext(glContext_);
    if (current != glContext_) SDL_GL_MakeCurrent(currentWindow, current);
    glContext_ = nullptr;
  }
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
  delete deferred_;
  deferred_ = nullptr;
  memset(pressedSinceFrame_, 0, sizeof(pressedSinceFrame_));
}

void DialogWindow::HandleEvent(const SDL_Event& event) {
  if (imgui_ == nullptr) return;
  // The close box is not one of the dialog's buttons: it is left unanswered.
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
    const auto code = static_cast<uint32_t>(event.key.keysym.scancode);
    if (code < 512) {
      if (event.type == SDL_KEYUP && pressedSinceFrame_[code]) {
        if (deferred_ == nullptr) deferred_ = new std::vector<SDL_Event>();
        deferred_->push_back(event);
        return;
      }
      if (event.type == SDL_KEYDOWN) pressedSinceFrame_[code] = true;
    }
  }
  ContextSwitch use(window_, nullptr, imgui_);
  ImGui_ImplSDL2_ProcessEvent(&event);
}

void DialogWindow::BeginFrame() {
  savedWindow_ = SDL_GL_GetCurrentWindow();
  savedGl_ = SDL_GL_GetCurrentContext();
  savedImgui_ = ImGui::GetCurrentContext();
  SDL_GL_MakeCurrent(window_, glContext_);
  ImGui::SetCurrentContext(imgui_);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("##dialog", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
}

void DialogWindow::EndFrame(int wantedHeight) {
  ImGui::End();
  ImGui::Render();
  const ImGuiIO& io = ImGui::GetIO();
  auto viewport = reinterpret_cast<GlViewportFn>(SDL_GL_GetProcAddress("glViewport"));
  auto clearColor = reinterpret_cast<GlClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
  auto clear = reinterpret_cast<GlClearFn>(SDL_GL_GetProcAddress("glClear"));
  if (viewport != nullptr && clearColor != nullptr && clear != nullptr) {
    viewport(0, 0, static_cast<int>(io.DisplaySize.x), static_cast<int>(io.DisplaySize.y));
    clearColor(0.15f, 0.15f, 0.15f, 1.0f);
    clear(GL_COLOR_BUFFER_BIT);
  }
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(window_);
  ++frames_;
  memset(pressedSinceFrame_, 0, sizeof(pressedSinceFrame_));
  if (deferred_ != nullptr) {
    for (const SDL_Event& e : *deferred_) ImGui_ImplSDL2_ProcessEvent(&e);
    deferred_->clear();
  }
  if (wantedHeight > 0 && wantedHeight != height_) {
    height_ = wantedHeight;
    SDL_SetWindowSize(window_, width_, height_);
  }
  SDL_GL_MakeCurrent(savedWindow_, savedGl_);
  ImGui::SetCurrentContext(savedImgui_);
}

bool RouteDialogEvent(const SDL_Event& event) {
  const uint32_t id = EventWindowId(event);
  if (id == 0) return false;
  for (DialogWindow* window : OpenWindows()) {
    if (window->WindowId() == id) {
      window->HandleEvent(event);
      return true;
    }
  }
  return false;
}

namespace {
ModalRoundHook s_ModalRoundHook = nullptr;
}  // namespace

void SetModalRoundHook(ModalRoundHook hook) { s_ModalRoundHook = hook; }

void PumpModalDialog(bool* quitAsked) {
  if (s_ModalRoundHook != nullptr) s_ModalRoundHook();
  SDL_Event e;
  // Waits for input instead of spinning; a frame at least every 50 ms.
  if (SDL_WaitEventTimeout(&e, 50) == 0) return;
  do {
    if (e.type == SDL_QUIT) *quitAsked = true;
    RouteDialogEvent(e);
  } while (SDL_PollEvent(&e) != 0);
}

void RepostQuit(bool quitAsked) {
  if (!quitAsked) return;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

}  // namespace host::dialog
