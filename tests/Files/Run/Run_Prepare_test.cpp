// Game preparation after the package is read: its progress lines, the
// options it applies and the stop when the scripts or the sequences cannot
// be prepared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Host/Dialog/MessageBox.h"
#include "support/PackageFixture.h"

namespace {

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
    host::SetMessageBoxHook(previousBox_);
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
  for (bool shown : {false, true}) {
    GameOptions.showCursor = shown;
    EXPECT_TRUE(PrepareGame());
    EXPECT_EQ(MainWindowCursor(), shown ? 0 : -1);
  }
}

TEST_F(Prepare, ScriptsThatCannotBePreparedStopThePreparation) {
  test::PackageWriter w;
  w.omitCodeChunk();
  w.addEmptyScript();
  w.addScriptText("krl_Script_first", "first text");
  ASSERT_TRUE(Load(w));
  console_.Clear();
  EXPECT_FALSE(PrepareGame());
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Failed to compile the scripts."}));
  EXPECT_EQ(Console().find("Finished PrepareGame()"), std::string::npos);
}

TEST_F(Prepare, ASequencePlayingAMissingSequenceStopsThePreparation) {
  ASSERT_TRUE(Load(test::PackageWriter()));
  CSequence* outer = Sequence_New(&g_Sequences);
  CSequence* inner = Sequence_New(&g_Sequences);
  ASSERT_NE(inner, nullptr);
  auto* played = new CSequenceTrack(7, "SequenceTrack");
  played->m_playedSequences = {inner->m_index, outer->m_index};
  auto* group = new CSequenceTrack(11, "GroupTrack");
  group->m_subTracks = {played};
  outer->m_tracks = {group};
  // Itself and another that exists: prepared.
  EXPECT_TRUE(PrepareGame());
  EXPECT_TRUE(boxes_.empty());
  // One level down, a sequence the table does not hold.
  played->m_playedSequences.push_back(inner->m_index + 5);
  console_.Clear();
  EXPECT_FALSE(PrepareGame());
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Failed to prepare Sequences"}));
  EXPECT_EQ(Console().find("Finished PrepareGame()"), std::string::npos);
  Sequence_FreeAll();
}

}  // namespace
