#include "Files/Function/Function_Misc.h"

#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Debug.h"
#include "Files/Function/Function_Time_Calendar.h"
#include "Files/Function/Function_Variable.h"
#include "Files/Object/Object_Event.h"

namespace {

// Does nothing; the result stays as the caller set it.
void F_WindowPostMessage(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

}  // namespace

void Function_Misc_Register() {
  // The flex-panel builtins come first here once they exist (FlexPanel_Register).
  Event_RegisterFunctions();
  static const FunctionSpec kEvents[] = {
      {"event_perform", F_NotImplementedYet, 2},
      {"event_perform_async", F_NotImplementedYet, 2},
      {"event_user", F_NotImplementedYet, 1},
      {"event_perform_object", F_NotImplementedYet, 3},
  };
  Function_AddTable(kEvents);
  if (!NoExternalCalls) {
    static const FunctionSpec kExternal[] = {
        {"external_define", F_NotImplementedYet, -1},
        {"external_call", F_NotImplementedYet, -1},
        {"external_free", F_NotImplementedYet, 1},
    };
    Function_AddTable(kExternal);
  }
  static const FunctionSpec kWindowAndDebug[] = {
      {"window_handle", F_NotImplementedYet, 0},
      {"window_device", F_NotImplementedYet, 0},
      {"window_post_message", F_WindowPostMessage, 1},
      {"show_debug_message", F_ShowDebugMessage, -1},
      {"show_debug_message_ext", F_NotImplementedYet, 2},
      {"show_debug_overlay", F_NotImplementedYet, -1},
      {"is_debug_overlay_open", F_NotImplementedYet, 0},
      {"show_debug_log", F_NotImplementedYet, 1},
      {"debug_event", F_NotImplementedYet, -1},
  };
  Function_AddTable(kWindowAndDebug);
  Exception_RegisterFunctions();
  static const FunctionSpec kGif[] = {
      {"gif_add_surface", F_NotImplementedYet, 3},
      {"gif_save", F_NotImplementedYet, 2},
      {"gif_save_buffer", F_NotImplementedYet, 1},
      {"gif_open", F_NotImplementedYet, -1},
  };
  Function_AddTable(kGif);
  TimeCalendar_RegisterAlarms();
  Function_Variable_RegisterFunctions();
  static const FunctionSpec kClipboard[] = {
      {"clipboard_has_text", F_NotImplementedYet, 0},
      {"clipboard_set_text", F_NotImplementedYet, 1},
      {"clipboard_get_text", F_NotImplementedYet, 0},
  };
  Function_AddTable(kClipboard);
  TimeCalendar_RegisterDates();
  static const FunctionSpec kExtensions[] = {
      {"extension_exists", F_NotImplementedYet, 1},
      {"extension_get_version", F_NotImplementedYet, 1},
      {"extension_get_options", F_NotImplementedYet, 1},
      {"extension_get_option_count", F_NotImplementedYet, 1},
      {"extension_get_option_names", F_NotImplementedYet, 1},
      {"extension_get_option_value", F_NotImplementedYet, 2},
  };
  Function_AddTable(kExtensions);
}
