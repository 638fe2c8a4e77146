#include "Host/Dialog/MessageBox.h"

#include <cstdio>
#include <utility>

namespace host {

namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

bool g_DialogsHeadless = false;

}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) { return std::exchange(Hook(), std::move(hook)); }

void SetDialogsHeadless(bool headless) { g_DialogsHeadless = headless; }
bool DialogsHeadless() { return g_DialogsHeadless; }

int DefaultMessageBoxAnswer(uint32_t style) {
  // The buttons of each box type, left to right (0: no such button); the
  // default-button bits pick one, and a pick past the last button takes the first.
  static constexpr int kButtons[7][3] = {
      {IDOK, 0, 0},                        // MB_OK
      {IDOK, IDCANCEL, 0},                 // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},        // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},             // MB_YESNOCANCEL
      {IDYES, IDNO, 0},                    // MB_YESNO
      {IDRETRY, IDCANCEL, 0},              // MB_RETRYCANCEL
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
  };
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
  fprintf(stderr, "[%s] %s\n", caption, text);
  return DefaultMessageBoxAnswer(style);
}

}  // namespace host
