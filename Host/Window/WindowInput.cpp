#include "Host/Window/WindowInput.h"

#include <SDL2/SDL.h>

#include "Host/Window/WindowNative.h"

namespace host::window {

namespace {

InputHandler s_InputHandler = nullptr;

struct KeyPair {
  SDL_Scancode scancode;
  int32_t virtualKey;
};
constexpr KeyPair kKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08},   {SDL_SCANCODE_TAB, 0x09},          {SDL_SCANCODE_RETURN, 0x0D},
    {SDL_SCANCODE_KP_ENTER, 0x0D},    {SDL_SCANCODE_PAUSE, 0x13},        {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_ESCAPE, 0x1B},      {SDL_SCANCODE_SPACE, 0x20},        {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_PAGEDOWN, 0x22},    {SDL_SCANCODE_END, 0x23},          {SDL_SCANCODE_HOME, 0x24},
    {SDL_SCANCODE_LEFT, 0x25},        {SDL_SCANCODE_UP, 0x26},           {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_DOWN, 0x28},        {SDL_SCANCODE_PRINTSCREEN, 0x2C},  {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_DELETE, 0x2E},      {SDL_SCANCODE_LGUI, 0x5B},         {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A}, {SDL_SCANCODE_KP_PLUS, 0x6B},      {SDL_SCANCODE_KP_MINUS, 0x6D},
    {SDL_SCANCODE_KP_PERIOD, 0x6E},   {SDL_SCANCODE_KP_DIVIDE, 0x6F},    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
    {SDL_SCANCODE_SCROLLLOCK, 0x91},  {SDL_SCANCODE_LSHIFT, 0xA0},       {SDL_SCANCODE_RSHIFT, 0xA1},
    {SDL_SCANCODE_LCTRL, 0xA2},       {SDL_SCANCODE_RCTRL, 0xA3},        {SDL_SCANCODE_LALT, 0xA4},
    {SDL_SCANCODE_RALT, 0xA5},        {SDL_SCANCODE_SEMICOLON, 0xBA},    {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, 0xBC},       {SDL_SCANCODE_MINUS, 0xBD},        {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},       {SDL_SCANCODE_GRAVE, 0xC0},        {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC},   {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_APOSTROPHE, 0xDE},
};

void Send(const InputEvent& event) {
  if (s_InputHandler != nullptr) s_InputHandler(event);
}

int32_t ButtonOf(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    case SDL_BUTTON_X1: return 4;
    case SDL_BUTTON_X2: return 5;
    default: return 0;
  }
}

// One code point from UTF-8 text.
void SendText(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    uint32_t c = *p;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= extra == 0 ? 0x7F : (0x3F >> extra);
    ++p;
    for (; extra > 0 && (*p & 0xC0) == 0x80; --extra) c = (c << 6) | (*p++ & 0x3F);
    InputEvent e;
    e.kind = InputKind::Character;
    e.character = c;
    Send(e);
  }
}

}  // namespace

void SetInputHandler(InputHandler handler) { s_InputHandler = handler; }

int32_t VirtualKeyOfScancode(int32_t scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return '0';
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return 0x70 + (scancode - SDL_SCANCODE_F1);
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) return 0x61 + (scancode - SDL_SCANCODE_KP_1);
  if (scancode == SDL_SCANCODE_KP_0) return 0x60;
  for (const KeyPair& k : kKeys)
    if (k.scancode == scancode) return k.virtualKey;
  return 0;
}

bool IsKeyHeld(int32_t virtualKey) {
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  if (state == nullptr) return false;
  for (int scancode = 0; scancode < count; ++scancode)
    if (state[scancode] != 0 && VirtualKeyOfScancode(scancode) == virtualKey) return true;
  return false;
}

bool NumLockOn() { return (SDL_GetModState() & KMOD_NUM) != 0; }

void SetNumLock(bool on) {
  const SDL_Keymod mods = SDL_GetModState();
  SDL_SetModState(static_cast<SDL_Keymod>(on ? (mods | KMOD_NUM) : (mods & ~KMOD_NUM)));
}

void StartTextInput() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_StartTextInput();
}
void StopTextInput() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_StopTextInput();
}

void DispatchInput(const SDL_Event& e) {
  InputEvent out;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.kind = e.type == SDL_KEYDOWN ? InputKind::KeyDown : InputKind::KeyUp;
      out.virtualKey = VirtualKeyOfScancode(e.key.keysym.scancode);
      out.repeat = e.key.repeat != 0;
      if (out.virtualKey != 0) Send(out);
      return;
    case SDL_TEXTINPUT: SendText(e.text.text); return;
    case SDL_MOUSEMOTION:
      // Touches arrive as finger events; the mouse copies SDL makes of them
      // would press the left button a second time.
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;
      out.kind = InputKind::MouseMove;
      out.x = e.motion.x;
      out.y = e.motion.y;
      Send(out);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) return;
      out.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputKind::MouseDown : InputKind::MouseUp;
      out.button = ButtonOf(e.button.button);
      out.x = e.button.x;
      out.y = e.button.y;
      if (out.button != 0) Send(out);
      return;
    case SDL_MOUSEWHEEL:
      out.kind = InputKind::Wheel;
      out.wheel = e.wheel.y * 120;
      Send(out);
      return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      out.kind = e.type == SDL_FINGERDOWN ? InputKind::PointerDown
                 : e.type == SDL_FINGERUP ? InputKind::PointerUp
                                          : InputKind::PointerMove;
      int w = 0, h = 0;
      if (SDL_Window* window = MainSdlWindow()) SDL_GetWindowSize(window, &w, &h);
      // Finger positions come normalised to the window.
      out.x = static_cast<int32_t>(e.tfinger.x * static_cast<float>(w));
      out.y = static_cast<int32_t>(e.tfinger.y * static_cast<float>(h));
      out.pointerId = static_cast<int32_t>(e.tfinger.fingerId & 0xFFFF);
      Send(out);
      return;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) out.kind = InputKind::FocusGained;
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.kind = InputKind::FocusLost;
      else if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.kind = InputKind::Close;
      else if (e.window.event == SDL_WINDOWEVENT_RESIZED) {
        out.kind = InputKind::Resized;
        out.x = e.window.data1;
        out.y = e.window.data2;
      } else {
        return;
      }
      Send(out);
      return;
    // One plug raises both the joystick's and the controller's event.
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      out.kind = InputKind::DeviceChange;
      Send(out);
      return;
    default: return;
  }
}

}  // namespace host::window
