#pragma once
// The numbers of the events the engine runs: event types, the subtypes of the
// Other event and, from 60, the asynchronous events. Packages and scripts
// carry these numbers, so every area takes them from here.
#include <cstdint>

// Event types as the dispatcher numbers them; the negative ones and the
// timeline value are pseudo-events for code that runs outside object events.
enum EventType : int32_t {
  EVENT_SHADER_COMPILE = -1,
  EVENT_ROOM_CREATION = -2,
  EVENT_CREATE = 0,
  EVENT_DESTROY = 1,
  EVENT_ALARM = 2,
  EVENT_STEP = 3,
  EVENT_COLLISION = 4,
  EVENT_KEYBOARD = 5,
  EVENT_MOUSE = 6,
  EVENT_OTHER = 7,
  EVENT_DRAW = 8,
  EVENT_KEYPRESS = 9,
  EVENT_KEYRELEASE = 10,
  EVENT_CLEAN_UP = 12,
  EVENT_GESTURE = 13,
  EVENT_PRE_CREATE = 14,
  EVENT_TIMELINE = 100000,
};

// Subtypes of the Other event below the asynchronous ones.
enum EventOtherSubtype : int32_t {
  EVENT_OTHER_OUTSIDE_ROOM = 0,
  EVENT_OTHER_INTERSECT_BOUNDARY = 1,
  EVENT_OTHER_GAME_START = 2,
  EVENT_OTHER_GAME_END = 3,
  EVENT_OTHER_ROOM_START = 4,
  EVENT_OTHER_ROOM_END = 5,
  EVENT_OTHER_NO_MORE_LIVES = 6,
  EVENT_OTHER_ANIMATION_END = 7,
  EVENT_OTHER_END_OF_PATH = 8,
  EVENT_OTHER_NO_MORE_HEALTH = 9,
  EVENT_OTHER_USER_0 = 10,  // to 25
  EVENT_OTHER_OUTSIDE_VIEW_0 = 40,  // to 47
  EVENT_OTHER_BOUNDARY_VIEW_0 = 50,  // to 57
  EVENT_OTHER_ANIMATION_UPDATE = 58,  // a skeleton's pose before its world transforms
  EVENT_OTHER_ANIMATION_EVENT = 59,  // a skeleton animation's event key, with event_data
  EVENT_OTHER_BROADCAST_MESSAGE = 76,
  EVENT_OTHER_ROLLBACK_START = 77,
  EVENT_OTHER_ROLLBACK = 78,  // a rollback session event
  EVENT_OTHER_WALLPAPER_CONFIG = 79,  // the live wallpaper's configuration changed
  EVENT_OTHER_WALLPAPER_SUBSCRIPTION = 81,  // new subscription data for the live wallpaper
};

// Asynchronous events: Other subtypes run by the asynchronous pass
// (Files/Base/AsyncRequest.h).
constexpr int32_t ASYNC_EVENT_IMAGE_LOADED = 60;
constexpr int32_t ASYNC_EVENT_HTTP = 62;
constexpr int32_t ASYNC_EVENT_DIALOG = 63;
constexpr int32_t ASYNC_EVENT_NETWORKING = 68;
constexpr int32_t ASYNC_EVENT_SOCIAL = 70;
// Video starts and ends share the social kind.
constexpr int32_t ASYNC_EVENT_VIDEO = 70;
constexpr int32_t ASYNC_EVENT_SAVE_LOAD = 72;
// Audio group loads share the kind of save and load events.
constexpr int32_t ASYNC_EVENT_AUDIO_GROUP_LOADED = 72;
constexpr int32_t ASYNC_EVENT_AUDIO_RECORDING = 73;
constexpr int32_t ASYNC_EVENT_AUDIO_PLAYBACK = 74;
constexpr int32_t ASYNC_EVENT_SYSTEM = 75;
constexpr int32_t ASYNC_EVENT_AUDIO_PLAYBACK_ENDED = 80;
// The lowest result of a process callback that runs an event.
constexpr int32_t ASYNC_EVENT_FIRST = 60;
