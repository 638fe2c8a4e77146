#include "Files/IO/IO_Record.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/IO/IO_RawInput.h"
#include "support/ConsoleCapture.h"
#include "support/ScratchFolder.h"

namespace {

TEST(IO_Init, OpensTheRecordingOrPlaybackFilePlaybackWinning) {
  test::ScratchFolder dir;
  test::ConsoleCapture console;
  const std::string rec = dir.Path("a.rec");
  KeyboardState.down[65] = 1;
  g_TouchPointers[3].state = kTouchPointerInUse;
  IO_Init(rec.c_str(), true, false);
  EXPECT_EQ(KeyboardState.down[65], 0);  // the input state starts clear
  EXPECT_EQ(g_TouchPointers[3].state, 0u);
  EXPECT_TRUE(g_InputRecord.recording);
  EXPECT_FALSE(g_InputRecord.playback);
  ASSERT_NE(g_InputRecord.file, nullptr);
  EXPECT_TRUE(std::filesystem::exists(rec));
  IO_Shutdown();
  EXPECT_EQ(g_InputRecord.file, nullptr);

  // Both asked for: the file is played back and nothing is recorded.
  IO_Init(rec.c_str(), true, true);
  EXPECT_TRUE(g_InputRecord.playback);
  EXPECT_FALSE(g_InputRecord.recording);
  IO_Shutdown();

  // A playback file that is not there: not reported, and playback stays on,
  // so the steps take no live input.
  const std::string missing = dir.Path("none.rec");
  IO_Init(missing.c_str(), false, true);
  EXPECT_EQ(g_InputRecord.file, nullptr);
  EXPECT_TRUE(g_InputRecord.playback);
  EXPECT_EQ(console.All(), "");
  EXPECT_FALSE(std::filesystem::exists(missing));
  IO_Update();
  IO_KeyDown(65, false);
  IO_Update();
  EXPECT_EQ(KeyboardState.down[65], 0) << "live input was sampled";
  IO_Shutdown();
  IO_ResetRaw();
  IO_Clear();

  // A record file that cannot be made: not reported, nothing written.
  const std::string unmade = dir.Path("no/such/folder/a.rec");
  IO_Init(unmade.c_str(), true, false);
  EXPECT_EQ(g_InputRecord.file, nullptr);
  IO_Update();
  EXPECT_EQ(console.All(), "");
  IO_Shutdown();

  IO_Init(nullptr, false, false);
  EXPECT_EQ(g_InputRecord.file, nullptr);
}

TEST(IO_Init, SixtyRecordedStepsAreSixtyRecords) {
  test::ScratchFolder dir;
  const std::string rec = dir.Path("sixty.rec");
  IO_Init(rec.c_str(), true, false);
  for (int step = 0; step < 60; ++step) IO_Update();
  IO_Shutdown();
  EXPECT_EQ(std::filesystem::file_size(rec), 308760u);
  IO_ResetUpdate();
}

// A played record's mouse is the mouse's window position and device 0's,
// wherever the live cursor is.
TEST(IO_Init, APlayedRecordPlacesTheMouseInTheWindowAndOnDeviceZero) {
  test::ScratchFolder dir;
  const std::string rec = dir.Path("mouse.rec");
  IO_Init(rec.c_str(), true, false);
  RawInput.mouseX = 30;
  RawInput.mouseY = 40;
  IO_Update();
  IO_Shutdown();
  IO_ResetUpdate();

  IO_Init(rec.c_str(), false, true);
  RawInput.mouseX = MouseWindowX[0] = g_TouchDevices[0].x = 5;
  RawInput.mouseY = MouseWindowY[0] = g_TouchDevices[0].y = 6;
  IO_Update();
  EXPECT_EQ(MouseWindowX[0], 30);
  EXPECT_EQ(MouseWindowY[0], 40);
  EXPECT_EQ(g_TouchDevices[0].x, 30);
  EXPECT_EQ(g_TouchDevices[0].y, 40);
  IO_Shutdown();
  IO_ResetUpdate();
  IO_ResetRaw();
  IO_Clear();
}

TEST(TouchPointers, TheSnapshotIsTheTableAtTheStartOfTheFrame) {
  IO_ClearTouchPointers();
  g_TouchPointers[0] = {kTouchPointerInUse, 10, 20, 0, 7};
  IO_SnapshotTouchPointers();
  g_TouchPointers[0].x = 99;  // a message after the copy
  EXPECT_EQ(g_TouchPointerSnapshot[0].x, 10);
  EXPECT_EQ(g_TouchPointerSnapshot[0].id, 7u);
  IO_ClearTouchPointers();
  EXPECT_EQ(g_TouchPointerSnapshot[0].state, 0u);
}

}  // namespace
