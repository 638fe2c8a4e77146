#include "multiplayer/rollback_variables.h"

#include "Files/Code/RValue.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Code/RefString.h"
#include "Files/Variable/Variable_BuiltIn.h"

RollbackSessionState RollbackSession;

// The collisions sit below the rollback state; they ask it through this.
[[maybe_unused]] const bool g_RollbackQueryInstalled =
    (Collision_SetRollbackQuery([] { return RollbackSession.gameRunning; }), true);

namespace {

bool SetReal(RValue* out, double value) {
  out->kind = VALUE_REAL;
  out->flags = 0;
  out->val = value;
  return true;
}

bool GetCurrentFrame(CInstance*, int32_t, RValue* out) { return SetReal(out, RollbackSession.currentFrame); }
bool GetConfirmedFrame(CInstance*, int32_t, RValue* out) { return SetReal(out, RollbackSession.confirmedFrame); }
bool GetEventId(CInstance*, int32_t, RValue* out) { return SetReal(out, RollbackSession.eventId); }
bool GetEventParam(CInstance*, int32_t, RValue* out) { return SetReal(out, RollbackSession.eventParam); }
bool GetGameRunning(CInstance*, int32_t, RValue* out) {
  out->kind = VALUE_BOOL;
  out->flags = 0;
  out->val = RollbackSession.gameRunning ? 1.0 : 0.0;
  return true;
}
bool GetApiServer(CInstance*, int32_t, RValue* out) {
  CreateRValueString(out, RollbackSession.apiServer != nullptr ? RollbackSession.apiServer : "");
  return true;
}

}  // namespace

void Rollback_RegisterVariables() {
  BuiltinVariable_Add("rollback_current_frame", GetCurrentFrame, nullptr);
  BuiltinVariable_Add("rollback_confirmed_frame", GetConfirmedFrame, nullptr);
  BuiltinVariable_Add("rollback_event_id", GetEventId, nullptr);
  BuiltinVariable_Add("rollback_event_param", GetEventParam, nullptr);
  BuiltinVariable_Add("rollback_game_running", GetGameRunning, nullptr);
  BuiltinVariable_Add("rollback_api_server", GetApiServer, nullptr);
}
