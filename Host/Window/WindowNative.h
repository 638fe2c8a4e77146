#pragma once
// The window layer's own SDL window, for the other files of the layer.
struct SDL_Window;

namespace host::window {
SDL_Window* MainSdlWindow();
}
