#include "Host/Window/Window.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "Host/Audio/Audio.h"

namespace {

TEST(WindowPump, AQuitStopsThePumpAndLaterMessagesStayQueued) {
  ASSERT_TRUE(host::window::InitVideo()) << host::window::Error();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  const Uint32 later = SDL_RegisterEvents(1);
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  e.type = later;
  SDL_PushEvent(&e);
  EXPECT_FALSE(host::window::Pump());
  SDL_Event left{};
  EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_GETEVENT, later, later), 1);
  EXPECT_FALSE(host::window::Pump());  // the close request stays
  host::window::QuitVideo();
}

int g_AudioNotices = 0;

TEST(WindowPump, AudioDeviceEventsReachTheAudioDevices) {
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
  e.adevice.which = id;
  SDL_PushEvent(&e);
  EXPECT_TRUE(host::window::Pump());
  EXPECT_EQ(g_AudioNotices, 1);
  host::audio::SetDeviceListener(nullptr);
  host::audio::Close(id);
  host::window::QuitVideo();
}

TEST(WindowDisplays, TheListComesFromTheVideoSystemWithAPrimaryInRange) {
  ASSERT_TRUE(host::window::InitVideo()) << host::window::Error();
  int32_t primary = -1;
  const auto displays = host::window::DisplayBounds(&primary);
  if (displays.empty()) {
    EXPECT_EQ(primary, 0);
  } else {
    EXPECT_GE(primary, 0);
    EXPECT_LT(primary, static_cast<int32_t>(displays.size()));
    for (const auto& d : displays) EXPECT_GT(d.w, 0);
  }
  host::window::QuitVideo();
}

}  // namespace
