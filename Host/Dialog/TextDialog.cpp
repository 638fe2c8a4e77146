#include "Host/Dialog/TextDialog.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"
#include "imgui.h"

namespace host::dialog {

namespace {

constexpr int kWidth = 480;
constexpr int kInitialHeight = 120;

std::vector<TextDialog*>& OpenDialogs() {
  static std::vector<TextDialog*> open;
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

void CopyBounded(char* edit, int size, const std::string& text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  memcpy(edit, text.data(), n);
  edit[n] = '\0';
}

using GlClearColorFn = void (*)(float, float, float, float);
using GlClearFn = void (*)(unsigned);
using GlViewportFn = void (*)(int, int, int, int);

// The game's GL and ImGui contexts, put back when the dialog's frame ends.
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

TextDialog::~TextDialog() { Close(); }

uint32_t TextDialog::WindowId() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }

bool TextDialog::Open(const TextDialogSpec& spec) {
  Close();
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  spec_ = spec;
  CopyBounded(firstEdit_, kEditBytes, spec.first);
  CopyBounded(secondEdit_, kEditBytes, spec.second);
  first_.clear();
  second_.clear();
  state_ = TextDialogState::Open;
  frames_ = 0;
  height_ = kInitialHeight;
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
  window_ = SDL_CreateWindow(spec.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, height_,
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
  OpenDialogs().push_back(this);
  return true;
}

void TextDialog::Close() {
  auto& open = OpenDialogs();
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

void TextDialog::HandleEvent(const SDL_Event& event) {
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

void TextDialog::Finish(TextDialogState state) {
  state_ = state;
  if (state == TextDialogState::Confirmed) {
    first_ = firstEdit_;
    second_ = secondEdit_;
  }
}

TextDialogState TextDialog::Step() {
  if (window_ == nullptr) return state_;
  {
    ContextSwitch use(window_, glContext_, imgui_);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    bool confirm = false;
    bool cancel = false;
    if (!spec_.login) {
      ImGui::PushTextWrapPos(0.0f);
      ImGui::TextUnformatted(spec_.prompt.c_str());
      ImGui::PopTextWrapPos();
      if (frames_ == 0) ImGui::SetKeyboardFocusHere();
      ImGui::SetNextItemWidth(-1.0f);
      confirm |= ImGui::InputText("##edit", firstEdit_, kEditBytes, ImGuiInputTextFlags_EnterReturnsTrue);
    } else {
      const float column = ImGui::CalcTextSize("Username").x + ImGui::GetStyle().ItemSpacing.x * 2;
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted("Username");
      ImGui::SameLine(column);
      if (frames_ == 0) ImGui::SetKeyboardFocusHere();
      ImGui::SetNextItemWidth(-1.0f);
      confirm |= ImGui::InputText("##user", firstEdit_, kEditBytes, ImGuiInputTextFlags_EnterReturnsTrue);
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted("Password");
      ImGui::SameLine(column);
      ImGui::SetNextItemWidth(-1.0f);
      confirm |= ImGui::InputText("##password", secondEdit_, kEditBytes,
                                  ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_Password);
    }
    confirm |= ImGui::Button("OK", ImVec2(80, 0));
    ImGui::SameLine();
    cancel |= ImGui::Button("Cancel", ImVec2(80, 0));
    cancel |= ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    // The window follows the prompt's height, as the text's lines need.
    const int wanted = static_cast<int>(ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y);
    ImGui::End();
    ImGui::Render();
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
    if (wanted > 0 && wanted != height_) {
      height_ = wanted;
      SDL_SetWindowSize(window_, kWidth, height_);
    }
    if (confirm) Finish(TextDialogState::Confirmed);
    else if (cancel) Finish(TextDialogState::Cancelled);
  }
  if (state_ != TextDialogState::Open) Close();
  return state_;
}

bool RouteDialogEvent(const SDL_Event& event) {
  const uint32_t id = EventWindowId(event);
  if (id == 0) return false;
  for (TextDialog* dialog : OpenDialogs()) {
    if (dialog->WindowId() == id) {
      dialog->HandleEvent(event);
      return true;
    }
  }
  return false;
}

TextDialogState RunTextDialogModal(const TextDialogSpec& spec, std::string* first, std::string* second) {
  TextDialog dialog;
  if (!dialog.Open(spec)) return TextDialogState::Unavailable;
  bool quitAsked = false;
  TextDialogState state = TextDialogState::Open;
  while (state == TextDialogState::Open) {
    SDL_Event e;
    // Waits for input instead of spinning; a frame at least every 50 ms.
    if (SDL_WaitEventTimeout(&e, 50) != 0) {
      do {
        if (e.type == SDL_QUIT) quitAsked = true;
        RouteDialogEvent(e);
      } while (SDL_PollEvent(&e) != 0);
    }
    state = dialog.Step();
  }
  if (quitAsked) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
  if (first != nullptr) *first = dialog.First();
  if (second != nullptr) *second = dialog.Second();
  return state;
}

}  // namespace host::dialog
