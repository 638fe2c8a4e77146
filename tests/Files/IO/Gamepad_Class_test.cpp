// The system pads: found and lost with their System events, read into the
// slot's values with the previous ones kept.
#include "Files/IO/IO_Gamepad.h"

#include <gtest/gtest.h>

#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "support/AsyncEventFixture.h"

namespace {

using host::pad::PadState;

class Gamepads : public asynctest::AsyncEventTest {
 protected:
  void SetUp() override {
    AsyncEventTest::SetUp();
    GamepadSlots = GamepadSlotsRecord{};
    for (int32_t p = 0; p < host::pad::kPadCount; ++p) {
      Answers()[p] = false;
      States()[p] = PadState{};
    }
    Gamepad_SetReader([](int32_t pad, PadState* out) {
      if (!Answers()[pad]) return false;
      *out = States()[pad];
      return true;
    });
  }
  void TearDown() override {
    Gamepad_SetReader(nullptr);
    GamepadSlots = GamepadSlotsRecord{};
    AsyncEventTest::TearDown();
  }
  static bool* Answers() {
    static bool answers[host::pad::kPadCount];
    return answers;
  }
  static PadState* States() {
    static PadState states[host::pad::kPadCount];
    return states;
  }
};

TEST_F(Gamepads, PadsAreFoundReadAndLostWithTheirEvents) {
  Answers()[1] = true;
  States()[1].buttons = host::pad::kA | host::pad::kDpadUp;
  States()[1].leftTrigger = 255;
  States()[1].thumbLX = 32767;
  States()[1].thumbLY = -32768;
  XInput_Rescan();
  XInput_Rescan();  // found once
  EXPECT_TRUE(GamepadSlots.connected[1]);
  EXPECT_EQ(GamepadSlots.count, 2);
  XInput_PollPads();
  const CGamepad& pad = GamepadSlots.pads[1];
  EXPECT_EQ(pad.buttons[0], 1.0f);  // the d-pad's up, bit 0
  EXPECT_EQ(pad.buttons[12], 1.0f);  // A, bit 12
  EXPECT_EQ(pad.buttons[1], 0.0f);
  EXPECT_EQ(pad.buttons[10], 1.0f);  // the left trigger in full
  EXPECT_EQ(pad.buttons[11], 0.0f);
  EXPECT_FLOAT_EQ(pad.axes[0], 1.0f);
  EXPECT_FLOAT_EQ(pad.axes[1], -1.0f);
  EXPECT_NEAR(pad.axes[2], 0.0f, 1e-4);
  States()[1].buttons = 0;
  XInput_PollPads();
  EXPECT_EQ(pad.previousButtons[12], 1.0f);
  EXPECT_EQ(pad.buttons[12], 0.0f);
  EXPECT_FLOAT_EQ(pad.previousAxes[0], 1.0f);
  // A pad that stops answering is lost at its next read, its values cleared.
  Answers()[1] = false;
  XInput_PollPads();
  EXPECT_FALSE(GamepadSlots.connected[1]);
  EXPECT_EQ(pad.previousAxes[0], 0.0f);
  Pump();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].subtype, 75);
  EXPECT_EQ(events[0].Text("event_type"), "gamepad discovered");
  EXPECT_EQ(events[0].Number("pad_index"), 1);
  EXPECT_EQ(events[1].Text("event_type"), "gamepad lost");
  EXPECT_EQ(events[1].Number("pad_index"), 1);
}

TEST_F(Gamepads, APadRecordTakesOnlyTheValuesItHolds) {
  CGamepad pad;
  pad.buttonCount = 4;
  pad.axisCount = 2;
  PadState s;
  s.buttons = 0xFFFF;
  s.thumbRX = 32767;
  Gamepad_TakeState(&pad, s);
  EXPECT_EQ(pad.buttons[3], 1.0f);
  EXPECT_EQ(pad.buttons[4], 0.0f);
  EXPECT_EQ(pad.axes[2], 0.0f);
}

}  // namespace
