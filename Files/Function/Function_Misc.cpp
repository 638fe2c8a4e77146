/*
 * Registers a group of builtins by adding tables of its own entries and calling the registration
 * functions of other modules in one fixed sequence. Function ids are positions in the builtin
 * table, so moving, adding or dropping a line changes the id of whatever is registered after it.
 * The one conditional block holds the three external-library functions.
 */
#include "Files/Function/Function_Misc.h"

#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Debug.h"
#include "Files/Function/Function_Extension.h"
#include "Files/Function/Function_FlexPanel.h"
#include "Files/Function/Function_Gif.h"
#include "Files/Function/Function_External.h"
#include "Files/Function/Function_Game_Handlers.h"
#include "Files/Function/Function_Platform.h"
#include "Files/Function/Function_Time_Calendar.h"
#include "Files/Function/Function_Variable.h"
#include "Files/Object/Object_Event.h"

namespace {

// Does nothing; the result stays as the caller set it.
void F_WindowPostMessage(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

}  // namespace

// Each step relies on the ones before it for its position, so tables and calls must not be
// regrouped for tidiness.
void Function_Misc_Register() {
  FlexPanel_Register();
  Event_RegisterFunctions();
  // Each entry gives a script name, its handler and the argument count it is registered with; -1
  // is used for functions that take a varying number. The tables are static, so their storage
  // outlives this call.
  static const FunctionEntry kEvents[] = {
      {"event_perform", F_EventPerform, 2},
      {"event_perform_async", F_EventPerformAsync, 2},
      {"event_user", F_EventUser, 1},
      {"event_perform_object", F_EventPerformObject, 3},
  };
  Function_AddTable(kEvents);
  // When external calls are off these three entries are not added, and everything registered below
  // sits three positions earlier.
  if (!NoExternalCalls) {
    static const FunctionEntry kExternal[] = {
        {"external_define", F_ExternalDefine, -1},
        {"external_call", F_ExternalCall, -1},
        {"external_free", F_ExternalFree, 1},
    };
    Function_AddTable(kExternal);
  }
  // window_post_message keeps its entry although its handler does nothing, so scripts can still
  // name it and the entries after it hold their places.
  static const FunctionEntry kWindowAndDebug[] = {
      {"window_handle", F_WindowHandle, 0},
      {"window_device", F_WindowDevice, 0},
      {"window_post_message", F_WindowPostMessage, 1},
      {"show_debug_message", F_ShowDebugMessage, -1},
      {"show_debug_message_ext", F_ShowDebugMessageExt, 2},
      {"show_debug_overlay", F_ShowDebugOverlay, -1},
      {"is_debug_overlay_open", F_IsDebugOverlayOpen, 0},
      {"show_debug_log", F_ShowDebugLog, 1},
      {"debug_event", F_DebugEvent, -1},
  };
  Function_AddTable(kWindowAndDebug);
  Exception_RegisterFunctions();
  static const FunctionEntry kGif[] = {
      {"gif_add_surface", F_GifAddSurface, 3},
      {"gif_save", F_GifSave, 2},
      {"gif_save_buffer", F_GifSaveBuffer, 1},
      {"gif_open", F_GifOpen, -1},
  };
  Function_AddTable(kGif);
  TimeCalendar_RegisterAlarms();
  Function_Variable_RegisterFunctions();
  static const FunctionEntry kClipboard[] = {
      {"clipboard_has_text", F_ClipboardHasText, 0},
      {"clipboard_set_text", F_ClipboardSetText, 1},
      {"clipboard_get_text", F_ClipboardGetText, 0},
  };
  Function_AddTable(kClipboard);
  TimeCalendar_RegisterDates();
  static const FunctionEntry kExtensions[] = {
      {"extension_exists", F_ExtensionExists, 1},
      {"extension_get_version", F_ExtensionGetVersion, 1},
      {"extension_get_options", F_ExtensionGetOptions, 1},
      {"extension_get_option_count", F_ExtensionGetOptionCount, 1},
      {"extension_get_option_names", F_ExtensionGetOptionNames, 1},
      {"extension_get_option_value", F_ExtensionGetOptionValue, 2},
  };
  Function_AddTable(kExtensions);
}
