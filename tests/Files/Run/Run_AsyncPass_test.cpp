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

constexpr int32_t kOther = 7, kHttp = 62, kDialog = 63;

std::vector<std::string> g_Log;
int32_t g_SeenMap = -2;

int32_t Complete(AsyncRequest*, void* user, int32_t* map) {
  *map = CreateDsMap(1, "id", 1.0, nullptr);
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(user));
}

class AsyncPass : public test::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    g_Log.clear();
    auto http = [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      g_SeenMap = g_CurrentAsyncMap;
      g_Log.push_back("http");
    };
    auto dialog = [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      // A script that destroys the event's map itself.
      DestroyDsMap(g_CurrentAsyncMap);
      g_Log.push_back("dialog");
    };
    test::ObjectDef listener =
        Object("obj_listener", {{kOther, kHttp}, {kOther, kDialog}}, {Code("http", http), Code("dialog", dialog)});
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
