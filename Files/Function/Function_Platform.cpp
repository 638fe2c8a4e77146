#include "Files/Function/Function_Platform.h"

#include <cstdio>
#include <string>

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Data_Structures_Secure.h"
#include "Files/Function/Function_Digest.h"
#include "Files/Function/Function_PlatformStubs.h"
#include "Files/Function/Function_ReleaseMode.h"
#include "Files/Function/Function_Url.h"
#include "Files/Function/Function_Video.h"
#include "Files/Game/Game_Load.h"
#include "Files/IO/IO_DebugInput.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/ScriptObject/KRL_Builtins.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Host/Dialog/Clipboard.h"
#include "Host/Gpu/AdapterInfo.h"
#include "Host/Net/Interfaces.h"
#include "Host/Shell/SystemInfo.h"
#include "Host/Window/Window.h"
#include "Platform/FrameClock.h"
#include "Platform/MemoryManager.h"

bool g_PauseEventThisFrame = false;

namespace {

constexpr const char* kIapHelpArticle = "https://help.kovra.dev/iap-deprecated";

void F_ExtensionStubString(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { CreateRValueString(result, ""); }

void F_ShopLeaveRating(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  for (int i = 3; i >= 0; --i) (void)QVGS(args, i);
}
void F_OsPowersaveEnable(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { (void)QVGB(args, 0); }
void F_OsLockOrientation(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  (void)QVGI32(args, 0);
  SetRValueReal(result, 0.0);
}
void F_OsSetOrientationLock(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  (void)QVGB(args, 1);
  (void)QVGB(args, 0);
  SetRValueReal(result, 0.0);
}
void F_AnalyticsEvent(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { (void)QVGS(args, 0); }

// Every pair is looked at before the one report; nothing is sent anywhere.
void F_AnalyticsEventExt(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) return;
  (void)QVGS(args, 0);
  bool malformed = false;
  for (int32_t pair = 0; pair < (argc - 1) / 2; ++pair) {
    const RValue& key = args[1 + pair * 2];
    const RValue& value = args[2 + pair * 2];
    if (GetRValueKind(&key) != VALUE_STRING || GetRValueKind(&value) != VALUE_REAL) malformed = true;
  }
  if (malformed) QVError("malformed analytics parameter must be string, number pair");
}

// No cloud service here: the answer is the id the next request would get.
bool CloudArgumentsValid(int32_t argc, RValue* args) {
  if (argc != 2) {
    QVError("Illegal argument count");
    return false;
  }
  if (GetRValueKind(&args[0]) != VALUE_STRING && GetRValueKind(&args[1]) != VALUE_STRING) {
    QVError("Illegal argument type");
    return false;
  }
  return true;
}

void AnswerNextRequestId(RValue* result, RValue* args) {
  const int32_t next = g_AsyncRequestCounter;
  (void)QVGS(args, 1);
  SetRValueReal(result, next);
}

void F_CloudStringSave(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, 0.0);
  if (!CloudArgumentsValid(argc, args)) return;
  AnswerNextRequestId(result, args);
}

// The file is read as the upload would read it, then dropped.
void F_CloudFileSave(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, 0.0);
  if (!CloudArgumentsValid(argc, args)) return;
  const char* name = QVGS(args, 0);
  const std::string found = name != nullptr ? LoadSave_FindFile(name) : std::string();
  if (found.empty()) {
    ErrorConsole->Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
    return;
  }
  const char* path = found.c_str();
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadFile(path, &size);
  if (data == nullptr) {
    ErrorConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return;
  }
  MemoryManager::Free(data);
  AnswerNextRequestId(result, args);
}

void F_CloudSynchronise(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, g_AsyncRequestCounter);
}

// System information.

void F_GetTimer(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, static_cast<double>(Timing_GetTime()));
}
void F_OsGetConfig(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  CreateRValueString(result, GeneralInfo.configName.c_str());
}
void F_OsGetInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueRef(result, RefKind::DsMap, GetAdapterInfoMap());
}
void F_OsGetLanguage(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  std::string language, country;
  host::shell::PreferredLocale(&language, &country);
  CreateRValueString(result, language.substr(0, 15).c_str());
}
void F_OsGetRegion(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  std::string language, country;
  host::shell::PreferredLocale(&language, &country);
  CreateRValueString(result, country.substr(0, 15).c_str());
}
void F_OsIsNetworkConnected(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const int32_t mode = argc > 0 ? QVGI32(args, 0) : 1;
  if (mode < 0 || mode > 3) {
    QVError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", mode);
    SetRValueBool(result, false);
    return;
  }
  SetRValueBool(result, host::net::HasActiveInterface());
}
void F_OsIsPaused(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, g_PauseEventThisFrame ? 1.0 : 0.0);
}
void F_WindowHasFocus(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, host::window::IsActive() ? 1.0 : 0.0);
}
void SetPointer(RValue* result, void* pointer) {
  result->kind = VALUE_PTR;
  result->flags = 0;
  result->ptr = pointer;
}

void RegisterStubs(std::span<const StubRow> rows, TRoutine handler) {
  for (const StubRow& row : rows) Function_Add(row.name, handler, row.argc);
}

}  // namespace

void IAP_DeprecatedStub(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  ReleaseConsole->Output("IAP routine has been deprecated. Please see Helpdesk for more details. %s \n",
                         kIapHelpArticle);
}
void Win8_Unsupported(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  ErrorConsole->Output("Windows8 functionality not supported\n");
  SetRValueReal(result, 0.0);
}
void UWP_Unsupported(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  ErrorConsole->Output("Windows UWP functionality not supported\n");
  SetRValueReal(result, 0.0);
}
void Builtin_StubZero(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetRValueReal(result, 0.0); }
void Builtin_StubMinusOne(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetRValueReal(result, -1.0); }

void F_WindowHandle(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetPointer(result, host::window::NativeHandle());
}
// The device an extension would draw with is the current drawing context.
void F_WindowDevice(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetPointer(result, host::gpu::CurrentContext());
}

void F_ClipboardHasText(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, host::dialog::ClipboardHasText() ? 1.0 : 0.0);
}
void F_ClipboardGetText(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  CreateRValueString(result, host::dialog::ClipboardText().c_str());
}
void F_ClipboardSetText(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const char* text = argc > 0 ? QVGS(args, 0) : nullptr;
  if (text == nullptr) {
    SetRValueReal(result, 0.0);
    return;
  }
  host::dialog::SetClipboardText(text);
}

void Pellum_UpdatePauseEvent() {
  if (RawInput.deactivatedToOtherApplication) {
    ErrorConsole->Output("Pause event has been registered for this frame\n");
    g_PauseEventThisFrame = true;
    RawInput.deactivatedToOtherApplication = false;
  } else if (g_PauseEventThisFrame) {
    ErrorConsole->Output("Pause event has been unregistered\n");
    g_PauseEventThisFrame = false;
  }
}

// The value games compare against for the current desktop system.
double GetOSVersion() { return static_cast<double>((10 << 16) | 0); }

int32_t GetAdapterInfoMap() {
  const std::string description = host::gpu::AdapterDescription();
  const int32_t map = CreateDsMap(11, "video_adapter_description", 0.0, description.c_str(), "video_adapter_vendorid",
                                  0.0, nullptr, "video_adapter_deviceid", 0.0, nullptr, "video_adapter_subsysid", 0.0,
                                  nullptr, "video_adapter_revision", 0.0, nullptr, "video_adapter_dedicatedvideomemory",
                                  0.0, nullptr, "video_adapter_dedicatedsystemmemory", 0.0, nullptr,
                                  "video_adapter_sharedsystemmemory", 0.0, nullptr, "video_d3d11_device", 0.0, nullptr,
                                  "video_d3d11_context", 0.0, nullptr, "video_d3d11_swapchain", 0.0, nullptr);
  if (map < 0) return map;
  char* machine = nullptr;
  GetMachineId(&machine);
  std::string id = machine != nullptr && machine[0] != '\0' ? machine : "NOT SUPPORTED";
  MemoryManager::Free(machine);
  if (id.size() > 2047) id.resize(2047);
  DsMapAddStringValue(map, "udid", id.c_str());
  DsMapAddNumber(map, "is64bit", 1.0);
  return map;
}

void Pellum_RegisterFunctions(const PellumShellRows& shell) {
  static const FunctionEntry kServices[] = {
      {"iap_activate", IAP_DeprecatedStub, 1},
      {"iap_status", IAP_DeprecatedStub, 0},
      {"iap_acquire", IAP_DeprecatedStub, 2},
      {"iap_consume", IAP_DeprecatedStub, 1},
      {"iap_enumerate_products", IAP_DeprecatedStub, 1},
      {"iap_restore_all", IAP_DeprecatedStub, 0},
      {"iap_product_details", IAP_DeprecatedStub, 2},
      {"iap_purchase_details", IAP_DeprecatedStub, 2},
      {"cloud_file_save", F_CloudFileSave, 2},
      {"cloud_string_save", F_CloudStringSave, 2},
      {"cloud_synchronise", F_CloudSynchronise, 0},
      {"shop_leave_rating", F_ShopLeaveRating, 4},
      {"code_is_compiled", Builtin_StubZero, 0},
      {"os_request_permission", Builtin_StubZero, 1},
      {"os_check_permission", Builtin_StubZero, 1},
      {"os_powersave_enable", F_OsPowersaveEnable, 1},
      {"os_lock_orientation", F_OsLockOrientation, 1},
      {"os_set_orientation_lock", F_OsSetOrientationLock, 2},
      {"analytics_event", F_AnalyticsEvent, 1},
      {"analytics_event_ext", F_AnalyticsEventExt, -1},
      {"krl_release_mode", F_KrlReleaseMode, 1},
      {"extension_stubfunc_string", F_ExtensionStubString, 0},
  };
  Function_AddTable(kServices);
  static const FunctionEntry kSystem[] = {
      {"get_timer", F_GetTimer, 0},
      {"os_get_config", F_OsGetConfig, 0},
      {"os_get_info", F_OsGetInfo, 0},
      {"os_get_language", F_OsGetLanguage, 0},
      {"os_get_region", F_OsGetRegion, 0},
      {"os_is_network_connected", F_OsIsNetworkConnected, 0},
      {"os_is_paused", F_OsIsPaused, 0},
      {"window_has_focus", F_WindowHasFocus, 0},
      // Nothing on this platform moves the tilt or opens a keypad.
      {"device_get_tilt_x", Builtin_StubZero, 0},
      {"device_get_tilt_y", Builtin_StubZero, 0},
      {"device_get_tilt_z", Builtin_StubZero, 0},
      {"device_is_keypad_open", Builtin_StubZero, 0},
      {"Pellum_IsKeypadOpen", Builtin_StubZero, 0},
  };
  Function_AddTable(kSystem);
  Url_RegisterFunctions();
  Digest_RegisterFunctions();
  Function_AddTable(shell.deviceInput.data(), static_cast<int32_t>(shell.deviceInput.size()));
  Function_AddTable(shell.display.data(), static_cast<int32_t>(shell.display.size()));
  Video_RegisterFunctions();
  DebugInput_RegisterFunctions();
  RegisterStubs(PlatformStubs_Zero(), Builtin_StubZero);
  RegisterStubs(PlatformStubs_MinusOne(), Builtin_StubMinusOne);
  KRL_RegisterLanguageBuiltins();
}

void WinStore_RegisterStubs() {
  RegisterStubs(PlatformStubs_Win8(), Win8_Unsupported);
  RegisterStubs(PlatformStubs_Uwp(), UWP_Unsupported);
}
