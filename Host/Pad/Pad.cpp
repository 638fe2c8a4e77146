/*
 * Keeps SDL's controller service behind two sets of open handles: four pad slots for game
 * controllers, and a list of every joystick, controllers included. Refresh brings both in line
 * with what is attached; GetState, ListJoysticks and the legacy reads run it first, while
 * SetVibration, Name and Kind use the slots as the last Refresh left them. Init must succeed
 * before anything answers, and Quit closes every handle before it stops the service. The handles
 * are shared state without a lock.
 */
#include "Host/Pad/Pad.h"

#include <SDL2/SDL.h>

namespace host::pad {

namespace {

bool s_Started = false;
// A controller keeps its slot until it is detached, so the others do not move up when one leaves;
// null marks a free slot.
SDL_GameController* s_Pads[kPadCount] = {};
// Every attached joystick, controllers included, held open so that its state
// is kept and its detachment seen.
struct OpenJoystick {
  // SDL's instance id, which stays with the device. A device index, in contrast, is just a place
  // in the current list and shifts as devices come and go.
  SDL_JoystickID id;
  SDL_Joystick* joystick;
};
std::vector<OpenJoystick> s_Joysticks;

bool Held(SDL_GameController* c, SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; }

int16_t Axis(SDL_GameController* c, SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(c, a); }

// Up is negative on the controller and positive on the pad interface.
int16_t Flip(int16_t v) { return v == -32768 ? int16_t{32767} : static_cast<int16_t>(-v); }

// Scales 0 to 32767 down to 0 to 255, rounding down: 16384 gives 127 and 32767 gives 255. The
// product needs 32 bits.
uint8_t Trigger(SDL_GameController* c, SDL_GameControllerAxis a) {
  const int32_t v = SDL_GameControllerGetAxis(c, a);
  return static_cast<uint8_t>(v <= 0 ? 0 : v * 255 / 32767);
}

// Compares instance ids, since a device index says nothing about which slot already holds the
// device.
bool Owned(SDL_JoystickID id) {
  for (SDL_GameController* c : s_Pads)
    if (c != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return true;
  return false;
}

SDL_Joystick* FindOpen(SDL_JoystickID id) {
  for (const OpenJoystick& o : s_Joysticks)
    if (o.id == id) return o.joystick;
  return nullptr;
}

// Lets detached devices go, opens new ones and gives new controllers the
// free pad indexes.
void Refresh() {
  // Lets SDL take in arrivals and removals first; the attached checks and the device list below
  // depend on it.
  SDL_GameControllerUpdate();
  for (SDL_GameController*& c : s_Pads) {
    if (c != nullptr && !SDL_GameControllerGetAttached(c)) {
      SDL_GameControllerClose(c);
      c = nullptr;
    }
  }
  // i moves on only when an entry stays, because erasing brings the next one to the same place.
  for (size_t i = 0; i < s_Joysticks.size();) {
    if (SDL_JoystickGetAttached(s_Joysticks[i].joystick)) {
      ++i;
      continue;
    }
    SDL_JoystickClose(s_Joysticks[i].joystick);
    s_Joysticks.erase(s_Joysticks.begin() + static_cast<std::ptrdiff_t>(i));
  }
  const int count = SDL_NumJoysticks();
  for (int device = 0; device < count; ++device) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    // A negative id means that the device index is no longer valid. A joystick that fails to open
    // is not listed and is tried again at the next Refresh.
    if (id >= 0 && FindOpen(id) == nullptr) {
      if (SDL_Joystick* j = SDL_JoystickOpen(device)) s_Joysticks.push_back({id, j});
    }
    // Without the Owned test, a controller already in a slot would be given a second one on every
    // Refresh.
    if (!SDL_IsGameController(device) || Owned(id)) continue;
    // Takes the lowest free slot, so a controller that returns after slot 1 was emptied lands in
    // slot 1. With all four taken it gets none, though it stays in the joystick list. A failed
    // open leaves the slot null for the next Refresh.
    for (SDL_GameController*& c : s_Pads) {
      if (c != nullptr) continue;
      c = SDL_GameControllerOpen(device);
      break;
    }
  }
}

// Steps of 4500 are 45 degrees, so right and down together give 13500. Centred and any impossible
// mix fall to the default.
uint32_t HatDirection(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kHatCentred;
  }
}

// number is a place in the system's current list, so the same number can mean another device after
// one is removed. Refresh runs before the lookup so that the device now at that place is already
// open.
SDL_Joystick* LegacyJoystick(int32_t number) {
  if (!s_Started || number < 0 || number >= kLegacyCount) return nullptr;
  Refresh();
  if (number >= SDL_NumJoysticks()) return nullptr;
  return FindOpen(SDL_JoystickGetDeviceInstanceID(number));
}

}  // namespace

// Starts are not counted: repeated calls change nothing, and a single Quit ends the service. SDL
// brings up its joystick service along with this one.
bool Init() {
  if (!s_Started) s_Started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  return s_Started;
}

bool Started() { return s_Started; }

void Quit() {
  if (!s_Started) return;
  for (SDL_GameController*& c : s_Pads) {
    if (c != nullptr) SDL_GameControllerClose(c);
    c = nullptr;
  }
  // A controller's joystick was opened twice, once through its slot and once for this list; SDL
  // counts the opens, so both are closed.
  for (const OpenJoystick& o : s_Joysticks) SDL_JoystickClose(o.joystick);
  s_Joysticks.clear();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  s_Started = false;
}

// Fills a local state and copies it out at the end, so *out is left alone whenever the answer is
// false.
bool GetState(int32_t pad, PadState* out) {
  if (!s_Started || pad < 0 || pad >= kPadCount || out == nullptr) return false;
  Refresh();
  SDL_GameController* c = s_Pads[pad];
  if (c == nullptr) return false;
  // Pairs SDL's buttons with the bits of the pad interface, whose order differs, so the bits
  // cannot be had by shifting.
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

// The motors stop by themselves after 1000 ms, so a longer effect needs repeated calls. Each call
// replaces the one before, and 0 for both stops them.
void SetVibration(int32_t pad, uint16_t left, uint16_t right) {
  if (!s_Started || pad < 0 || pad >= kPadCount || s_Pads[pad] == nullptr) return;
  SDL_GameControllerRumble(s_Pads[pad], left, right, 1000);
}

std::string Name(int32_t pad) {
  if (pad < 0 || pad >= kPadCount || s_Pads[pad] == nullptr) return "";
  const char* name = SDL_GameControllerName(s_Pads[pad]);
  return name != nullptr ? name : "";
}

// Maps SDL's joystick type to the pad interface's subtype. A type without a match still answers
// true, with kKindUnknown; false is kept for an empty slot, a bad index, a null kind or a stopped
// service.
bool Kind(int32_t pad, int32_t* kind) {
  if (!s_Started || pad < 0 || pad >= kPadCount || s_Pads[pad] == nullptr || kind == nullptr) return false;
  switch (SDL_JoystickGetType(SDL_GameControllerGetJoystick(s_Pads[pad]))) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER: *kind = kKindGamepad; break;
    case SDL_JOYSTICK_TYPE_WHEEL: *kind = kKindWheel; break;
    case SDL_JOYSTICK_TYPE_ARCADE_STICK: *kind = kKindArcadeStick; break;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK: *kind = kKindFlightStick; break;
    case SDL_JOYSTICK_TYPE_DANCE_PAD: *kind = kKindDancePad; break;
    case SDL_JOYSTICK_TYPE_GUITAR: *kind = kKindGuitar; break;
    case SDL_JOYSTICK_TYPE_DRUM_KIT: *kind = kKindDrumKit; break;
    case SDL_JOYSTICK_TYPE_ARCADE_PAD: *kind = kKindArcadePad; break;
    default: *kind = kKindUnknown; break;
  }
  return true;
}

// The list is emptied even when the service is not running. Refresh opens new devices before the
// loop; one that could not be opened is left out, as nothing can be read from it.
bool ListJoysticks(std::vector<JoystickInfo>* out) {
  out->clear();
  if (!s_Started) return false;
  Refresh();
  const int count = SDL_NumJoysticks();
  for (int device = 0; device < count; ++device) {
    if (SDL_IsGameController(device)) continue;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    SDL_Joystick* j = FindOpen(id);
    if (j == nullptr) continue;
    JoystickInfo info;
    info.id = id;
    info.vendor = SDL_JoystickGetVendor(j);
    info.product = SDL_JoystickGetProduct(j);
    const char* name = SDL_JoystickName(j);
    info.name = name != nullptr ? name : "";
    info.buttons = SDL_JoystickNumButtons(j);
    info.axes = SDL_JoystickNumAxes(j);
    info.hats = SDL_JoystickNumHats(j);
    out->push_back(std::move(info));
  }
  return true;
}

// id is the one from JoystickInfo, not a place in the list. This updates state but does not run
// Refresh, so a newly attached joystick is not found until another call has opened it.
bool ReadJoystick(int32_t id, JoystickState* out) {
  if (!s_Started) return false;
  SDL_JoystickUpdate();
  SDL_Joystick* j = FindOpen(id);
  // A detached joystick stays in the list until the next Refresh, so being found is not enough.
  if (j == nullptr || !SDL_JoystickGetAttached(j)) return false;
  const int nb = SDL_JoystickNumButtons(j), na = SDL_JoystickNumAxes(j), nh = SDL_JoystickNumHats(j);
  // SDL answers a negative count on error; it is taken as none, since a cast to size_t would turn
  // it into a huge size.
  out->buttons.resize(static_cast<size_t>(nb < 0 ? 0 : nb));
  out->axes.resize(static_cast<size_t>(na < 0 ? 0 : na));
  out->hats.resize(static_cast<size_t>(nh < 0 ? 0 : nh));
  for (int i = 0; i < nb; ++i) out->buttons[static_cast<size_t>(i)] = SDL_JoystickGetButton(j, i);
  for (int i = 0; i < na; ++i) out->axes[static_cast<size_t>(i)] = SDL_JoystickGetAxis(j, i);
  for (int i = 0; i < nh; ++i) out->hats[static_cast<size_t>(i)] = HatDirection(SDL_JoystickGetHat(j, i));
  return true;
}

bool LegacyPresent(int32_t number) { return LegacyJoystick(number) != nullptr; }

bool ReadLegacy(int32_t number, LegacyState* out) {
  SDL_Joystick* j = LegacyJoystick(number);
  if (j == nullptr || !SDL_JoystickGetAttached(j)) return false;
  LegacyState s;
  // Shifts the signed axis to start from zero: -32768 gives 0, 0 gives 32768 and 32767 gives
  // 65535. A missing axis keeps the default of 32767, about the middle.
  if (SDL_JoystickNumAxes(j) > 0) s.x = static_cast<uint32_t>(SDL_JoystickGetAxis(j, 0) + 32768);
  if (SDL_JoystickNumAxes(j) > 1) s.y = static_cast<uint32_t>(SDL_JoystickGetAxis(j, 1) + 32768);
  const int nb = SDL_JoystickNumButtons(j);
  // The mask has 32 bits, so buttons past the 32nd are not reported.
  for (int i = 0; i < nb && i < 32; ++i)
    if (SDL_JoystickGetButton(j, i) != 0) s.buttons |= 1u << i;
  *out = s;
  return true;
}

}  // namespace host::pad
