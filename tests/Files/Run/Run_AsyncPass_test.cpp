// The update's asynchronous pass over a room: deferred callbacks first, then
// the finished requests' events with their maps, the progress events of a
// transfer, and the maps destroyed after their events.
#include "Files/Run/Run_AsyncPass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Support/Support_Data_Structures.h"
#include "support/ConsoleCapture.h"
#include "support/RoomWorld.h"
#include "support/Values.h"

namespace {

constexpr int32_t kOther = 7, kHttp = 62, kDialog = 63, kSaveLoad = 72;

std::vector<std::string> g_Log;
int32_t g_SeenMap = -2;
bool g_HttpReplacesMap = false;
int32_t g_ReplacedMap = -2;
int32_t g_OwnMap = -2;

// A script that destroys async_load and makes its own map, which takes the
// freed index.
void ReplaceAsyncMap() {
  g_ReplacedMap = g_CurrentAsyncMap;
  DestroyDsMap(g_CurrentAsyncMap);
  g_OwnMap = CreateDsMap(1, "mine", 1.0, nullptr);
}

int32_t Complete(AsyncRequest*, void* user, int32_t* map) {
  *map = CreateDsMap(1, "id", 1.0, nullptr);
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(user));
}

class AsyncPass : public test::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    g_Log.clear();
    g_HttpReplacesMap = false;
    g_ReplacedMap = g_OwnMap = -2;
    auto http = [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      g_SeenMap = g_CurrentAsyncMap;
      if (g_HttpReplacesMap) ReplaceAsyncMap();
      g_Log.push_back("http");
    };
    auto saveLoad = [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { ReplaceAsyncMap(); };
    auto dialog = [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      // A script that destroys the event's map itself.
      DestroyDsMap(g_CurrentAsyncMap);
      g_Log.push_back("dialog");
    };
    test::ObjectDef listener = Object("obj_listener", {{kOther, kHttp}, {kOther, kDialog}, {kOther, kSaveLoad}},
                                      {Code("http", http), Code("dialog", dialog), Code("save_load", saveLoad)});
    test::RoomDef room;
    room.instances = {test::RoomInstanceDef{0, 0, 0, 100001}};
    ASSERT_TRUE(LoadWorld({listener}, {room}));
    Enter(0);
    Object_BuildEventLists();
    callbackA_ = builtins_.add("callback_a", -1, [this](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      g_Log.push_back("callback a");
      // Queued during the run: waits for the next pass.
      if (!queuedAgain_) {
        queuedAgain_ = true;
        RValue again = test::Real(callbackB_);
        QueueDeferredCallback(&again);
      }
    });
    callbackB_ = builtins_.add(
        "callback_b", -1, [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { g_Log.push_back("callback b"); });
  }
  void TearDown() override {
    DeferredCallback_FreeAll();
    while (g_AsyncRequestHead != nullptr) {
      AsyncRequest* r = g_AsyncRequestHead;
      g_AsyncRequestHead = r->next;
      delete r;
    }
    SetAsyncEventDispatcher(nullptr);
    Object_FreeEventLists();
    RoomWorld::TearDown();
  }
  static AsyncRequest* Request(int32_t kind, uint32_t state) {
    auto* r = new AsyncRequest("http://example.invalid/x", 0, &Complete, nullptr,
                               reinterpret_cast<void*>(static_cast<intptr_t>(kind)), true);
    r->state = state;
    return r;
  }

  int32_t callbackA_ = -1;
  int32_t callbackB_ = -1;
  bool queuedAgain_ = false;
};

TEST_F(AsyncPass, DeferredCallbacksRunBeforeTheFinishedRequestsInQueueOrder) {
  RValue a = test::Real(callbackA_);
  QueueDeferredCallback(&a);
  Request(kHttp, ASYNC_STATE_COMPLETED);
  Request(kHttp, ASYNC_STATE_COMPLETED);
  ProcessAsyncEvents();
  EXPECT_EQ(g_Log, (std::vector<std::string>{"callback a", "http", "http"}));
  EXPECT_EQ(g_AsyncRequestHead, nullptr);
  EXPECT_EQ(g_CurrentAsyncMap, -1);
  EXPECT_EQ(FindDsMap(g_SeenMap), nullptr);  // destroyed after its event
  g_Log.clear();
  ProcessAsyncEvents();
  EXPECT_EQ(g_Log, (std::vector<std::string>{"callback b"}));
  EXPECT_EQ(DeferredCallback_Count(), 0);
}

TEST_F(AsyncPass, AMapTheScriptDestroyedIsReportedOnce) {
  test::ConsoleCapture console;
  Request(kDialog, ASYNC_STATE_COMPLETED);
  ProcessAsyncEvents();
  EXPECT_EQ(g_Log, (std::vector<std::string>{"dialog"}));
  const std::string text = console.All();
  const std::string line = "DestroyDsMap Attempting to destroy map that has already been destroyed";
  ASSERT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << text;
}

TEST_F(AsyncPass, AMapTheScriptMadeAtTheFreedIndexOutlivesTheEvent) {
  struct Case {
    const char* name;
    int32_t kind;
    uint32_t state;
  };
  for (const Case& c : {Case{"save and load", kSaveLoad, ASYNC_STATE_COMPLETED},
                        Case{"transfer progress", kHttp, ASYNC_STATE_PROGRESS}}) {
    SCOPED_TRACE(c.name);
    g_HttpReplacesMap = true;
    test::ConsoleCapture console;
    // A transfer in progress stays queued (it is the last case).
    Request(c.kind, c.state);
    ProcessAsyncEvents();
    EXPECT_GE(g_ReplacedMap, 0);
    EXPECT_EQ(g_OwnMap, g_ReplacedMap);  // the script's map took the index
    const CDsMap* own = FindDsMap(g_OwnMap);
    EXPECT_TRUE(own != nullptr && own->FindString("mine") != nullptr);
    EXPECT_NE(console.All().find("DestroyDsMap Attempting to destroy map that has already been destroyed"),
              std::string::npos)
        << console.All();
    EXPECT_EQ(g_CurrentAsyncMap, -1);
    DestroyDsMap(g_OwnMap);
  }
}

TEST_F(AsyncPass, ATransferInProgressRaisesAnHttpEventEveryPass) {
  AsyncRequest* r = Request(kHttp, ASYNC_STATE_PROGRESS);
  r->contentLength = 100;
  r->sizeDownloaded = 40;
  for (int pass = 0; pass < 3; ++pass) ProcessAsyncEvents();
  EXPECT_EQ(g_Log, (std::vector<std::string>{"http", "http", "http"}));
  EXPECT_EQ(g_AsyncRequestHead, r);
  EXPECT_EQ(FindDsMap(g_SeenMap), nullptr);
  EXPECT_EQ(g_CurrentAsyncMap, -1);
}

TEST_F(AsyncPass, AKindBelowTheAsynchronousRangeRunsNothingAndItsMapGoes) {
  const int32_t before = static_cast<int32_t>(DsTables.maps.length);
  Request(12, ASYNC_STATE_COMPLETED);
  Request(kHttp, ASYNC_STATE_RUNNING);  // not finished: left alone
  ProcessAsyncEvents();
  EXPECT_TRUE(g_Log.empty());
  ASSERT_NE(g_AsyncRequestHead, nullptr);
  EXPECT_EQ(g_AsyncRequestHead->next, nullptr);
  // Only the waiting request's own header map is left.
  for (int32_t i = before; i < static_cast<int32_t>(DsTables.maps.length); ++i)
    if (i != g_AsyncRequestHead->headerMapIndex) EXPECT_EQ(FindDsMap(i), nullptr) << i;
}

}  // namespace
