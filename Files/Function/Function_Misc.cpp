#include "Files/Function/Function_Misc.h"

#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Debug.h"
#include "Files/Function/Function_Time_Calendar.h"
#include "Files/Function/Function_Variable.h"
#include "Files/Object/Object_Event.h"

bool NoExternalCalls = false;

namespace {

// Does nothing; the result stays as the caller set it.
void F_WindowPostMessage(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// The flex-panel builtins are registered here, first, once they exist.
void FlexPanel_Register() {}

}  // namespace

void Function_Misc_Register() {
  FlexPanel_Register();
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
  static const FunctionSpec kGifAndAlarms[] = {
      {"gif_add_surface", F_NotImplementedYet, 3},
      {"gif_save", F_NotImplementedYet, 2},
      {"gif_save_buffer", F_NotImplementedYet, 1},
      {"gif_open", F_NotImplementedYet, -1},
      {"alarm_set", F_AlarmSet, 2},
      {"alarm_get", F_AlarmGet, 1},
  };
  Function_AddTable(kGifAndAlarms);
  Function_Variable_RegisterFunctions();
  static const FunctionSpec kClipboardDatesAndExtensions[] = {
      {"clipboard_has_text", F_NotImplementedYet, 0},
      {"clipboard_set_text", F_NotImplementedYet, 1},
      {"clipboard_get_text", F_NotImplementedYet, 0},
      {"date_current_datetime", F_DateCurrentDatetime, 0},
      {"date_create_datetime", F_DateCreateDatetime, 6},
      {"date_valid_datetime", F_DateValidDatetime, 6},
      {"date_inc_year", F_DateIncYear, 2},
      {"date_inc_month", F_DateIncMonth, 2},
      {"date_inc_week", F_DateIncWeek, 2},
      {"date_inc_day", F_DateIncDay, 2},
      {"date_inc_hour", F_DateIncHour, 2},
      {"date_inc_minute", F_DateIncMinute, 2},
      {"date_inc_second", F_DateIncSecond, 2},
      {"date_get_year", F_DateGetYear, 1},
      {"date_get_month", F_DateGetMonth, 1},
      {"date_get_week", F_DateGetWeek, 1},
      {"date_get_day", F_DateGetDay, 1},
      {"date_get_hour", F_DateGetHour, 1},
      {"date_get_minute", F_DateGetMinute, 1},
      {"date_get_second", F_DateGetSecond, 1},
      {"date_get_weekday", F_DateGetWeekday, 1},
      {"date_get_day_of_year", F_DateGetDayOfYear, 1},
      {"date_get_hour_of_year", F_DateGetHourOfYear, 1},
      {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1},
      {"date_get_second_of_year", F_DateGetSecondOfYear, 1},
      {"date_year_span", F_DateYearSpan, 2},
      {"date_month_span", F_DateMonthSpan, 2},
      {"date_week_span", F_DateWeekSpan, 2},
      {"date_day_span", F_DateDaySpan, 2},
      {"date_hour_span", F_DateHourSpan, 2},
      {"date_minute_span", F_DateMinuteSpan, 2},
      {"date_second_span", F_DateSecondSpan, 2},
      {"date_compare_datetime", F_DateCompareDatetime, 2},
      {"date_compare_date", F_DateCompareDate, 2},
      {"date_compare_time", F_DateCompareTime, 2},
      {"date_date_of", F_DateDateOf, 1},
      {"date_time_of", F_DateTimeOf, 1},
      {"date_datetime_string", F_DateDatetimeString, 1},
      {"date_date_string", F_DateDateString, 1},
      {"date_time_string", F_DateTimeString, 1},
      {"date_days_in_month", F_DateDaysInMonth, 1},
      {"date_days_in_year", F_DateDaysInYear, 1},
      {"date_leap_year", F_DateLeapYear, 1},
      {"date_is_today", F_DateIsToday, 1},
      {"date_set_timezone", F_DateSetTimezone, 1},
      {"date_get_timezone", F_DateGetTimezone, 0},
      {"game_set_speed", F_GameSetSpeed, 2},
      {"game_get_speed", F_GameGetSpeed, 2},
      {"extension_exists", F_NotImplementedYet, 1},
      {"extension_get_version", F_NotImplementedYet, 1},
      {"extension_get_options", F_NotImplementedYet, 1},
      {"extension_get_option_count", F_NotImplementedYet, 1},
      {"extension_get_option_names", F_NotImplementedYet, 1},
      {"extension_get_option_value", F_NotImplementedYet, 2},
  };
  Function_AddTable(kClipboardDatesAndExtensions);
}
