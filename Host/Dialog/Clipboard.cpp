/*
 * Passes clipboard calls to SDL while its video subsystem is up, and otherwise keeps the text in a
 * string under a mutex. The choice is made afresh on each call, and text is not carried over
 * between the two.
 */
#include "Host/Dialog/Clipboard.h"

#include <SDL2/SDL.h>

#include <mutex>

namespace host::dialog {

namespace {

std::mutex s_Lock;
std::string s_Text;  // the clipboard while there is no video system

bool SystemClipboard() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

bool ClipboardHasText() {
  if (SystemClipboard()) return SDL_HasClipboardText() == SDL_TRUE;
  std::lock_guard<std::mutex> lock(s_Lock);
  return !s_Text.empty();
}

std::string ClipboardText() {
  if (SystemClipboard()) {
    char* text = SDL_GetClipboardText();
    // Copied before SDL_free releases SDL's buffer.
    std::string out = text != nullptr ? text : "";
    SDL_free(text);
    return out;
  }
  std::lock_guard<std::mutex> lock(s_Lock);
  return s_Text;
}

void SetClipboardText(const std::string& text) {
  if (SystemClipboard()) {
    SDL_SetClipboardText(text.c_str());
    return;
  }
  std::lock_guard<std::mutex> lock(s_Lock);
  s_Text = text;
}

}  // namespace host::dialog
