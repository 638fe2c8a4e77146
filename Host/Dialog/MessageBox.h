#pragma once
// Modal message boxes: an installed hook shows them, else the system's box
// through SDL once the video system is up. Without either, and always when
// running headless, the box is printed to standard error and the default
// answer comes back at once, so nothing waits on a user who is not there.
#include <cstdint>
#include <functional>

namespace host {

// Style bits and answers keep the platform's numbers.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
constexpr uint32_t MB_TYPEMASK = 0xF;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_DEFBUTTON1 = 0x000;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_DEFMASK = 0xF00;
constexpr uint32_t MB_TOPMOST = 0x40000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Shows a box (UTF-8 text and caption) and returns the pressed button's id.
using MessageBoxHook = std::function<int(const char* text, const char* caption, uint32_t style)>;

// Installs a hook (an empty one removes it) and returns the previous one.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// While set, boxes are only printed, even with a hook installed.
void SetDialogsHeadless(bool headless);
bool DialogsHeadless();

// The answer a box of this style gives when its default button is taken.
int DefaultMessageBoxAnswer(uint32_t style);

// Null text or caption count as empty.
int ShowMessageBox(const char* text, const char* caption, uint32_t style);

}  // namespace host
