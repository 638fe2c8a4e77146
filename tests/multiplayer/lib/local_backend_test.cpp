/*
 * Drives a session for one local player through its public functions and checks the answers and
 * the events it emits. Local opens a session with an EventRecorder, which copies the events into a
 * list that the tests count and inspect. A session takes no input until a poll has set it running,
 * and that poll has an effect only after StartGame when a manual start or player preferences were
 * asked for. Preference and chat events are recorded during the call itself, without a poll.
 */
#include "multiplayer/lib/backends/local.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps a copy of every event; the game-state slots are never used here.
class EventRecorder : public SessionCallbacks {
 public:
  bool SaveGameState(uint8_t**, int32_t*, uint8_t**, int32_t*) override { return false; }
  bool CompressGameState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  bool LoadGameState(uint8_t*, int32_t, uint8_t*, int32_t) override { return false; }
  bool DecompressGameState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  void LogGameState(const char*, const uint8_t*, int32_t) override {}
  bool CompareGameStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override { return true; }
  void* AllocateBuffer(uint32_t) override { return nullptr; }
  void FreeBuffer(void*) override {}
  bool SimulateFrame(int32_t) override { return true; }
  bool OnEvent(SessionEvent* event) override {
    events.push_back(*event);
    return true;
  }
  bool CanStartGame() override { return true; }
  std::vector<SessionEvent> events;
};

// Pairs a session with its recorder. The destructor body closes the session before the members are
// destroyed, so the callbacks outlive the session that uses them.
struct Local {
  EventRecorder callbacks;
  SessionHolder holder{};
  Local(bool manual_start, bool use_player_prefs) {
    EXPECT_EQ(RollbackSession_StartLocal(&holder, &callbacks, manual_start, use_player_prefs), ErrorCode::Ok);
  }
  ~Local() { RollbackSession_Close(&holder); }
  int Runnings() const {
    int n = 0;
    for (const SessionEvent& e : callbacks.events) n += e.code == Running ? 1 : 0;
    return n;
  }
};

TEST(LocalBackendTest, InputsOfOneFrameCombineAndFramesCount) {
  Local s(false, false);
  const uint8_t one = 0x01;
  const uint8_t two = 0x02;
  // The session is not running before its first poll, so the same call that succeeds below is
  // refused here and no frame is confirmed yet.
  EXPECT_EQ(RollbackSession_AddLocalInput(&s.holder, 0, &one, 1), ErrorCode::NotSynchronized);
  EXPECT_EQ(RollbackSession_GetConfirmedFrame(&s.holder), -1);
  EXPECT_EQ(RollbackSession_DoPoll(&s.holder), ErrorCode::Ok);
  EXPECT_EQ(RollbackSession_AddLocalInput(&s.holder, 0, &one, 1), ErrorCode::Ok);
  EXPECT_EQ(RollbackSession_AddLocalInput(&s.holder, 0, &two, 1), ErrorCode::Ok);
  uint8_t values[32];
  // The filler 0xEE makes untouched bytes visible: the zeros checked at 1 and 31 prove that the
  // whole buffer was written, not just the player's byte.
  std::memset(values, 0xEE, sizeof values);
  int flags = -1;
  EXPECT_EQ(RollbackSession_SynchronizeInput(&s.holder, values, 32, &flags), ErrorCode::Ok);
  // The two inputs of the frame are joined bit by bit: 0x01 with 0x02 gives 0x03.
  EXPECT_EQ(values[0], 0x03);
  EXPECT_EQ(values[1], 0x00);
  EXPECT_EQ(values[31], 0x00);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(RollbackSession_AdvanceFrame(&s.holder), ErrorCode::Ok);
  EXPECT_EQ(RollbackSession_GetConfirmedFrame(&s.holder), 0);
  // The next frame starts from nothing.
  RollbackSession_SynchronizeInput(&s.holder, values, 1, &flags);
  // A leftover 0x03 here would mean that AdvanceFrame had kept the inputs of the finished frame.
  EXPECT_EQ(values[0], 0x00);
  EXPECT_EQ(RollbackSession_SyncOnFrame(&s.holder, true), ErrorCode::Ok);
}

TEST(LocalBackendTest, OnlyPlayerOneIsAccepted) {
  Local s(false, false);
  // Player numbers count from 1 but handles from 0, so number 1 gets handle 0, and the numbers on
  // either side are out of range.
  for (int num : {0, 1, 2}) {
    RollbackPlayer player{RollbackPlayer::Local, num, 0, 0};
    int handle = -1;
    EXPECT_EQ(RollbackSession_AddPlayer(&s.holder, &player, &handle),
              num == 1 ? ErrorCode::Ok : ErrorCode::PlayerOutOfRange);
    if (num == 1) {
      EXPECT_EQ(handle, 0);
    }
  }
}

TEST(LocalBackendTest, RunningIsEmittedOnceAndWaitsForAManualStart) {
  // The flags passed at creation, whether preferences are handed in before the start, and the
  // expected answer to StartGame.
  struct Case {
    bool manual_start;
    bool use_player_prefs;
    bool set_prefs;
    ErrorCode start;  // what StartGame answers
  };
  const Case cases[] = {
      {false, false, false, ErrorCode::Ok},
      {true, false, false, ErrorCode::Ok},
      {false, true, false, ErrorCode::InvalidRequest},
      {false, true, true, ErrorCode::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.manual_start << c.use_player_prefs << c.set_prefs);
    Local s(c.manual_start, c.use_player_prefs);
    // Either flag holds the session back, so the first poll emits Running only in the first case.
    const bool waits = c.manual_start || c.use_player_prefs;
    RollbackSession_DoPoll(&s.holder);
    EXPECT_EQ(s.Runnings(), waits ? 0 : 1);
    if (c.set_prefs) {
      const uint8_t prefs[3] = {1, 2, 3};
      EXPECT_EQ(RollbackSession_SetPlayerPrefs(&s.holder, prefs, 3), ErrorCode::Ok);
    }
    // In the first case the session already runs: StartGame still answers Ok, but Running must not
    // come again. In the third the preferences are missing, so the start is refused and the polls
    // below emit nothing.
    EXPECT_EQ(RollbackSession_StartGame(&s.holder), c.start);
    RollbackSession_DoPoll(&s.holder);
    // The second poll would expose a session that emits Running on every poll.
    RollbackSession_DoPoll(&s.holder);
    EXPECT_EQ(s.Runnings(), c.start == ErrorCode::Ok ? 1 : 0);
  }
}

TEST(LocalBackendTest, PreferencesAndChatAreEmittedAtOnce) {
  {
    Local s(false, false);
    const uint8_t prefs[1] = {9};
    // The result is compared as a number, so renumbering the error codes fails here even if the
    // names still match.
    EXPECT_EQ(static_cast<int>(RollbackSession_SetPlayerPrefs(&s.holder, prefs, 1)), 11);
  }
  Local s(false, true);
  // One byte over the limit of 800. The refused call must leave no event behind, which is why the
  // list is checked before the call with 800.
  std::vector<uint8_t> big(801, 7);
  EXPECT_EQ(static_cast<int>(RollbackSession_SetPlayerPrefs(&s.holder, big.data(), 801)), 14);
  EXPECT_TRUE(s.callbacks.events.empty());
  EXPECT_EQ(RollbackSession_SetPlayerPrefs(&s.holder, big.data(), 800), ErrorCode::Ok);
  ASSERT_EQ(s.callbacks.events.size(), 1u);
  const SessionEvent& prefs = s.callbacks.events[0];
  EXPECT_EQ(prefs.code, PlayerPrefs);
  EXPECT_EQ(prefs.u.player_prefs.player, 0);
  EXPECT_EQ(prefs.u.player_prefs.size, 800);
  EXPECT_EQ(prefs.u.player_prefs.data[799], 7);

  const std::string longText(200, 'x');
  EXPECT_EQ(RollbackSession_SendChat(&s.holder, longText.c_str(), 3), ErrorCode::Ok);
  ASSERT_EQ(s.callbacks.events.size(), 2u);
  const SessionEvent& chat = s.callbacks.events[1];
  EXPECT_EQ(chat.code, ChatMessage);
  EXPECT_EQ(chat.u.chat.from, 0);
  EXPECT_EQ(chat.u.chat.to, 3);
  // Chat text is cut to 127 characters, and reading it as a C string also relies on the terminator
  // after them.
  EXPECT_EQ(std::string(chat.u.chat.text), longText.substr(0, 127));

  // Once running, preferences can no longer change.
  EXPECT_EQ(RollbackSession_StartGame(&s.holder), ErrorCode::Ok);
  // StartGame alone only permits the start; this poll makes the session run, after which
  // preferences are refused.
  RollbackSession_DoPoll(&s.holder);
  EXPECT_EQ(RollbackSession_SetPlayerPrefs(&s.holder, big.data(), 1), ErrorCode::InvalidRequest);
}

TEST(LocalBackendTest, StartingAgainReplacesTheSession) {
  EventRecorder callbacks;
  SessionHolder holder{};
  RollbackSession_StartLocal(&holder, &callbacks, false, false);
  // Both sessions share one recorder. Had the first one survived, the poll below would record its
  // Running event, as it was started without waiting.
  RollbackSession_StartLocal(&holder, &callbacks, true, false);
  EXPECT_NE(holder.session, nullptr);
  RollbackSession_DoPoll(&holder);
  EXPECT_TRUE(callbacks.events.empty()) << "the new session waits for its manual start";
  EXPECT_EQ(RollbackSession_Close(&holder), ErrorCode::Ok);
}

}  // namespace
