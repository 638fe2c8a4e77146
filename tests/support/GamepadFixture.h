#pragma once
// Gamepad slots over stand-in system pads: four pads whose answers, states
// and kinds a test sets, with the motor speeds sent to them recorded; the
// game may use pads and has the focus until a test says otherwise. The
// asynchronous events and the consoles are recorded as in AsyncEventTest.
#include <cstdint>

#include "Files/Game/Game_Load.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/Gamepad_XInput.h"
#include "support/AsyncEventFixture.h"

namespace padtest {

struct FakePads {
  bool answers[host::pad::kPadCount] = {};
  host::pad::PadState states[host::pad::kPadCount] = {};
  int32_t kinds[host::pad::kPadCount] = {};
  uint16_t left[host::pad::kPadCount] = {}, right[host::pad::kPadCount] = {};
  int32_t sends = 0;
  bool focus = true;
};
inline FakePads& Fake() {
  static FakePads pads;
  return pads;
}

inline const GamepadPadSource kFakeSource = {
    [](int32_t pad, host::pad::PadState* out) {
      if (!Fake().answers[pad]) return false;
      *out = Fake().states[pad];
      return true;
    },
    [](int32_t pad, int32_t* kind) {
      *kind = Fake().kinds[pad];
      return Fake().answers[pad];
    },
    [](int32_t pad, uint16_t l, uint16_t r) {
      Fake().left[pad] = l;
      Fake().right[pad] = r;
      ++Fake().sends;
    },
};

class GamepadTest : public asynctest::AsyncEventTest {
 protected:
  void SetUp() override {
    AsyncEventTest::SetUp();
    Fake() = FakePads{};
    savedMask_ = GeneralInfo.facilityMask;
    GeneralInfo.facilityMask = ~0ull;
    Gamepad_SetPadSource(&kFakeSource);
    Gamepad_SetFocusTest([] { return Fake().focus; });
  }
  void TearDown() override {
    Gamepad_Shutdown();
    Gamepad_SetPadSource(nullptr);
    Gamepad_SetFocusTest(nullptr);
    GeneralInfo.facilityMask = savedMask_;
    AsyncEventTest::TearDown();
  }
  // The events so far as "discovered 1", "lost 2", ...
  std::vector<std::string> PadEvents() {
    Pump();
    std::vector<std::string> out;
    for (const asynctest::Event& e : events) {
      if (e.subtype != 75) continue;
      const std::string kind = e.Text("event_type") == "gamepad discovered" ? "discovered " : "lost ";
      out.push_back(kind + std::to_string(static_cast<int32_t>(e.Number("pad_index"))));
    }
    events.clear();
    return out;
  }

 private:
  uint64_t savedMask_ = 0;
};

}  // namespace padtest
