#pragma once
// The platform group: the builtins that talk to the operating system, the
// display and the devices, and the names of services that exist only on
// other targets, bound to handlers with fixed answers.
#include <cstdint>
#include <span>

#include "Files/Code/Code_Function.h"

struct RValue;
class CInstance;

// Rows whose handlers belong to the runner shell (the window, the draw pass,
// the pointer mapping); the shell hands them in so the group keeps one order.
struct PellumShellRows {
  std::span<const FunctionEntry> deviceInput;
  std::span<const FunctionEntry> display;
};

// The group's rows, the language builtins last.
void Pellum_RegisterFunctions(const PellumShellRows& shell);
// The win8_* rows, then the uwp_* rows.
void WinStore_RegisterStubs();

BUILTIN_HANDLER(IAP_DeprecatedStub);
BUILTIN_HANDLER(Win8_Unsupported);
BUILTIN_HANDLER(UWP_Unsupported);
BUILTIN_HANDLER(Builtin_StubZero);
BUILTIN_HANDLER(Builtin_StubMinusOne);

// window_handle and window_device (registered by the Misc group).
BUILTIN_HANDLER(F_WindowHandle);
BUILTIN_HANDLER(F_WindowDevice);

// The clipboard builtins (registered by the Misc group; the debug views
// copy and paste through them too).
BUILTIN_HANDLER(F_ClipboardHasText);
BUILTIN_HANDLER(F_ClipboardGetText);
BUILTIN_HANDLER(F_ClipboardSetText);

// The pause event: set by the window procedure when the game loses the focus
// to another application; os_is_paused is true for the one step after.
extern bool g_PauseEventThisFrame;
// Once per step, at the end of the input phase.
void Pellum_UpdatePauseEvent();

// (major << 16) | minor of the system the game believes it runs on.
double GetOSVersion();
// A new ds_map describing the graphics adapter and the machine.
int32_t GetAdapterInfoMap();
