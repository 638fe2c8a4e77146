#pragma once
// Headless steps: a loaded game of objects and rooms whose steps are driven
// directly, one GameStep each, with a fixed step time and no pacing, window
// or device. Events call recording builtins, so a test reads what ran.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Code_Runner.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Input.h"
#include "Files/Run/Run_Main.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/Time/TimeSource.h"
#include "Platform/FrameClock.h"
#include "support/RoomWorld.h"

namespace test {

class StepHarness : public RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    // The test frees its instances itself; a collection left half done
    // would outlive them.
    g_GCEnabled = false;
    TimeSourceManager_Create();
    UpdateIO_Reset();
    IO_ResetRaw();
    IO_Clear();
  }
  void TearDown() override {
    TimeSourceManager_Delete();
    UpdateIO_Reset();
    IO_ResetRaw();
    IO_Clear();
    PendingRoomChange = kRoomChangeNone;
    RoomWorld::TearDown();
  }
  // One room with one instance of each object at (0, 0), entered.
  CRoom* Start(const std::vector<ObjectDef>& objects) {
    RoomDef room;
    for (size_t i = 0; i < objects.size(); ++i)
      room.instances.push_back({0, 0, static_cast<int32_t>(i), static_cast<int32_t>(100001 + i)});
    if (!LoadWorld(objects, {room})) return nullptr;
    CRoom* entered = Enter(0);
    Object_BuildEventLists();
    // The input phase's first call takes the raw state from the step's;
    // taken here, input a test writes reaches the first step.
    UpdateIO();
    return entered;
  }
  // Runs n steps of stepMicroseconds each.
  void Steps(int32_t n, int64_t stepMicroseconds = 16667) {
    for (int32_t i = 0; i < n; ++i) {
      FrameStats.delta_time = stepMicroseconds;
      TimeSources_Advance(stepMicroseconds);
      GameStep();
    }
  }
};

// A harness whose games set their own speed: the speed and the frame timing
// are put back after each test.
class SpeedStepHarness : public StepHarness {
 protected:
  void SetUp() override {
    StepHarness::SetUp();
    savedSpeed_ = g_GameSpeed.load();
  }
  void TearDown() override {
    StepHarness::TearDown();
    g_GameSpeed.store(savedSpeed_);
    Timing_Reset();
  }
  static void Speed(double fps) {
    g_GameSpeed.store(fps);
    Timing_Reset();
  }

 private:
  double savedSpeed_ = 0;
};

}  // namespace test
