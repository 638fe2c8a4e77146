#pragma once
// The system pads in slots 0-3: SDL's game controllers read in the fixed
// layout of 16 buttons (10 and 11 the analogue triggers) and 4 stick axes,
// and the vibration sent back on every read.
#include <cstdint>

#include "Host/Pad/Pad.h"

// Where the system pads come from; tests hand in their own.
struct GamepadPadSource {
  bool (*state)(int32_t pad, host::pad::PadState* out);
  bool (*kind)(int32_t pad, int32_t* kind);
  void (*vibrate)(int32_t pad, uint16_t left, uint16_t right);
};
// Null: the machine's pads.
void Gamepad_SetPadSource(const GamepadPadSource* source);

// Starts the pad service; pads are available when it runs.
void XInput_Load();
bool XInput_Available();
// Connects the slots whose pad answers and drops those that no longer do.
void XInput_Discover();
// The step's read of the connected pads, while the game has the focus.
void XInput_Update();
void XInput_UpdatePad(int32_t pad, const host::pad::PadState& state);
// Once per run, when the pad service could not start.
void XInput_ReportMissing();
// The description for a pad kind.
const char* XInput_Description(int32_t kind);
