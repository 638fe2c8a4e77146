#include "Files/Extension/Extension_Platform.h"

#include "Files/Code/RValue.h"
#include "Files/Function/Function_Platform.h"
#include "Files/Run/Run_Window.h"
#include "Files/Variable/Variable_BuiltIn.h"

namespace {

// The runner reports a desktop Windows build: system type 0, no device
// type, the desktop system's version and no browser.
constexpr double kOsWindows = 0;
constexpr double kOsDeviceNone = -1;
constexpr double kBrowserNone = -1;

bool ReturnReal(RValue* out, double value) {
  out->kind = VALUE_REAL;
  out->flags = 0;
  out->val = value;
  return true;
}

bool GetOsType(CInstance*, int32_t, RValue* out) { return ReturnReal(out, kOsWindows); }
bool GetOsDevice(CInstance*, int32_t, RValue* out) { return ReturnReal(out, kOsDeviceNone); }
bool GetOsVersion(CInstance*, int32_t, RValue* out) { return ReturnReal(out, GetOSVersion()); }
bool GetOsBrowser(CInstance*, int32_t, RValue* out) { return ReturnReal(out, kBrowserNone); }
// Outside a browser the "browser" is the window's client area.
bool GetBrowserWidth(CInstance*, int32_t, RValue* out) { return ReturnReal(out, g_RunnerWindow.clientWidth); }
bool GetBrowserHeight(CInstance*, int32_t, RValue* out) { return ReturnReal(out, g_RunnerWindow.clientHeight); }

}  // namespace

void Platform_RegisterVariables() {
  BuiltinVariable_Add("os_type", GetOsType, nullptr);
  BuiltinVariable_Add("os_device", GetOsDevice, nullptr);
  BuiltinVariable_Add("os_version", GetOsVersion, nullptr);
  BuiltinVariable_Add("os_browser", GetOsBrowser, nullptr);
  BuiltinVariable_Add("browser_width", GetBrowserWidth, nullptr);
  BuiltinVariable_Add("browser_height", GetBrowserHeight, nullptr);
}
