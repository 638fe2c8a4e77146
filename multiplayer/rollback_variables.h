#pragma once
// The rollback game's state as scripts read it.
#include <string>

// Registers rollback_current_frame, rollback_confirmed_frame,
// rollback_event_id, rollback_event_param, rollback_game_running and
// rollback_api_server (all read-only) through the built-in variable table.
void Rollback_RegisterVariables();

// The online service's API host; "api.invalid" never resolves.
extern std::string RollbackApiHost;
// The text after the first '=' of the first launch parameter (after the
// program) that begins with the key and holds an '='; "" when none does.
std::string GetLaunchParameter(const char* key);
