#pragma once
// A joystick that exists only in this process (SDL's virtual joysticks),
// attached while the object lives and driven from the test. The pad service
// must be running (host::pad::Init).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace test {

class VirtualJoystick {
 public:
  struct Shape {
    SDL_JoystickType type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    int32_t buttons = 14, axes = 4, hats = 1;
    uint16_t vendor = 0x1234, product = 0x5678;
    const char* name = "virtual stick";
  };
  explicit VirtualJoystick(const Shape& shape) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(shape.type);
    desc.naxes = static_cast<Uint16>(shape.axes);
    desc.nbuttons = static_cast<Uint16>(shape.buttons);
    desc.nhats = static_cast<Uint16>(shape.hats);
    desc.vendor_id = shape.vendor;
    desc.product_id = shape.product;
    desc.name = shape.name;
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(device, 0) << SDL_GetError();
    if (device < 0) return;
    joystick_ = SDL_JoystickOpen(device);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
    id_ = SDL_JoystickInstanceID(joystick_);
  }
  // A game controller in SDL's standard layout.
  static Shape Controller() {
    Shape s;
    s.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    s.buttons = SDL_CONTROLLER_BUTTON_MAX;
    s.axes = SDL_CONTROLLER_AXIS_MAX;
    s.hats = 0;
    s.name = "virtual pad";
    return s;
  }
  ~VirtualJoystick() { Detach(); }
  VirtualJoystick(const VirtualJoystick&) = delete;
  VirtualJoystick& operator=(const VirtualJoystick&) = delete;

  void Detach() {
    if (joystick_ == nullptr) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    // Detaching goes by device index, which other attachments may have moved.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) != id_) continue;
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
  void Button(int32_t b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
  void Axis(int32_t a, int16_t v) { SDL_JoystickSetVirtualAxis(joystick_, a, v); }
  void Hat(int32_t h, uint8_t v) { SDL_JoystickSetVirtualHat(joystick_, h, v); }
  int32_t Id() const { return id_; }

 private:
  SDL_Joystick* joystick_ = nullptr;
  int32_t id_ = -1;
};

}  // namespace test
