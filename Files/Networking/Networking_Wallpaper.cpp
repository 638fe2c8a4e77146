#include "Files/Networking/Networking_Wallpaper.h"

#include "Files/Code/RValue.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Variable/Variable_BuiltIn.h"

QVObjectBase* WallpaperConfig = nullptr;
QVObjectBase* WallpaperSubscriptionData = nullptr;

namespace {

bool SetObjectOrUndefined(RValue* out, QVObjectBase* object) {
  out->flags = 0;
  if (object == nullptr) {
    out->v64 = 0;
    out->kind = VALUE_UNDEFINED;
  } else {
    out->pObj = object;
    out->kind = VALUE_OBJECT;
  }
  return true;
}

bool GetConfig(CInstance*, int32_t, RValue* out) { return SetObjectOrUndefined(out, WallpaperConfig); }
bool GetSubscriptionData(CInstance*, int32_t, RValue* out) {
  return SetObjectOrUndefined(out, WallpaperSubscriptionData);
}

}  // namespace

void Wallpaper_RegisterVariables() {
  BuiltinVariable_Add("wallpaper_config", GetConfig, nullptr);
  BuiltinVariable_Add("wallpaper_subscription_data", GetSubscriptionData, nullptr);
}
