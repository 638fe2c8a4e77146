#pragma once
// The rollback session's state as scripts read it.
#include <cstdint>

// Frame counters and the event being delivered; -1 / "" outside a session.
struct RollbackSessionState {
  int32_t currentFrame = -1;
  int32_t confirmedFrame = -1;
  int32_t eventId = -1;
  int32_t eventParam = -1;
  bool gameRunning = false;
  const char* apiServer = "";
};
extern RollbackSessionState RollbackSession;

// Registers rollback_current_frame, rollback_confirmed_frame,
// rollback_event_id, rollback_event_param, rollback_game_running and
// rollback_api_server (all read-only) through the built-in variable table.
void Rollback_RegisterVariables();
