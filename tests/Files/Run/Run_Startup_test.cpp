#include "Files/Run/Run_Startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Sound/Audio_Main.h"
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
  CDsMap* map = FindDsMap(g_CurrentAsyncMap);
  Delivered().push_back({subtype, Text(map, "event_type"), Text(map, "status")});
}

void NoShutdown() {}

TEST(PostAudioSystemStatus, TellsTheGameWhetherAudioRuns) {
  Delivered().clear();
  SetAsyncEventDispatcher(&Record);
  PostAudioSystemStatus();
  Audio_SetShutdownHandler(&NoShutdown);  // an audio library has started
  PostAudioSystemStatus();
  Audio_Quit();
  ProcessAsyncRequests();
  SetAsyncEventDispatcher(nullptr);
  DataStructures_FreeAll();
  ASSERT_EQ(Delivered().size(), 2u);
  EXPECT_EQ(Delivered()[0].subtype, 75);
  EXPECT_EQ(Delivered()[0].eventType, "audio_system_status");
  EXPECT_EQ(Delivered()[0].status, "unavailable");
  EXPECT_EQ(Delivered()[1].status, "available");
}

}  // namespace
