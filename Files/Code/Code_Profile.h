#pragma once
// The profiler's markers: the categories and engine sections it measures and
// the begin and end calls put around them. The profiler (Files/Debug/Profiler.h)
// fills the hooks before main; without it the markers stay off. Main thread only.
#include <cstdint>

// Marker categories.
constexpr uint32_t PROFILE_BUILTIN = 0;  // id: builtin index
constexpr uint32_t PROFILE_CODE = 1;  // id: code block index
constexpr uint32_t PROFILE_ENGINE = 6;  // id: ProfileSection

enum ProfileSection : uint32_t {
  PROFILE_HANDLE_COLLISION = 0,
  PROFILE_COLLISION_INSTANCE,
  PROFILE_COMPUTE_BOUNDING_BOX,
  PROFILE_PRECISE_COLLISION,
  PROFILE_HANDLE_STEP,
  PROFILE_HANDLE_INSTANCE_MOVEMENT,
  PROFILE_PHYSICS_WORLD_UPDATE,
  PROFILE_UPDATE_ACTIVE_LISTS,
  PROFILE_HANDLE_ALARM,
  PROFILE_HANDLE_MOUSE,
  PROFILE_HANDLE_OTHER,
  PROFILE_PARTICLE_UPDATE_ALL,
  PROFILE_DRAW_ROOM,
  PROFILE_DRAW_THE_ROOM,
  PROFILE_GRAPHICS_FLUSH,
  PROFILE_SPRITE_DRAW,
  PROFILE_SPRITE_DRAW_SIMPLE,
  PROFILE_SOUND_TICK,
  PROFILE_PROCESS_MESSAGES,
  PROFILE_MAINLOOP_PROCESS,
  PROFILE_ROOM_SPEED_SYNC,
  PROFILE_DO_A_STEP,
  PROFILE_ROUND_TRIP,
  PROFILE_PROFILE_CODE,
  PROFILE_TICK_DEBUGGER,
  PROFILE_START_FRAME,
  PROFILE_END_FRAME,
  PROFILE_SECTION_COUNT,
};

struct ProfileHooks {
  const uint8_t* enabled;  // non-zero while the profiler measures; read by every marker
  void (*begin)(uint32_t category, uint32_t id);
  void (*end)();
  void (*halt)();  // stops profiling until it is asked for again
};
extern ProfileHooks g_ProfileHooks;

// Every member must be set.
void Profile_SetHooks(const ProfileHooks& hooks);

inline bool Profile_Enabled() { return *g_ProfileHooks.enabled != 0; }
inline void Profile_Begin(uint32_t category, uint32_t id) { g_ProfileHooks.begin(category, id); }
inline void Profile_End() { g_ProfileHooks.end(); }
inline void Profile_Halt() { g_ProfileHooks.halt(); }

// Opens a profiler section for its lifetime when profiling is on, so an
// exception that unwinds through the call still closes it.
class ProfilerScope {
 public:
  ProfilerScope(uint32_t category, uint32_t id) : open_(Profile_Enabled()) {
    if (open_) Profile_Begin(category, id);
  }
  ~ProfilerScope() {
    if (open_) Profile_End();
  }
  ProfilerScope(const ProfilerScope&) = delete;
  ProfilerScope& operator=(const ProfilerScope&) = delete;

 private:
  bool open_;
};
