/*
 * Exercises the rollback core, Sync, with a game whose whole state is one 64-bit total. Step
 * offers a local input to Sync and, once it is accepted, RunFrame fetches the inputs of the
 * players, adds them to the total and advances the frame. In a roll back Sync calls back into
 * LoadGameState and SimulateFrame, and the latter goes through the same RunFrame. World ties game,
 * synchroniser and connection statuses together and feeds in the remote players' inputs. The tests
 * also read and set Sync's own fields to check its bookkeeping.
 */
#include "multiplayer/lib/sync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A tiny deterministic game over the synchroniser: its state is a running
// total of every frame's inputs weighted by the frame, saved as 8 bytes.
class SumGame : public SessionCallbacks {
 public:
  // Just stores the pointer. World constructs the game before the Sync it points to, so using it
  // here would touch an object that does not exist yet.
  explicit SumGame(Sync* sync) : sync_(sync) {}
  ~SumGame() override { EXPECT_EQ(live_, 0) << "buffers not handed back"; }

  // One ordinary frame: the local input, then the frame itself.
  ErrorCode Step(uint8_t local, const std::vector<bool>& active) {
    GameInput in;
    in.init(&local, 1);
    const ErrorCode code = sync_->AddLocalInput(0, in, active).code;
    // A refused input ends the step before the frame is run, so the total and the frame count stay
    // as they were.
    if (code != ErrorCode::Ok) return code;
    RunFrame();
    return code;
  }
  // Used by ordinary play and by SimulateFrame alike, so a re-run frame does the same arithmetic
  // as its first run. IncrementFrame has to come last: it moves the frame count on, and the state
  // saved for the next frame must already contain this frame's inputs.
  void RunFrame() {
    // The tests use three players at most with one byte each. The unused entries are zero and add
    // nothing to the total.
    uint8_t values[8] = {};
    sync_->SynchronizeInputs(values, sizeof values);
    // The weight is the frame plus one, so frame 0 counts as well and the same value in a
    // different frame gives a different total: a 2 adds 2 in frame 0 but 10 in frame 4.
    for (uint8_t v : values) total_ += static_cast<int64_t>(v) * (sync_->GetFrameCount() + 1);
    sync_->IncrementFrame();
  }

  // Hands over two buffers, the 8-byte total and a 1-byte extra, so one save raises live_ by two
  // and both must be freed later. The 5 is a marker that LoadGameState expects to get back.
  bool SaveGameState(uint8_t** state, int32_t* size, uint8_t** extra, int32_t* extra_value) override {
    *state = static_cast<uint8_t*>(AllocateBuffer(8));
    std::memcpy(*state, &total_, 8);
    *size = 8;
    *extra = static_cast<uint8_t*>(AllocateBuffer(1));
    *extra_value = 5;
    events.push_back("save");
    return true;
  }
  bool LoadGameState(uint8_t* state, int32_t size, uint8_t*, int32_t extra_value) override {
    EXPECT_EQ(size, 8);
    EXPECT_EQ(extra_value, 5);
    std::memcpy(&total_, state, 8);
    ++loads;
    return true;
  }
  bool CompressGameState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  bool DecompressGameState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  void LogGameState(const char*, const uint8_t*, int32_t) override {}
  bool CompareGameStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override { return true; }
  void* AllocateBuffer(uint32_t size) override {
    ++live_;
    return new uint8_t[size]();
  }
  void FreeBuffer(void* buffer) override {
    --live_;
    // Logged by address before the delete, so a test can match the entry with a pointer it read
    // from a saved frame.
    events.push_back("free " + std::to_string(reinterpret_cast<uintptr_t>(buffer)));
    delete[] static_cast<uint8_t*>(buffer);
  }
  // Called by Sync while it rolls forward again. Unlike Step it adds no local input, since the
  // queues already hold the inputs of the frames being repeated.
  bool SimulateFrame(int32_t) override {
    ++simulated;
    RunFrame();
    return true;
  }
  bool OnEvent(SessionEvent*) override { return true; }
  bool CanStartGame() override { return true; }

  int64_t total() const { return total_; }
  int simulated = 0;
  int loads = 0;
  // Saves and frees in the order they happened.
  std::vector<std::string> events;

 private:
  Sync* sync_;
  int64_t total_ = 0;
  // Buffers given out minus buffers returned.
  int live_ = 0;
};

GameInput Byte(int32_t generation, int32_t frame, uint8_t value) {
  GameInput in;
  in.init(&value, 1);
  in.generation = generation;
  in.frame = frame;
  return in;
}

TEST(StateChecksumTest, KnownBuffers) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t checksum;
  };
  // Both 16-bit sums start at 0xFFFF, which is the answer for no bytes. Words are little-endian
  // and signed: FF FF counts as -1, giving 0xFFFE for each sum after folding. For "abc" the word
  // 0x6261 folds to 0x6261 in both sums, then the odd byte 0x63 is added alone: 0x6261 + 0x63 =
  // 0x62C4 in the low half, and 0x6261 + 0x62C4 = 0xC525 in the high half.
  const Case cases[] = {
      {{}, 0xFFFFFFFFu},
      {{0x01, 0x00}, 0x00010001u},
      {{0xFF, 0xFF}, 0xFFFEFFFEu},
      {{'a', 'b', 'c'}, 0xC52562C4u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StateChecksum(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.checksum) << c.bytes.size();
  }
}

// The sums, folded per block, must agree modulo 65535 with plain 64-bit sums.
TEST(StateChecksumTest, LargeBufferAgreesWithPlainSums) {
  std::vector<uint8_t> buf(1 << 20);
  std::mt19937 rng(7);
  for (uint8_t& b : buf) b = static_cast<uint8_t>(rng());
  // An even and an odd length, both long and short, so the lone last byte is tested after a long
  // run of words as well as a short one.
  for (size_t n : {buf.size(), buf.size() - 1, size_t{721}, size_t{720}}) {
    SCOPED_TRACE(n);
    int64_t sum1 = 0xFFFF;
    int64_t sum2 = 0xFFFF;
    for (size_t i = 0; i + 1 < n; i += 2) {
      sum1 += static_cast<int16_t>(buf[i] | (buf[i + 1] << 8));
      sum2 += sum1;
    }
    if (n % 2 != 0) {
      sum1 += buf[n - 1];
      sum2 += sum1;
    }
    // The % operator keeps the sign of its left side, and signed words can take the plain sums
    // below zero, so 65535 is added before the second %: -1 becomes 65534. It also makes 0 and
    // 65535 equal, two forms of the same folded sum.
    const auto mod = [](int64_t x) { return ((x % 65535) + 65535) % 65535; };
    const uint32_t c = StateChecksum(buf.data(), static_cast<int32_t>(n));
    EXPECT_EQ(mod(c & 0xFFFF), mod(sum1));
    EXPECT_EQ(mod(c >> 16), mod(sum2));
  }
}

// Queue 0 belongs to the local player, whose input comes from Step; Remote fills the other queues.
// The statuses are declared ahead of sync because its constructor takes them.
struct World {
  ConnectStatus status[3] = {};
  SumGame game{&sync};  // outlives the synchroniser, which hands its buffers back
  Sync sync{status};
  std::vector<bool> active;
  World(int players, int prediction) : active(static_cast<size_t>(players), true) {
    // The final 1 is the input size and must agree with the one-byte inputs built by Step and
    // Byte.
    sync.Init(&game, prediction, players, 1);
  }
  // Stamped with the current generation, so an input sent after a switch would carry the new one.
  void Remote(int queue, int32_t frame, uint8_t value) {
    GameInput in = Byte(sync._current_generation, frame, value);
    sync.AddRemoteInput(queue, in);
  }
};

TEST(SyncTest, LocalInputStopsAtThePredictionBarrier) {
  // The limit is 8 frames. With the remote player confirmed to frame 0, frames 0 to 7 run and
  // frame 8, eight ahead, is refused. Confirmed to frame 1, it is seven ahead and goes through.
  for (int confirmed : {0, 1}) {
    SCOPED_TRACE(confirmed);
    World w(2, 8);
    for (int32_t f = 0; f <= confirmed; ++f) w.Remote(1, f, 1);
    for (int f = 0; f < 8; ++f) ASSERT_EQ(w.game.Step(1, w.active), ErrorCode::Ok) << f;
    ASSERT_EQ(w.sync.GetFrameCount(), 8);
    const ErrorCode code = w.game.Step(1, w.active);
    EXPECT_EQ(code, confirmed == 0 ? ErrorCode::PredictionThreshold : ErrorCode::Ok);
    EXPECT_EQ(w.sync._rejected_inputs, confirmed == 0 ? 1 : 0);
  }
}

// Three players; the remote ones are confirmed to frame 9 and predicted after.
// Late arrivals then prove queue 1 wrong from frame 12 and queue 2 from 10.
TEST(SyncTest, RollbackSeeksToTheEarliestFrameAndReRunsToThePresent) {
  struct Case {
    const char* name;
    bool wrong;  // send arrivals that contradict the predictions
    int32_t rerun;
    int32_t seek;
  };
  // The seek is the smallest of the first wrong frames and the pending re-run frame. The first row
  // gives min(12, 10, 11) = 10 and repeats 18 - 10 = 8 frames; the second has just 15 and repeats
  // 3.
  const Case cases[] = {
      {"two wrong queues and a re-run frame", true, 11, 10},
      {"a re-run frame alone", false, 15, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w(3, 16);
    for (int32_t f = 0; f < 10; ++f) {
      w.Remote(1, f, 2);
      w.Remote(2, f, 3);
    }
    // From frame 10 on the remote inputs are predictions that repeat the last known values, 2 and
    // 3. That is why arrivals with the same values leave the queues without a wrong frame.
    for (int f = 0; f < 18; ++f) ASSERT_EQ(w.game.Step(1, w.active), ErrorCode::Ok);
    for (int32_t f = 10; f < 18; ++f) {
      w.Remote(1, f, c.wrong && f >= 12 ? 7 : 2);
      w.Remote(2, f, c.wrong ? 9 : 3);
    }
    EXPECT_EQ(w.sync._input_queues[1].GetFirstIncorrectFrame(), c.wrong ? 12 : -1);
    EXPECT_EQ(w.sync._input_queues[2].GetFirstIncorrectFrame(), c.wrong ? 10 : -1);
    w.sync._rerun_frame = c.rerun;
    w.game.simulated = 0;
    w.sync.CheckSimulation();
    EXPECT_EQ(w.game.simulated, 18 - c.seek);
    EXPECT_EQ(w.game.loads, 1);
    EXPECT_EQ(w.sync._rollback_frames, 18 - c.seek);
    EXPECT_EQ(w.sync.GetFrameCount(), 18);
    EXPECT_EQ(w.sync._rerun_frame, -1);
    EXPECT_FALSE(w.sync._rollingback);

    // The re-run gives the total of a game that had every input in time.
    World truth(3, 32);
    for (int32_t f = 0; f < 18; ++f) {
      truth.Remote(1, f, c.wrong && f >= 12 ? 7 : 2);
      truth.Remote(2, f, c.wrong && f >= 10 ? 9 : 3);
    }
    for (int f = 0; f < 18; ++f) ASSERT_EQ(truth.game.Step(1, truth.active), ErrorCode::Ok);
    EXPECT_EQ(w.game.total(), truth.game.total());
    // A second check has nothing left to correct, which shows that the first one cleared the marks
    // it acted on.
    int32_t seek = -1;
    EXPECT_TRUE(w.sync.CheckSimulation(&seek));
  }
}

TEST(SyncTest, FrameTwentyTwoReleasesSlotZeroFirst) {
  World w(1, 64);
  // The ring has 22 slots. After 21 steps the states of frames 0 to 21 fill it, so the next save,
  // for frame 22, has to reuse slot 0.
  for (int f = 0; f < 21; ++f) ASSERT_EQ(w.game.Step(1, w.active), ErrorCode::Ok);
  // The addresses are noted before the next step, because that step overwrites the slot.
  const std::string oldState = "free " + std::to_string(reinterpret_cast<uintptr_t>(w.sync._saved_frames[0].state));
  const std::string oldExtra =
      "free " + std::to_string(reinterpret_cast<uintptr_t>(w.sync._saved_frames[0].extra_state));
  ASSERT_EQ(w.sync._saved_frames[0].frame, 0);
  w.game.events.clear();
  ASSERT_EQ(w.game.Step(1, w.active), ErrorCode::Ok);  // frame 21 runs, frame 22 is saved
  ASSERT_EQ(w.sync._saved_frames[0].frame, 22);
  // Both buffers of the old state are released before the new state is requested from the game.
  EXPECT_EQ(w.game.events, (std::vector<std::string>{oldState, oldExtra, "save"}));
  EXPECT_EQ(&w.sync.FindSavedFrame(22), &w.sync._saved_frames[0]);
}

TEST(SyncTest, GenerationSwitchWhenEveryoneHasConfirmedTheFrame) {
  World w(2, 64);
  w.sync.SetFrameDelay(0, 2);
  for (int32_t f = 0; f <= 45; ++f) w.Remote(1, f, 4);
  for (int f = 0; f < 40; ++f) ASSERT_EQ(w.game.Step(1, w.active), ErrorCode::Ok);
  ASSERT_EQ(w.sync.GetFrameCount(), 40);
  // The local queue holds frames up to 41 (delay 2), the remote one to 45.
  EXPECT_TRUE(w.sync.SyncOnFrame(true, w.active));
  EXPECT_EQ(w.sync._current_generation, 41);
  EXPECT_EQ(w.sync._last_sync_frame, 40);
  EXPECT_EQ(w.sync._reset_on_frame, 40);
  GameInput out;
  // Step entered 1 for each frame, frame 41 included. After the switch, frames 41 and 42 hold zero
  // inputs of the new generation, so the two frames covered by the delay have a confirmed input to
  // read.
  for (int32_t f : {41, 42}) {
    ASSERT_TRUE(w.sync._input_queues[0].GetConfirmedInput(f, &out)) << f;
    EXPECT_EQ(out.generation, 41);
    EXPECT_EQ(out.bits[0], 0);
  }
  // The remote inputs past frame 40 belong to the old generation and are dropped, even though they
  // had arrived. Frame 40 itself is kept.
  for (int32_t f : {41, 42, 45}) EXPECT_FALSE(w.sync._input_queues[1].GetConfirmedInput(f, &out)) << f;
  EXPECT_TRUE(w.sync._input_queues[1].GetConfirmedInput(40, &out));
}

TEST(SyncTest, GenerationSwitchWaitsForTheSlowestPlayer) {
  World w(2, 64);
  for (int32_t f = 0; f < 5; ++f) w.Remote(1, f, 4);
  for (int f = 0; f < 8; ++f) ASSERT_EQ(w.game.Step(1, w.active), ErrorCode::Ok);
  // The remote queue is confirmed to frame 4 while the game stands at 8, so the generation stays
  // and frame 8 is marked to be run again.
  EXPECT_FALSE(w.sync.SyncOnFrame(true, w.active));
  EXPECT_EQ(w.sync._rerun_frame, 8);
  EXPECT_EQ(w.sync._current_generation, 0);
  // An inactive slow player does not hold the others back.
  EXPECT_EQ(w.sync.GetMinConfirmedFrame(w.active), 4);
  // The local queue alone counts here, and its eight steps confirmed frames 0 to 7. With nobody
  // active there is no minimum and the answer is -1.
  EXPECT_EQ(w.sync.GetMinConfirmedFrame({true, false}), 7);
  EXPECT_EQ(w.sync.GetMinConfirmedFrame({false, false}), -1);
}

// The ring holds 22 frames: a roll back outside them, or to a frame ahead,
// or behind a queue's own first wrong frame is refused and changes nothing.
TEST(SyncTest, ARollBackTheSavedFramesCannotServeIsRefused) {
  World w(2, 64);
  for (int32_t f = 0; f < 40; ++f) w.Remote(1, f, 2);
  for (int f = 0; f < 30; ++f) ASSERT_EQ(w.game.Step(1, w.active), ErrorCode::Ok);
  // The newest saved state is that of frame 30, so the 22 slots reach back to 30 - 21 = 9.
  EXPECT_EQ(w.sync.OldestSavedFrame(), 9);
  EXPECT_FALSE(w.sync.CanLoadFrame(8));
  EXPECT_TRUE(w.sync.CanLoadFrame(30));
  const int64_t total = w.game.total();
  // States 8 and 5 have been overwritten, -1 is no frame, and 31 has not been reached.
  for (int32_t seek : {8, 5, -1, 31}) {
    SCOPED_TRACE(seek);
    EXPECT_FALSE(w.sync.AdjustSimulation(seek));
    EXPECT_EQ(w.game.loads, 0);
    EXPECT_EQ(w.game.simulated, 0);
    EXPECT_EQ(w.sync.GetFrameCount(), 30);
    EXPECT_EQ(w.sync._rollback_frames, 0);
    EXPECT_FALSE(w.sync._rollingback);
    EXPECT_EQ(w.game.total(), total);
  }
  EXPECT_TRUE(w.sync.AdjustSimulation(9));
  // Frames 9 to 29 are repeated, 30 - 9 = 21 of them, and unchanged inputs must give the unchanged
  // total.
  EXPECT_EQ(w.game.simulated, 21);
  EXPECT_EQ(w.game.total(), total);

  World late(2, 64);
  for (int f = 0; f < 12; ++f) ASSERT_EQ(late.game.Step(1, late.active), ErrorCode::Ok);
  // Nothing had arrived while the 12 frames ran, so they were predicted as 0, and the 7s
  // contradict that from frame 4. Seeking to 6 would leave frames 4 and 5 wrong, hence the
  // refusal.
  for (int32_t f = 0; f < 12; ++f) late.Remote(1, f, f >= 4 ? 7 : 0);
  ASSERT_EQ(late.sync._input_queues[1].GetFirstIncorrectFrame(), 4);
  EXPECT_FALSE(late.sync.AdjustSimulation(6));
  EXPECT_EQ(late.game.loads, 0);
  EXPECT_TRUE(late.sync.AdjustSimulation(4));
}

}  // namespace

namespace {

TEST(SyncTest, RefusalIsLoggedAndOldFramesCannotBeLoaded) {
  // In this style the child process runs the test binary afresh and does not continue from a plain
  // fork, which matters if other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_EXIT matches its pattern against stderr, so the child points stdout there, and turns
  // buffering off because _exit flushes nothing. The exit code carries the number of refused
  // inputs: with frame 0 confirmed and a limit of 8, the ninth step is the one refused.
  EXPECT_EXIT(
      {
        setenv("rollback_log", "1", 1);
        unsetenv("rollback_log_file");
        dup2(2, 1);
        setvbuf(stdout, nullptr, _IONBF, 0);
        World w(2, 8);
        w.Remote(1, 0, 1);
        for (int f = 0; f < 9; ++f) w.game.Step(1, w.active);
        _exit(w.sync._rejected_inputs);
      },
      ::testing::ExitedWithCode(1), " : Rejecting input from emulator: reached prediction barrier\\.\n");
  // After 30 steps frame 5 is no longer in the ring. LoadFrame ends the process in that case,
  // whereas AdjustSimulation returns false, so a caller of LoadFrame must know that the frame is
  // still held.
  EXPECT_EXIT(
      {
        World w(1, 64);
        for (int f = 0; f < 30; ++f) w.game.Step(1, w.active);
        w.sync.LoadFrame(5);
      },
      ::testing::ExitedWithCode(1), "Assertion: state->frame == frame");
}

}  // namespace
