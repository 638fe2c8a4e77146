/*
 * Implements the script functions for gamepads and registers them in one table, each under its
 * script name with its argument count. A handler converts its arguments, looks up the device's
 * slot, then reads or changes that slot and writes the answer into the result. The slots are the
 * shared state: thresholds, vibration strengths and mappings set by one call are what later calls
 * see. Handlers that read buttons, axes or hats, or deal with vibration, colour or options, first
 * call XInput_ReportMissing. Mappings also live in a list common to all devices, which
 * InitGamepadFunctions fills and scripts can extend.
 */
#include "Files/Function/Function_Gamepad.h"

#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RefString.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/Gamepad_Mapping.h"
#include "Files/IO/Gamepad_XInput.h"

namespace {

using Handler = void (*)(RValue*, CInstance*, CInstance*, int32_t, RValue*);

// Callers must test the pointer for null before use, as a script can pass any device number.
CGamepad* Slot(RValue* args, int index) { return Gamepad_Slot(QVGI32(args, index)); }

void F_IsSupported(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  ReplaceRValueReal(result, XInput_Available() ? 1.0 : 0.0);
}

void F_DeviceCount(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  ReplaceRValueReal(result, GamepadSlots.count);
}

void F_IsConnected(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CGamepad* slot = Slot(args, 0);
  // The null test comes first, so a device number without a slot reads as not connected.
  ReplaceRValueReal(result, slot != nullptr && slot->connected ? 1.0 : 0.0);
}

void F_Description(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CGamepad* slot = Slot(args, 0);
  SetRValueString(result, slot != nullptr ? slot->description : "");
}

void F_GetThreshold(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CGamepad* slot = Slot(args, 0);
  ReplaceRValueReal(result, slot != nullptr ? slot->buttonThreshold : 0.0);
}

// Returns 0 whatever happens. Both ends of the 0 to 1 range are accepted, and a value outside it
// is reported and leaves the old threshold in place. The slot need not be connected, so a
// threshold can be set ahead of time.
void F_SetThreshold(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ReplaceRValueReal(result, 0.0);
  CGamepad* slot = Slot(args, 0);
  // Converted before the slot test, so the second argument is read even when the device has no
  // slot.
  const float threshold = QVGF(args, 1);
  if (slot == nullptr) return;
  if (threshold < 0.0f || threshold > 1.0f) {
    QVError("Button threshold is outside the accepted range");
    return;
  }
  slot->buttonThreshold = threshold;
}

void F_GetDeadZone(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CGamepad* slot = Slot(args, 0);
  ReplaceRValueReal(result, slot != nullptr ? slot->axisDeadZone : 0.0);
}

// Follows the same rules as F_SetThreshold: 0 as the result, 0 and 1 included in the range, and
// the old dead zone kept when the new one is refused.
void F_SetDeadZone(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ReplaceRValueReal(result, 0.0);
  CGamepad* slot = Slot(args, 0);
  const float deadZone = QVGF(args, 1);
  if (slot == nullptr) return;
  if (deadZone < 0.0f || deadZone > 1.0f) {
    QVError("Axis dead zone is outside the accepted range");
    return;
  }
  slot->axisDeadZone = deadZone;
}

// The count is given only while the pad is connected; a slot that exists but is disconnected
// answers 0, whatever its buttonCount holds. The axis and hat counts work the same way.
void F_ButtonCount(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CGamepad* slot = Slot(args, 0);
  ReplaceRValueReal(result, slot != nullptr && slot->connected ? slot->buttonCount : 0);
}

void F_AxisCount(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CGamepad* slot = Slot(args, 0);
  ReplaceRValueReal(result, slot != nullptr && slot->connected ? slot->axisCount : 0);
}

void F_HatCount(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CGamepad* slot = Slot(args, 0);
  ReplaceRValueReal(result, slot != nullptr && slot->connected ? slot->hatCount : 0);
}

// Reads the device and button arguments, then the slot's answer.
template <bool (CGamepad::*Query)(int32_t) const>
void F_ButtonQuery(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The query is a template argument, so each of the three button checks becomes a plain function
  // that fits the table's handler type without a wrapper of its own.
  XInput_ReportMissing();
  const int32_t device = QVGI32(args, 0), button = QVGI32(args, 1);
  const CGamepad* slot = Gamepad_Slot(device);
  // The script's button number is translated for this device before the slot is asked; without a
  // slot neither step runs and the answer is 0.
  ReplaceRValueReal(result, slot != nullptr && (slot->*Query)(TranslateGamepadButton(device, button)) ? 1.0 : 0.0);
}

void F_ButtonValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  XInput_ReportMissing();
  const int32_t device = QVGI32(args, 0), button = QVGI32(args, 1);
  const CGamepad* slot = Gamepad_Slot(device);
  ReplaceRValueReal(result, slot != nullptr ? slot->ButtonValue(TranslateGamepadButton(device, button)) : 0.0);
}

void F_AxisValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  XInput_ReportMissing();
  const int32_t device = QVGI32(args, 0), axis = QVGI32(args, 1);
  const CGamepad* slot = Gamepad_Slot(device);
  ReplaceRValueReal(result, slot != nullptr ? slot->AxisValue(TranslateGamepadAxis(device, axis)) : 0.0);
}

void F_HatValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  XInput_ReportMissing();
  const CGamepad* slot = Slot(args, 0);
  const int32_t hat = QVGI32(args, 1);
  // The hat number indexes an array directly, so it is checked at both ends first: with hatCount 1
  // only hat 0 is read, while -1 and 1 give 0.
  const bool inRange = slot != nullptr && hat >= 0 && hat < slot->hatCount;
  ReplaceRValueReal(result, inRange ? slot->hats[static_cast<size_t>(hat)] : 0.0);
}

void F_SetVibration(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  XInput_ReportMissing();
  ReplaceRValueReal(result, 0.0);
  CGamepad* slot = Slot(args, 0);
  // Limits a strength to 0 to 1: -0.2 gives 0 and 1.7 gives 1. The first comparison is false for
  // NaN, so NaN becomes 0 as well; turning the test round would let it through.
  const auto clamp = [](float v) {
    const float low = v > 0.0f ? v : 0.0f;
    return low < 1.0f ? low : 1.0f;
  };
  const float left = clamp(QVGF(args, 1)), right = clamp(QVGF(args, 2));
  if (slot == nullptr) return;
  // This only records the strengths in the slot; nothing is sent to the device here.
  slot->vibrationLeft = left;
  slot->vibrationRight = right;
}

void F_SetColour(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  XInput_ReportMissing();
  ReplaceRValueReal(result, 0.0);
  (void)QVGI32(args, 0);
  (void)QVGI32(args, 1);
}

// A name that is not a string finds no option.
const char* OptionName(const RValue* arg) {
  // The null returned for other kinds goes on to the slot's option lookup, so SetOption and
  // FindOption have to accept a null name.
  return GetRValueKind(arg) == VALUE_STRING ? RValueStringText(arg) : nullptr;
}

void F_SetOption(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  XInput_ReportMissing();
  const int32_t device = QVGI32(args, 0);
  const char* name = OptionName(&args[1]);
  CGamepad* slot = Gamepad_Slot(device);
  const bool set = slot != nullptr && slot->SetOption(name, &args[2]);
  // A null name is replaced by an empty text because printing a null pointer with %s is undefined.
  if (!set) ReleaseConsole->Output("Failed to set option '%s' for gamepad %d.\n", name != nullptr ? name : "", device);
  ReplaceRValueBool(result, set);
}

void F_GetOption(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  XInput_ReportMissing();
  const int32_t device = QVGI32(args, 0);
  const char* name = OptionName(&args[1]);
  CGamepad* slot = Gamepad_Slot(device);
  const GamepadOption* option = slot != nullptr ? slot->FindOption(name) : nullptr;
  if (option == nullptr) {
    ReleaseConsole->Output("Could not get option '%s' for gamepad %d.\n", name != nullptr ? name : "", device);
    // Undefined tells the script that the option was not found, which a stored value of 0 or false
    // could not.
    ReplaceRValueUndefined(result);
    return;
  }
  // What the result held is released before the option's value is copied over it.
  FreeRValue(result);
  CopyRValue(result, &option->value);
}

void F_RemoveMapping(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CGamepad* slot = Slot(args, 0)) slot->ReleaseMapping();
}

void F_TestMapping(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CGamepad* slot = Slot(args, 0);
  const char* text = QVGS(args, 1);
  if (slot != nullptr) slot->TestMapping(text);
}

void F_GetMapping(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CGamepad* slot = Slot(args, 0);
  if (slot == nullptr) {
    SetRValueString(result, "device index out of range");
    return;
  }
  // The temporary string made here lives until the end of the full expression, so its characters
  // stay valid during the call but must not be kept in a pointer beyond this statement.
  SetRValueString(result, slot->mapping != nullptr ? GamepadMappingToString(*slot->mapping).c_str() : "no mapping");
}

void F_GetGuid(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CGamepad* slot = Slot(args, 0);
  if (slot == nullptr) {
    SetRValueString(result, "device index out of range");
    return;
  }
  // Three cases can be told apart by text: no slot, a slot without a GUID, and the GUID itself.
  SetRValueString(result, slot->hasGuid ? slot->guid.c_str() : "none");
}

void F_Enumerate(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

void F_AddMappingFromString(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = QVGS(args, 0);
  GamepadMapping* m = ParseGamepadMapping(text);
  if (m == nullptr) {
    ReleaseConsole->Output("Unable to parse mapping string - %s\n", text);
    return;
  }
  // The parsed mapping is handed to the shared list and not freed here; a null from the parser
  // must not get this far, as F_HardwareMappings dereferences each entry it walks.
  GamepadMappings_Push(m);
}

void F_AddMappingsFromFile(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ReplaceRValueReal(result, AddGamepadMappingsFromFile(QVGS(args, 0)));
}

void F_HardwareMappings(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  std::string text;
  // Each mapping is followed by a newline, the last one too, and an empty list gives an empty
  // string.
  for (const GamepadMapping* m = GamepadMappings_Head(); m != nullptr; m = m->next) {
    text += GamepadMappingToString(*m);
    text += '\n';
  }
  SetRValueString(result, text.c_str());
}

}  // namespace

void InitGamepadFunctions() {
  // The number in each entry must cover the highest argument its handler reads, since the handlers
  // index args without looking at the count: F_SetVibration reads args 0 to 2 and so needs 3.
  static const FunctionEntry kTable[] = {
      {"gamepad_is_supported", F_IsSupported, 0},
      {"gamepad_get_device_count", F_DeviceCount, 0},
      {"gamepad_is_connected", F_IsConnected, 1},
      {"gamepad_get_description", F_Description, 1},
      {"gamepad_get_button_threshold", F_GetThreshold, 1},
      {"gamepad_set_button_threshold", F_SetThreshold, 2},
      {"gamepad_get_axis_deadzone", F_GetDeadZone, 1},
      {"gamepad_set_axis_deadzone", F_SetDeadZone, 2},
      {"gamepad_button_count", F_ButtonCount, 1},
      {"gamepad_button_check", F_ButtonQuery<&CGamepad::ButtonDown>, 2},
      {"gamepad_button_check_pressed", F_ButtonQuery<&CGamepad::ButtonPressed>, 2},
      {"gamepad_button_check_released", F_ButtonQuery<&CGamepad::ButtonReleased>, 2},
      {"gamepad_button_value", F_ButtonValue, 2},
      {"gamepad_axis_count", F_AxisCount, 1},
      {"gamepad_axis_value", F_AxisValue, 2},
      {"gamepad_hat_value", F_HatValue, 2},
      {"gamepad_hat_count", F_HatCount, 1},
      {"gamepad_remove_mapping", F_RemoveMapping, 1},
      {"gamepad_test_mapping", F_TestMapping, 2},
      {"gamepad_get_mapping", F_GetMapping, 1},
      {"gamepad_get_guid", F_GetGuid, 1},
      {"gamepad_set_vibration", F_SetVibration, 3},
      {"gamepad_enumerate", F_Enumerate, 0},
      {"gamepad_add_hardware_mapping_from_string", F_AddMappingFromString, 1},
      {"gamepad_add_hardware_mapping_from_file", F_AddMappingsFromFile, 1},
      {"gamepad_get_hardware_mappings", F_HardwareMappings, 0},
      {"gamepad_set_color", F_SetColour, 2},
      {"gamepad_set_colour", F_SetColour, 2},
      {"gamepad_set_option", F_SetOption, 3},
      {"gamepad_get_option", F_GetOption, 2},
  };
  Function_AddTable(kTable);
  // The list is reset before any source adds to it; the built-in mappings go in first, then those
  // from the file, then the one from the environment.
  Gamepad_ResetMappingList();
  LoadBuiltinGamepadMappings();
  AddGamepadMappingsFromFile("gamecontrollerdb.txt");
  AddGamepadMappingFromEnvironment();
}
