/*
 * Implements the script functions for keyboard, mouse, file pickers and messages, and registers
 * them together with dialog, score and device handlers defined elsewhere. Keyboard queries read
 * the KeyboardState arrays through Check, while the clearing functions first pump the window's
 * messages and then wipe the state. The file functions share PickFile, which also records the
 * chosen path as allowed. Interaction_RegisterFunctions has to run before scripts use any of this,
 * since it also resets the key map and connects the gesture services.
 */
#include "Files/Run/Run_Interaction.h"

#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Debug/Debug_EventLog.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/IO_Gesture.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_DeviceInput.h"
#include "Files/Run/Run_DialogFunctions.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_WindowMapping.h"
#include "Files/Run/Run_Score.h"
#include "Host/Dialog/FilePicker.h"
#include "Host/Dialog/MessageBox.h"

namespace {

constexpr const char* kDialogCaption = "Made with Kovra";

// Guards array indexing only: 0 and 1 pass as ordinary entries here, without the none and any
// meaning that Check gives them.
bool IsKey(int32_t key) { return key >= 0 && key < IO_KEY_COUNT; }

// Keys 0 (none) and 1 (any) over the whole array; a key's own byte otherwise.
double Check(const uint8_t* keys, int32_t key, bool asByte) {
  if (key == 0 || key == 1) {
    bool any = false;
    // Only a byte of exactly 1 counts as active here, whereas a single key's check below accepts
    // any value but 0.
    for (int32_t k = 0; k < IO_KEY_COUNT && !any; ++k) any = keys[k] == 1;
    // With a key active, key 0 gives true != true, so 0, and key 1 gives false != true, so 1. With
    // none active the two answers change places.
    return (key == 0) != any ? 1.0 : 0.0;
  }
  if (key < 2 || key >= IO_KEY_COUNT) return 0.0;
  // A byte of 2 comes back as 2 when asByte is set and as 1 otherwise.
  return asByte ? keys[key] : (keys[key] != 0 ? 1.0 : 0.0);
}

// Stands in for functions that are accepted but have no effect here; the result is left as the
// caller set it.
void Nothing(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// A missing or null argument reads as empty text. This lets the two-argument and the four-argument
// file functions share one handler, with folder and title empty in the short form.
const char* ArgText(int32_t argc, RValue* args, int index) {
  if (index >= argc) return "";
  const char* text = QVGS(args, index);
  return text != nullptr ? text : "";
}

// Headless, or without a window to show, the picker is cancelled at once.
// A chosen path is allowed to the game for reading (open) or writing (save).
void PickFile(RValue* result, bool save, int32_t argc, RValue* args) {
  host::dialog::FilePickerRequest desc;
  desc.save = save;
  desc.filter = ArgText(argc, args, 0);
  desc.name = ArgText(argc, args, 1);
  desc.folder = ArgText(argc, args, 2);
  desc.title = ArgText(argc, args, 3);
  std::string path;
  // Checked before the picker runs, so a headless run never waits on a modal dialog.
  const bool shown = !g_Headless && !host::DialogsHeadless();
  if (shown && host::dialog::RunFilePickerModal(desc, &path) == host::dialog::FilePickerState::Chosen) {
    AddAllowedPath(save ? g_AllowedWritePaths : g_AllowedReadPaths, path.c_str(), 0);
  } else {
    // Whatever the picker may have left in the path is dropped, so a script sees empty text for
    // every outcome but a chosen file.
    path.clear();
  }
  SetRValueString(result, path.c_str());
  // Input is cleared after a cancelled or skipped picker too, not only after a choice.
  IO_Clear();
}

void F_MouseWheelUp(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, MouseState.wheelUp ? 1.0 : 0.0);
}
void F_MouseWheelDown(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, MouseState.wheelDown ? 1.0 : 0.0);
}

}  // namespace

void F_KeyboardCheck(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(r, Check(KeyboardState.down, QVGI32(args, 0), false));
}
void F_KeyboardCheckPressed(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  // Pressed and released hand the stored byte through, unlike keyboard_check, which reduces it to
  // 0 or 1.
  SetRValueReal(r, Check(KeyboardState.pressed, QVGI32(args, 0), true));
}
void F_KeyboardCheckReleased(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(r, Check(KeyboardState.released, QVGI32(args, 0), true));
}

void F_KeyboardSetMap(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t key = QVGI32(args, 0), mapped = QVGI32(args, 1);
  // A key outside the array is ignored and the map stays as it was.
  if (IsKey(key)) g_KeyMap[key] = mapped;
}

void F_KeyboardGetMap(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t key = QVGI32(args, 0);
  // A key outside the array is answered with itself, just as an unmapped key is.
  SetRValueReal(r, IsKey(key) ? g_KeyMap[key] : key);
}

namespace {
// An unmapped key is one that maps to itself, so the reset writes the identity rather than zeros,
// which would send every key to 0.
void UnsetKeyMap() {
  for (int32_t k = 0; k < 256; ++k) g_KeyMap[k] = k;
}
}  // namespace

void F_KeyboardUnsetMap(RValue*, CInstance*, CInstance*, int32_t, RValue*) { UnsetKeyMap(); }

void F_KeyboardClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Takes in the messages already waiting before the clear. Pumped afterwards, a waiting key press
  // could set the key again at once.
  PumpWindowMessages();
  const int32_t key = QVGI32(args, 0);
  if (!IsKey(key)) return;
  // Clears this one entry, even for 0 and 1: keyboard_clear with 1 does not clear every key.
  KeyboardState.down[key] = KeyboardState.pressed[key] = KeyboardState.released[key] = 0;
  // Raw input keeps its own copy of the key's state, which has to be cleared along with the first.
  RawInput.down[key] = RawInput.pressed[key] = RawInput.released[key] = 0;
}

// -1 clears all five buttons; the cleared contact reports no release.
void F_MouseClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  PumpWindowMessages();
  const int32_t button = QVGI32(args, 0);
  if (button != -1) {
    IO_ClearMouseButton(button);
    return;
  }
  // Buttons are numbered from 1, so the loop includes the count itself.
  for (int32_t b = 1; b <= IO_MOUSE_BUTTON_COUNT; ++b) IO_ClearMouseButton(b);
}

void F_IoClear(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  PumpWindowMessages();
  IO_Clear();
}

void F_ShowError(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = QVGS(args, 0);
  QVGB(args, 1);  // read for its type check; the user chooses in the dialog
  // The script's text goes in as an argument, not as the format, so a percent sign in it is
  // printed as it stands.
  QVError("%s", text != nullptr ? text : "");
  Debug_LogEvent(1, "%s", "Show error");
}

void F_ShowInfo(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  ErrorConsole->Output("show_info(str) not supported\n");
  // The information window is not supported, but the call still clears the input.
  IO_Clear();
}

void F_LoadInfo(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  ErrorConsole->Output("load_info(str) not supported\n");
  // Scripts get 0 as the answer, since nothing is loaded.
  SetRValueReal(r, 0.0);
}

void F_GetOpenFilename(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  PickFile(r, false, argc, args);
}
void F_GetSaveFilename(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) { PickFile(r, true, argc, args); }

// Start-up work as well as registration: the caption is set and the key map made the identity
// before the names are added. Calling it again would discard a script's key mappings.
void Interaction_RegisterFunctions() {
  SetWindowCaption(kDialogCaption);
  UnsetKeyMap();
  // An entry is the script name, its handler and its argument count. Some handlers serve several
  // names, such as F_GetStringAsync for text and integers. The array is static, so its entries
  // stay valid after this function returns.
  static const FunctionEntry kFunctions[] = {
      {"show_message", F_ShowMessage, 1},
      {"show_question", F_ShowQuestion, 1},
      {"show_message_async", F_ShowMessageAsync, 1},
      {"show_question_async", F_ShowQuestionAsync, 1},
      {"show_error", F_ShowError, 2},
      {"show_info", F_ShowInfo, 0},
      {"load_info", F_LoadInfo, 1},
      {"highscore_clear", F_HighscoreClear, 0},
      {"highscore_add", F_HighscoreAdd, 2},
      {"highscore_value", F_HighscoreValue, 1},
      {"highscore_name", F_HighscoreName, 1},
      {"draw_highscore", F_DrawHighscore, 4},
      {"get_integer", F_GetInteger, 2},
      {"get_integer_async", F_GetStringAsync, 2},
      {"get_string", F_GetString, 2},
      {"get_string_async", F_GetStringAsync, 2},
      {"get_login_async", F_GetLoginAsync, 2},
      {"get_open_filename", F_GetOpenFilename, 2},
      {"get_save_filename", F_GetSaveFilename, 2},
      {"get_open_filename_ext", F_GetOpenFilename, 4},
      {"get_save_filename_ext", F_GetSaveFilename, 4},
      {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
      {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
      {"keyboard_key_press", F_KeyboardKeyPress, 1},
      {"keyboard_key_release", F_KeyboardKeyRelease, 1},
      {"keyboard_set_map", F_KeyboardSetMap, 2},
      {"keyboard_get_map", F_KeyboardGetMap, 1},
      {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
      {"keyboard_check", F_KeyboardCheck, 1},
      {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
      {"keyboard_check_released", F_KeyboardCheckReleased, 1},
      {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
      {"mouse_check_button", F_MouseCheckButton, 1},
      {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
      {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
      {"mouse_wheel_up", F_MouseWheelUp, 0},
      {"mouse_wheel_down", F_MouseWheelDown, 0},
      {"keyboard_virtual_show", F_KeyboardVirtualShow, 4},
      {"keyboard_virtual_hide", F_KeyboardVirtualHide, 0},
      {"keyboard_virtual_status", F_KeyboardVirtualStatus, 0},
      {"keyboard_virtual_height", F_KeyboardVirtualHeight, 0},
      {"keyboard_virtual_set_position", Nothing, 2},
      {"keyboard_clear", F_KeyboardClear, 1},
      {"mouse_clear", F_MouseClear, 1},
      {"io_clear", F_IoClear, 0},
      {"device_mouse_dbclick_enable", Nothing, 0},
      {"browser_input_capture", Nothing, 1},
  };
  // Adding or removing an entry stops the build until this number is changed too, which catches a
  // name dropped by accident.
  static_assert(sizeof(kFunctions) / sizeof(kFunctions[0]) == 47, "the group has 47 names");
  Function_AddTable(kFunctions);
  // The gesture code gets its window services before its own functions are added.
  Gesture_SetServices(Window_GestureServices());
  Gesture_AddFunctions();
}
