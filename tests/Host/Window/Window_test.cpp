/*
 * Pushes hand-made SDL events through the window pump and checks what reaches the input handler
 * and the audio listener, then checks displays, pixel scale and size limits. Each test brackets
 * its work with InitVideo and QuitVideo. The pump tests flush the queue first, so that events
 * queued during start-up are not counted. The callbacks are lambdas without captures, so they
 * record into the globals g_AudioNotices and g_Inputs, and they are taken off again before video
 * stops.
 */
#include "Host/Window/Window.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "Host/Pad/Pad.h"
#include "support/VirtualJoystick.h"

#include <SDL2/SDL.h>

#include "Host/Audio/Audio.h"
#include "Host/Window/WindowInput.h"

namespace {

TEST(WindowPump, AQuitStopsThePumpAndLaterMessagesStayQueued) {
  ASSERT_TRUE(host::window::InitVideo()) << host::window::Error();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  // Registers an event type of the test's own, so nothing else in the queue can be mistaken for
  // it.
  const Uint32 later = SDL_RegisterEvents(1);
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  e.type = later;
  SDL_PushEvent(&e);
  EXPECT_FALSE(host::window::Pump());
  SDL_Event left{};
  // Both ends of the type range are the same, so this takes only the event pushed after the quit.
  // Finding it shows that the pump stopped at the quit and did not drain the queue.
  EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_GETEVENT, later, later), 1);
  EXPECT_FALSE(host::window::Pump());  // the close request stays
  host::window::QuitVideo();
}

int g_AudioNotices = 0;

TEST(WindowPump, AudioDeviceEventsReachTheAudioDevices) {
  // The last argument 0 keeps a driver that the environment already names. It has to be set before
  // the audio device opens.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  ASSERT_TRUE(host::window::InitVideo()) << host::window::Error();
  host::audio::Wanted wanted;
  wanted.format = {48000, 2, host::audio::Sample::Float32};
  const host::audio::DeviceId id = host::audio::OpenPlayback(wanted, nullptr);
  ASSERT_NE(id, 0u);
  host::audio::SetDeviceListener([] { ++g_AudioNotices; });
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Event e{};
  e.type = SDL_AUDIODEVICEREMOVED;
  // For an opened device SDL names the removal by its device id, so the event carries the id that
  // OpenPlayback returned.
  e.adevice.which = id;
  SDL_PushEvent(&e);
  EXPECT_TRUE(host::window::Pump());
  EXPECT_EQ(g_AudioNotices, 1);
  host::audio::SetDeviceListener(nullptr);
  host::audio::Close(id);
  host::window::QuitVideo();
}

std::vector<host::window::InputEvent> g_Inputs;

// Keys by scancode (right Control its own code, the repeat flag kept),
// buttons, and fingers; SDL's mouse copies of touches are dropped.
TEST(WindowPump, InputEventsReachTheHandler) {
  ASSERT_TRUE(host::window::InitVideo()) << host::window::Error();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  g_Inputs.clear();
  host::window::SetInputHandler([](const host::window::InputEvent& e) { g_Inputs.push_back(e); });
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_RCTRL;
  e.key.repeat = 1;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  // This press is marked as SDL's mouse copy of a touch and must be dropped. The one pushed next
  // comes from mouse 0 with x = 7, which tells the two apart in the results.
  e.button.which = SDL_TOUCH_MOUSEID;
  SDL_PushEvent(&e);
  e.button.which = 0;
  e.button.x = 7;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 42;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_RESIZED;
  // For a resize SDL carries the new width in data1 and the height in data2; the handler gets them
  // as x and y.
  e.window.data1 = 800;
  e.window.data2 = 450;
  SDL_PushEvent(&e);
  EXPECT_TRUE(host::window::Pump());
  // Taken off before the first assertion below that can end the test early.
  host::window::SetInputHandler(nullptr);
  using host::window::InputKind;
  // Five events went in and four come out in the order they were pushed: key, mouse, finger,
  // resize.
  ASSERT_EQ(g_Inputs.size(), 4u);
  EXPECT_EQ(g_Inputs[3].kind, InputKind::Resized);
  EXPECT_EQ(g_Inputs[3].x, 800);
  EXPECT_EQ(g_Inputs[3].y, 450);
  EXPECT_EQ(g_Inputs[0].kind, InputKind::KeyDown);
  EXPECT_EQ(g_Inputs[0].virtualKey, 0xA3);
  EXPECT_TRUE(g_Inputs[0].repeat);
  EXPECT_EQ(g_Inputs[1].kind, InputKind::MouseDown);
  EXPECT_EQ(g_Inputs[1].x, 7);
  EXPECT_EQ(g_Inputs[2].kind, InputKind::PointerDown);
  EXPECT_EQ(g_Inputs[2].pointerId, 42);
  host::window::QuitVideo();
}

// Pads and joysticks coming and going, whether told by the system or by an
// attached device, reach the handler as device changes.
TEST(WindowPump, PadAndJoystickArrivalsAndRemovalsAreDeviceChanges) {
  ASSERT_TRUE(host::window::InitVideo()) << host::window::Error();
  ASSERT_TRUE(host::pad::Init()) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  g_Inputs.clear();
  host::window::SetInputHandler([](const host::window::InputEvent& e) { g_Inputs.push_back(e); });
  // These bare events stand for changes told by the system; no device is attached yet. The virtual
  // stick further down covers the other way.
  for (Uint32 type :
       {SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED}) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
  }
  EXPECT_TRUE(host::window::Pump());
  using host::window::InputKind;
  // SDL's controller layer may echo a joystick event as its own.
  ASSERT_GE(g_Inputs.size(), 4u);
  for (const auto& e : g_Inputs) EXPECT_EQ(e.kind, InputKind::DeviceChange);
  // Emptied so that the next check counts only what the stick's arrival brings.
  g_Inputs.clear();
  {
    test::VirtualJoystick stick(test::VirtualJoystick::Shape{});
    EXPECT_TRUE(host::window::Pump());
    EXPECT_GE(g_Inputs.size(), 1u);
    g_Inputs.clear();
  }
  // The stick's scope has ended, so this pump has to report its removal.
  EXPECT_TRUE(host::window::Pump());
  EXPECT_GE(g_Inputs.size(), 1u);
  for (const auto& e : g_Inputs) EXPECT_EQ(e.kind, InputKind::DeviceChange);
  host::window::SetInputHandler(nullptr);
  // The services stop in the reverse order of their start.
  host::pad::Quit();
  host::window::QuitVideo();
}

TEST(WindowDisplays, TheListComesFromTheVideoSystemWithAPrimaryInRange) {
  ASSERT_TRUE(host::window::InitVideo()) << host::window::Error();
  int32_t primary = -1;
  const auto displays = host::window::DisplayBounds(&primary);
  // A video driver may report no displays; the primary must then be 0 and not the -1 it started
  // with.
  if (displays.empty()) {
    EXPECT_EQ(primary, 0);
  } else {
    EXPECT_GE(primary, 0);
    EXPECT_LT(primary, static_cast<int32_t>(displays.size()));
    for (const auto& d : displays) EXPECT_GT(d.w, 0);
  }
  host::window::QuitVideo();
}

// Drawable pixels per window unit: none while closed; an unscaled window
// of the offscreen driver has one per unit.
TEST(WindowPixelScale, OnlyAnOpenWindowHasOne) {
  ASSERT_TRUE(host::window::InitVideo()) << host::window::Error();
  // Neither start value is a possible scale, so the 1.0 checked later must have been written by
  // the call.
  float x = -1.0f, y = -1.0f;
  EXPECT_FALSE(host::window::PixelScale(&x, &y));
  host::window::WindowOptions options;
  options.hidden = true;
  ASSERT_TRUE(host::window::Open("scale", 0, 0, 64, 48, options)) << host::window::Error();
  EXPECT_TRUE(host::window::PixelScale(&x, &y));
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 1.0f);
  host::window::Close();
  host::window::QuitVideo();
}

// Size limits reach the window; sides without a limit get none that a
// display reaches, and a maximum below the minimum is raised to it.
TEST(WindowSizeLimits, LimitsAreSetAndSidesWithoutOneAreOpen) {
  ASSERT_TRUE(host::window::InitVideo()) << host::window::Error();
  host::window::SetSizeLimits(200, 100, 300, 400);  // closed: nothing to do
  host::window::WindowOptions options;
  options.hidden = true;
  options.resizable = true;
  ASSERT_TRUE(host::window::Open("limits", 0, 0, 320, 240, options)) << host::window::Error();
  // The handle is SDL's own window, so the limits are read back from SDL and not from the wrapper.
  auto* window = static_cast<SDL_Window*>(host::window::NativeHandle());
  // The expected values are in the order minimum width, minimum height, maximum width, maximum
  // height. Zero and negative both mean no limit, which becomes 1 for a minimum and 65535 for a
  // maximum: {200, -1, -1, 900} gives {200, 1, 65535, 900}. In the last case the maximum of 100 is
  // raised to the minimum of 300.
  struct Case {
    int32_t minW, minH, maxW, maxH;
    int expected[4];
  } cases[] = {
      {200, -1, -1, 900, {200, 1, 65535, 900}},
      {0, 50, 100, 0, {1, 50, 100, 65535}},
      {300, 300, 100, 100, {300, 300, 300, 300}},
  };
  for (const Case& c : cases) {
    // The same window takes all cases in turn, so each call must fully replace the limits before
    // it. The last minimum width of 300 lies above the previous maximum of 100, and that old
    // maximum must not block it.
    host::window::SetSizeLimits(c.minW, c.minH, c.maxW, c.maxH);
    int got[4] = {};
    SDL_GetWindowMinimumSize(window, &got[0], &got[1]);
    SDL_GetWindowMaximumSize(window, &got[2], &got[3]);
    EXPECT_EQ(std::vector<int>(got, got + 4), std::vector<int>(c.expected, c.expected + 4)) << c.minW;
  }
  // Nothing is asserted about the window's state here; the calls only have to return, both with
  // the window open and after it is closed.
  host::window::Minimise();
  host::window::Restore();
  host::window::Close();
  host::window::Minimise();  // closed: nothing happens
  host::window::QuitVideo();
}

}  // namespace
