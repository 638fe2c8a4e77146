/*
 * Lets scripts read the rollback state as built-in variables. Registration ties each name to a
 * getter, and a getter fetches the present value on every read, so nothing is cached here. The
 * getters ignore the instance and index they are given.
 */
#include "multiplayer/rollback_variables.h"

#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "multiplayer/rollback_state.h"

const char* RollbackApiServer = "";

namespace {

bool SetReal(RValue* out, double value) {
  SetRValueReal(out, value);
  return true;
}

// Script numbers are doubles, so a frame is exact up to 2^53.
bool GetCurrentFrame(CInstance*, int32_t, RValue* out) {
  return SetReal(out, static_cast<double>(RollbackState.currentFrame));
}
bool GetConfirmedFrame(CInstance*, int32_t, RValue* out) {
  return SetReal(out, static_cast<double>(RollbackFrameCopies::Confirmed()));
}
bool GetEventId(CInstance*, int32_t, RValue* out) { return SetReal(out, static_cast<double>(RollbackState.eventId)); }
bool GetEventParam(CInstance*, int32_t, RValue* out) {
  // Without a parameter scripts see undefined, not a null object.
  if (RollbackState.eventParam == nullptr) SetRValueUndefined(out);
  else SetRValueObject(out, RollbackState.eventParam);
  return true;
}
bool GetGameRunning(CInstance*, int32_t, RValue* out) {
  SetRValueBool(out, RollbackState.running != 0);
  return true;
}
bool GetApiServer(CInstance*, int32_t, RValue* out) {
  // A null address is replaced before the string is made.
  CreateRValueString(out, RollbackApiServer != nullptr ? RollbackApiServer : "");
  return true;
}

}  // namespace

void Rollback_RegisterVariables() {
  // The null in the last place stands where a setter would go, leaving the variable read-only.
  BuiltinVariable_Add("rollback_current_frame", GetCurrentFrame, nullptr);
  BuiltinVariable_Add("rollback_confirmed_frame", GetConfirmedFrame, nullptr);
  BuiltinVariable_Add("rollback_event_id", GetEventId, nullptr);
  BuiltinVariable_Add("rollback_event_param", GetEventParam, nullptr);
  BuiltinVariable_Add("rollback_game_running", GetGameRunning, nullptr);
  BuiltinVariable_Add("rollback_api_server", GetApiServer, nullptr);
}
