// Runtime error reports: where they say the error happened, how a shown
// error ends the game, what suppression leaves behind, and the dialog text.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sound/Audio_Interface.h"
#include "Platform/MemoryManager.h"
#include "Platform/Report.h"
#include "support/AudioLayerGuard.h"
#include "support/ConsoleCapture.h"
#include "support/ExitTrap.h"
#include "support/StateGuard.h"

namespace {

// A null g_ErrorLast and an empty shown text both come back as "", so tests that must tell them
// apart compare g_ErrorLast with nullptr themselves.
std::string LastShown() { return g_ErrorLast != nullptr ? g_ErrorLast->Text() : ""; }

// Puts every piece of state a report reads or writes back to that of a game
// that has not failed yet, with no code running.
class ErrorReportTest : public ::testing::Test {
 protected:
  // Clears the hook, the thrower and the window host as well as the plain variables, because the
  // tests install lambdas there and one left behind would take part in the next test's report.
  void SetUp() override {
    state_.ResetAll();
    CurrentEvent = {};
    ShaderCompileContext = {};
    // Headless is the starting point, so no dialog runs unless a test sets this to false first.
    g_Headless = true;
    g_pCurrentExec = nullptr;
    Error_SetPositionHook(nullptr);
    Error_SetThrower(nullptr);
    Error_SetWindowHost({});
    // A running audio layer, so the error's shutdown of it shows.
    g_NoAudio = false;
    g_AudioState = kAudioRunning;
    rooms_[0] = &room_;
    // The test's own arrays stand in for the tables; TearDown takes them back
    // before the tables could free them.
    RoomTable.rooms.count = 2;
    // The table counts two rooms but slot 1 stays null, which gives the headline cases an index
    // that is in range yet empty (1) beside one that is out of range (-1).
    RoomTable.rooms.items = reinterpret_cast<void**>(rooms_);
    RoomTable.names = {2, const_cast<char**>(roomNames_)};
    // The timeline is a plain int behind a cast. Its address only marks the slot as filled, so
    // code under test that read a timeline field through it would read memory that is no
    // CTimeLine.
    timelines_[0] = reinterpret_cast<CTimeLine*>(&timelineRecord_);
    TimelineTable = {1, timelines_, timelineNames_};
  }
  // Runs before the fixture's members are destroyed, so the tables and g_pCurrentExec let go of
  // the member arrays and ctx_ while those are still alive.
  void TearDown() override {
    RoomTable.rooms.count = 0;
    RoomTable.rooms.items = nullptr;
    RoomTable.names = {};
    TimelineTable = {};
    g_pCurrentExec = nullptr;
    Error_SetPositionHook(nullptr);
    Error_SetThrower(nullptr);
    Error_SetWindowHost({});
    CurrentEvent = {};
  }

  test::StateGuard state_;
  test::AudioLayerGuard audio_;

  // Reports the message and answers the text that was shown.
  static std::string Report(const char* message) {
    // A shown error sets this flag, and while it is set a further error shows nothing. Without the
    // reset, a second Report in the same test would answer the first one's text.
    g_GameEnding = false;
    testing::internal::CaptureStdout();
    // The message goes through "%s" so that a percent sign in it is not read as a format
    // directive.
    QVError("%s", message);
    testing::internal::GetCapturedStdout();
    return LastShown();
  }

  // Makes code of this name the running execution.
  void Run(const char* name, bool positionTable) {
    // Wipes the context and frame, so a test must set pc, depth or self after calling Run, not
    // before. The frame then needs its mark again, since an error raised over a frame with a wrong
    // mark exits before any report is built.
    std::memset(&ctx_, 0, sizeof ctx_);
    std::memset(&frame_, 0, sizeof frame_);
    // The running function's name and code record are its frame's.
    frame_.mark = VM_FRAME_MARK;
    ctx_.frame = &frame_;
    frame_.name = name;
    // The running function's position table is its code record's.
    code_.lineTable = positionTable ? &positionTable_ : nullptr;
    frame_.code = &code_;
    ctx_.body = &body_;
    // The global now points into the fixture and the context borrows the caller's name pointer, so
    // both must stay alive while errors are raised.
    g_pCurrentExec = &ctx_;
  }

  VMExecContext ctx_;
  VMFrame frame_;
  int lineTableRecord_ = 0;
  // An empty table. Its presence alone switches the report to the form with a line number, and
  // with nothing to look up that line comes out as -1.
  VMCodeBlock positionTable_{nullptr, 0, 0, 0};
  VMCodeBlock body_{nullptr, 0, 0, 0};  // the running body, wordless
  // The record never owns the test's table.
  struct Code : CCode {
    Code() : CCode(0) {}
    // A derived destructor's body runs before the base destructor, so CCode's own destructor
    // already finds lineTable null.
    ~Code() override { lineTable = nullptr; }
  } code_;
  CRoom room_;
  CRoom* rooms_[2] = {nullptr, nullptr};
  // Slot 1 has a name but no room, and the headline is expected to say <undefined> for it: a name
  // in the table is not enough without a room in the same slot.
  const char* roomNames_[2] = {"rm_start", "rm_unused"};  // slot 1 is empty
  int timelineRecord_ = 0;
  CTimeLine* timelines_[1] = {nullptr};
  const char* timelineNames_[1] = {"tl_intro"};
};

// ---- Where the error happened -----------------------------------------------

struct HeadlineCase {
  const char* what;
  // The action is counted from zero and the headline adds one, so action 2 is reported as "action
  // number 3".
  int32_t type, number, object, room, action;
  bool fragment;
  const char* expected;
};

TEST_F(ErrorReportTest, HeadlineNamesTheEventRoomTimelineOrShader) {
  ShaderCompileContext.shaderName = "sh_glow";
  const HeadlineCase cases[] = {
      {"object event", EVENT_CREATE, 0, 99, 0, 2, false,
       "ERROR in action number 3\nof Create Event for object <undefined>:\nboom\n"},
      {"room creation", EVENT_ROOM_CREATION, 0, 0, 0, 0, false,
       "FATAL ERROR in Room Creation Code for room rm_start\n\n\nboom\n\n"},
      {"room outside table", EVENT_ROOM_CREATION, 0, 0, -1, 0, false,
       "FATAL ERROR in Room Creation Code for room <undefined>\n\n\nboom\n\n"},
      {"empty room slot", EVENT_ROOM_CREATION, 0, 0, 1, 0, false,
       "FATAL ERROR in Room Creation Code for room <undefined>\n\n\nboom\n\n"},
      {"vertex shader", EVENT_SHADER_COMPILE, 0, 0, 0, 0, false,
       "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n\n"},
      {"fragment shader", EVENT_SHADER_COMPILE, 0, 0, 0, 0, true,
       "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n\n"},
      {"timeline moment", EVENT_TIMELINE, 30, 0, 0, 0, false,
       "ERROR in action number 1\nat time step30 of time line tl_intro:\nboom\n"},
      {"timeline outside table", EVENT_TIMELINE, 5, 7, 0, 4, false,
       "ERROR in action number 5\nat time step5 of time line <undefined>:\nboom\n"},
  };
  for (const HeadlineCase& c : cases) {
    // Starts each case from a blank event, so a field that the case does not set cannot carry over
    // from the one before.
    CurrentEvent = {};
    CurrentEvent.type = c.type;
    CurrentEvent.number = c.number;
    // For a timeline event this field holds the timeline's index and number holds the step: object
    // 0 with number 30 gives "step30 of time line tl_intro", while object 7 lies outside the table
    // of one and gives <undefined>.
    CurrentEvent.object = c.object;
    CurrentEvent.room = c.room;
    CurrentEvent.action = c.action;
    ShaderCompileContext.fragmentStage = c.fragment;
    EXPECT_EQ(Report("boom"), c.expected) << c.what;
  }
}

// Many rows sit on the edges of a number range, where an off-by-one would show. User Defined, for
// instance, runs from 10 to 25 and prints the number less 10, so 25 gives "User Defined 15" and 26
// is already <unknown>.
TEST(ErrorEventLabel, LabelsEveryEventKind) {
  struct Case {
    int32_t type, number;
    const char* label;
  };
  // The blank before "Step Event" and the missing one before its number are part of the expected
  // text. They reappear in the full headline as "of  Step Event0", so changing the label changes
  // the reports too.
  const Case cases[] = {
      {EVENT_CREATE, 0, "Create Event"},
      {EVENT_DESTROY, 0, "Destroy Event"},
      {EVENT_ALARM, 11, "Alarm Event for alarm 11"},
      {EVENT_STEP, 0, " Step Event0"},
      {EVENT_STEP, 2, " Step Event2"},
      {EVENT_COLLISION, 12345, " Step Event<undefined>"},
      {EVENT_KEYBOARD, 'Q', "Keyboard Event for Q-key Key"},
      {EVENT_KEYPRESS, 13, "Key Press Event for <Enter> Key"},
      {EVENT_KEYRELEASE, 0, "Key Release Event for <no key> Key"},
      {EVENT_MOUSE, 0, "Mouse Event for Left Button"},
      {EVENT_MOUSE, 11, "Mouse Event for Mouse Leave"},
      {EVENT_MOUSE, 12, "Mouse Event for <unknown>"},
      {EVENT_MOUSE, 16, "Mouse Event for Joystick 1 Left"},
      {EVENT_MOUSE, 20, "Mouse Event for <unknown>"},
      {EVENT_MOUSE, 28, "Mouse Event for Joystick 1 Button 8"},
      {EVENT_MOUSE, 34, "Mouse Event for Joystick 2 Down"},
      {EVENT_MOUSE, 36, "Mouse Event for Joystick 2 Button 1"},
      {EVENT_MOUSE, 50, "Mouse Event for Glob Left Button"},
      {EVENT_MOUSE, 58, "Mouse Event for Glob Middle Released"},
      {EVENT_MOUSE, 61, "Mouse Event for Mouse Wheel Down"},
      {EVENT_MOUSE, -1, "Mouse Event for <unknown>"},
      {EVENT_OTHER, 0, "Other Event: Outside Room"},
      {EVENT_OTHER, 9, "Other Event: No More Health"},
      {EVENT_OTHER, 10, "Other Event: User Defined 0"},
      {EVENT_OTHER, 25, "Other Event: User Defined 15"},
      {EVENT_OTHER, 26, "Other Event: <unknown>"},
      {EVENT_OTHER, 30, "Other Event: Close Button"},
      {EVENT_OTHER, 47, "Other Event: Outside View 7"},
      {EVENT_OTHER, 50, "Other Event: Boundary View 0"},
      {EVENT_OTHER, 58, "Other Event: Animation Update"},
      {EVENT_OTHER, 59, "Other Event: <unknown>"},
      {EVENT_OTHER, -3, "Other Event: <unknown>"},
      {EVENT_OTHER, 60, "Async Event: Image Loaded"},
      {EVENT_OTHER, 64, "Async Event: <unknown>"},
      {EVENT_OTHER, 72, "Async Event: Save-Load"},
      {EVENT_OTHER, 75, "Async Event: System Event"},
      {EVENT_OTHER, 80, "Async Event: Audio Playback Ended"},
      {EVENT_DRAW, 0, "Draw Event"},
      {EVENT_PRE_CREATE, 0, "PreCreate Event"},
      {11, 0, "<Unknown Event>"},
      {13, 0, "<Unknown Event>"},
      {-7, 0, "<Unknown Event>"},
  };
  for (const Case& c : cases) {
    // The caller supplies the storage for the label. The check reads the returned pointer, so it
    // holds whether the label was formed in the buffer or is a constant.
    char buffer[kEventLabelSize];
    EXPECT_STREQ(Error_EventLabel(c.type, c.number, buffer), c.label) << c.type << "/" << c.number;
  }
}

// A result of -1 means the name gives no number, which differs from 0, the result for an object
// event name without digits at its end. Twenty nines stop at INT32_MAX instead of wrapping round.
TEST(ErrorActionNumber, TakenFromTheDigitsEndingAnObjectEventName) {
  struct Case {
    const char* name;
    int32_t number;
  };
  const Case cases[] = {
      {"krl_Object_obj_player_Step_0", 0},
      {"krl_Object_obj_player_Alarm_11", 11},
      {"krl_Object_obj_player_Create", 0},  // no digits: the number formed is 0
      {"krl_Objectx_9", 9},  // the test is the ten-character prefix
      {"krl_Object_a_99999999999999999999", INT32_MAX},
      {"krl_Script_scr_move_3", -1},
      {"krl_Objec", -1},
      {"", -1},
      {nullptr, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Error_ObjectEventActionNumber(c.name), c.number) << (c.name ? c.name : "(null)");
}

TEST_F(ErrorReportTest, ObjectEventCodeGivesTheActionNumberAndLocation) {
  CurrentEvent.type = EVENT_STEP;
  CurrentEvent.number = 0;
  CurrentEvent.object = 99;
  // This would be reported as action 5. The first report takes 0 from the end of the object
  // event's name instead, without adding one; the second runs a script, whose name gives no
  // number, so it falls back to 4 + 1 = 5.
  CurrentEvent.action = 4;
  Run("krl_Object_obj_player_Step_0", false);
  EXPECT_EQ(Report("bad"),
            "ERROR in action number 0\nof  Step Event0 for object <undefined>:\nbad\n"
            "at krl_Object_obj_player_Step_0\n");

  // With a position table but no source-line map the line is unknown.
  Run("krl_Script_scr_move", true);
  // The location line has two forms. Without a position table it is "at" and the name; with one it
  // starts with a blank and adds the line number and the source text, or a placeholder when there
  // is none.
  EXPECT_EQ(Report("bad"),
            "ERROR in action number 5\nof  Step Event0 for object <undefined>:\nbad\n"
            " at krl_Script_scr_move (line -1) - <unknown source line>\n");
}

TEST_F(ErrorReportTest, PositionHookSuppliesLineSourceAndFrameActionNumber) {
  // The hook lambda captures nothing, so it passes the context back through a static. The reset
  // keeps a pointer from an earlier run of the test from satisfying the check at the end.
  static VMExecContext* seen;
  seen = nullptr;
  Error_SetPositionHook([](VMExecContext* ctx, ErrorScriptPosition* out) {
    seen = ctx;
    out->codeName = "krl_Script_scr_move";
    out->line = 12;
    out->sourceLine = "x = y / z;";
    out->hasPositionTable = true;
    // Printed as it stands, with nothing added. It wins over the event's own action, which is 0
    // here and would have been reported as 1.
    out->frameActionNumber = 7;
    // The report owns the lines from here on; nothing frees them but it.
    out->stackCount = 2;
    out->stackLines = static_cast<char**>(QV_ALLOC(2 * sizeof(char*)));
    out->stackLines[0] = MemoryManager::StrDup("krl_Script_scr_move (line 12)");
    out->stackLines[1] = MemoryManager::StrDup("krl_Object_obj_a_Step_7 (line 3) - scr_move();");
  });
  CurrentEvent.type = EVENT_DRAW;
  CurrentEvent.object = 99;
  // The frame's name must not reach the report: the code name that the hook fills in takes its
  // place.
  Run("ignored", false);
  EXPECT_EQ(Report("division by zero"),
            "ERROR in action number 7\nof Draw Event for object <undefined>:\ndivision by zero\n"
            " at krl_Script_scr_move (line 12) - x = y / z;\n");
  EXPECT_EQ(seen, &ctx_);
}

TEST_F(ErrorReportTest, HeadlineIsCutAtItsBuffer) {
  std::string longName(40000, 'r');
  // The table borrows the characters of longName, so the report has to be made while this local is
  // alive. TearDown later drops the table without reading the name.
  roomNames_[0] = longName.c_str();
  CurrentEvent.type = EVENT_ROOM_CREATION;
  CurrentEvent.room = 0;
  std::string shown = Report("boom");
  std::string headline = "FATAL ERROR in Room Creation Code for room " + longName;
  // The fixed words take 43 characters, which leaves room for 32,723 of the 40,000 r's. The rest
  // of the name and the message "boom" are lost, and only a closing newline follows the cut.
  headline.resize(32766);
  ASSERT_EQ(shown.size(), headline.size() + 1);
  // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of more than 32,000
  // characters each.
  EXPECT_TRUE(shown == headline + "\n");
}

// The cut applies to the formatted message alone, before the headline is put round it, so the
// headline and the closing newline survive whole.
TEST_F(ErrorReportTest, MessageIsCutAt1023Characters) {
  CurrentEvent.object = 99;
  std::string message(3000, 'm');
  QVError("%s", message.c_str());
  EXPECT_EQ(LastShown(),
            "ERROR in action number 1\nof Create Event for object <undefined>:\n" + message.substr(0, 1023) + "\n");
}

TEST_F(ErrorReportTest, NullMessageIsEmpty) {
  CurrentEvent.object = 99;
  // Calls the report builder directly, past QVError's formatting, which is how a null message can
  // reach it. The headline is still shown, with an empty line where the message would be.
  BuildErrorReport(nullptr);
  EXPECT_EQ(LastShown(), "ERROR in action number 1\nof Create Event for object <undefined>:\n\n");
}

// ---- A shown error ends the game ------------------------------------------

TEST_F(ErrorReportTest, ShownErrorEndsTheGame) {
  // A key and a mouse button are held down so that the test can see the error clear the input
  // state.
  KeyboardState.down['W'] = 1;
  MouseState.button = 1;
  CurrentEvent.object = 99;
  testing::internal::CaptureStdout();
  QVError("Variable %s not set before reading it.", "hp");
  std::string out = testing::internal::GetCapturedStdout();

  const std::string report =
      "ERROR in action number 1\nof Create Event for object <undefined>:\nVariable hp not set before reading it.\n";
  // The console line is the prefix, the report and one more newline, so a report that ends in a
  // newline leaves a blank line behind it.
  EXPECT_EQ(out, "ERROR!!! :: " + report + "\n");
  EXPECT_EQ(LastShown(), report);
  EXPECT_TRUE(g_ErrorOccurred);
  EXPECT_TRUE(g_GameEnding);
  EXPECT_EQ(PendingRoomChange, -400);
  EXPECT_EQ(g_AudioState, kAudioShutDown);
  EXPECT_EQ(KeyboardState.down['W'], 0);
  EXPECT_EQ(MouseState.button, 0);
  EXPECT_FALSE(g_ErrorFlag);  // the flag is for suppressed errors
}

TEST_F(ErrorReportTest, SecondErrorWhileEndingShowsNothing) {
  QVError("first");
  std::string first = LastShown();
  // A marker: a second error that was processed would overwrite it with -400, as the first one
  // did.
  PendingRoomChange = 3;
  testing::internal::CaptureStdout();
  QVError("second");
  // QVError and ShowRuntimeError are both tried, because a caller can reach the show without going
  // through QVError.
  ShowRuntimeError("third");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(LastShown(), first);
  EXPECT_EQ(PendingRoomChange, 3);
  EXPECT_EQ(g_AudioState, kAudioShutDown);
}

int g_dialogRuns = 0;
int g_quitPosts = 0;
std::string g_dialogTextSeen;
bool g_ignoreSeen = true;

// The dialog's text and the state of its Ignore button are read while it runs, and Abort is then
// pressed. Command answering true is the sign that the dialog should close. The lambdas capture
// nothing, so they count through the globals above.
ErrorWindowHost CountingWindowHost() {
  ErrorWindowHost host;
  host.runDialog = [] {
    ++g_dialogRuns;
    g_dialogTextSeen = CodeErrorDialog::Text();
    g_ignoreSeen = CodeErrorDialog::IgnoreVisible();
    EXPECT_TRUE(CodeErrorDialog::Command(CodeErrorDialog::IDC_ABORT));
  };
  host.postQuit = [] { ++g_quitPosts; };
  return host;
}

TEST_F(ErrorReportTest, DialogOpensOnlyWithAWindowAndErrorsSwitchedOn) {
  struct Case {
    bool headless, dialogEnabled;
    int dialogs;
  };
  const Case cases[] = {{false, true, 1}, {true, true, 0}, {false, false, 0}, {true, false, 0}};
  for (const Case& c : cases) {
    g_dialogRuns = g_quitPosts = 0;
    // Starts as true so that a false afterwards shows the dialog really ran and reported Ignore as
    // hidden.
    g_ignoreSeen = true;
    Error_SetWindowHost(CountingWindowHost());
    g_Headless = c.headless;
    g_ErrorDialogEnabled = c.dialogEnabled;
    // The round before has ended the game, and a further error would then be ignored, so the state
    // is put back before each show.
    g_GameEnding = false;
    PendingRoomChange = kRoomChangeNone;
    // All rounds show the same text, so a string left from the last round would hide a show that
    // stored nothing. The pointer is cleared after the release so that it cannot be used or
    // released again.
    ReleaseRefStringSafe(g_ErrorLast);
    g_ErrorLast = nullptr;
    testing::internal::CaptureStdout();
    ShowRuntimeError("line one\nline two");
    std::string out = testing::internal::GetCapturedStdout();

    SCOPED_TRACE(testing::Message() << "headless " << c.headless << " dialog " << c.dialogEnabled);
    EXPECT_EQ(g_dialogRuns, c.dialogs);
    if (c.dialogs != 0) {
      // Only the dialog's copy gets the separator and CR LF line ends. The console line and
      // g_ErrorLast keep the text as it was passed in.
      EXPECT_EQ(g_dialogTextSeen, "\r\n___________________________________________\r\nline one\r\nline two");
      EXPECT_FALSE(g_ignoreSeen);
    }
    // Everything but the dialog happens either way.
    EXPECT_EQ(out, "ERROR!!! :: line one\nline two\n");
    EXPECT_EQ(LastShown(), "line one\nline two");
    EXPECT_TRUE(g_GameEnding);
    EXPECT_EQ(PendingRoomChange, -400);
    // The quit is posted once in each round, headless or not, so it does not depend on the dialog
    // having run.
    EXPECT_EQ(g_quitPosts, 1);
  }
}

TEST_F(ErrorReportTest, WithoutAWindowTheDialogTextGoesToStandardError) {
  // SetUp left the window host empty, so the game counts as having a window but there is no dialog
  // to run. That combination sends the text to standard error.
  g_Headless = false;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  ShowRuntimeError("oops");
  // The console line is captured only to keep it out of the test's output; its content is not
  // checked here.
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Code Error"), std::string::npos) << err;
  EXPECT_NE(err.find("___________________________________________\r\noops"), std::string::npos) << err;
}

// ---- Suppression --------------------------------------------------------------

TEST_F(ErrorReportTest, SuppressedErrorsOnlyRaiseTheFlag) {
  testing::internal::CaptureStdout();
  {
    ErrorSuppressScope quiet;
    EXPECT_FALSE(g_ErrorFlag);
    QVError("not a number: %s", "abc");
    EXPECT_TRUE(g_ErrorFlag);
    {
      ErrorSuppressScope inner;
      // Entering a nested scope does not clear the flag: the error raised in the outer scope is
      // still visible here.
      EXPECT_TRUE(g_ErrorFlag);
      g_ErrorFlag = false;
    }
    EXPECT_TRUE(g_ErrorSuppressed);
    EXPECT_TRUE(g_ErrorFlag);  // the inner scope put the outer state back
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(g_ErrorSuppressed);
  // Leaving the scope puts back the flag from before it, so code that wants to know whether an
  // error was suppressed must read g_ErrorFlag while the scope is still open.
  EXPECT_FALSE(g_ErrorFlag);
  EXPECT_FALSE(g_ErrorOccurred);
  EXPECT_FALSE(g_GameEnding);
  EXPECT_EQ(g_ErrorLast, nullptr);
  EXPECT_EQ(PendingRoomChange, kRoomChangeNone);
  EXPECT_EQ(g_AudioState, kAudioRunning);
}

TEST_F(ErrorReportTest, SuppressedShowSkipsOnlyTheConsoleLine) {
  // The unhandled-exception path may show while reporting is suppressed.
  g_ErrorSuppressed = true;
  testing::internal::CaptureStdout();
  // QVError stops at suppression, but the show itself does not: it still records the text and ends
  // the game, and leaves out just the console output.
  ShowRuntimeError("fatal");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  g_ErrorSuppressed = false;
  EXPECT_EQ(LastShown(), "fatal");
  EXPECT_TRUE(g_ErrorOccurred);
  EXPECT_TRUE(g_GameEnding);
}

TEST_F(ErrorReportTest, SuppressedVMErrorAbandonsTheBlock) {
  Run("krl_Script_scr_loop", false);
  // Places the execution at position 8 of a body of length 64 with a stack depth of 3, so that
  // each value has to move for the checks below to pass.
  ctx_.pc = 8;
  body_.length = 64;
  ctx_.depth = 3;
  {
    ErrorSuppressScope quiet;
    VMError(&ctx_, "DoAdd :1: illegal array use");
    EXPECT_TRUE(g_ErrorFlag);
  }
  // The position is moved to the body's end and the stack depth is cleared, so the block has
  // nothing left to execute once VMError returns to it.
  EXPECT_EQ(ctx_.pc, 64);
  EXPECT_EQ(ctx_.depth, 0);
  EXPECT_FALSE(g_GameEnding);
}

TEST_F(ErrorReportTest, VMErrorShowsTheReportThenExits) {
  CurrentEvent.object = 99;
  // The trap turns the exit into an ExitCalled exception, which lets the test carry on and look at
  // the exit code and the console text.
  test::ExitTrap trap;
  testing::internal::CaptureStdout();
  try {
    // The context may be null. No code is running either, so the expected report ends after the
    // message, without a location line.
    VMError(nullptr, "DoMul :%d: illegal pointer use", 2);
    ADD_FAILURE() << "VMError returned";
  } catch (const test::ExitCalled& e) {
    EXPECT_EQ(e.code, -1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR!!! :: ERROR in action number 1\nof Create Event for object <undefined>:\n"
            "DoMul :2: illegal pointer use\n\n");
  EXPECT_TRUE(g_ErrorFlag);  // VMError always raises it
}

// Runs the real exit in a child process, with no trap in place. The parent sees 255 because only
// the low eight bits of the exit status -1 are kept.
TEST(ErrorReportDeathTest, VMErrorEndsTheProcessWithMinusOne) {
  // The threadsafe style starts the test program afresh for the child instead of only forking, so
  // threads in the parent cannot disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        g_Headless = true;
        VMError(nullptr, "DoRet: corrupt frame");
      },
      testing::ExitedWithCode(255), "");
}

// ---- Thrown reports -------------------------------------------------------

struct ThrownReport {
  // Holds copies as std::string, because the exception is read after the unwinding has left the
  // reporter's stack frames, where the info's pointers may no longer be valid.
  std::string message, report, codeName;
  int32_t line;
  CInstance* self;
  int32_t stackCount;
};

TEST_F(ErrorReportTest, ThrowerReceivesTheReportInsteadOfTheShow) {
  Error_SetThrower([](RuntimeErrorThrowInfo& info) {
    ThrownReport r{info.message, info.report, info.codeName, info.line, info.self, info.stackCount};
    throw r;
  });
  CurrentEvent.object = 99;
  try {
    QVError("index %d out of range", 9);
    ADD_FAILURE() << "QVError returned";
  } catch (const ThrownReport& r) {
    EXPECT_EQ(r.message, "index 9 out of range");
    EXPECT_EQ(r.report, "ERROR in action number 1\nof Create Event for object <undefined>:\nindex 9 out of range\n");
    // With no code running the name is a placeholder and the line is -1. The name has to be
    // non-null, since the thrower builds a std::string from it.
    EXPECT_EQ(r.codeName, "unknown");
    EXPECT_EQ(r.line, -1);
    EXPECT_EQ(r.self, nullptr);
    EXPECT_EQ(r.stackCount, 0);
  }
  // The throw leaves QVError before the show, so the game goes on and no text is recorded. Ending
  // the game is then up to whoever catches the exception.
  EXPECT_FALSE(g_GameEnding);
  EXPECT_EQ(g_ErrorLast, nullptr);
}

TEST_F(ErrorReportTest, StackLinesTheThrowerLeavesAreFreed) {
  // Leak checking proves the lines the thrower did not take are freed.
  Error_SetPositionHook([](VMExecContext*, ErrorScriptPosition* out) {
    out->codeName = "krl_Script_scr_a";
    out->line = 4;
    out->stackCount = 3;
    out->stackLines = static_cast<char**>(QV_ALLOC(3 * sizeof(char*)));
    for (int i = 0; i < 3; ++i) out->stackLines[i] = MemoryManager::StrDup("frame");
  });
  Error_SetThrower([](RuntimeErrorThrowInfo& info) {
    ASSERT_EQ(info.stackCount, 3);
    EXPECT_EQ(std::string(info.codeName), "krl_Script_scr_a");
    EXPECT_EQ(info.line, 4);
    MemoryManager::Free(info.stackLines[1]);  // takes one of them
    info.stackLines[1] = nullptr;
    throw std::runtime_error("thrown");
  });
  Run("krl_Script_scr_a", false);
  // The address of an int stands in for an instance, so it may be passed along but nothing may
  // read through it.
  ctx_.self = reinterpret_cast<CInstance*>(&lineTableRecord_);
  EXPECT_THROW(QVError("boom"), std::runtime_error);
}

// ---- Off the main thread ---------------------------------------------------

TEST_F(ErrorReportTest, WorkerThreadErrorIsLoggedAndReturns) {
  // An exception that escaped the worker's function would end the whole process through
  // std::terminate, so a worker's error has to return to its caller even with a thrower installed.
  Error_SetThrower([](RuntimeErrorThrowInfo&) { throw std::runtime_error("must not throw on a worker"); });
  testing::internal::CaptureStdout();
  bool returned = false;
  std::thread worker([&] {
    QVError("JobManager::ReleaseTaskToken() - token %d doesn't exist\n", 7);
    returned = true;
  });
  // The join comes before the captured text and the returned flag are read, so the worker has
  // finished writing both.
  worker.join();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(returned);
  EXPECT_NE(out.find("JobManager::ReleaseTaskToken() - token 7 doesn't exist"), std::string::npos) << out;
  // A worker's error leaves the game state alone: it is logged, but it neither raises the flag nor
  // ends the game.
  EXPECT_FALSE(g_ErrorFlag);
  EXPECT_FALSE(g_GameEnding);
}

// ---- Error console --------------------------------------------------------

TEST(ErrorConsolePrintf, WritesToTheErrorConsoleCutAt1023) {
  std::string text(2000, 'e');
  testing::internal::CaptureStdout();
  ErrorConsolePrintf("%s", text.c_str());
  // A null format prints nothing, so the captured output is still exactly the 1023 characters of
  // the first call.
  ErrorConsolePrintf(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), text.substr(0, 1023));
}

// ---- Dialog -------------------------------------------------------------------

TEST(ErrorDialogText, LineEndsBecomeCrLfAndTabsSevenBlanks) {
  const std::string sep = "\r\n___________________________________________\r\n";
  struct Case {
    const char* text;
    std::string shown;
  };
  // CR LF and LF CR each count as one line end, while two equal characters count as two: "a\n\rb"
  // gives one break and "a\r\rb" gives two. Empty and null text still get the separator.
  const Case cases[] = {
      {"a\r\nb\tc", sep + "a\r\nb       c"},
      {"a\n\rb", sep + "a\r\nb"},
      {"a\r\rb", sep + "a\r\n\r\nb"},
      {"a\n\nb\r", sep + "a\r\n\r\nb\r\n"},
      {"", sep},
      {nullptr, sep},
  };
  for (const Case& c : cases) {
    // The returned text belongs to the caller and goes back through MemoryManager::Free.
    char* shown = Error_BuildDialogText(c.text);
    EXPECT_EQ(std::string(shown), c.shown) << (c.text ? c.text : "(null)");
    MemoryManager::Free(shown);
  }
}

TEST(ErrorDialogText, ManyTabsFit) {
  // Seven blanks per tab outgrow a buffer of twice the text's length.
  std::string tabs(1000, '\t');
  char* shown = Error_BuildDialogText(tabs.c_str());
  // The separator is 47 characters long, 43 underscores between two CR LF pairs, and 1000 tabs at
  // seven blanks each make the 7000.
  EXPECT_EQ(std::strlen(shown), 47 + 7000u);
  MemoryManager::Free(shown);
}

std::string g_clipboard;
std::vector<std::string> g_steps;

TEST_F(ErrorReportTest, DialogButtonsCopyClearAndAbort) {
  ErrorWindowHost host;
  host.setClipboard = [](const char* text) { g_clipboard = text; };
  host.runDialog = [] {
    using namespace CodeErrorDialog;
    g_steps.push_back(Text());
    EXPECT_FALSE(Command(IDC_COPY));
    g_steps.push_back(g_clipboard);
    EXPECT_FALSE(Command(IDC_CLEAR));
    g_steps.push_back(Text());
    // The marker shows that copying after a clear really writes: the dialog then shows a single
    // blank, but the clipboard receives an empty string.
    g_clipboard = "untouched";
    EXPECT_FALSE(Command(IDC_COPY));
    g_steps.push_back(g_clipboard);
    EXPECT_FALSE(Command(IDC_TEXT));
    EXPECT_TRUE(Command(IDC_ABORT));
  };
  Error_SetWindowHost(host);
  // The vector is global, so it is emptied here to keep the count of four right when the test is
  // repeated in one process.
  g_steps.clear();
  ErrorDialog("bad\tthing");
  const std::string shown = "\r\n___________________________________________\r\nbad       thing";
  // Asserted rather than expected, because the checks below index the vector and would read past
  // its end if the dialog had not run.
  ASSERT_EQ(g_steps.size(), 4u);
  EXPECT_EQ(g_steps[0], shown);
  EXPECT_EQ(g_steps[1], shown);
  EXPECT_EQ(g_steps[2], " ");
  EXPECT_EQ(g_steps[3], "");
}

TEST_F(ErrorReportTest, AConnectedDebuggerPausesInsteadOfTheDialog) {
  static std::string offered;
  static int32_t pauseState;
  static int32_t stepMode;
  DebuggerServices services;
  services.pauseLoop = [] {
    // The state is recorded inside the loop because currentError is null again once ErrorDialog
    // has returned. "(none)" would mean a pause without an error text, as opposed to "(not
    // paused)", where the loop never ran.
    offered = DebuggerState.currentError != nullptr ? DebuggerState.currentError : "(none)";
    pauseState = DebuggerState.pauseState;
    stepMode = DebuggerState.stepMode;
    return true;
  };
  Debug_SetServices(services);
  // A server with nobody logged in could never resume the game: the dialog shows.
  for (const bool connected : {true, false}) {
    offered = "(not paused)";
    int marker = 0;
    // Any non-null address counts as an attached debugger here. It points to a local of this
    // round, so it is cleared before the round ends.
    DebuggerState.attached = &marker;
    DebuggerState.connected = connected;
    // A step is left in progress so that the pause loop can see the error cancel it.
    DebuggerState.stepMode = DEBUG_STEP_OVER;
    g_dialogRuns = 0;
    Error_SetWindowHost(CountingWindowHost());
    ErrorDialog("halt");
    DebuggerState.attached = nullptr;
    DebuggerState.connected = false;
    if (connected) {
      EXPECT_EQ(g_dialogRuns, 0);
      EXPECT_EQ(offered, "\r\n___________________________________________\r\nhalt");
      EXPECT_EQ(pauseState, -1);
      EXPECT_EQ(stepMode, DEBUG_STEP_NONE) << "an error ends a step";
    } else {
      EXPECT_EQ(g_dialogRuns, 1);
      EXPECT_EQ(offered, "(not paused)");
    }
    EXPECT_EQ(DebuggerState.currentError, nullptr);
    DebuggerState.pauseState = 0;
    DebuggerState.stepMode = DEBUG_STEP_NONE;
  }
  Debug_SetServices({});
}

TEST_F(ErrorReportTest, ErrorDuringTheDialogKeepsTheOuterText) {
  static std::string outerAfter;
  ErrorWindowHost host;
  host.runDialog = [] {
    static int depth = 0;
    // The inner ErrorDialog runs this same lambda at depth 2, where outerAfter briefly gets the
    // inner text. The outer call writes it last, after the inner dialog has closed, so the final
    // value shows whether the outer text came back.
    if (++depth == 1) ErrorDialog("inner");
    outerAfter = CodeErrorDialog::Text();
    --depth;
  };
  Error_SetWindowHost(host);
  ErrorDialog("outer");
  EXPECT_EQ(outerAfter, "\r\n___________________________________________\r\nouter");
}

TEST(ReportTextBuilder, GrowsByDoublingSoALongReportIsLinear) {
  ReportTextBuilder b;
  EXPECT_TRUE(b.IsValid());
  EXPECT_EQ(b.Capacity(), 102400u);
  EXPECT_STREQ(b.Text(), "");
  std::string piece(20000, 'p');  // cut to 16,383 per Printf
  std::string expected;
  for (int i = 0; i < 6; ++i) {
    b.Printf("%s", piece.c_str());
    expected.append(16383, 'p');
  }
  EXPECT_EQ(b.Capacity(), 102400u);  // 98,298 + 16,383 + 2 would reach it next
  b.Printf("%s", piece.c_str());
  expected.append(16383, 'p');
  // The seventh piece would need 98,298 + 16,383 = 114,681 characters, more than 102,400, so the
  // buffer doubles once, to 204,800, and keeps what it already held.
  EXPECT_EQ(b.Capacity(), 2u * 102400u);
  b.Printf("-%d-", 42);
  expected += "-42-";
  EXPECT_EQ(b.Length(), expected.size());
  EXPECT_EQ(std::string(b.Text()), expected);

  // Eight megabytes of short lines (a report of a very deep call stack)
  // take a handful of growths, not one per kilobyte.
  ReportTextBuilder lines;
  int growths = 0;
  uint32_t capacity = lines.Capacity();
  for (int i = 0; i < 160000; ++i) {
    lines.Printf("krl_Script_recurse (line %d) - recurse(n + 1);\n", i % 1000);
    if (lines.Capacity() != capacity) ++growths;
    capacity = lines.Capacity();
    // The length must stay strictly below the capacity, which leaves room for the terminating
    // zero.
    ASSERT_LT(lines.Length(), lines.Capacity());
  }
  EXPECT_GT(lines.Length(), 7000000u);
  // The lines add up to 7,662,400 characters. Six doublings reach 6,553,600 and the seventh
  // 13,107,200, so seven are enough, where growing by a fixed small step would take thousands.
  EXPECT_LE(growths, 8);
}

}  // namespace

namespace {

TEST_F(ErrorReportTest, CorruptFrameStopsBeforeAnyReport) {
  Run("krl_Script_scr_bad", false);
  VMFrame frame{};
  frame.mark = 0x12345678;
  frame.name = frame_.name;  // the running function's name is its frame's
  // Replaces the intact frame that Run set up with one whose mark is wrong. QVError must then exit
  // before it records a text or ends the game.
  ctx_.frame = &frame;
  test::ExitTrap trap;
  testing::internal::CaptureStderr();
  EXPECT_THROW(QVError("boom"), test::ExitCalled);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_ErrorLast, nullptr);
  EXPECT_FALSE(g_GameEnding);

  // Only the mark changes between the two attempts, so it alone decides whether a report is made.
  // This frame has no code record, which is why the location line carries no line number.
  frame.mark = VM_FRAME_MARK;  // an intact frame reports normally
  EXPECT_EQ(Report("boom"),
            "ERROR in action number 1\nof Create Event for object <undefined>:\nboom\nat krl_Script_scr_bad\n");
}

TEST_F(ErrorReportTest, BreakOnErrorWithoutANativeDebuggerStillShowsTheDialog) {
  g_ErrorBreakOnError = true;
  g_dialogRuns = 0;
  Error_SetWindowHost(CountingWindowHost());
  ErrorDialog("x");
  EXPECT_EQ(g_dialogRuns, 1);
}

// The foundation reports through its sink: the reporter installs it before
// main, runtime errors become QVError reports and console text reaches the
// consoles.
TEST(FoundationReportTest, RuntimeErrorsReachTheReporterAndConsoleTextTheConsoles) {
  {
    // Without suppression the runtime error would be shown and end the game for the tests after
    // this one; inside the scope it just raises the flag.
    ErrorSuppressScope suppress;
    platform::Report(platform::ReportKind::kRuntimeError, "token %d doesn't exist\n", 7);
    EXPECT_TRUE(g_ErrorFlag);
  }
  test::ConsoleCapture console;
  platform::Report(platform::ReportKind::kErrorConsole, "error console %d\n", 1);
  platform::Report(platform::ReportKind::kReleaseConsole, "release console\n");
  // The two kinds are expected in one captured text, in the order they were reported and with no
  // prefix added.
  EXPECT_EQ(console.Text(), "error console 1\nrelease console\n");
}

}  // namespace
