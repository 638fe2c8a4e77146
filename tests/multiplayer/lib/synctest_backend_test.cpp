/*
 * Runs the sync-test backend against a fake game and counts what it asks of that game. The backend
 * looks for games that do not repeat themselves exactly: it goes back over a frame, runs it again
 * and compares the new state's checksum and frame number with the saved ones. SyncTestRun starts a
 * session with two players and two input bytes each, and closes it again at the end of the test.
 * Mismatches are reported on stderr, so the tests that look for them capture it.
 */
#include "multiplayer/lib/backends/synctest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/RollbackFakeGame.h"

namespace {

// The game receives the address of a holder that is still empty, and the start call in the
// constructor puts the session into it.
struct SyncTestRun {
  SessionHolder holder{};
  test::RollbackFakeGame game{&holder, 2, 2};
  explicit SyncTestRun(bool manual_start = false, bool use_player_prefs = false) {
    // A fixed seed makes the random input of the other player the same in each run of a test.
    std::srand(42);
    RollbackSession_StartSyncTest(&holder, &game, nullptr, 2, 2, manual_start, use_player_prefs);
  }
  ~SyncTestRun() {
    // Closing comes first because the backend still holds saved states until then; counted
    // earlier, they would look like a leak.
    RollbackSession_Close(&holder);
    EXPECT_EQ(game.live, 0) << "saved states not handed back";
  }
};

// The first frame follows the start as if a sync preceded it, so it is not
// checked; every later one is run again once.
TEST(SyncTestBackendTest, HonestGameShowsNoMismatchAndEveryLaterFrameIsRunTwice) {
  SyncTestRun run;
  testing::internal::CaptureStderr();
  for (int f = 0; f < 300; ++f) run.game.Frame(static_cast<uint8_t>(f * 7));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("does not match"), std::string::npos) << err;
  // 300 frames less the unchecked first one. A checked frame costs one load and one simulated
  // frame, so the two counts agree.
  EXPECT_EQ(run.game.simulated, 299);
  EXPECT_EQ(run.game.loads, 299);
  EXPECT_EQ(run.game.extraValuesMatched, 299);
  // The game is asked to compare two states after a checksum mismatch, so an honest run never gets
  // there.
  EXPECT_EQ(run.game.compares, 0);
  EXPECT_EQ(RollbackSession_GetConfirmedFrame(&run.holder), 299);
  EXPECT_EQ(run.game.events, (std::vector<int32_t>{Running}));
}

TEST(SyncTestBackendTest, TheTwoFramesAfterASyncAreNotChecked) {
  SyncTestRun run;
  for (int f = 0; f < 10; ++f) run.game.Frame(1);
  ASSERT_EQ(run.game.simulated, 9);
  EXPECT_EQ(RollbackSession_SyncOnFrame(&run.holder, true), ErrorCode::Ok);
  // The count stands still at 9 for the two frames after the sync, then grows by one per frame
  // again.
  const int expected[] = {9, 9, 10, 11};
  for (int e : expected) {
    run.game.Frame(1);
    EXPECT_EQ(run.game.simulated, e);
  }
}

TEST(SyncTestBackendTest, LeakingSaveIsReportedAtTheFirstCheck) {
  SyncTestRun run;
  run.game.leak = true;
  testing::internal::CaptureStderr();
  run.game.Frame(3);
  EXPECT_TRUE(run.game.logged.empty()) << "the first frame is not checked";
  run.game.Frame(3);
  const std::string err = testing::internal::GetCapturedStderr();
  // A mismatch makes the backend log the original and the re-run state, in that order, and ask for
  // one comparison.
  EXPECT_EQ(run.game.logged, (std::vector<std::string>{"state-original.log", "state-rollback.log"}));
  EXPECT_EQ(run.game.compares, 1);
  const size_t line = err.find("Checksum for frame 2 does not match saved (");
  ASSERT_NE(line, std::string::npos) << err;
  const size_t note = err.find("Rollback: no debugger attached, continuing\n");
  // With no debugger attached a mismatch is reported and the session goes on; the note must follow
  // the line with the checksums.
  ASSERT_NE(note, std::string::npos) << err;
  EXPECT_LT(line, note);
  // The two checksums differ and are printed as numbers.
  unsigned rerun = 0;
  unsigned saved = 0;
  ASSERT_EQ(std::sscanf(err.c_str() + line, "Checksum for frame 2 does not match saved (%u != %u)", &rerun, &saved), 2);
  EXPECT_NE(rerun, saved);
}

TEST(SyncTestBackendTest, ReRunEndingOnAnotherFrameIsReported) {
  SyncTestRun run;
  run.game.Frame(3);
  // Set after the first, unchecked frame. The re-run then starts at frame 1 and advances two
  // frames, ending on 3 where the saved state says 2.
  run.game.framesPerSimulate = 2;
  testing::internal::CaptureStderr();
  run.game.Frame(3);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Frame number 3 does not match saved frame number 2\n"), std::string::npos) << err;
}

TEST(SyncTestBackendTest, PlayersAndInputBeforeRunning) {
  SyncTestRun run(true, false);
  const uint8_t bytes[2] = {1, 2};
  EXPECT_EQ(RollbackSession_AddLocalInput(&run.holder, 0, bytes, 2), ErrorCode::NotSynchronized);
  // Player numbers run from 1 to the player count, so 0 and 3 fall just outside on either side.
  for (int num : {0, 1, 2, 3}) {
    RollbackPlayer player{RollbackPlayer::Remote, num, 0, 0};
    int handle = -1;
    EXPECT_EQ(RollbackSession_AddPlayer(&run.holder, &player, &handle),
              num >= 1 && num <= 2 ? ErrorCode::Ok : ErrorCode::PlayerOutOfRange)
        << num;
  }
  RollbackSession_DoPoll(&run.holder);
  EXPECT_TRUE(run.game.events.empty()) << "a manual start is pending";
  EXPECT_EQ(RollbackSession_GetConfirmedFrame(&run.holder), 0);
  EXPECT_EQ(RollbackSession_StartGame(&run.holder), ErrorCode::Ok);
  RollbackSession_DoPoll(&run.holder);
  EXPECT_EQ(run.game.events, (std::vector<int32_t>{Running}));
}

TEST(SyncTestBackendTest, RandomInputFillsOnlyTheOtherPlayers) {
  SessionHolder holder{};
  test::RollbackFakeGame game{&holder, 2, 2};
  std::srand(5);
  RollbackSession_StartSyncTest(&holder, &game, nullptr, 2, 2, false, false);
  RollbackSession_DoPoll(&holder);
  const uint8_t local[2] = {0x11, 0x22};
  RollbackSession_AddLocalInput(&holder, 0, local, 2);
  uint8_t values[4] = {};
  int flags = -1;
  EXPECT_EQ(RollbackSession_SynchronizeInput(&holder, values, 4, &flags), ErrorCode::Ok);
  EXPECT_EQ(values[0], 0x11);
  EXPECT_EQ(values[1], 0x22);
  // Seeding again with 5 replays the numbers the backend drew. This works as long as it takes
  // nothing else from rand() before filling the other player's two bytes in order.
  std::srand(5);
  // Two separate statements fix the order of the draws, which function arguments would not.
  const uint8_t first = static_cast<uint8_t>(std::rand() & 0xFF);
  const uint8_t second = static_cast<uint8_t>(std::rand() & 0xFF);
  EXPECT_EQ(values[2], first);
  EXPECT_EQ(values[3], second);
  EXPECT_EQ(flags, 0);

  EXPECT_EQ(RollbackSession_SetRandomInput(&holder, false), ErrorCode::Ok);
  RollbackSession_AdvanceFrame(&holder);
  // No local input is added for this second frame. The test looks at the other player's bytes
  // alone, which are zero once random input is off.
  RollbackSession_SynchronizeInput(&holder, values, 4, &flags);
  EXPECT_EQ(values[2], 0);
  EXPECT_EQ(values[3], 0);
  RollbackSession_Close(&holder);
  EXPECT_EQ(game.live, 0);
}

TEST(SyncTestBackendTest, PreferencesNameTheirPlayer) {
  SyncTestRun run(false, true);
  const uint8_t prefs[2] = {4, 5};
  EXPECT_EQ(RollbackSession_StartGame(&run.holder), ErrorCode::InvalidRequest);
  // One byte more than the 800 that a preferences event can carry.
  std::vector<uint8_t> big(801);
  EXPECT_EQ(RollbackSession_SetPlayerPrefs(&run.holder, big.data(), 801), ErrorCode::PrefsTooLarge);
  EXPECT_EQ(RollbackSession_SetPlayerPrefsFor(&run.holder, prefs, 2, 1), ErrorCode::Ok);
  // One event after two attempts: the refused 801 bytes raised none.
  EXPECT_EQ(run.game.events, (std::vector<int32_t>{PlayerPrefs}));
  EXPECT_EQ(RollbackSession_SendChat(&run.holder, "hello", 1), ErrorCode::Ok);
  EXPECT_EQ(run.game.events.back(), ChatMessage);
}

}  // namespace
