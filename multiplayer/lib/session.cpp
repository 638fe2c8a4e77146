/*
 * Forms the plain function interface over a session object: the functions take a SessionHolder,
 * check that it holds a session and pass the call on. The holder itself is not checked and must
 * not be null. After RollbackSession_Close the session pointer is null, so later calls report an
 * invalid session instead of using the deleted object.
 */
#include "multiplayer/lib/session.h"

#include <cstring>

// Cuts the text to fit and zero-fills the rest of the field: with a capacity of 8, "abcdefghij"
// becomes "abcdefg". A capacity of 0 returns early because capacity - 1 would wrap round, and a
// null text gives an empty field.
void SetEventText(char* field, size_t capacity, const char* text) {
  if (capacity == 0) return;
  std::strncpy(field, text != nullptr ? text : "", capacity);
  field[capacity - 1] = '\0';
}

// Sessions come from the global operator new, which the runner's allocator
// serves with zero-filled blocks, and go back through the virtual destructor.
ErrorCode RollbackSession_Close(SessionHolder* holder) {
  if (holder->session == nullptr) return ErrorCode::InvalidSession;
  delete holder->session;
  // Clearing the pointer makes a second close return InvalidSession rather than delete twice.
  holder->session = nullptr;
  return ErrorCode::Ok;
}

ErrorCode RollbackSession_DoPoll(SessionHolder* holder) {
  if (holder->session == nullptr) return ErrorCode::InvalidSession;
  const ErrorCode result = holder->session->DoPoll();
  // The stats are refreshed after the poll whatever its result, so the holder shows the state the
  // poll left behind.
  holder->session->GetStats(&holder->stats);
  return result;
}

// Returns from the enclosing function on both paths, so nothing after it runs. It expects a
// parameter named holder, and the do-while makes it a single statement that takes a semicolon.
#define ROLLBACK_FORWARD(call)                                          \
  do {                                                                  \
    if (holder->session == nullptr) return ErrorCode::InvalidSession;   \
    return holder->session->call;                                       \
  } while (0)

ErrorCode RollbackSession_AddPlayer(SessionHolder* holder, RollbackPlayer* player, int* handle) {
  ROLLBACK_FORWARD(AddPlayer(player, handle));
}
ErrorCode RollbackSession_AddLocalInput(SessionHolder* holder, int handle, const uint8_t* values, int size) {
  ROLLBACK_FORWARD(AddLocalInput(handle, values, size));
}
ErrorCode RollbackSession_SynchronizeInput(SessionHolder* holder, uint8_t* values, int size, int* disconnect_flags) {
  ROLLBACK_FORWARD(SynchronizeInput(values, size, disconnect_flags));
}
ErrorCode RollbackSession_AdvanceFrame(SessionHolder* holder) { ROLLBACK_FORWARD(AdvanceFrame()); }
ErrorCode RollbackSession_DisconnectPlayer(SessionHolder* holder, int handle) {
  ROLLBACK_FORWARD(DisconnectPlayer(handle));
}
// The session takes the record first, the handle second.
ErrorCode RollbackSession_GetNetworkStats(SessionHolder* holder, int handle, NetworkStats* stats) {
  // The argument order differs from this function's own parameters, so copying the pattern of the
  // other forwards would swap them.
  ROLLBACK_FORWARD(GetNetworkStats(stats, handle));
}
ErrorCode RollbackSession_SetFrameDelay(SessionHolder* holder, int frames) { ROLLBACK_FORWARD(SetFrameDelay(frames)); }
ErrorCode RollbackSession_SetDisconnectTimeout(SessionHolder* holder, int ms) {
  ROLLBACK_FORWARD(SetDisconnectTimeout(ms));
}
ErrorCode RollbackSession_SetDisconnectNotifyStart(SessionHolder* holder, int ms) {
  ROLLBACK_FORWARD(SetDisconnectNotifyStart(ms));
}
ErrorCode RollbackSession_SetReportChecksums(SessionHolder* holder, bool on) {
  ROLLBACK_FORWARD(SetReportChecksums(on));
}
ErrorCode RollbackSession_SetRandomInput(SessionHolder* holder, bool on) { ROLLBACK_FORWARD(SetRandomInput(on)); }
ErrorCode RollbackSession_SyncOnFrame(SessionHolder* holder, bool new_generation) {
  ROLLBACK_FORWARD(SyncOnFrame(new_generation));
}
ErrorCode RollbackSession_StartGame(SessionHolder* holder) { ROLLBACK_FORWARD(StartGame()); }
ErrorCode RollbackSession_SendChat(SessionHolder* holder, const char* text, int to_player) {
  ROLLBACK_FORWARD(SendChat(text, to_player));
}
ErrorCode RollbackSession_SetPlayerPrefsFor(SessionHolder* holder, const uint8_t* data, int size, int player) {
  ROLLBACK_FORWARD(SetPlayerPrefsFor(data, size, player));
}
ErrorCode RollbackSession_SetPlayerPrefs(SessionHolder* holder, const uint8_t* data, int size) {
  ROLLBACK_FORWARD(SetPlayerPrefs(data, size));
}
ErrorCode RollbackSession_SetNetworkDelay(SessionHolder* holder, int ms) { ROLLBACK_FORWARD(SetNetworkDelay(ms)); }

// Returns a frame number rather than an ErrorCode, so it cannot use the macro; without a session
// the answer is -1.
int RollbackSession_GetConfirmedFrame(SessionHolder* holder) {
  if (holder->session == nullptr) return -1;
  return holder->session->GetConfirmedFrame();
}
