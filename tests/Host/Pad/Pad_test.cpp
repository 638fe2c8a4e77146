// A virtual controller read through the pad interface's shape.
#include "Host/Pad/Pad.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

TEST(Pads, AVirtualControllerIsReadInThePadShape) {
  ASSERT_TRUE(host::pad::Init()) << SDL_GetError();
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "virtual pad";
  const int device = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(device, 0) << SDL_GetError();
  SDL_Joystick* joystick = SDL_JoystickOpen(device);
  ASSERT_NE(joystick, nullptr) << SDL_GetError();
  host::pad::PadState s;
  ASSERT_TRUE(host::pad::GetState(0, &s));
  EXPECT_FALSE(host::pad::GetState(1, &s));
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  ASSERT_TRUE(host::pad::GetState(0, &s));
  EXPECT_EQ(s.buttons, host::pad::kA | host::pad::kDpadLeft);
  EXPECT_EQ(s.thumbLY, 32767);
  EXPECT_EQ(s.rightTrigger, 255);
  EXPECT_EQ(s.leftTrigger, 0);
  EXPECT_EQ(host::pad::Name(0), "virtual pad");
  SDL_JoystickClose(joystick);
  SDL_JoystickDetachVirtual(device);
  EXPECT_FALSE(host::pad::GetState(0, &s));
  host::pad::Quit();
}

}  // namespace
