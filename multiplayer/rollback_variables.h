#pragma once
// The rollback game's state as scripts read it.

// Registers rollback_current_frame, rollback_confirmed_frame,
// rollback_event_id, rollback_event_param, rollback_game_running and
// rollback_api_server (all read-only) through the built-in variable table.
void Rollback_RegisterVariables();

// The relay service's address that rollback_api_server reads ("" when none).
extern const char* RollbackApiServer;
