// The master registrar: its group labels in order, and the "Game" and
// "Misc" groups name by name with their argument counts.
#include "Files/Run/Run_Functions.h"
#include "Files/Run/Run_Folders.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Function/Function_Data_Structures_Grid.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Function/Function_PlatformStubs.h"
#include "Files/Function/Function_ReleaseMode.h"
#include "Files/Game/Game_Load.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/StateGuard.h"
#include "support/Values.h"

namespace {

// Pins the builtin table that InitKRLFunctions fills: which names stand in it, in what order, with
// what argument counts, and how some of the handlers answer when called. Literal tables of names
// and counts are compared with runs of rows read out of g_BuiltinTable, so a row that is added,
// dropped, moved or recounted inside a compared run shows up as a difference. The fixture empties
// the registry around each test, and the tests then register the builtins themselves before
// looking up any name. Tests that execute a builtin go through BuiltinCaller and read the reports
// back from it or from the captured console.
struct Named {
  const char* name;
  // The number of arguments the builtin is registered with; -1 marks one that accepts any number
  // and has to look at the count itself.
  int32_t argc;
};

// The groups as the registrar enters them; instance_position_list and
// mp_grid_to_ds_grid carry the counts their handlers read.
const std::vector<Named> kGame = {
    {"move_random", 2},
    {"place_free", 2},
    {"place_empty", 2},
    {"place_meeting", 3},
    {"place_snapped", 2},
    {"move_snap", 2},
    {"move_towards_point", 3},
    {"move_contact_solid", 2},
    {"move_contact_all", 2},
    {"move_outside_solid", 2},
    {"move_outside_all", 2},
    {"move_and_collide", 5},
    {"move_bounce_solid", 1},
    {"move_bounce_all", 1},
    {"move_wrap", 3},
    {"motion_set", 2},
    {"motion_add", 2},
    {"distance_to_point", 2},
    {"distance_to_object", 1},
    {"sphere_is_visible", 4},
    {"path_start", 4},
    {"path_end", 0},
    {"mp_linear_step", 4},
    {"mp_linear_path", 5},
    {"mp_linear_step_object", 4},
    {"mp_linear_path_object", 5},
    {"mp_potential_settings", 4},
    {"mp_potential_step", 4},
    {"mp_potential_path", 6},
    {"mp_potential_step_object", 4},
    {"mp_potential_path_object", 6},
    {"mp_grid_create", 6},
    {"mp_grid_destroy", 1},
    {"mp_grid_clear_all", 1},
    {"mp_grid_clear_cell", 3},
    {"mp_grid_clear_rectangle", 5},
    {"mp_grid_add_cell", 3},
    {"mp_grid_get_cell", 3},
    {"mp_grid_add_rectangle", 5},
    {"mp_grid_add_instances", 3},
    {"mp_grid_path", 7},
    {"mp_grid_draw", 1},
    {"mp_grid_to_ds_grid", 2},
    {"collision_point", 5},
    {"collision_point_list", 7},
    {"collision_rectangle", 7},
    {"collision_rectangle_list", 9},
    {"collision_circle", 6},
    {"collision_circle_list", 8},
    {"collision_ellipse", 7},
    {"collision_ellipse_list", 9},
    {"collision_line", 7},
    {"collision_line_list", 9},
    {"instance_find", 2},
    {"instance_exists", 1},
    {"instance_number", 1},
    {"instance_position", 3},
    {"instance_position_list", 5},
    {"instance_nearest", 3},
    {"instance_furthest", 3},
    {"instance_place", 3},
    {"instance_place_list", 5},
    {"instance_create_depth", 4},
    {"instance_create_layer", 4},
    {"instance_copy", 1},
    {"instance_change", 2},
    {"instance_destroy", -1},
    {"position_empty", 2},
    {"position_meeting", 3},
    {"position_destroy", 2},
    {"position_change", 4},
    {"instance_id_get", 1},
    {"instance_deactivate_all", 1},
    {"instance_deactivate_object", 1},
    {"instance_deactivate_region", 6},
    {"instance_activate_all", 0},
    {"instance_activate_object", 1},
    {"instance_activate_region", 5},
    {"room_goto", 1},
    {"room_goto_previous", 0},
    {"room_goto_next", 0},
    {"room_previous", 1},
    {"room_next", 1},
    {"room_restart", 0},
    {"game_end", -1},
    {"game_restart", 0},
    {"game_load", 1},
    {"game_save", 1},
    {"game_save_buffer", 1},
    {"game_load_buffer", 1},
    {"game_change", 2},
    {"sleep", 1},
    {"scheduler_resolution_set", 1},
    {"scheduler_resolution_get", 0},
    {"point_in_rectangle", 6},
    {"point_in_triangle", 8},
    {"point_in_circle", 5},
    {"rectangle_in_rectangle", 8},
    {"rectangle_in_triangle", 10},
    {"rectangle_in_circle", 7},
};
// The three external_ rows are the only ones here that depend on a setting: Expected can leave
// them out, which turns 115 rows into 112. Keep that prefix off any other row, or it would be
// dropped along with them.
const std::vector<Named> kMisc = {
    {"event_inherited", 0},
    {"event_perform", 2},
    {"event_perform_async", 2},
    {"event_user", 1},
    {"event_perform_object", 3},
    {"external_define", -1},
    {"external_call", -1},
    {"external_free", 1},
    {"window_handle", 0},
    {"window_device", 0},
    {"window_post_message", 1},
    {"show_debug_message", -1},
    {"show_debug_message_ext", 2},
    {"show_debug_overlay", -1},
    {"is_debug_overlay_open", 0},
    {"show_debug_log", 1},
    {"debug_event", -1},
    {"debug_get_callstack", 0},
    {"gif_add_surface", 3},
    {"gif_save", 2},
    {"gif_save_buffer", 1},
    {"gif_open", -1},
    {"alarm_set", 2},
    {"alarm_get", 1},
    {"variable_global_exists", 1},
    {"variable_global_get", 1},
    {"variable_global_set", 2},
    {"variable_instance_exists", 2},
    {"variable_instance_get", 2},
    {"variable_instance_set", 3},
    {"variable_instance_get_names", 1},
    {"variable_instance_names_count", 1},
    {"variable_struct_exists", 2},
    {"variable_struct_get", 2},
    {"variable_struct_set", 3},
    {"variable_struct_set_pre", 3},
    {"variable_struct_set_post", 3},
    {"variable_struct_get_names", 1},
    {"variable_struct_names_count", 1},
    {"variable_struct_remove", 2},
    {"variable_clone", -1},
    {"variable_get_hash", 1},
    {"struct_exists", 2},
    {"struct_exists_from_hash", 2},
    {"struct_get", 2},
    {"struct_get_from_hash", 2},
    {"struct_set", 3},
    {"struct_set_from_hash", 3},
    {"struct_get_names", 1},
    {"struct_names_count", 1},
    {"struct_remove", 2},
    {"struct_remove_from_hash", 2},
    {"struct_foreach", 2},
    {"static_get", 1},
    {"static_set", 2},
    {"gc_collect", 0},
    {"gc_enable", 1},
    {"gc_is_enabled", 0},
    {"gc_get_stats", 0},
    {"gc_target_frame_time", 1},
    {"gc_get_target_frame_time", 1},
    {"clipboard_has_text", 0},
    {"clipboard_set_text", 1},
    {"clipboard_get_text", 0},
    {"date_current_datetime", 0},
    {"date_create_datetime", 6},
    {"date_valid_datetime", 6},
    {"date_inc_year", 2},
    {"date_inc_month", 2},
    {"date_inc_week", 2},
    {"date_inc_day", 2},
    {"date_inc_hour", 2},
    {"date_inc_minute", 2},
    {"date_inc_second", 2},
    {"date_get_year", 1},
    {"date_get_month", 1},
    {"date_get_week", 1},
    {"date_get_day", 1},
    {"date_get_hour", 1},
    {"date_get_minute", 1},
    {"date_get_second", 1},
    {"date_get_weekday", 1},
    {"date_get_day_of_year", 1},
    {"date_get_hour_of_year", 1},
    {"date_get_minute_of_year", 1},
    {"date_get_second_of_year", 1},
    {"date_year_span", 2},
    {"date_month_span", 2},
    {"date_week_span", 2},
    {"date_day_span", 2},
    {"date_hour_span", 2},
    {"date_minute_span", 2},
    {"date_second_span", 2},
    {"date_compare_datetime", 2},
    {"date_compare_date", 2},
    {"date_compare_time", 2},
    {"date_date_of", 1},
    {"date_time_of", 1},
    {"date_datetime_string", 1},
    {"date_date_string", 1},
    {"date_time_string", 1},
    {"date_days_in_month", 1},
    {"date_days_in_year", 1},
    {"date_leap_year", 1},
    {"date_is_today", 1},
    {"date_set_timezone", 1},
    {"date_get_timezone", 0},
    {"game_set_speed", 2},
    {"game_get_speed", 2},
    {"extension_exists", 1},
    {"extension_get_version", 1},
    {"extension_get_options", 1},
    {"extension_get_option_count", 1},
    {"extension_get_option_names", 1},
    {"extension_get_option_value", 2},
};

// Entered by the registrar itself, left column first.
const std::vector<Named> kShaders = {
    {"shader_set", 1},
    {"shader_get_name", 1},
    {"shader_reset", 1},
    {"shader_current", 0},
    {"shader_get_uniform", 2},
    {"shader_get_sampler_index", 2},
    {"shader_set_uniform_i", -1},
    {"shader_set_uniform_i_array", 2},
    {"shader_set_uniform_f", -1},
    {"shader_set_uniform_f_array", 2},
    {"shader_set_uniform_f_buffer", 4},
    {"shader_set_uniform_matrix", 1},
    {"shader_set_uniform_matrix_array", 2},
    {"shader_is_compiled", 1},
    {"shaders_are_supported", 0},
    {"texture_set_stage", 2},
    {"texture_get_texel_width", 1},
    {"texture_get_texel_height", 1},
    {"vertex_format_begin", 0},
    {"vertex_format_delete", 1},
    {"vertex_format_end", 0},
    {"vertex_format_add_position", 0},
    {"vertex_format_add_position_3d", 0},
    {"vertex_format_add_colour", 0},
    {"vertex_format_add_color", 0},
    {"vertex_format_add_normal", 0},
    {"vertex_format_add_textcoord", 0},
    {"vertex_format_add_texcoord", 0},
    {"vertex_format_add_custom", 2},
    {"vertex_format_get_info", 1},
};
// The size of this table also decides how many registered rows are read for the comparison, so a
// builtin registered after the last name here is covered only once it has a row of its own.
const std::vector<Named> kMultiplayer = {
    {"rollback_use_manual_start", 0},
    {"rollback_use_late_join", 0},
    {"rollback_chat", 2},
    {"rollback_use_player_prefs", 1},
    {"rollback_set_player_prefs", 1},
    {"rollback_get_player_prefs", 1},
    {"rollback_define_player", 1},
    {"rollback_define_input", 1},
    {"rollback_define_mock_input", 1},
    {"rollback_define_input_frame_delay", 1},
    {"rollback_define_extra_network_latency", 1},
    {"rollback_create_game", 1},
    {"rollback_join_game", 1},
    {"rollback_start_game", 1},
    {"rollback_leave_game", 1},
    {"rollback_get_input", 1},
    {"rollback_get_info", 1},
    {"rollback_use_random_input", 1},
    {"rollback_display_events", 1},
    {"rollback_sync_on_frame", 1},
    {"wallpaper_set_config", 1},
    {"wallpaper_set_subscriptions", 1},
};

// Fixture for state that belongs to the whole process: the builtin registry, the DebugConsole
// pointer and the two settings that suppress the external functions. A test may change these
// freely, because TearDown puts them back. The hook set with Error_SetThrower is not among them,
// so a test that sets it has to clear it itself.
class Registrar : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration has to start from an empty table, because a name that is already present is
    // reported as a duplicate.
    Function_ResetRegistry();
    saved_ = DebugConsole;
    // The members are built before SetUp runs, so console_ already exists here. From this point
    // both pointers lead to the same console.
    DebugConsole = ReleaseConsole;
  }
  // Runs even when an ASSERT has ended the test early, which is why the settings are put back here
  // and not at the end of the test that turns them on. Left on, they would remove the external
  // names from the registrations of later tests.
  void TearDown() override {
    DebugConsole = saved_;
    NoExternalCalls = false;
    GeneralInfo.steam = false;
    Function_ResetRegistry();
  }
  // The registered run starting at the first name, as (name, count) pairs.
  static std::vector<std::string> Run(const char* first, size_t n) {
    std::vector<std::string> out;
    int32_t id = -1;
    // An unknown first name gives an empty list, so the comparison with a filled table fails
    // cleanly and g_BuiltinTable is not indexed with -1.
    if (!Function_Find(first, &id)) return out;
    // The id found for a name is its index in the table, so counting up from it follows the order
    // of registration. The loop stops at n rows or at the end of the table, whichever comes first;
    // if only two rows were left for n = 3, the result would hold two strings and differ from the
    // expected three.
    for (int32_t i = id; i < g_BuiltinCount && out.size() < n; ++i)
      out.push_back(std::string(g_BuiltinTable[i].name) + "/" + std::to_string(g_BuiltinTable[i].argc));
    return out;
  }
  // Builds the same "name/count" strings as Run, for example "move_random/2", so that a failed
  // comparison prints readable rows. With external set to false it leaves out the rows that are
  // not registered when external calls are off.
  static std::vector<std::string> Expected(const std::vector<Named>& table, bool external = true) {
    std::vector<std::string> out;
    for (const Named& n : table) {
      // Searching backwards from position 0 can only match at the very start, so this is a test
      // for the prefix: "external_call" is skipped, while a name with "external_" further in would
      // stay.
      if (!external && std::string(n.name).rfind("external_", 0) == 0) continue;
      out.push_back(std::string(n.name) + "/" + std::to_string(n.argc));
    }
    return out;
  }
  // The console that was in place before the test; TearDown hands it back.
  IConsole* saved_ = nullptr;
  test::ConsoleCapture console_;
};

TEST_F(Registrar, GroupLabelsRunTogetherInOrderThenFini) {
  // The gamepad mapping file is looked for in the save area, which logs its
  // folder once when first asked.
  (void)GetSavePrePend();
  // The folder line has been logged by now, so it cannot land between two labels. That matters
  // because the labels are looked for as one unbroken piece of text.
  InitKRLFunctions();
  // A search, not an equality test: other output may come before or after the labels, but nothing
  // may come between the first label and the line break after "Fini".
  EXPECT_NE(
      console_.All().find("Game..Math..Graphic..File..Resource..Interaction..3D..Particle..Misc..Time..DS..Sound.."
                          "Physics..Gamepad..Buffers..Networking..Shaders..Pellum..Multiplayer..Fini\n"),
      std::string::npos)
      << console_.All();
  // These words are part of the report for a duplicate name, so finding them would mean that two
  // groups, or two rows of one group, enter the same builtin.
  EXPECT_EQ(console_.All().find("called twice"), std::string::npos) << console_.All();
}

TEST_F(Registrar, TheSoundGroupStandsBetweenTheDataStructuresAndThePhysicsGroup) {
  InitKRLFunctions();
  int32_t first = -1, last = -1;
  // Both lookups must succeed before the test goes on, since first and last are used below to
  // index the table.
  ASSERT_TRUE(Function_Find("audio_listener_position", &first));
  ASSERT_TRUE(Function_Find("db_to_lin", &last));
  // The distance between the ends, not the count: a difference of 116 means 117 names with both
  // ends included.
  EXPECT_EQ(last - first, 116);
  // The row just before the group has to belong to the data structures and the row just after it
  // to physics. Together the two checks fix the place of the group without naming its neighbours
  // exactly.
  EXPECT_EQ(std::string(g_BuiltinTable[first - 1].name).rfind("ds_", 0), 0u) << g_BuiltinTable[first - 1].name;
  EXPECT_EQ(std::string(g_BuiltinTable[last + 1].name).rfind("physics_", 0), 0u) << g_BuiltinTable[last + 1].name;
  for (int32_t i = first; i <= last; ++i) {
    const std::string name = g_BuiltinTable[i].name;
    // The two decibel conversions are the only names allowed in the range without the audio_
    // prefix; any other stranger between first and last fails here by name.
    EXPECT_TRUE(name.rfind("audio_", 0) == 0 || name == "lin_to_db" || name == "db_to_lin") << name;
  }
}

TEST_F(Registrar, GameAndMiscGroupsNameByNameWithTheirCounts) {
  // The sizes are checked first because they also limit how many rows Run reads. If a row were
  // lost from the end of a literal table, both sides of the comparison would shrink together and
  // still agree.
  ASSERT_EQ(kGame.size(), 100u);
  ASSERT_EQ(kMisc.size(), 115u);
  InitKRLFunctions();
  // Each group is found by its first name and not by a fixed index, so groups can grow ahead of it
  // without touching this test. The rows inside the run must still follow each other without a
  // gap.
  EXPECT_EQ(Run("move_random", kGame.size()), Expected(kGame));
  EXPECT_EQ(Run("event_inherited", kMisc.size()), Expected(kMisc));
  EXPECT_EQ(Run("shader_set", kShaders.size()), Expected(kShaders));
  EXPECT_EQ(Run("rollback_use_manual_start", kMultiplayer.size()), Expected(kMultiplayer));
}

TEST_F(Registrar, WithoutExternalCallsTheThreeExternalNamesAreAbsent) {
  // Either setting is enough on its own to leave the external functions out, so each case turns on
  // just one of them.
  struct Case {
    bool steamOption;
    bool headerFlag;
  } cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    // SetUp has emptied the registry for the first case only. Without this the second pass would
    // enter every name again on top of the first.
    Function_ResetRegistry();
    // Both settings have to be in place before InitKRLFunctions, since they decide which rows are
    // entered and not how an entered row behaves. Both are assigned in each pass, so the one from
    // the previous case is switched off again.
    NoExternalCalls = c.steamOption;
    GeneralInfo.steam = c.headerFlag;
    InitKRLFunctions();
    const std::vector<std::string> misc = Expected(kMisc, false);
    // 115 rows less external_define, external_call and external_free.
    ASSERT_EQ(misc.size(), 112u);
    // The rows close up when the three are left out: window_handle must follow directly on
    // event_perform_object, with no empty entry in between.
    EXPECT_EQ(Run("event_inherited", misc.size()), misc);
    int32_t id = -1;
    // The run above covers only the Misc group; this lookup goes through the registry and shows
    // that the name was not entered anywhere else either.
    EXPECT_FALSE(Function_Find("external_call", &id));
  }
}

TEST_F(Registrar, ASecondRegistrationOfANameIsReported) {
  InitKRLFunctions();
  std::string reported;
  // Turns the runtime error into a C++ exception that carries only the message, so control leaves
  // Function_Add and comes back to the catch below with the text to compare.
  Error_SetThrower([](RuntimeErrorThrowInfo& info) { throw std::string(info.message); });
  try {
    // room_goto is already registered in the Game group with the same count of 1, so it is the
    // repeated name alone that sets off the report.
    Function_Add("room_goto", nullptr, 1);
  } catch (const std::string& message) {
    reported = message;
  }
  // Cleared before the check, because the hook is global and TearDown leaves it alone. Any later
  // runtime error would otherwise throw a std::string into a test that does not expect one.
  Error_SetThrower(nullptr);
  // If Function_Add had returned without a report, the string would still be empty and the
  // comparison would fail.
  EXPECT_EQ(reported, "Function_Add being called twice for the same function name room_goto");
}

TEST_F(Registrar, ReleaseModeSwapsTheGridHandlersAndChecksComeBack) {
  InitKRLFunctions();
  test::BuiltinCaller call;
  // The builtin returns the grid's handle as a number, and the later calls pass it back as their
  // first argument. The grid is 2 by 2, so valid indices are 0 and 1.
  const double grid = call.Number("ds_grid_create", {test::Real(2), test::Real(2)});
  // Leaves a 7 in the last cell as a marker; it is read back at the end, after the mode has
  // changed twice.
  call.Number("ds_grid_set", {test::Real(grid), test::Real(1), test::Real(1), test::Real(7)});
  call.Number("krl_release_mode", {test::Real(1)});
  EXPECT_FALSE(g_CheckedBuiltins);
  call.Number("krl_release_mode", {test::Real(0)});
  EXPECT_TRUE(g_CheckedBuiltins);
  // Checked again: outside the grid the write is refused and reported.
  call.Number("ds_grid_set", {test::Real(grid), test::Real(5), test::Real(0), test::Real(9)});
  EXPECT_NE(console_.All().find("index out of bounds writing [5,0] - size is [2,2]"), std::string::npos)
      << console_.All();
  // The marker must have survived both changes of mode and the refused write, which shows that the
  // handlers of either mode work on the same grid data.
  EXPECT_EQ(call.Number("ds_grid_get", {test::Real(grid), test::Real(1), test::Real(1)}), 7.0);
  call.Number("ds_grid_destroy", {test::Real(grid)});
}

// Every builtin registered for any number of arguments, with what it reports
// when called with none: a builtin that needs some checks its count before
// it reads an argument ("" for one that needs none and reports nothing).
bool IsPlatformStub(const std::string& name) {
  // Goes through the two stub tables one after the other and compares by name. A plain linear
  // search is enough, as it runs only for the builtins registered with -1.
  for (auto rows : {PlatformStubs_Zero(), PlatformStubs_MinusOne()})
    for (const StubRow& row : rows)
      if (name == row.name) return true;
  return false;
}

// Each key is a registered name and each value the exact text expected from it, so wording and
// punctuation count. Some reports use another spelling than the key: array_foreach reports as
// "array_for_each", and gpu_set_colorwriteenable reports with the "colour" spelling. The number of
// entries is checked too, so a builtin that goes away or gets a fixed count must also leave this
// map.
const std::map<std::string, std::string> kNoArguments = {
    {"@@string@@", ""},
    {"analytics_event_ext", ""},
    {"array_all", "array_all :: needs at least 2 arguments to operate on"},
    {"array_any", "array_any :: needs at least 2 arguments to operate on"},
    {"array_concat", "array_concat :: needs at least 2 arguments to operate on"},
    {"array_contains", "array_contains :: needs at least 2 arguments to operate on"},
    {"array_contains_ext", "array_contains_ext :: needs at least 2 arguments to operate on"},
    {"array_copy_while", "array_copy_while :: needs at least 2 arguments to operate on"},
    {"array_create", ""},
    {"array_filter", "array_filter :: needs at least 2 arguments to operate on"},
    {"array_filter_ext", "array_filter_ext :: needs at least 2 arguments to operate on"},
    {"array_find_index", "array_find_index :: needs at least 2 arguments to operate on"},
    {"array_foreach", "array_for_each :: needs at least 2 arguments to operate on"},
    {"array_get_index", "array_get_index :: needs at least 2 arguments to operate on"},
    {"array_insert", "array_insert :: takes at least 3 arguments."},
    {"array_intersection", "array_intersection :: needs at least 2 arguments to operate on"},
    {"array_map", "array_map : requires at least 2 arguments"},
    {"array_map_ext", "array_map_ext :: needs at least 2 arguments to operate on"},
    {"array_push", "array_push :: needs at least 1 argument to operate on"},
    {"array_reduce", "array_reduce :: needs at least 2 arguments to operate on"},
    {"array_reverse", "array_reverse :: needs at least 1 argument to operate on"},
    {"array_reverse_ext", "array_reverse_ext :: needs at least 1 argument to operate on"},
    {"array_shuffle", "array_shuffle :: needs at least 1 argument to operate on"},
    {"array_shuffle_ext", "array_shuffle_ext :: needs at least 1 argument to operate on"},
    {"array_union", "array_union :: needs at least 2 arguments to operate on"},
    {"array_unique", "array_unique :: needs at least 1 argument to operate on"},
    {"array_unique_ext", "array_unique_ext :: needs at least 1 argument to operate on"},
    {"audio_effect_create", "audio_effect_create requires at least 1 argument"},
    {"audio_play_sound", "audio_play_sound requires at least 3 arguments"},
    {"audio_play_sound_at", "audio_play_sound_at requires at least 9 arguments"},
    {"audio_play_sound_on", "audio_play_sound_on requires at least 4 arguments"},
    {"call_later", "call_later: 3 or 4 arguments are required"},
    {"choose", ""},
    {"dbg_add_font_glyphs", "dbg_add_font_glyphs is not implemented yet"},
    {"dbg_button", "dbg_button is not implemented yet"},
    {"dbg_checkbox", "dbg_checkbox is not implemented yet"},
    {"dbg_color", "dbg_color is not implemented yet"},
    {"dbg_colour", "dbg_colour is not implemented yet"},
    {"dbg_drop_down", "dbg_drop_down is not implemented yet"},
    {"dbg_section", "dbg_section is not implemented yet"},
    {"dbg_slider", "dbg_slider is not implemented yet"},
    {"dbg_slider_int", "dbg_slider_int is not implemented yet"},
    {"dbg_sprite", "dbg_sprite is not implemented yet"},
    {"dbg_sprite_button", "dbg_sprite_button is not implemented yet"},
    {"dbg_text_input", "dbg_text_input is not implemented yet"},
    {"dbg_text_separator", "dbg_text_separator is not implemented yet"},
    {"dbg_view", "dbg_view is not implemented yet"},
    {"dbg_watch", "dbg_watch is not implemented yet"},
    {"debug_event", ""},
    {"draw_clear_ext", ""},
    {"ds_grid_to_mp_grid", "ds_grid_to_mp_grid :: needs at least 2 arguments to operate on"},
    {"ds_list_add", ""},
    {"ds_map_keys_to_array", "ds_map_keys_to_array :: needs at least 1 argument to operate on"},
    {"ds_map_values_to_array", "ds_map_values_to_array :: needs at least 1 argument to operate on"},
    {"ds_queue_enqueue", ""},
    {"ds_stack_push", ""},
    {"external_call", ""},
    {"external_define", "Wrong number of arguments to external_define()"},
    {"flexpanel_create_node", ""},
    {"flexpanel_delete_node", "flexpanel_delete_node :: needs at least 1 argument to operate on"},
    {"flexpanel_node_layout_get_position", "flexpanel_node_layout_get_position :: needs at least 1 argument to operate on"},
    {"fx_set_parameter", "fx_set_parameter() - wrong number of arguments"},
    {"game_end", ""},
    {"gif_open", "gif_open: must specify dimensions for gif"},
    {"gpu_set_blendmode_ext", "gpu_set_blendmode_ext() - should be passed two parameters"},
    {"gpu_set_blendmode_ext_sepalpha", "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters"},
    {"gpu_set_colorwriteenable", "gpu_set_colourwriteenable() - should be passed four parameters"},
    {"gpu_set_colourwriteenable", "gpu_set_colourwriteenable() - should be passed four parameters"},
    {"gpu_set_fog", "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
    {"gpu_set_scissor", ""},
    {"instance_destroy", ""},
    {"is_keyboard_used_debug_overlay", ""},
    {"is_mouse_over_debug_overlay", ""},
    {"json_encode", "json_encode :: needs at least 1 argument to operate on"},
    {"json_stringify", "json_stringify expects a parameter"},
    {"matrix_multiply", "Illegal argument count expected 2 or 3 got 0"},
    {"max", ""},
    {"mean", ""},
    {"median", ""},
    {"method_call", "method_call : wrong number of arguments"},
    {"min", ""},
    {"network_set_config", ""},
    {"part_system_create", ""},
    {"part_system_create_layer", "part_system_create_layer :: needs at least 1 argument to operate on"},
    {"ref_create", "ref_create is not implemented yet"},
    {"script_execute", "script_execute :: needs at least 1 argument to operate on"},
    {"script_execute_ext", "script_execute_ext :: needs at least 1 argument to operate on"},
    {"shader_set_uniform_f", "shader_set_uniform_f :: needs at least 1 argument to operate on"},
    {"shader_set_uniform_i", "shader_set_uniform_i :: needs at least 1 argument to operate on"},
    {"show_debug_message", ""},
    {"show_debug_overlay", ""},
    {"sprite_get_convex_hull", ""},
    {"string", ""},
    {"string_concat", "string_concat :: needs at least 1 argument to operate on"},
    {"string_concat_ext", ""},
    {"string_foreach", ""},
    {"string_join", ""},
    {"string_join_ext", ""},
    {"string_split", ""},
    {"string_split_ext", ""},
    {"surface_create", "surface_create :: needs at least 2 arguments to operate on"},
    {"surface_set_target", "surface_set_target :: needs at least 1 argument to operate on"},
    {"texturegroup_load", ""},
    {"texturegroup_set_mode", ""},
    {"time_source_create", "time_source_create: 4-7 arguments are required"},
    {"time_source_destroy", "time_source_destroy :: needs at least 1 argument to operate on"},
    {"time_source_reconfigure", "time_source_reconfigure: 4-7 arguments are required"},
    {"variable_clone", ""},
    {"vertex_update_buffer_from_buffer", "vertex_update_buffer_from_buffer: Illegal argument count"},
    {"vertex_update_buffer_from_vertex", "vertex_update_buffer_from_vertex: Illegal argument count"},
    {"weak_ref_any_alive", "incorrect number of arguments to weak_ref_any_alive"},
    {"zip_create", ""},
};

TEST_F(Registrar, EveryBuiltinOfAnyCountCalledWithNoArgumentsReportsItsOwnCountError) {
  InitKRLFunctions();
  test::StateGuard state;
  test::BuiltinCaller call;
  size_t seen = 0;
  for (int32_t i = 0; i < g_BuiltinCount; ++i) {
    // Builtins with a fixed count are skipped; only those registered with -1 have to judge the
    // number of arguments themselves.
    if (g_BuiltinTable[i].argc != -1) continue;
    const std::string name = g_BuiltinTable[i].name;
    // Asked before the map is searched, so stubs need no entry there and are not counted in seen.
    if (IsPlatformStub(name)) {
      // They ignore their arguments, so none at all is no fault either.
      RValue r = call.Call(name.c_str(), {});
      FreeRValue(&r);
      // TakeErrors is read after each single call, so that a report is charged to the builtin that
      // caused it.
      EXPECT_EQ(call.TakeErrors(), "") << name;
      continue;
    }
    const auto expected = kNoArguments.find(name);
    if (expected == kNoArguments.end()) {
      // Records the failure and moves on without calling the builtin, so one run lists all the
      // names that still need an entry.
      ADD_FAILURE() << name << " takes any number of arguments: give its no-argument report here";
      continue;
    }
    ++seen;
    // No argument block at all: reading argument 0 would fault.
    RValue r = call.Call(name.c_str(), {});
    // The result belongs to the caller and is released on each pass, whether or not the call
    // reported an error.
    FreeRValue(&r);
    EXPECT_EQ(call.TakeErrors(), expected->second) << name;
  }
  // The check in the other direction. The loop finds builtins without an entry; this finds entries
  // without a builtin, because a key that is no longer registered with -1, or that has become a
  // platform stub, leaves seen below the size of the map.
  EXPECT_EQ(seen, kNoArguments.size());
}

}  // namespace

namespace {

TEST_F(Registrar, ThePlatformGroupRunsFromItsPurchaseRowsToTheStoreStubs) {
  InitKRLFunctions();
  // Looks a name up and reports a missing one by name. It uses EXPECT because it has to return a
  // value, which the ASSERT macros do not allow; a missing name yields -1 and the remaining names
  // are still checked.
  const auto id = [](const char* name) {
    int32_t found = -1;
    EXPECT_TRUE(Function_Find(name, &found)) << name;
    return found;
  };
  // In registration order: the shaders' last row, the platform rows, the
  // language builtins, then the win8 and uwp names, then multiplayer.
  const char* order[] = {"vertex_format_get_info",
                         "iap_activate",
                         "krl_release_mode",
                         "display_get_gui_width",
                         "video_draw",
                         "debug_input_record",
                         "push_local_notification",
                         "switch_mask_profanity",
                         "@@NewKRLObject@@",
                         "win8_livetile_tile_notification",
                         "uwp_device_touchscreen_available",
                         "rollback_use_manual_start"};
  // Comparing neighbours is enough: 12 names give 11 comparisons, and together they fix the whole
  // order. Other rows may stand between two of these names.
  for (size_t k = 1; k < std::size(order); ++k) EXPECT_LT(id(order[k - 1]), id(order[k])) << order[k];
  // Here the rows must be adjacent and carry the right counts, unlike in the loosely ordered list
  // above.
  EXPECT_EQ(Run("iap_activate", 3), (std::vector<std::string>{"iap_activate/1", "iap_status/0", "iap_acquire/2"}));
  // The two debug input builtins must be direct neighbours, with the recording one first.
  EXPECT_EQ(id("debug_input_record"), id("debug_input_save") - 1);
}

TEST_F(Registrar, ReleaseModeKeepsTheChecksForValuesBelowOneHalf) {
  InitKRLFunctions();
  test::BuiltinCaller call;
  const double grid = call.Number("ds_grid_create", {test::Real(2), test::Real(2)});
  // The cases sit on both sides of the limit: 0.5 already turns the checks off, 0.4 does not.
  // Their order makes the expected state change on every pass (off, on, off, on), so a call that
  // left the mode alone would be noticed.
  const struct {
    double value;
    bool checked;
  } cases[] = {{1, false}, {0.4, true}, {0.5, false}, {0, true}};
  for (const auto& c : cases) {
    RValue r = call.Call("krl_release_mode", {test::Real(c.value)});
    // Released before r is assigned again below, since the plain assignment does not free the
    // earlier result.
    FreeRValue(&r);
    EXPECT_EQ(g_CheckedBuiltins, c.checked) << c.value;
    // Drops the report of the previous pass; otherwise a write that reports nothing in this pass
    // would still find the old text.
    console_.Clear();
    r = call.Call("ds_grid_set", {test::Real(grid), test::Real(5), test::Real(0), test::Real(9)});
    FreeRValue(&r);
    // The message must appear exactly when the checks are on, so both its presence and its absence
    // are tested. The text names grid 0, which means the test counts on ds_grid_create returning
    // handle 0 here.
    EXPECT_EQ(console_.All().find("Grid 0, index out of bounds writing [5,0] - size is [2,2]\n") != std::string::npos,
              c.checked)
        << c.value << ": " << console_.All();
  }
  // The last case passed 0, so the checks are on again for this call and for the tests that
  // follow.
  call.Number("ds_grid_destroy", {test::Real(grid)});
}

}  // namespace
