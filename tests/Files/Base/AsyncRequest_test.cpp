// The asynchronous event queue: what producers on any thread post, and what
// the frame's pass delivers, publishes as async_load and frees.
#include "Files/Base/AsyncRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "support/SlotWork.h"
#include "support/ThreadTestSupport.h"

namespace {

// What the instance layer saw of one dispatched event.
struct Delivery {
  int32_t subtype;
  // Kept so a test can look the index up again after the pass and see that the map is gone.
  int32_t map;
  // Sampled during the dispatch, since the map is destroyed as soon as the event ends.
  bool mapAlive;
  std::string text;  // the "text" entry of the map, when there is one
  double number;  // the "n" entry
};

std::vector<Delivery>& Deliveries() {
  static std::vector<Delivery> deliveries;
  return deliveries;
}

// What a dispatch does besides recording, per test.
void (*g_onDispatch)(int32_t subtype) = nullptr;

// A null map, a missing key and a value that is not a string all give "", so a test can't tell
// them from an empty text.
std::string TextOf(CDsMap* map, const char* key) {
  DsMapPair* entry = map != nullptr ? map->FindString(key) : nullptr;
  if (entry == nullptr || GetRValueKind(&entry->value) != VALUE_STRING) return "";
  return entry->value.pRefString->Text();
}

// The odd fallback is a number none of these tests posts, so a missing entry can't pass for a real
// 0 or -1.
double NumberOf(CDsMap* map, const char* key) {
  DsMapPair* entry = map != nullptr ? map->FindString(key) : nullptr;
  if (entry == nullptr || GetRValueKind(&entry->value) != VALUE_REAL) return -12345.0;
  return entry->value.val;
}

// Looks the map up through g_CurrentAsyncMap, as a script's event would. The record is taken
// before g_onDispatch runs, so a hook that destroys the map doesn't change what was recorded.
void RecordDispatch(int32_t subtype) {
  CDsMap* map = FindDsMap(g_CurrentAsyncMap);
  Deliveries().push_back({subtype, g_CurrentAsyncMap, map != nullptr, TextOf(map, "text"), NumberOf(map, "n")});
  if (g_onDispatch != nullptr) g_onDispatch(subtype);
}

// After the count, CreateDsMap takes a key, a number and a string for each entry. A null string
// makes the entry the number.
int32_t NumberMap(double n) { return CreateDsMap(1, "n", n, nullptr); }

// Puts the buffer in the lowest empty slot, which is why a freed index is handed out again at
// once. With all slots taken the table grows by 8: at capacity 8 the buffer goes to index 8 and
// the capacity becomes 16. The table owns the buffer from then on, and TearDown deletes what is
// left.
int32_t AddBuffer(IBuffer* buffer) {
  for (int32_t i = 0; i < g_BufferTable.capacity; ++i) {
    if (g_BufferTable.slots[i] == nullptr) {
      g_BufferTable.slots[i] = buffer;
      return i;
    }
  }
  const int32_t index = g_BufferTable.capacity;
  const int32_t capacity = index + 8;
  g_BufferTable.slots = static_cast<IBuffer**>(MemoryManager::Realloc(
      g_BufferTable.slots, sizeof(IBuffer*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
  // The grown part must be nulled, as the search above and TearDown read every slot up to the
  // capacity.
  for (int32_t i = index; i < capacity; ++i) g_BufferTable.slots[i] = nullptr;
  g_BufferTable.capacity = capacity;
  g_BufferTable.slots[index] = buffer;
  return index;
}

class AsyncQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Deliveries().clear();
    g_onDispatch = nullptr;
    SetAsyncEventDispatcher(&RecordDispatch);
  }
  void TearDown() override {
    // Whatever a test left queued goes, delivered or not.
    while (g_AsyncRequestHead != nullptr) {
      AsyncRequest* request = g_AsyncRequestHead;
      // Unlinked first, because next can't be read once the request is deleted.
      g_AsyncRequestHead = request->next;
      if (request->cleanup != nullptr) request->cleanup(request);
      delete request;
    }
    SetAsyncEventDispatcher(nullptr);
    g_onDispatch = nullptr;
    for (int32_t i = 0; i < g_BufferTable.capacity; ++i) {
      delete g_BufferTable.slots[i];
      g_BufferTable.slots[i] = nullptr;
    }
    // Comes after the requests are gone, since deleting a request also destroys its header map.
    DataStructures_FreeAll();
    g_CurrentAsyncMap = -1;
  }
  // Counts every linked request, finished or not. It walks the list without a lock, so call it
  // only while no other thread posts.
  static int32_t QueuedCount() {
    int32_t n = 0;
    for (AsyncRequest* r = g_AsyncRequestHead; r != nullptr; r = r->next) ++n;
    return n;
  }
};

TEST_F(AsyncQueueTest, ConstructionFillsTheRecordAndLinksIt) {
  // Ids are checked relative to the counter, because earlier tests in the same process have
  // already moved it on.
  const int32_t firstId = g_AsyncRequestCounter;
  auto* plain = new AsyncRequest(nullptr, 0, nullptr, nullptr, nullptr, true);
  auto* named = new AsyncRequest("http://example.test/a", 16, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(g_AsyncRequestHead, named) << "pushed at the head";
  EXPECT_EQ(named->next, plain);
  EXPECT_EQ(plain->resultBuffer, nullptr);
  ASSERT_NE(named->resultBuffer, nullptr);
  // A buffer size above 0 gives a result buffer filled with 0xFF. The request above, with size 0,
  // has none.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(named->resultBuffer[i], 0xFF);
  EXPECT_STREQ(named->name, "http://example.test/a");
  EXPECT_EQ(plain->name, nullptr);
  EXPECT_EQ(plain->id, firstId);
  EXPECT_EQ(named->id, firstId + 1);
  EXPECT_EQ(named->state, 1u);
  EXPECT_EQ(named->active, 1);
  EXPECT_EQ(named->httpStatus, 200);
  EXPECT_EQ(named->contentLength, -1);
  EXPECT_EQ(named->sizeDownloaded, 0);
  EXPECT_EQ(named->bufferSize, 16);
  EXPECT_EQ(named->update, nullptr);
  ASSERT_NE(FindDsMap(named->headerMapIndex), nullptr);
  EXPECT_NE(named->headerMapIndex, plain->headerMapIndex);

  ProcessAsyncRequests();
  EXPECT_EQ(QueuedCount(), 2) << "requests in state 1 stay";
  EXPECT_TRUE(Deliveries().empty());

  const int32_t headers = named->headerMapIndex;
  // The request is taken out of the list by hand before it is deleted, or the head would point at
  // freed memory. The other one is left for TearDown.
  g_AsyncRequestHead = plain;
  delete named;
  EXPECT_EQ(FindDsMap(headers), nullptr) << "the header map goes with the request";
}

TEST_F(AsyncQueueTest, EventsAreDeliveredInPostingOrderBehindOtherRequests) {
  // A request that is not complete sits at the head and is passed over.
  new AsyncRequest(nullptr, 0, nullptr, nullptr, nullptr, false);
  PostAsyncEvent(NumberMap(1), ASYNC_EVENT_SYSTEM);
  PostAsyncEvent(NumberMap(2), ASYNC_EVENT_SAVE_LOAD);
  PostAsyncEvent(NumberMap(3), ASYNC_EVENT_SOCIAL);
  ASSERT_EQ(QueuedCount(), 4);
  ProcessAsyncRequests();
  ASSERT_EQ(Deliveries().size(), 3u);
  const int32_t subtypes[3] = {75, 72, 70};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Deliveries()[i].subtype, subtypes[i]);
    EXPECT_TRUE(Deliveries()[i].mapAlive) << "published while the event runs";
    EXPECT_EQ(Deliveries()[i].number, i + 1);
    // The three maps existed together before the pass, so their indices differ and each lookup
    // tests a map of its own.
    EXPECT_EQ(FindDsMap(Deliveries()[i].map), nullptr) << "destroyed afterwards";
  }
  EXPECT_EQ(g_CurrentAsyncMap, -1);
  EXPECT_EQ(QueuedCount(), 1);
}

TEST_F(AsyncQueueTest, PostingTakesTheSameWorkHoweverManyWaitAndKeepsTheOrder) {
  // Behind a request linked at the head, which stays.
  auto* running = new AsyncRequest(nullptr, 0, nullptr, nullptr, nullptr, false);
  test::ExpectLinearWork(
      [](int32_t n) {
        Deliveries().clear();
        // The counter is read before and after the posts alone, so the work of the pass that
        // follows isn't counted. If each post walked the list to its end, the total would grow
        // with the square of n.
        const uint64_t before = AsyncRequest_LinkWork();
        for (int32_t i = 0; i < n; ++i) PostAsyncEvent(NumberMap(i), ASYNC_EVENT_SYSTEM);
        const uint64_t work = AsyncRequest_LinkWork() - before;
        // Drains the queue so that the next call again starts with just the one running request.
        ProcessAsyncRequests();
        EXPECT_EQ(Deliveries().size(), static_cast<size_t>(n));
        for (size_t i = 0; i < Deliveries().size(); ++i) EXPECT_EQ(Deliveries()[i].number, static_cast<double>(i));
        return work;
      },
      2000);
  EXPECT_EQ(g_AsyncRequestHead, running);
  EXPECT_EQ(QueuedCount(), 1);
  // The last of the queue posts while it is delivered, and again after a
  // request linked at the head: nothing is lost, the order holds.
  Deliveries().clear();
  g_onDispatch = [](int32_t subtype) {
    // Events 3 and 4 have another subtype and stop here. Without this check the hook would post
    // again for its own events and the pass would not end.
    if (subtype != ASYNC_EVENT_SYSTEM) return;
    PostAsyncEvent(NumberMap(3), ASYNC_EVENT_NETWORKING);
    new AsyncRequest(nullptr, 0, nullptr, nullptr, nullptr, false);
    PostAsyncEvent(NumberMap(4), ASYNC_EVENT_NETWORKING);
  };
  PostAsyncEvent(NumberMap(1), ASYNC_EVENT_NETWORKING);
  PostAsyncEvent(NumberMap(2), ASYNC_EVENT_SYSTEM);
  ProcessAsyncRequests();
  ASSERT_EQ(Deliveries().size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Deliveries()[i].number, static_cast<double>(i + 1));
  // One is the request made at the start, the other the one the hook linked at the head.
  EXPECT_EQ(QueuedCount(), 2) << "the requests at the head stay";
}

TEST_F(AsyncQueueTest, MapMinusOneRunsTheEventWithAsyncLoadMinusOne) {
  test::ConsoleCapture capture;
  PostAsyncEvent(-1, ASYNC_EVENT_SYSTEM);
  ProcessAsyncRequests();
  ASSERT_EQ(Deliveries().size(), 1u);
  EXPECT_EQ(Deliveries()[0].subtype, 75);
  EXPECT_EQ(Deliveries()[0].map, -1);
  EXPECT_FALSE(capture.Contains("DestroyDsMap")) << "no map, nothing to destroy";
}

TEST_F(AsyncQueueTest, BufferIsDeletedAfterItsEventRan) {
  auto* buffer = new IBuffer(64, BUFFER_GROW, 1);
  const int32_t index = AddBuffer(buffer);
  // The dispatch hook is a plain function pointer, so its lambda can't capture anything and shares
  // its values with the test through statics.
  static int32_t s_index;
  static bool s_aliveDuringEvent;
  s_index = index;
  s_aliveDuringEvent = false;
  g_onDispatch = [](int32_t) { s_aliveDuringEvent = Buffer_GetByIndex(s_index) != nullptr; };
  PostAsyncEventWithBuffer(NumberMap(9), index, ASYNC_EVENT_SAVE_LOAD);
  ProcessAsyncRequests();
  ASSERT_EQ(Deliveries().size(), 1u);
  EXPECT_EQ(Deliveries()[0].subtype, 72);
  EXPECT_EQ(Deliveries()[0].number, 9);
  EXPECT_TRUE(s_aliveDuringEvent);
  // Together with the flag above this fixes the order: the buffer is there while the script runs
  // and is gone when the pass returns.
  EXPECT_EQ(Buffer_GetByIndex(index), nullptr);
}

// The script may delete the event's buffer (async_load's "buffer") and a new
// buffer may take its index before the event ends: only the event's own
// buffer goes with it.
TEST_F(AsyncQueueTest, OnlyTheEventsOwnBufferGoesAfterItRan) {
  enum Script { kKeeps, kDeletes, kDeletesAndMakesAnother };
  for (Script script : {kKeeps, kDeletes, kDeletesAndMakesAnother}) {
    SCOPED_TRACE(script);
    static int32_t s_index;
    static IBuffer* s_other;
    static Script s_script;
    s_index = AddBuffer(new IBuffer(16, BUFFER_FIXED, 1));
    s_other = nullptr;
    s_script = script;
    g_onDispatch = [](int32_t) {
      if (s_script == kKeeps) return;
      EXPECT_TRUE(buffer_delete(s_index));
      if (s_script != kDeletesAndMakesAnother) return;
      s_other = new IBuffer(16, BUFFER_FIXED, 1);
      // The new buffer must land on the same index, otherwise the case would not show that the
      // queue tells buffers apart by more than their index.
      EXPECT_EQ(AddBuffer(s_other), s_index) << "the freed index is taken again";
    };
    PostAsyncEventWithBuffer(NumberMap(1), s_index, ASYNC_EVENT_NETWORKING);
    ProcessAsyncRequests();
    ASSERT_EQ(Deliveries().size(), 1u);
    Deliveries().clear();
    // In the first two cases s_other is null, so the slot must be empty: the pass deleted the
    // buffer, or the script did. In the third the slot must hold the script's own buffer.
    EXPECT_EQ(Buffer_GetByIndex(s_index), s_other) << "the script's new buffer stays";
    Buffer_FreeIndex(s_index);
  }
}

// A posted map destroyed by the script before the event, and another made
// at its index: the event gets no map and the script's map stays.
TEST_F(AsyncQueueTest, AMapMadeWhereAPostedMapWasIsNeitherPublishedNorDestroyed) {
  const int32_t posted = NumberMap(1);
  PostAsyncEvent(posted, ASYNC_EVENT_SYSTEM);
  ASSERT_TRUE(DestroyDsMap(posted));
  // Asserted because the test means nothing unless the second map takes over the posted index.
  ASSERT_EQ(NumberMap(2), posted);
  ProcessAsyncRequests();
  ASSERT_EQ(Deliveries().size(), 1u);
  // The event still runs, but with -1 in place of the index it was posted with.
  EXPECT_EQ(Deliveries()[0].map, -1);
  const CDsMap* mine = FindDsMap(posted);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->Count(), 1);
  DestroyDsMap(posted);
}

// A request kind of its own: counts its cleanups and deletions.
struct CountingRequest : AsyncRequest {
  // The counters are static because the queue deletes the request, and they must still be readable
  // afterwards. Each case sets them back to 0.
  static inline int deleted = 0;
  static inline int cleanups = 0;
  static inline int32_t result = 0;
  static inline int32_t map = -1;
  CountingRequest() : AsyncRequest(nullptr, 0, &Process, &Cleanup, nullptr, true) {}
  ~CountingRequest() override { ++deleted; }
  // The return value is the subtype of the event to run, and the map for it is handed back through
  // mapIndex.
  static int32_t Process(AsyncRequest*, void*, int32_t* mapIndex) {
    *mapIndex = map;
    return result;
  }
  static void Cleanup(AsyncRequest*) { ++cleanups; }
};

TEST_F(AsyncQueueTest, OnlyResultsOfSixtyAndAboveRunAnEventButEveryMapIsFreed) {
  struct Case {
    int32_t result;
    bool runs;
  };
  // 60 is the lower bound, with 59 just under it. Being above it is not enough: 65, 76 and 81 run
  // no event either. In each case the map is destroyed, the cleanup runs once and the request
  // leaves the queue.
  const Case cases[] = {{-1, false}, {0, false}, {59, false}, {60, true}, {64, true}, {65, false},
                        {66, true},  {75, true}, {76, false}, {80, true}, {81, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    Deliveries().clear();
    CountingRequest::deleted = 0;
    CountingRequest::cleanups = 0;
    CountingRequest::result = c.result;
    CountingRequest::map = NumberMap(c.result);
    auto* request = new CountingRequest();
    // The constructor has already linked the request, so setting the state is all it takes for the
    // next pass to finish it.
    request->state = ASYNC_STATE_COMPLETED;
    ProcessAsyncRequests();
    EXPECT_EQ(Deliveries().size(), c.runs ? 1u : 0u);
    EXPECT_EQ(FindDsMap(CountingRequest::map), nullptr);
    EXPECT_EQ(CountingRequest::cleanups, 1);
    EXPECT_EQ(CountingRequest::deleted, 1) << "deleted through the virtual destructor";
    EXPECT_EQ(QueuedCount(), 0);
  }
}

TEST_F(AsyncQueueTest, AMapTheScriptDestroyedIsReportedNotDestroyedAgain) {
  test::ConsoleCapture capture;
  // The queue still tries to destroy the map after the event. It finds the map gone, and the
  // console line checked below is the only trace.
  g_onDispatch = [](int32_t) { DestroyDsMap(g_CurrentAsyncMap); };
  const int32_t map = NumberMap(1);
  PostAsyncEvent(map, ASYNC_EVENT_SYSTEM);
  ProcessAsyncRequests();
  ASSERT_EQ(Deliveries().size(), 1u);
  char expected[128];
  snprintf(expected, sizeof expected, "DestroyDsMap Attempting to destroy map that has already been destroyed %d\n",
           map);
  EXPECT_TRUE(capture.Contains(expected)) << capture.Text();
}

TEST_F(AsyncQueueTest, AnEventPostedByAnEventIsDeliveredInTheSamePass) {
  g_onDispatch = [](int32_t subtype) {
    // Only the first event posts another. The second has the networking subtype, so the chain
    // stops after two deliveries in one pass.
    if (subtype == ASYNC_EVENT_SYSTEM) PostAsyncEvent(NumberMap(2), ASYNC_EVENT_NETWORKING);
  };
  PostAsyncEvent(NumberMap(1), ASYNC_EVENT_SYSTEM);
  ProcessAsyncRequests();
  ASSERT_EQ(Deliveries().size(), 2u);
  EXPECT_EQ(Deliveries()[1].subtype, 68);
  EXPECT_EQ(Deliveries()[1].number, 2);
  EXPECT_EQ(QueuedCount(), 0);
}

TEST_F(AsyncQueueTest, ProgressRequestsReportEachPassAndStay) {
  static int updates;
  updates = 0;
  auto* request = new AsyncRequest("http://example.test/file", 0, nullptr, nullptr, nullptr, true);
  // Called once in each pass while the request is active, before its state is looked at. The
  // completion step at the end of this test relies on that order.
  request->update = [](AsyncRequest*) { ++updates; };
  request->state = ASYNC_STATE_PROGRESS;
  request->contentLength = 100;
  request->sizeDownloaded = 40;
  static std::string s_url;
  static double s_fields[4];
  g_onDispatch = [](int32_t) {
    CDsMap* map = FindDsMap(g_CurrentAsyncMap);
    s_url = TextOf(map, "url");
    s_fields[0] = NumberOf(map, "id");
    s_fields[1] = NumberOf(map, "status");
    s_fields[2] = NumberOf(map, "contentLength");
    s_fields[3] = NumberOf(map, "sizeDownloaded");
  };
  ProcessAsyncRequests();
  ProcessAsyncRequests();
  ASSERT_EQ(Deliveries().size(), 2u);
  EXPECT_EQ(Deliveries()[0].subtype, 62);
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(s_url, "http://example.test/file");
  EXPECT_EQ(s_fields[0], request->id);
  EXPECT_EQ(s_fields[1], 1);
  EXPECT_EQ(s_fields[2], 100);
  EXPECT_EQ(s_fields[3], 40);
  EXPECT_EQ(FindDsMap(Deliveries()[0].map), nullptr) << "the progress map lives for its event only";
  EXPECT_EQ(QueuedCount(), 1);

  // Inactive requests are not even updated; a completed one is delivered.
  request->active = 0;
  ProcessAsyncRequests();
  EXPECT_EQ(updates, 2);
  request->active = 1;
  // The update completes the request, and the same pass then calls process, runs the HTTP event
  // and deletes the request. That is one more delivery, 3 in all, and request must not be used
  // after it.
  request->update = [](AsyncRequest* r) { r->state = ASYNC_STATE_COMPLETED; };
  request->process = [](AsyncRequest*, void*, int32_t* map) {
    *map = -1;
    return ASYNC_EVENT_HTTP;
  };
  ProcessAsyncRequests();
  EXPECT_EQ(Deliveries().size(), 3u);
  EXPECT_EQ(QueuedCount(), 0);
}

TEST_F(AsyncQueueTest, EventsPostedOnManyThreadsKeepEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 40;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([t] {
      // The number carries the thread and its position: 2017 is the event 17 of thread 2. The
      // check below takes it apart with / 1000 and % 1000, so kEach must stay below 1000.
      for (int i = 0; i < kEach; ++i) PostAsyncEvent(NumberMap(t * 1000 + i), ASYNC_EVENT_SYSTEM);
    });
  // The main thread delivers while the producers post.
  while (Deliveries().size() < static_cast<size_t>(kThreads * kEach)) {
    // Deliveries is filled only by the dispatcher, which runs inside this call, so the vector is
    // touched by the main thread alone and needs no lock.
    ProcessAsyncRequests();
    std::this_thread::yield();
  }
  for (auto& p : producers) p.join();
  // One more pass after the join would show up as extra deliveries if an event had been queued
  // twice.
  ProcessAsyncRequests();
  ASSERT_EQ(Deliveries().size(), static_cast<size_t>(kThreads * kEach));
  int next[kThreads] = {};
  for (const Delivery& d : Deliveries()) {
    const int t = static_cast<int>(d.number) / 1000;
    const int i = static_cast<int>(d.number) % 1000;
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    // Events of different threads may interleave freely. Within one thread the positions must come
    // as 0, 1, 2 and so on, without gap or repeat.
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
    EXPECT_EQ(FindDsMap(d.map), nullptr);
  }
}

struct HeaderCase {
  const char* text;
  std::vector<std::pair<std::string, std::string>> expected;
  // Checked apart from the expected pairs, so a header that should have been dropped is noticed
  // too.
  int32_t count;
};

TEST_F(AsyncQueueTest, ResponseHeadersKeepTheFirstOfEachName) {
  // A line counts only if it holds a colon followed by a space, so the status line, "Key:novalue"
  // and blank lines are dropped. The split is at the first such pair, which leaves "a: b" as the
  // value of Via. A bare \n ends a line as well as \r\n.
  const HeaderCase cases[] = {
      {"Content-Type: text/plain\r\nX-A: 1\r\nX-A: 2\r\n", {{"Content-Type", "text/plain"}, {"X-A", "1"}}, 2},
      {"HTTP/1.1 200 OK\r\n\r\n\r\nServer: test\n", {{"Server", "test"}}, 1},
      {"Key:novalue\r\nVia: a: b\r\n", {{"Via", "a: b"}}, 1},
      {"\r\n\r\n", {}, 0},
      {"", {}, 0},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto* request = new AsyncRequest("u", 0, nullptr, nullptr, nullptr, true);
    // SetResponseHeaders takes a writable char pointer, so it gets a copy and not the literal.
    std::string text = c.text;
    SetResponseHeaders(request, text.data());
    CDsMap* headers = FindDsMap(request->headerMapIndex);
    ASSERT_NE(headers, nullptr);
    EXPECT_EQ(headers->Count(), c.count);
    for (const auto& [key, value] : c.expected) EXPECT_EQ(TextOf(headers, key.c_str()), value) << key;
    SetResponseHeaders(request, nullptr);  // nothing
    EXPECT_EQ(headers->Count(), c.count);
    // The request was just made and is the head, so moving the head to its next unlinks it before
    // the delete.
    g_AsyncRequestHead = request->next;
    delete request;
  }
}

TEST_F(AsyncQueueTest, ResponseHeadersWithoutTheirMapAreReported) {
  test::ConsoleCapture capture;
  auto* request = new AsyncRequest("u", 0, nullptr, nullptr, nullptr, true);
  DestroyDsMap(request->headerMapIndex);
  // Drops whatever the destroy may have printed, so the exact comparison below sees only the
  // output of SetResponseHeaders.
  capture.Clear();
  char text[] = "A: 1\r\n";
  SetResponseHeaders(request, text);
  EXPECT_EQ(capture.Text(), "Unable to find ResponseHeaders map\n");
}

// The script destroys the header map (it has it as response_headers) and
// makes its own, which takes the index: the request neither fills it, nor
// names it, nor destroys it.
TEST_F(AsyncQueueTest, AMapMadeAtTheIndexOfADestroyedHeaderMapIsNotTheRequests) {
  test::ConsoleCapture capture;
  auto* request = new AsyncRequest("u", 0, nullptr, nullptr, nullptr, true);
  const int32_t index = request->headerMapIndex;
  // While the request's own map is alive its index is returned. Once another map sits there the
  // answer is -1, although headerMapIndex has not been cleared.
  EXPECT_EQ(ResponseHeadersIndex(request), index);
  ASSERT_TRUE(DestroyDsMap(index));
  ASSERT_EQ(NumberMap(5), index);
  capture.Clear();
  char text[] = "A: 1\r\n";
  SetResponseHeaders(request, text);
  EXPECT_EQ(capture.Text(), "Unable to find ResponseHeaders map\n");
  EXPECT_EQ(ResponseHeadersIndex(request), -1);
  g_AsyncRequestHead = request->next;
  delete request;
  CDsMap* mine = FindDsMap(index);
  ASSERT_NE(mine, nullptr) << "the script's map outlives the request";
  // One entry means the "A" header was not written into the script's map.
  EXPECT_EQ(mine->Count(), 1);
  DestroyDsMap(index);
}

TEST(DsMapTest, KeysAreUniqueByValueAndKind) {
  CDsMap map;
  RValue one;
  one.kind = VALUE_REAL;
  one.flags = 0;
  one.val = 1.0;
  RValue oneText;
  oneText.flags = 0;
  CreateRValueString(&oneText, "1");
  RValue value;
  value.kind = VALUE_REAL;
  value.flags = 0;
  value.val = 5.0;
  EXPECT_TRUE(map.Add(&one, &value));
  EXPECT_FALSE(map.Add(&one, &value)) << "equal key";
  EXPECT_TRUE(map.Add(&oneText, &value)) << "a string is another key";
  RValue minusZero = one;
  // -0.0 and 0.0 differ in their bits but compare equal, so hashing must not tell them apart
  // either.
  minusZero.val = -0.0;
  RValue zero = one;
  zero.val = 0.0;
  EXPECT_TRUE(map.Add(&zero, &value));
  EXPECT_FALSE(map.Add(&minusZero, &value));
  // The three keys are the number 1, the string "1" and the number 0. The refused adds leave the
  // count as it was.
  EXPECT_EQ(map.Count(), 3);
  EXPECT_NE(map.FindString("1"), nullptr);
  EXPECT_EQ(map.FindString("2"), nullptr);
  EXPECT_EQ(CDsMap::HashKey(&oneText), Crc32String("1"));
  FreeRValue(&oneText);
}

TEST(DsMapTest, FreedSlotsAreReusedAndDoubleDestroysReported) {
  test::ConsoleCapture capture;
  const int32_t a = CreateDsMap(2, "text", 0.0, "hello", "n", 3.5, nullptr);
  const int32_t b = CreateDsMap(0);
  ASSERT_GE(a, 0);
  ASSERT_NE(a, b);
  EXPECT_EQ(TextOf(FindDsMap(a), "text"), "hello");
  EXPECT_EQ(NumberOf(FindDsMap(a), "n"), 3.5);
  EXPECT_TRUE(DestroyDsMap(a));
  EXPECT_FALSE(capture.Contains("DestroyDsMap"));
  EXPECT_FALSE(DestroyDsMap(a));
  EXPECT_FALSE(DestroyDsMap(-1));
  // An index far past the table is refused like -1 and like one already destroyed: the result is
  // false and nothing is touched.
  EXPECT_FALSE(DestroyDsMap(1 << 20));
  // The queue tests that put a new map where an old one was depend on this reuse.
  EXPECT_EQ(CreateDsMap(0), a) << "the freed slot is taken again";
  DataStructures_FreeAll();
  EXPECT_EQ(FindDsMap(b), nullptr);
  for (int32_t i = 0; i < DsTables.maps.length; ++i) EXPECT_EQ(FindDsMap(i), nullptr) << i;
}

}  // namespace
