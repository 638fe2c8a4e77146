#include "multiplayer/rollback_variables.h"

#include <cstring>

#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/Function/Function_File.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "multiplayer/lib/session.h"
#include "multiplayer/rollback_state.h"

std::string RollbackApiHost = "api.invalid";

std::string GetLaunchParameter(const char* key) {
  const size_t keyLength = strlen(key);
  const int32_t count = File_ParameterCount();
  for (int32_t i = 1; i < count; ++i) {
    const char* text = File_ParameterString(i);
    if (text == nullptr || strncmp(text, key, keyLength) != 0) continue;
    const char* equals = strchr(text, '=');
    if (equals != nullptr) return std::string(equals + 1);
  }
  return std::string();
}

namespace {

bool SetInt64(RValue* out, int64_t value) {
  SetRValueInt64(out, value);
  return true;
}

bool GetCurrentFrame(CInstance*, int32_t, RValue* out) {
  return SetInt64(out, RollbackState.currentFrame);
}
bool GetConfirmedFrame(CInstance*, int32_t, RValue* out) {
  const SessionHolder* holder = RollbackSessionHolder;
  return SetInt64(out, holder != nullptr && holder->session != nullptr ? holder->session->GetConfirmedFrame() : -1);
}
bool GetEventId(CInstance*, int32_t, RValue* out) { return SetInt64(out, RollbackState.eventId); }
bool GetEventParam(CInstance*, int32_t, RValue* out) {
  if (RollbackState.eventParam == nullptr) SetRValueUndefined(out);
  else SetRValueObject(out, RollbackState.eventParam);
  return true;
}
bool GetGameRunning(CInstance*, int32_t, RValue* out) {
  SetRValueBool(out, RollbackState.running != 0);
  return true;
}
bool GetApiServer(CInstance*, int32_t, RValue* out) {
  const std::string given = GetLaunchParameter("api_env");
  CreateRValueString(out, ("https://" + (given.empty() ? RollbackApiHost : given)).c_str());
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
