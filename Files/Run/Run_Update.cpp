/*
 * Advances the current room by one step. An animation pass over the active instances comes first,
 * then the phases run in a fixed order: begin step, network, timelines, time sources, alarms,
 * input, normal step, movement, collisions, end step, particles. Between phases Settled applies
 * the queued list changes and tells whether to go on, so an event that asks for a room change
 * drops the rest of the step.
 */
#include "Files/Run/Run_Update.h"

#include <cstdint>

#include "Files/Code/Code_Runner.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Debug/Overlay/Debug_FrameProfiler.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Debug/Profiler.h"
#include "Files/IO/IO_KeyEvents.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_LegacyJoystick.h"
#include "Files/IO/IO_MouseEvents.h"
#include "Files/Networking/Networking_Manager.h"
#include "Files/Run/Run_FrameLoop.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Motion.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Animate.h"
#include "Files/Room/Room_Effects.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_ActiveLists.h"
#include "Files/Run/Run_Animation.h"
#include "Files/Run/Run_AsyncPass.h"
#include "Files/Run/Run_Dispatch.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_WindowMapping.h"
#include "Files/Sequence/Sequence_Events.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Time/TimeSource.h"

namespace {

// The sub-event numbers do not follow the running order, which is 1, 0, 2.
constexpr int32_t kStepBegin = 1, kStepNormal = 0, kStepEnd = 2;

// The queued list changes, then whether the update may go on.
bool Settled() {
  UpdateActiveLists();
  return PendingRoomChange == kRoomChangeNone;
}

struct AnimationPassResult {
  bool timelineRunning = false;
  bool pathAssigned = false;
};

// One walk both advances the instances and notes whether a timeline runs or a path is assigned,
// which lets UpdateFrame skip the timeline phase and inform the movement phase without another
// walk.
AnimationPassResult AnimationPass(CRoom* room) {
  AnimationPassResult seen;
  for (CInstance* instance = room->activeInstances; instance != nullptr;) {
    // The link is read before the instance is worked on, so the walk does not depend on it
    // afterwards.
    CInstance* next = instance->i_nextInRoom;
    Motion_RememberPrevious(instance);
    AdvanceInstanceImage(instance);
    if ((instance->i_flags & INSTANCE_TIMELINE_RUNNING) != 0) seen.timelineRunning = true;
    if (instance->i_pathTimeline != nullptr && instance->i_pathTimeline->pathIndex >= 0) seen.pathAssigned = true;
    instance = next;
  }
  return seen;
}

}  // namespace

void UpdateFrame() {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  FrameProfilerSection section(0xFF0000FF, "Update");
  // The flags show the state before this step's events; a timeline started in begin step does not
  // set timelineRunning until the next step.
  const AnimationPassResult seen = AnimationPass(room);
  Room_AnimateLayers();

  SequenceInstance_PerformEventAll(EVENT_STEP, kStepBegin);
  HandleStep(kStepBegin);
  if (!Settled()) return;

  Network_Update();
  if (!Settled()) return;

  if (seen.timelineRunning) UpdateTimelines();
  if (!Settled()) return;

  TimeSources_Update(FrameStats.delta_time);
  if (!Settled()) return;

  HandleAlarm();
  if (!Settled()) return;

  DispatchKeyboardEvents();
  if (!Settled()) return;

  Joystick_Update();
  if (!Settled()) return;

  MouseStepPositions mouse;
  // Sampled once here, so HandleMouse works from one set of positions for the whole phase.
  Window_GetMouseStepPositions(&mouse);
  HandleMouse(mouse);
  if (!Settled()) return;

  EffectsManager::Step();
  SequenceInstance_StepAll();
  SequenceInstance_PerformEventAll(EVENT_STEP, kStepNormal);
  HandleStep(kStepNormal);
  if (!Settled()) return;

  FireSpriteMessageEvents();
  // Emptied once fired, so the same messages are not seen again next step.
  g_PendingSpriteEvents.count = 0;
  // The movement phase can call off the collision pass; the answer is kept while the other and
  // async events run in between.
  const bool skipCollisions = HandleInstanceMovement(seen.pathAssigned);
  if (!Settled()) return;

  HandleOther();
  if (!Settled()) return;

  ProcessAsyncEvents();
  if (!Settled()) return;

  if (!skipCollisions) {
    HandleCollision();
    if (!Settled()) return;
  }

  SequenceInstance_PerformEventAll(EVENT_STEP, kStepEnd);
  HandleStep(kStepEnd);
  if (!Settled()) return;

  ParticleSystem_UpdateAll();
  // Reached only when no phase ended the step early.
  if (LiveWallpaperMode != 0 && g_NetworkManager != nullptr) g_NetworkManager->Process(GetFrameLoopClock().now());
}
