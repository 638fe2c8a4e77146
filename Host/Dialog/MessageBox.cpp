#include "Host/Dialog/MessageBox.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <utility>

namespace host {

namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

bool g_DialogsHeadless = false;

// The buttons of each box type, left to right (0: no such button).
constexpr int kButtons[7][3] = {
    {IDOK, 0, 0},  // MB_OK
    {IDOK, IDCANCEL, 0},  // MB_OKCANCEL
    {IDABORT, IDRETRY, IDIGNORE},  // MB_ABORTRETRYIGNORE
    {IDYES, IDNO, IDCANCEL},  // MB_YESNOCANCEL
    {IDYES, IDNO, 0},  // MB_YESNO
    {IDRETRY, IDCANCEL, 0},  // MB_RETRYCANCEL
    {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
};

const char* ButtonLabel(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    case IDTRYAGAIN: return "Try Again";
    case IDCONTINUE: return "Continue";
    default: return "?";
  }
}

// The system's own box through SDL; false when SDL cannot show one (no video,
// or a video driver without message boxes).
bool ShowSdlMessageBox(const char* text, const char* caption, uint32_t style, int* answer) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  const uint32_t type = style & MB_TYPEMASK;
  const int* row = kButtons[type < 7 ? type : 0];
  const int defaultAnswer = DefaultMessageBoxAnswer(style);
  SDL_MessageBoxButtonData buttons[3] = {};
  int count = 0;
  for (int i = 0; i < 3 && row[i] != 0; ++i) {
    SDL_MessageBoxButtonData& b = buttons[count++];
    b.buttonid = row[i];
    b.text = ButtonLabel(row[i]);
    if (row[i] == defaultAnswer) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (row[i] == IDCANCEL || (row[i] == IDOK && row[1] == 0)) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  }
  SDL_MessageBoxData data = {};
  switch (style & 0xF0) {
    case MB_ICONERROR: data.flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONWARNING: data.flags = SDL_MESSAGEBOX_WARNING; break;
    default: data.flags = SDL_MESSAGEBOX_INFORMATION; break;
  }
  data.title = caption;
  data.message = text;
  data.numbuttons = count;
  data.buttons = buttons;
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return false;
  *answer = pressed >= 0 ? pressed : (row[1] == 0 ? row[0] : IDCANCEL);
  return true;
}

}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) { return std::exchange(Hook(), std::move(hook)); }

void SetDialogsHeadless(bool headless) { g_DialogsHeadless = headless; }
bool DialogsHeadless() { return g_DialogsHeadless; }

int DefaultMessageBoxAnswer(uint32_t style) {
  // The default-button bits pick one; a pick past the last button takes the first.
  const uint32_t type = style & MB_TYPEMASK;
  if (type >= 7) return IDOK;
  const uint32_t which = (style & MB_DEFMASK) >> 8;
  if (which > 2 || kButtons[type][which] == 0) return kButtons[type][0];
  return kButtons[type][which];
}

int ShowMessageBox(const char* text, const char* caption, uint32_t style) {
  if (text == nullptr) text = "";
  if (caption == nullptr) caption = "";
  MessageBoxHook& hook = Hook();
  if (!g_DialogsHeadless && hook) return hook(text, caption, style);
  int answer = 0;
  if (!g_DialogsHeadless && ShowSdlMessageBox(text, caption, style, &answer)) return answer;
  fprintf(stderr, "[%s] %s\n", caption, text);
  return DefaultMessageBoxAnswer(style);
}

}  // namespace host
