/*
 * Checks a queue that stores one player's inputs by frame, shifts them by a frame delay and
 * predicts a value for frames that have not arrived. The tests build a queue, mostly through
 * Filled, feed it with AddInput and read it back with GetInput or GetConfirmedInput. Asking
 * GetInput for a missing frame starts a prediction, which later AddInput calls bear out or mark as
 * wrong until ResetPrediction clears it. Inputs must come in user frame order and in the size
 * given to Init; the last test shows the process ending otherwise.
 */
#include "multiplayer/lib/input_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

GameInput Byte(int32_t generation, int32_t frame, uint8_t value) {
  GameInput in;
  in.init(&value, 1);
  in.generation = generation;
  in.frame = frame;
  return in;
}

// A one-byte queue with `frames` inputs of generation 0 added, each input's
// byte its frame number plus `base`.
InputQueue Filled(int32_t delay, int frames, uint8_t base = 0) {
  InputQueue q;
  q.Init(0, 1);
  q.SetFrameDelay(delay);
  for (int f = 0; f < frames; ++f) {
    GameInput in = Byte(0, f, static_cast<uint8_t>(f + base));
    // AddInput writes the delayed frame number back into its argument, so each input is a named
    // object made afresh for its own user frame.
    q.AddInput(in);
  }
  return q;
}

TEST(InputQueueTest, DelayPadsTheFirstInputWithZeros) {
  InputQueue q;
  q.Init(0, 1);
  q.SetFrameDelay(2);
  GameInput in = Byte(0, 0, 7);
  const std::vector<GameInput> stored = q.AddInput(in);
  // User frame 0 with a delay of 2 lands on frame 2, so frames 0 and 1 are filled with zeros and
  // all three come back in frame order.
  ASSERT_EQ(stored.size(), 3u);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(stored[f].frame, f);
    EXPECT_EQ(stored[f].generation, 0);
    EXPECT_EQ(stored[f].bits[0], f == 2 ? 7 : 0);
  }
  EXPECT_EQ(in.frame, 2);
  GameInput out;
  ASSERT_TRUE(q.GetConfirmedInput(2, &out));
  EXPECT_EQ(out.bits[0], 7);
  EXPECT_EQ(q.GetLastConfirmedFrame(), 2);

  // Later inputs in the same generation land one frame on, without padding.
  for (int f = 1; f <= 5; ++f) {
    GameInput next = Byte(0, f, static_cast<uint8_t>(f));
    const std::vector<GameInput> one = q.AddInput(next);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].frame, f + 2);
  }
}

TEST(InputQueueTest, RaisingTheDelayRepeatsTheLastInput) {
  InputQueue q = Filled(1, 3, 10);  // frames 1..3 hold 10..12
  // With a delay of 1, user frames 0 to 2 landed on 1 to 3. At a delay of 3, user frame 3 lands on
  // 6, which leaves 4 and 5 to be filled with the last byte, 12.
  q.SetFrameDelay(3);
  GameInput in = Byte(0, 3, 13);
  const std::vector<GameInput> stored = q.AddInput(in);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].frame, 4);
  EXPECT_EQ(stored[0].bits[0], 12);
  EXPECT_EQ(stored[1].frame, 5);
  EXPECT_EQ(stored[1].bits[0], 12);
  EXPECT_EQ(stored[2].frame, 6);
  EXPECT_EQ(stored[2].bits[0], 13);
}

TEST(InputQueueTest, LoweringTheDelayDropsTheCoveredInput) {
  InputQueue q = Filled(3, 2);  // frames 3 and 4 stored
  // User frames 0 and 1 sit on 3 and 4. At a delay of 2, user frame 2 would land on 4, which is
  // taken, so nothing is stored. User frame 3 then lands on 5, the next free one.
  q.SetFrameDelay(2);
  GameInput in = Byte(0, 2, 9);
  EXPECT_TRUE(q.AddInput(in).empty());
  EXPECT_EQ(q.GetLastConfirmedFrame(), 4);
  GameInput next = Byte(0, 3, 9);
  EXPECT_EQ(q.AddInput(next).size(), 1u);
  EXPECT_EQ(next.frame, 5);
}

TEST(InputQueueTest, DroppedInputIsLogged) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is matched against the child's standard error, so dup2 sends standard output
  // there. Buffering is turned off because _exit does not flush stdio.
  EXPECT_EXIT(
      {
        setenv("rollback_log", "1", 1);
        unsetenv("rollback_log_file");
        dup2(2, 1);
        setvbuf(stdout, nullptr, _IONBF, 0);
        InputQueue q = Filled(3, 2);
        q.SetFrameDelay(2);
        GameInput in = Byte(0, 2, 9);
        q.AddInput(in);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), " : Dropping input frame 4 \\(expected next frame to be 5\\)\\.\n");
}

// One change of delay: the queue first gets `from`, then `request` through either AdjustFrameDelay
// or SetFrameDelay, and must end at `result`.
struct DelayCase {
  bool adjust;
  int32_t from;
  int32_t request;
  int32_t result;
};

TEST(InputQueueTest, DelaysAreClampedAndAdjustedInSteps) {
  // Setting takes the value up to a cap of 20, while -1 gives 5 and 0 after 4 gives 1. Adjusting
  // goes up by 5 at a time (4 towards 12 gives 9), ignores a difference of 2 (4 stays 4 for both 6
  // and 2) and keeps the cap (18 towards 30 gives 20).
  const DelayCase cases[] = {
      {false, 4, -1, 5}, {false, 4, 0, 1},  {false, 4, 25, 20}, {false, 4, 7, 7},  {false, 0, 0, 0},
      {true, 4, 12, 9},  {true, 4, 6, 4},   {true, 4, 1, 1},    {true, 4, 2, 4},   {true, 18, 30, 20},
  };
  for (const DelayCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.adjust ? "adjust " : "set ") << c.from << " -> " << c.request);
    InputQueue q;
    q.Init(0, 1);
    q.SetFrameDelay(c.from);
    if (c.adjust) {
      q.AdjustFrameDelay(c.request);
    } else {
      q.SetFrameDelay(c.request);
    }
    EXPECT_EQ(q.GetFrameDelay(), c.result);
  }
}

TEST(InputQueueTest, ConfirmedFramesComeBackAsStored) {
  InputQueue q = Filled(0, 4, 20);
  GameInput out;
  EXPECT_TRUE(q.GetInput(0, 3, &out));
  EXPECT_EQ(out.bits[0], 23);
  // Reading a stored frame must not start a prediction.
  EXPECT_EQ(q.GetPredictionFrame(), GameInput::NullFrame);
}

TEST(InputQueueTest, PredictionEndsWhenOnlyTheRequestedFrameArrivesRight) {
  InputQueue q = Filled(0, 10, 0);  // frames 0..9, the last holding 9
  GameInput out;
  // Frame 10 has not arrived, so the call returns false but still fills `out` with the last known
  // byte, 9, under the requested frame number.
  EXPECT_FALSE(q.GetInput(0, 10, &out));
  EXPECT_EQ(out.frame, 10);
  EXPECT_EQ(out.bits[0], 9);
  EXPECT_EQ(q.GetPredictionFrame(), 10);
  // The arrival equals the prediction and frame 10 was the last one asked for, so nothing is left
  // to predict and the mark is cleared.
  GameInput arrival = Byte(0, 10, 9);
  q.AddInput(arrival);
  EXPECT_EQ(q.GetPredictionFrame(), GameInput::NullFrame);
  EXPECT_EQ(q.GetFirstIncorrectFrame(), GameInput::NullFrame);
  EXPECT_TRUE(q.GetInput(0, 10, &out));
}

TEST(InputQueueTest, PredictionOverSeveralFramesFollowsTheArrivals) {
  struct Step {
    uint8_t value;              // arriving at the next frame
    int32_t prediction_frame;   // after it
    int32_t first_incorrect;    // after it
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Frames 10 to 12 are all predicted as 9. An arrival of 4 at frame 11 makes 11 the first
  // incorrect frame, and the 5 at frame 12 does not replace it. Only the run without a mistake
  // ends the prediction by itself, shown by -1 in both columns.
  const Case cases[] = {
      {"all right", {{9, 11, -1}, {9, 12, -1}, {9, -1, -1}}},
      // A wrong frame stays marked; the prediction still steps past each arrival.
      {"wrong at the second", {{9, 11, -1}, {4, 12, 11}, {5, 13, 11}}},
      {"wrong at once", {{1, 11, 10}, {2, 12, 10}, {9, 13, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputQueue q = Filled(0, 10, 0);
    GameInput out;
    // All three frames are requested before any arrives, so each later arrival is compared with a
    // prediction already handed out.
    for (int32_t f = 10; f <= 12; ++f) {
      EXPECT_FALSE(q.GetInput(0, f, &out));
      EXPECT_EQ(out.frame, f);
      EXPECT_EQ(out.bits[0], 9);
    }
    int32_t frame = 10;
    for (const Step& s : c.steps) {
      GameInput arrival = Byte(0, frame++, s.value);
      q.AddInput(arrival);
      EXPECT_EQ(q.GetPredictionFrame(), s.prediction_frame) << "frame " << frame - 1;
      EXPECT_EQ(q.GetFirstIncorrectFrame(), s.first_incorrect) << "frame " << frame - 1;
    }
    // After the rollback the queue answers from what arrived.
    q.ResetPrediction(10);
    EXPECT_EQ(q.GetFirstIncorrectFrame(), GameInput::NullFrame);
    EXPECT_EQ(q.GetPredictionFrame(), GameInput::NullFrame);
    EXPECT_TRUE(q.GetInput(0, 12, &out));
    EXPECT_EQ(out.bits[0], c.steps[2].value);
  }
}

// The last stored byte is 5 (frame 4 plus base 1). A request for generation 5 must not repeat it,
// since it belongs to generation 0.
TEST(InputQueueTest, NewGenerationPredictsZeros) {
  InputQueue q = Filled(0, 5, 1);
  GameInput out;
  EXPECT_FALSE(q.GetInput(5, 5, &out));
  EXPECT_EQ(out.generation, 5);
  EXPECT_EQ(out.frame, 5);
  EXPECT_EQ(out.bits[0], 0);
}

TEST(InputQueueTest, FramesBeforeTheStartFrameAreUnavailable) {
  InputQueue q;
  q.Init(1, 1);
  q.SetStartFrame(20);
  // The threes are there to show that a refused request leaves `out` untouched.
  GameInput out = Byte(3, 3, 3);
  EXPECT_FALSE(q.GetInput(0, 19, &out));
  EXPECT_EQ(out.frame, 3);
  EXPECT_EQ(out.bits[0], 3);
  EXPECT_EQ(q.GetLastConfirmedFrame(), 20);
}

TEST(InputQueueTest, FrameOneHundredTwentyEightTakesTheSlotOfFrameZero) {
  // Frames 0 to 128 are 129 inputs for 128 slots, so frame 128 overwrites slot 0 while frame 1
  // keeps its own.
  InputQueue q = Filled(0, 129, 0);
  GameInput out;
  ASSERT_TRUE(q.GetConfirmedInput(128, &out));
  EXPECT_EQ(out.bits[0], 128);
  EXPECT_FALSE(q.GetConfirmedInput(0, &out));
  ASSERT_TRUE(q.GetConfirmedInput(1, &out));
  EXPECT_EQ(out.bits[0], 1);
}

TEST(InputQueueTest, DiscardResetsDelayedFramesAndDropsTheOldGeneration) {
  InputQueue q = Filled(2, 11, 1);  // frames 0..12 of generation 0
  // The new generation starts at 8 with the delay of 2 still in force, so frames 8 and 9 become
  // zeros of generation 8 and the old inputs from 10 on are gone. Frame 7 keeps its old
  // generation.
  q.DiscardFrames(8, 8);
  GameInput out;
  for (int32_t f : {8, 9}) {
    ASSERT_TRUE(q.GetConfirmedInput(f, &out)) << f;
    EXPECT_EQ(out.generation, 8);
    EXPECT_EQ(out.bits[0], 0);
  }
  for (int32_t f : {10, 11, 12}) EXPECT_FALSE(q.GetConfirmedInput(f, &out)) << f;
  ASSERT_TRUE(q.GetConfirmedInput(7, &out));
  EXPECT_EQ(out.generation, 0);
}

TEST(InputQueueTest, InputsOutOfOrderEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The last user frame added is 2, so frame 3 is the highest accepted and 5 breaks the rule.
  EXPECT_EXIT(
      {
        InputQueue q = Filled(0, 3);
        GameInput skip = Byte(0, 5, 1);
        q.AddInput(skip);
      },
      ::testing::ExitedWithCode(1), "Assertion: input.frame <= _last_user_added_frame \\+ 1");
  // Frame 3 is the right next frame here, so only the size of two bytes in a one-byte queue can
  // trip an assertion.
  EXPECT_EXIT(
      {
        InputQueue q = Filled(0, 3);
        GameInput wide;
        const uint8_t* two = reinterpret_cast<const uint8_t*>("\x01\x02");
        wide.init(two, 2);
        wide.generation = 0;
        wide.frame = 3;
        q.AddInput(wide);
      },
      ::testing::ExitedWithCode(1), "Assertion: input.size == _prediction.size");
}

}  // namespace
