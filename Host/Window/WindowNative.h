#pragma once
// The window layer's own SDL window, for the other files of the layer.
struct SDL_Window;
union SDL_Event;

namespace host::window {
SDL_Window* MainSdlWindow();
// Hands an input event on to the input handler.
void DispatchInput(const SDL_Event& event);
}  // namespace host::window
