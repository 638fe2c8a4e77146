// Game preparation after the package is read: its progress lines, the
// options it applies, the stop when the scripts cannot be prepared and the
// binding of the sequences' functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "support/SequenceChunkWriter.h"
#include "Host/Dialog/MessageBox.h"
#include "support/PackageFixture.h"

namespace {

// Message boxes are caught by a hook and their texts kept in boxes_, so a failed preparation can
// be checked without a dialog waiting for an answer.
class Prepare : public test::PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    previousBox_ = host::SetMessageBoxHook([this](const char* text, const char*, uint32_t) {
      boxes_.push_back(text);
      return 1;
    });
  }
  void TearDown() override {
    // The hook holds this fixture's address and must be gone before the fixture is.
    host::SetMessageBoxHook(previousBox_);
    // PrepareGame may have hidden the cursor, which is process-wide state.
    Window_SetCursor(0);
    PackageFixture::TearDown();
  }
  std::vector<std::string> boxes_;
  host::MessageBoxHook previousBox_;
};

TEST_F(Prepare, APackageWithoutScriptsLogsEveryStepAndSucceeds) {
  ASSERT_TRUE(Load(test::PackageWriter()));
  console_.Clear();
  EXPECT_TRUE(PrepareGame());
  const std::string text = Console();
  // Each search starts where the last line was found, so the lines must come in this order, though
  // other output may stand between them.
  size_t at = 0;
  for (const char* line : {"Audio_Init()\n", "Game_Prepare()\n", "Script_Prepare() \n", "TimeLine_Prepare() \n",
                           "Object_Prepare() \n", "Room_Prepare() \n", "Finished PrepareGame() \n"}) {
    at = text.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in\n" << text;
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Prepare, TheCursorFollowsTheOptions) {
  ASSERT_TRUE(Load(test::PackageWriter()));
  // Hidden comes first and shown second, so the second pass also proves that preparing again
  // brings a hidden cursor back.
  for (bool shown : {false, true}) {
    GameOptions.showCursor = shown;
    EXPECT_TRUE(PrepareGame());
    EXPECT_EQ(MainWindowCursor(), shown ? 0 : -1);
  }
}

TEST_F(Prepare, ScriptsThatCannotBePreparedStopThePreparation) {
  test::PackageWriter w;
  // The package holds script text but no compiled code, which leaves nothing to run and must end
  // the preparation with one message box.
  w.omitCodeChunk();
  w.addEmptyScript();
  w.addScriptText("krl_Script_first", "first text");
  ASSERT_TRUE(Load(w));
  console_.Clear();
  EXPECT_FALSE(PrepareGame());
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Failed to compile the scripts."}));
  EXPECT_EQ(Console().find("Finished PrepareGame()"), std::string::npos);
}

TEST_F(Prepare, TheSequencesEventAndMomentFunctionsAreBoundLast) {
  test::PackageWriter w;
  // addCode returns the index of the code entry, which the script record stores; that link is what
  // lets the name scr_step be resolved later.
  w.addScript("scr_step", static_cast<uint32_t>(w.addCode("scr_step", {})));
  test::SequenceDesc s;
  // One pair can be bound, one names a function that does not exist and one has a real function
  // under the number -1. All three are counted on loading, but they need not all end in a bound
  // method.
  s.events = {{3, "scr_step"}, {4, "no_such_function"}, {-1, "scr_step"}};
  test::KeyDesc named, unknown;
  named.start = 2;
  named.channels.push_back({});
  named.channels.back().text = "scr_step";
  unknown.start = 4;
  unknown.channels.push_back({});
  unknown.channels.back().text = "no_such_function";
  s.moments = {named, unknown};
  test::WriteSequenceChunk(w, {s});
  ASSERT_TRUE(Load(w));
  CSequence* sequence = g_Sequences.Get(0);
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(sequence->m_eventFunctionCount, 3u);
  const RValue* before = QVObjectBase::FindMember(sequence, "event_step");
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(GetRValueKind(before), VALUE_REAL) << "-1 until the preparation";
  console_.Clear();
  EXPECT_TRUE(PrepareGame());
  EXPECT_TRUE(boxes_.empty());
  // Looked up afresh, because the preparation is expected to have changed the member from the
  // number -1 to a method.
  const RValue* step = QVObjectBase::FindMember(sequence, "event_step");
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(GetRValueKind(step), VALUE_OBJECT) << "a method";
  for (const char* unbound : {"event_step_begin", "event_create"}) {
    const RValue* v = QVObjectBase::FindMember(sequence, unbound);
    ASSERT_NE(v, nullptr) << unbound;
    EXPECT_EQ(GetRValueKind(v), VALUE_REAL) << unbound;
    // An event without a usable function keeps the number -1, the same value it had before the
    // preparation.
    EXPECT_EQ(v->val, -1.0) << unbound;
  }
  ASSERT_EQ(sequence->m_momentKeyframes->count, 2);
  // The expected kinds follow the order of the moments: the first names scr_step and becomes a
  // method, the second names a missing function and stays a number.
  const uint32_t kinds[2] = {VALUE_OBJECT, VALUE_REAL};
  for (int32_t k = 0; k < 2; ++k) {
    auto* moment = static_cast<SequenceMomentKeyframeData*>(
        Keyframe_GetFirstChannel(sequence->m_momentKeyframes->keys[k])->value);
    EXPECT_EQ(moment->functionName, nullptr) << "the name is freed either way";
    const RValue* event = QVObjectBase::FindMember(moment, "event");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(GetRValueKind(event), kinds[k]) << k;
  }
  const std::string text = Console();
  EXPECT_LT(text.find("Room_Prepare() \n"), text.find("Finished PrepareGame() \n"));
}

}  // namespace
