/*
 * Checks two parts of start-up: the event that tells the game whether audio runs, and the early
 * initialisation of runner-wide state. The audio case posts events, lets the async queue deliver
 * them to Record and compares the copied texts. The initialisation case spoils several globals,
 * runs RunnerEarlyInit twice and expects defaults, new stores and no doubled table entries.
 */
#include "Files/Room/Room_LayerElements.h"
#include "Files/Run/Run_Startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Graphics/Graphics_Circle.h"
#include "Files/Graphics/Graphics_ImageBundle.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Run/Run_Window.h"
#include "Files/ScriptObject/ObjectModelNames.h"
#include "Files/Sound/Audio_Interface.h"
#include "support/AudioLayerGuard.h"
#include "Files/Support/Support_Various.h"
#include "Files/Time/TimeSource.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "support/ScratchFolder.h"
#include "support/StateGuard.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"

namespace {

struct Seen {
  int32_t subtype;
  std::string eventType, status;
};
std::vector<Seen>& Delivered() {
  static std::vector<Seen> seen;
  return seen;
}

std::string Text(CDsMap* map, const char* key) {
  DsMapPair* p = map != nullptr ? map->FindString(key) : nullptr;
  if (p == nullptr || GetRValueKind(&p->value) != VALUE_STRING || p->value.pRefString == nullptr) return "<none>";
  return p->value.pRefString->Text();
}

void Record(int32_t subtype) {
  // The texts are copied during delivery, because the test frees the data structures before it
  // looks at them.
  CDsMap* map = FindDsMap(g_CurrentAsyncMap);
  Delivered().push_back({subtype, Text(map, "event_type"), Text(map, "status")});
}

TEST(AudioStatusEvent, TellsTheGameWhetherAudioRuns) {
  test::AudioLayerGuard audio;
  Delivered().clear();
  SetAsyncEventDispatcher(&Record);
  g_NoAudio = true;
  Audio_PostSystemStatusEvent();
  g_NoAudio = false;
  g_AudioState = kAudioRunning;  // the library answers that it is there
  Audio_PostSystemStatusEvent();
  // Delivers both posts in the order they were made, so entry 0 is the one posted without audio.
  ProcessAsyncRequests();
  SetAsyncEventDispatcher(nullptr);
  DataStructures_FreeAll();
  ASSERT_EQ(Delivered().size(), 2u);
  EXPECT_EQ(Delivered()[0].subtype, 75);
  EXPECT_EQ(Delivered()[0].eventType, "audio_system_status");
  EXPECT_EQ(Delivered()[0].status, "unavailable");
  EXPECT_EQ(Delivered()[1].status, "available");
}

TEST(RunnerEarlyInit, EachPassStartsFromFreshRunnerWideState) {
  test::ScratchFolder scratch;
  test::StateGuard guard;
  // These values differ from the defaults, so a reset that is skipped shows below.
  g_CirclePrecision = 3;
  g_DeviceMouseRecords[5].active = 1;
  g_DeviceMouseActiveCount = 2;
  g_TouchPointers[9].state = kTouchPointerInUse;
  ChangedInstances.count = 0;
  g_PendingDepthChanges.count = 0;
  ASSERT_TRUE(RunnerEarlyInit());
  EXPECT_NE(g_ImageBundle.table, nullptr);
  EXPECT_EQ(g_CirclePrecision, 24);
  EXPECT_FLOAT_EQ(g_CircleCos[0], 1.0f);
  EXPECT_EQ(g_DeviceMouseRecords[5].active, 0);
  EXPECT_EQ(g_DeviceMouseActiveCount, 0);
  EXPECT_EQ(g_TouchPointers[9].state, 0u);
  ASSERT_NE(g_TimeSourceManager, nullptr);
  ASSERT_NE(g_ObjectModelNameMap, nullptr);
  EXPECT_EQ(g_ObjectModelNameMap->capacity, 8);
  EXPECT_EQ(g_ObjectModelNameMap->count, 0);
  // Kept to show that a second pass does not append: the count must stay equal, not double.
  const int32_t variables = g_BuiltinVariableCount;
  EXPECT_GT(variables, 0);

  // The second pass: the tables hold each entry once, the stores are new.
  g_TimeSourceManager->roots[kTimeSourceGame]->Advance(50);
  ASSERT_TRUE(RunnerEarlyInit());
  EXPECT_EQ(g_BuiltinVariableCount, variables);
  // The 50 went to the root of the first manager; the new one starts at 0.
  EXPECT_EQ(g_TimeSourceManager->roots[kTimeSourceGame]->Elapsed(), 0);

  TimeSourceManager_Delete();
  ObjectModelNames_Free();
  BuiltinVariable_Free();
  if (g_TempDirectoryMade) DestroyDirectory(g_TempDirectory);
  // Each pass opened the temporary folder to the file sandbox.
  LoadSave_FreeAllowedPaths();
}

}  // namespace
