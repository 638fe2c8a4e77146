#include "Host/Pad/Pad.h"

#include <SDL2/SDL.h>

namespace host::pad {

namespace {

bool s_Started = false;
SDL_GameController* s_Pads[kPadCount] = {};

bool Held(SDL_GameController* c, SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; }

int16_t Axis(SDL_GameController* c, SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(c, a); }

// Up is negative on the controller and positive on the pad interface.
int16_t Flip(int16_t v) { return v == -32768 ? int16_t{32767} : static_cast<int16_t>(-v); }

uint8_t Trigger(SDL_GameController* c, SDL_GameControllerAxis a) {
  const int32_t v = SDL_GameControllerGetAxis(c, a);
  return static_cast<uint8_t>(v <= 0 ? 0 : v * 255 / 32767);
}

bool Owned(SDL_JoystickID id) {
  for (SDL_GameController* c : s_Pads)
    if (c != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return true;
  return false;
}

// Lets detached pads go and gives new ones the free indexes.
void Refresh() {
  SDL_GameControllerUpdate();
  for (SDL_GameController*& c : s_Pads) {
    if (c != nullptr && !SDL_GameControllerGetAttached(c)) {
      SDL_GameControllerClose(c);
      c = nullptr;
    }
  }
  const int count = SDL_NumJoysticks();
  for (int device = 0; device < count; ++device) {
    if (!SDL_IsGameController(device) || Owned(SDL_JoystickGetDeviceInstanceID(device))) continue;
    for (SDL_GameController*& c : s_Pads) {
      if (c != nullptr) continue;
      c = SDL_GameControllerOpen(device);
      break;
    }
  }
}

}  // namespace

bool Init() {
  if (!s_Started) s_Started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  return s_Started;
}

void Quit() {
  if (!s_Started) return;
  for (SDL_GameController*& c : s_Pads) {
    if (c != nullptr) SDL_GameControllerClose(c);
    c = nullptr;
  }
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  s_Started = false;
}

bool GetState(int32_t pad, PadState* out) {
  if (!s_Started || pad < 0 || pad >= kPadCount || out == nullptr) return false;
  Refresh();
  SDL_GameController* c = s_Pads[pad];
  if (c == nullptr) return false;
  static constexpr struct {
    SDL_GameControllerButton button;
    uint16_t bit;
  } kButtons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, kDpadUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kDpadDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kDpadLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kDpadRight},
      {SDL_CONTROLLER_BUTTON_START, kStart},
      {SDL_CONTROLLER_BUTTON_BACK, kBack},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, kLeftThumb},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kRightThumb},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kLeftShoulder},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kRightShoulder},
      {SDL_CONTROLLER_BUTTON_A, kA},
      {SDL_CONTROLLER_BUTTON_B, kB},
      {SDL_CONTROLLER_BUTTON_X, kX},
      {SDL_CONTROLLER_BUTTON_Y, kY},
  };
  PadState s;
  for (const auto& b : kButtons)
    if (Held(c, b.button)) s.buttons |= b.bit;
  s.leftTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  s.rightTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  s.thumbLX = Axis(c, SDL_CONTROLLER_AXIS_LEFTX);
  s.thumbLY = Flip(Axis(c, SDL_CONTROLLER_AXIS_LEFTY));
  s.thumbRX = Axis(c, SDL_CONTROLLER_AXIS_RIGHTX);
  s.thumbRY = Flip(Axis(c, SDL_CONTROLLER_AXIS_RIGHTY));
  *out = s;
  return true;
}

void SetVibration(int32_t pad, uint16_t left, uint16_t right) {
  if (!s_Started || pad < 0 || pad >= kPadCount || s_Pads[pad] == nullptr) return;
  SDL_GameControllerRumble(s_Pads[pad], left, right, 1000);
}

std::string Name(int32_t pad) {
  if (pad < 0 || pad >= kPadCount || s_Pads[pad] == nullptr) return "";
  const char* name = SDL_GameControllerName(s_Pads[pad]);
  return name != nullptr ? name : "";
}

}  // namespace host::pad
