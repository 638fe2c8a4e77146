/*
 * Drives the free session functions through a SessionHolder, first with no backend in it and then
 * with a recording one. The recorder notes its calls in a vector and raises a flag from its
 * destructor, and both belong to the test, so they can be read after the session is gone. It
 * answers with codes other than Ok in places, which shows that the wrappers pass the backend's own
 * code through. The event tests pin the byte layout of the event union and the way long or null
 * text is stored in its fixed fields.
 */
#include "multiplayer/lib/session.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A backend that offers only the abstract slots and records what it is asked.
class RecordingSession : public RollbackSession {
 public:
  explicit RecordingSession(std::vector<std::string>* calls, bool* destroyed) : calls_(calls), destroyed_(destroyed) {}
  ~RecordingSession() override { *destroyed_ = true; }
  ErrorCode DoPoll() override {
    calls_->push_back("DoPoll");
    return ErrorCode::PredictionThreshold;
  }
  // Player numbers count from 1 and handles from 0, so player 3 gets handle 2, the value the poll
  // test expects.
  ErrorCode AddPlayer(RollbackPlayer* player, int* handle) override {
    *handle = player->player_num - 1;
    return ErrorCode::Ok;
  }
  // The bytes are never read, just the handle and the size are noted, so a test may pass a null
  // pointer along with size 4.
  ErrorCode AddLocalInput(int handle, const uint8_t*, int size) override {
    calls_->push_back("AddLocalInput " + std::to_string(handle) + " " + std::to_string(size));
    return ErrorCode::InRollback;
  }
  ErrorCode SynchronizeInput(uint8_t*, int, int*) override { return ErrorCode::Ok; }
  void GetStats(SessionStats* stats) override {
    calls_->push_back("GetStats");
    stats->rollback_frames = 17;
  }

 private:
  // Both pointers are borrowed. Their targets must outlive the session, because the destructor
  // still writes through destroyed_.
  std::vector<std::string>* calls_;
  bool* destroyed_;
};

TEST(SessionApiTest, EmptyHolderAnswersInvalidSession) {
  SessionHolder holder{};
  EXPECT_EQ(RollbackSession_AddLocalInput(&holder, 0, nullptr, 0), ErrorCode::InvalidSession);
  // The numeric value is checked next to the name, so renumbering the enum would fail here.
  EXPECT_EQ(static_cast<int>(RollbackSession_AddLocalInput(&holder, 0, nullptr, 0)), 1);
  EXPECT_EQ(RollbackSession_DoPoll(&holder), ErrorCode::InvalidSession);
  EXPECT_EQ(RollbackSession_SyncOnFrame(&holder, true), ErrorCode::InvalidSession);
  // This call returns a frame and not an ErrorCode, so a holder without a session is reported as
  // -1.
  EXPECT_EQ(RollbackSession_GetConfirmedFrame(&holder), -1);
  EXPECT_EQ(RollbackSession_Close(&holder), ErrorCode::InvalidSession);
}

TEST(SessionApiTest, CloseDeletesOnceThenFindsNothing) {
  std::vector<std::string> calls;
  bool destroyed = false;
  // The holder takes over the raw pointer: Close deletes it and the test must not.
  SessionHolder holder{new RecordingSession(&calls, &destroyed), {}};
  EXPECT_EQ(RollbackSession_Close(&holder), ErrorCode::Ok);
  EXPECT_TRUE(destroyed);
  // The cleared pointer is what makes a second Close answer 1, as for a holder that never had a
  // session, and not delete the object again.
  EXPECT_EQ(holder.session, nullptr);
  EXPECT_EQ(static_cast<int>(RollbackSession_Close(&holder)), 1);
}

TEST(SessionApiTest, PollRefreshesTheStatsAfterThePoll) {
  std::vector<std::string> calls;
  bool destroyed = false;
  SessionHolder holder{new RecordingSession(&calls, &destroyed), {}};
  EXPECT_EQ(RollbackSession_DoPoll(&holder), ErrorCode::PredictionThreshold);
  // The stats are fetched even though the poll itself answered PredictionThreshold, and the 17 set
  // by the backend ends up in the holder.
  EXPECT_EQ(calls, (std::vector<std::string>{"DoPoll", "GetStats"}));
  EXPECT_EQ(holder.stats.rollback_frames, 17);
  EXPECT_EQ(RollbackSession_AddLocalInput(&holder, 2, nullptr, 4), ErrorCode::InRollback);
  EXPECT_EQ(calls.back(), "AddLocalInput 2 4");
  RollbackPlayer player{RollbackPlayer::Local, 3, 0, 0};
  int handle = -1;
  EXPECT_EQ(RollbackSession_AddPlayer(&holder, &player, &handle), ErrorCode::Ok);
  EXPECT_EQ(handle, 2);
  RollbackSession_Close(&holder);
}

TEST(SessionApiTest, SlotsNotOfferedKeepTheirBaseAnswers) {
  std::vector<std::string> calls;
  bool destroyed = false;
  SessionHolder holder{new RecordingSession(&calls, &destroyed), {}};
  const uint8_t prefs[1] = {0};
  NetworkStats net{};
  // The initialisers are the calls themselves, made left to right as the braces are evaluated, so
  // the index printed on failure tells which call gave another answer. The last entry goes
  // straight to the session object and not through a wrapper.
  const ErrorCode unsupported[] = {
      RollbackSession_SetFrameDelay(&holder, 2),        RollbackSession_SetDisconnectTimeout(&holder, 1),
      RollbackSession_SetDisconnectNotifyStart(&holder, 1), RollbackSession_SetReportChecksums(&holder, true),
      RollbackSession_SetRandomInput(&holder, true),    RollbackSession_SyncOnFrame(&holder, true),
      RollbackSession_StartGame(&holder),               RollbackSession_SendChat(&holder, "hi", 0),
      RollbackSession_SetPlayerPrefsFor(&holder, prefs, 1, 0), RollbackSession_SetPlayerPrefs(&holder, prefs, 1),
      RollbackSession_SetNetworkDelay(&holder, 10),     holder.session->SetUserToken("token"),
  };
  for (size_t i = 0; i < std::size(unsupported); ++i) EXPECT_EQ(static_cast<int>(unsupported[i]), 5) << i;
  // These three are not overridden either, yet they answer Ok, so Ok from them does not prove that
  // a backend did anything.
  EXPECT_EQ(RollbackSession_AdvanceFrame(&holder), ErrorCode::Ok);
  EXPECT_EQ(RollbackSession_DisconnectPlayer(&holder, 0), ErrorCode::Ok);
  EXPECT_EQ(RollbackSession_GetNetworkStats(&holder, 0, &net), ErrorCode::Ok);
  EXPECT_EQ(RollbackSession_GetConfirmedFrame(&holder), -1);
  RollbackSession_Close(&holder);
}

// One row sets the offset and size measured from the real struct against the literal numbers
// expected, so a changed field type or order shows up as a failed row.
struct FieldCase {
  int32_t code;
  const char* field;
  size_t offset;  // from the start of the event
  size_t size;
  size_t expected_offset;
  size_t expected_size;
};

// Expands to two initialisers, offset then size, and so fills two neighbouring columns of
// FieldCase. The order must match the order of the members there.
#define EVENT_FIELD(member) offsetof(SessionEvent, u.member), sizeof(SessionEvent::u.member)

TEST(SessionEventTest, FieldsFollowTheCodeAsLaidOut) {
  // The union starts after the 4-byte code. Chat text therefore begins at 4 + 4 + 4 = 12, behind
  // two 4-byte fields, while the unsupported protocol text begins at 5, behind a single byte with
  // no padding.
  const FieldCase cases[] = {
      {ConnectedToPeer, "player", EVENT_FIELD(connected.player), 4, 4},
      {SynchronizingWithPeer, "total", EVENT_FIELD(synchronizing.total), 12, 4},
      {ConnectionInterrupted, "timeout", EVENT_FIELD(connection_interrupted.disconnect_timeout), 8, 4},
      {ServerAssignedPlayer, "start frame", EVENT_FIELD(server_assigned_player.start_frame), 12, 4},
      {UnsupportedProtocolVersion, "text", EVENT_FIELD(unsupported_protocol.text), 5, 256},
      {GameEnded, "text", EVENT_FIELD(game_ended.text), 4, 256},
      {ChatMessage, "from", EVENT_FIELD(chat.from), 4, 4},
      {ChatMessage, "to", EVENT_FIELD(chat.to), 8, 4},
      {ChatMessage, "text", EVENT_FIELD(chat.text), 12, 128},
      {PlayerPrefs, "size", EVENT_FIELD(player_prefs.size), 8, 4},
      {PlayerPrefs, "data", EVENT_FIELD(player_prefs.data), 12, 800},
      {PlayerJoined, "frame", EVENT_FIELD(player_joined.frame), 8, 4},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.field);
    EXPECT_EQ(c.offset, c.expected_offset);
    EXPECT_EQ(c.size, c.expected_size);
  }
}

TEST(SessionEventTest, TextFieldsAreCutAndTerminated) {
  SessionEvent event{};
  event.code = ChatMessage;
  // 300 characters do not fit the 128-byte field: 127 are kept and the last byte is the
  // terminator.
  const std::string longText(300, 'a');
  SetEventText(event.u.chat.text, sizeof event.u.chat.text, longText.c_str());
  EXPECT_EQ(std::strlen(event.u.chat.text), 127u);
  EXPECT_EQ(event.u.chat.text[127], '\0');
  SetEventText(event.u.game_ended.text, sizeof event.u.game_ended.text, "bye");
  EXPECT_STREQ(event.u.game_ended.text, "bye");
  // The field still holds "bye" at this point, so a null pointer that was merely ignored would be
  // noticed.
  SetEventText(event.u.game_ended.text, sizeof event.u.game_ended.text, nullptr);
  EXPECT_STREQ(event.u.game_ended.text, "");
}

}  // namespace
