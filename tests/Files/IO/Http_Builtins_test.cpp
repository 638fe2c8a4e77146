// The HTTP builtins against the local test server: request threads, the
// asynchronous pass and the events scripts receive.
#include "Files/IO/Http_Builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "Files/Networking/Networking_Http.h"
#include "support/AsyncEventFixture.h"
#include "support/HttpTestServer.h"

namespace {

// The events list collects over the whole test, so the counts given to WaitFinished add up: a
// second request is awaited with 2, not 1.
class HttpBuiltinsTest : public asynctest::AsyncEventTest {
 protected:
  void SetUp() override {
    AsyncEventTest::SetUp();
    Http_InitFunctions();
    // The timeout is a global that one of the tests changes, so every test starts from the same
    // value.
    HttpConnectTimeout = 60000;
  }
  void TearDown() override {
    // The request threads have to end before the base fixture takes down what they work with.
    Http_Shutdown();
    AsyncEventTest::TearDown();
  }
  // The finished requests' events (progress events left out).
  std::vector<asynctest::Event> Finished() const {
    std::vector<asynctest::Event> out;
    for (const auto& e : events) {
      // The finishing event carries http_status and a progress event does not, which is how the
      // tests tell them apart.
      if (e.Has("http_status")) out.push_back(e);
    }
    return out;
  }
  // Runs passes until n requests have finished; waits on the request
  // threads between passes, never on the clock.
  std::vector<asynctest::Event> WaitFinished(size_t n) {
    // The rounds are limited, so a request that hangs ends the loop with fewer than n events.
    // Callers therefore check the size before they index the result.
    for (int round = 0; round < 200 && Finished().size() < n; ++round) {
      Pump();
      if (Finished().size() < n) Http_WaitForActivity(10000);
    }
    return Finished();
  }
  // Builds a map of header names and values and returns its id as a number, the form http_request
  // takes. The map is created first, and the lock is then held while it is looked up and filled.
  RValue Headers(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    const int32_t map = CreateDsMap(0);
    DsLockScope lock(g_DsLock);
    for (const auto& [k, v] : pairs) {
      RValue key = S(k);
      RValue value = S(v);
      FindDsMap(map)->Add(&key, &value);
    }
    return N(map);
  }
  // As a member the server lives until after TearDown, so it can still answer while Http_Shutdown
  // stops the requests.
  test::HttpTestServer server;
};

// The scheme has to match in lower case and with both slashes. A refused URL gives -1 and posts no
// event, so the server sees just the two good requests.
TEST_F(HttpBuiltinsTest, OnlyHttpAndHttpsUrlsStartAndIdsFollowEachOther) {
  for (const char* url : {"HTTP://127.0.0.1/", "ftp://127.0.0.1/", "Https://x/", "", "http:/x"}) {
    EXPECT_EQ(call.Number("http_get", {S(url)}), -1) << url;
  }
  server.Answer("/a", {});
  const double first = call.Number("http_get", {S(server.Url("/a").c_str())});
  const double second = call.Number("http_get", {S(server.Url("/a").c_str())});
  EXPECT_GE(first, 0);
  EXPECT_EQ(second, first + 1);
  const auto done = WaitFinished(2);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(server.Received().size(), 2u);
  EXPECT_EQ(HttpErrorReporting, 1);
}

TEST_F(HttpBuiltinsTest, TextResultsCarryBodyStatusAndHeaders) {
  test::HttpAnswer plain;
  plain.status = 201;
  plain.body = "hello";
  // The same header twice with different values shows which one reaches the event.
  plain.headers = {{"X-Kind", "plain"}, {"X-Kind", "second"}};
  server.Answer("/plain", plain);
  test::HttpAnswer chunked;
  chunked.body = "chunked body here";
  chunked.chunked = true;
  server.Answer("/chunked", chunked);
  test::HttpAnswer open;
  open.body = "until close";
  open.noContentLength = true;
  server.Answer("/open", open);
  test::HttpAnswer zero;
  // The explicit length keeps the zero byte and what follows in the body. As a text the result
  // then stops at it, giving "ab".
  zero.body = std::string("ab\0cd", 5);
  server.Answer("/zero", zero);
  server.Answer("/missing-route-gives-404", {404, {}, "nope"});

  struct Case {
    const char* path;
    double httpStatus;
    std::string result;
  } cases[] = {{"/plain", 201, "hello"},
               {"/chunked", 200, "chunked body here"},
               {"/open", 200, "until close"},
               {"/zero", 200, "ab"},
               {"/missing-route-gives-404", 404, "nope"}};
  // The requests run at the same time and may finish in any order, so each event is matched to its
  // case by id.
  std::map<double, const Case*> byId;
  for (const Case& c : cases) byId[call.Number("http_get", {S(server.Url(c.path).c_str())})] = &c;
  const auto done = WaitFinished(std::size(cases));
  ASSERT_EQ(done.size(), std::size(cases));
  for (const auto& e : done) {
    const Case* c = byId.at(e.Number("id"));
    EXPECT_EQ(e.subtype, 62);
    EXPECT_EQ(e.Text("url"), server.Url(c->path));
    EXPECT_EQ(e.Number("http_status"), c->httpStatus) << c->path;
    EXPECT_EQ(e.Text("result"), c->result) << c->path;
    // A 404 has status 0 as well: status tells whether the transfer worked, and http_status what
    // the server answered.
    EXPECT_EQ(e.Number("status"), 0) << c->path;
    // The length belongs to progress events and to results received in a buffer, not to a finished
    // text result.
    EXPECT_FALSE(e.Has("contentLength"));
    if (std::string(c->path) == "/plain") {
      EXPECT_EQ(e.Text("header:X-Kind"), "plain") << "the first of two keeps its value";
    }
  }
}

// The call passes no headers, so the content type and user agent checked below are the ones
// http_post_string brings along itself.
TEST_F(HttpBuiltinsTest, PostStringSendsAFormBody) {
  server.Answer("/form", {200, {}, "ok"});
  call.Number("http_post_string", {S(server.Url("/form").c_str()), S("a=1&b=2")});
  ASSERT_EQ(WaitFinished(1).size(), 1u);
  const auto got = server.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].body, "a=1&b=2");
  EXPECT_EQ(got[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(got[0].Header("User-Agent"), "Kovra HTTP");
}

TEST_F(HttpBuiltinsTest, APostBodyLargerThanTheFirstBufferIsSentWhole) {
  server.Answer("/big", {200, {}, "ok"});
  std::string body(200000, 'x');
  // A letter at every 1013th byte breaks the run of x: a at 0, z at 1013, y at 2026. A block sent
  // twice, left out or moved would then change the body, not just its length.
  for (size_t i = 0; i < body.size(); i += 1013) body[i] = static_cast<char>('a' + i % 26);
  call.Number("http_post_string", {S(server.Url("/big").c_str()), S(body.c_str())});
  ASSERT_EQ(WaitFinished(1).size(), 1u);
  const auto got = server.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body.size(), body.size());
  // The plain comparison keeps a failure from printing both 200000-byte bodies.
  EXPECT_TRUE(got[0].body == body);
}

// The length sent is the smaller of the header's value and the real body: 3 cuts the ten bytes to
// "abc", while 20 is lowered to 10.
TEST_F(HttpBuiltinsTest, ContentLengthHeadersShortenBodiesButNeverLengthenThem) {
  server.Answer("/r", {200, {}, "ok"});
  struct Case {
    const char* key;
    const char* value;
    std::string sentLength;
    std::string sentBody;
  } cases[] = {{"content-length", "3", "3", "abc"}, {"Content-Length", "20", "10", "abcdefghij"}};
  for (const Case& c : cases) {
    call.Number("http_request",
                {S(server.Url("/r").c_str()), S("PUT"), Headers({{c.key, c.value}, {"X-One", "1"}}), S("abcdefghij")});
  }
  ASSERT_EQ(WaitFinished(2).size(), 2u);
  auto got = server.Received();
  ASSERT_EQ(got.size(), 2u);
  for (const Case& c : cases) {
    bool found = false;
    for (const auto& r : got) {
      // Both requests are under way together, so the server may list them in either order and the
      // body tells which case a request belongs to.
      if (r.body != c.sentBody) continue;
      found = true;
      EXPECT_EQ(r.method, "PUT");
      EXPECT_EQ(r.Header("Content-Length"), c.sentLength);
      // The caller's length is replaced and not joined by a second header, yet the name keeps the
      // caller's spelling.
      EXPECT_EQ(r.HeaderCount("Content-Length"), 1);
      EXPECT_NE(r.headers.find(std::string(c.key) + ":"), std::string::npos) << "the key as written";
      EXPECT_EQ(r.Header("X-One"), "1");
    }
    // Without this a body of the wrong length would match no case and skip the checks in the loop.
    EXPECT_TRUE(found) << c.sentBody;
  }
}

// A body of -1 means none. The map holds two keys that differ just in case, and neither may make
// the request announce bytes it doesn't send; the server would wait for them.
TEST_F(HttpBuiltinsTest, ABodylessRequestSendsNoBodyWhateverItsContentLength) {
  server.Answer("/g", {200, {}, "fine"});
  // Two spellings of the key, and a number that would have been taken as a body length.
  call.Number("http_request", {S(server.Url("/g").c_str()), S("GET"),
                               Headers({{"Content-Length", "99999"}, {"CONTENT-LENGTH", "5"}}), N(-1)});
  const auto done = WaitFinished(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].Number("status"), 0);
  EXPECT_EQ(done[0].Text("result"), "fine");
  const auto got = server.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body, "");
  EXPECT_EQ(got[0].Header("Content-Length"), "0");
}

// What the buffer holds decides its use. An empty one takes the response, and the result is its
// size in bytes; a filled one is sent as the body, and the response comes back as text.
TEST_F(HttpBuiltinsTest, AnEmptyBufferReceivesTheResponseAndAFullOneIsTheBody) {
  // Ten digits, a zero byte and three letters make 14. A buffer takes all of them, where a text
  // result would end at the zero.
  server.Answer("/bytes", {200, {}, std::string("0123456789\0xyz", 14)});
  server.Answer("/empty", {204, {}, ""});
  server.Answer("/echo", {200, {}, "echoed"});
  const int32_t into = NewBuffer(0, BUFFER_GROW);
  const int32_t nothing = NewBuffer(0, BUFFER_GROW);
  const int32_t body = NewBuffer(16, BUFFER_FIXED);
  Fill(body, "payload");
  const double intoId = call.Number("http_request", {S(server.Url("/bytes").c_str()), S("GET"), N(-1), B(into)});
  const double nothingId = call.Number("http_request", {S(server.Url("/empty").c_str()), S("GET"), N(-1), B(nothing)});
  call.Number("http_request", {S(server.Url("/echo").c_str()), S("POST"), N(-1), B(body)});
  // The request holds a reference to the buffer while it is under way and gives it back by the
  // time its event has been delivered, so the count is 0 again at the end.
  EXPECT_EQ(Buf(into)->refCount, 1);
  const auto done = WaitFinished(3);
  ASSERT_EQ(done.size(), 3u);
  for (const auto& e : done) {
    if (e.Number("id") == intoId) {
      EXPECT_EQ(e.Number("result"), 14);
      EXPECT_EQ(e.Number("contentLength"), 14);
      EXPECT_EQ(e.Number("sizeDownloaded"), 14);
      EXPECT_EQ(e.Number("status"), 0);
    } else if (e.Number("id") == nothingId) {
      EXPECT_EQ(e.Number("result"), 0);
      EXPECT_EQ(e.Number("http_status"), 204);
    } else {
      EXPECT_EQ(e.Text("result"), "echoed");
      EXPECT_FALSE(e.Has("contentLength"));
    }
  }
  EXPECT_EQ(Used(into), std::string("0123456789\0xyz", 14));
  // The position ends up behind the last received byte, or stays at 0 for the empty response.
  EXPECT_EQ(Buf(into)->position, 14);
  EXPECT_EQ(Buf(into)->refCount, 0);
  EXPECT_EQ(Buf(nothing)->position, 0);
  bool sent = false;
  for (const auto& r : server.Received()) sent = sent || r.body == "payload";
  EXPECT_TRUE(sent);
}

// The target may lie in folders that don't exist yet, and the event's result is the full path in
// the save area. A failed download must leave the existing file as it was and no .download file
// beside it.
TEST_F(HttpBuiltinsTest, GetFileMakesItsFoldersAndKeepsTheOldFileOnFailure) {
  server.Answer("/file", {200, {}, "downloaded"});
  call.Number("http_get_file", {S(server.Url("/file").c_str()), S("deep/er/file.txt")});
  auto done = WaitFinished(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].Number("status"), 0);
  EXPECT_EQ(done[0].Text("result"), (save_ / "deep/er/file.txt").string());
  EXPECT_EQ(Get(save_ / "deep/er/file.txt"), "downloaded");

  Put(save_ / "kept.txt", "old content");
  // Clearing the console first ties the error text checked below to the failing request.
  test::ConsoleCapture::Clear();
  // Nothing listens on this port, so the connection fails without the test depending on an outside
  // host.
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::HttpTestServer::ClosedPort()) + "/x";
  call.Number("http_get_file", {S(closed.c_str()), S("kept.txt")});
  // The count includes the download that already finished, so the failed one is at index 1.
  done = WaitFinished(2);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[1].Number("status"), -1);
  EXPECT_EQ(Get(save_ / "kept.txt"), "old content");
  EXPECT_FALSE(std::filesystem::exists(save_ / "kept.txt.download"));
  EXPECT_TRUE(test::ConsoleCapture::Contains("HttpError:")) << test::ConsoleCapture::Text();
}

// A failure still posts a finishing event, so a script that waits for the id gets its answer:
// status -1, an empty text, and http_status at its starting value of 200.
TEST_F(HttpBuiltinsTest, AFailedRequestStillCompletesWithStatusMinusOne) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::HttpTestServer::ClosedPort()) + "/";
  call.Number("http_get", {S(closed.c_str())});
  const auto done = WaitFinished(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].Number("status"), -1);
  EXPECT_EQ(done[0].Number("http_status"), 200) << "no response arrived";
  EXPECT_EQ(done[0].Text("result"), "");
  EXPECT_TRUE(test::ConsoleCapture::Contains("HttpError:HttpSendRequest: ")) << test::ConsoleCapture::Text();
}

TEST_F(HttpBuiltinsTest, ProgressEventsComeWhileTheBodyArrives) {
  for (const bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "with a length" : "without a length");
    // The checks below take the first event in the list, so those of the previous round have to
    // go.
    events.clear();
    test::HttpTestServer local;  // a held answer holds once per server
    test::HttpAnswer slow;
    slow.body = std::string(1000, 'p');
    // The server stops after 400 of the 1000 bytes. The request can't finish until Release, so the
    // passes in between have progress to report.
    slow.holdAfter = 400;
    slow.noContentLength = !announced;
    local.Answer("/slow", slow);
    const double id = call.Number("http_get", {S(local.Url("/slow").c_str())});
    ASSERT_TRUE(local.WaitUntilHeld());
    // The first part is on its way: passes report it until it has arrived.
    bool progressed = false;
    // The arrival of the first bytes can't be waited for directly, so this loop runs passes until
    // one reports more than 0 bytes, with the deadline as its way out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!progressed && std::chrono::steady_clock::now() < deadline) {
      Pump();
      for (const auto& e : events) progressed = progressed || (!e.Has("http_status") && e.Number("sizeDownloaded") > 0);
      if (!progressed) std::this_thread::yield();
    }
    ASSERT_TRUE(progressed);
    const auto& p = events.front();
    EXPECT_EQ(p.Number("id"), id);
    EXPECT_EQ(p.Number("status"), 1);
    EXPECT_EQ(p.Text("url"), local.Url("/slow"));
    // Without an announced length the total is unknown and reported as -1.
    EXPECT_EQ(p.Number("contentLength"), announced ? 1000 : -1);
    EXPECT_TRUE(Finished().empty());
    // Every pass while the body is read reports it, never going back.
    Pump();
    double last = 0;
    int progress = 0;
    for (const auto& e : events) {
      if (e.Has("http_status")) continue;
      ++progress;
      // Equal values are allowed because the held body may not have grown between two passes.
      EXPECT_GE(e.Number("sizeDownloaded"), last);
      last = e.Number("sizeDownloaded");
    }
    // One event comes from the loop above and one from the extra pass, so there are at least two.
    EXPECT_GE(progress, 2);
    local.Release();
    const auto done = WaitFinished(1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].Text("result"), slow.body);
  }
}

// The server holds back after 10 of 100 bytes, so the transfer can't end by itself and the
// shutdown has to break it off. No finishing event may come from it. TearDown calls Http_Shutdown
// again, which therefore has to bear a second call.
TEST_F(HttpBuiltinsTest, ShuttingDownStopsARequestTheServerNeverFinishes) {
  test::HttpAnswer held;
  held.body = std::string(100, 'h');
  held.holdAfter = 10;
  server.Answer("/held", held);
  call.Number("http_get", {S(server.Url("/held").c_str())});
  ASSERT_TRUE(server.WaitUntilHeld());
  // The shutdown runs on a thread of its own so that the test can give up waiting and report it,
  // instead of hanging in the call.
  auto shutdown = std::async(std::launch::async, [] { Http_Shutdown(); });
  // Generous: the stop is seen at the transfer's next progress check.
  const bool ended = shutdown.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // Release comes before the wait even when the time ran out; otherwise a shutdown stuck on the
  // held answer would block the test for good.
  server.Release();
  shutdown.wait();
  EXPECT_TRUE(ended) << "the shutdown waited for the held answer";
  EXPECT_TRUE(Finished().empty());
}

TEST_F(HttpBuiltinsTest, AtMostEightRequestsRunAndTheOthersWaitForAFreeThread) {
  test::HttpAnswer held;
  held.body = "done";
  // Holding after 0 bytes keeps a request running before any of its body has arrived.
  held.holdAfter = 0;
  server.Answer("/held", held);
  for (int i = 0; i < 10; ++i) call.Number("http_get", {S(server.Url("/held").c_str())});
  // Eight of the ten must have reached the server. The pass that follows may not start the other
  // two while all eight threads are busy.
  ASSERT_TRUE(server.WaitUntilHeld(8));
  Pump();
  EXPECT_EQ(server.Received().size(), 8u);
  server.Release();
  const auto done = WaitFinished(10);
  ASSERT_EQ(done.size(), 10u);
  for (const auto& e : done) EXPECT_EQ(e.Text("result"), "done");
  EXPECT_EQ(server.Received().size(), 10u);
}

// The ninth request is created and gets its id at once, but keeps state 9, the waiting state of a
// GET, while the first eight are in state 1.
TEST_F(HttpBuiltinsTest, WithEightRunningANewRequestWaitsInItsKindsStateUntilAThreadFrees) {
  test::HttpAnswer held;
  held.body = "done";
  held.holdAfter = 0;
  server.Answer("/held", held);
  double ids[9];
  for (double& id : ids) id = call.Number("http_get", {S(server.Url("/held").c_str())});
  ASSERT_TRUE(server.WaitUntilHeld(8));
  {
    // The list is shared with the request threads, so it is walked under the lock. The block ends
    // before Release, because the threads have to get on from there.
    MutexScope<LazyMutex> lock(g_AsyncLock);
    int running = 0;
    for (AsyncRequest* r = g_AsyncRequestHead; r != nullptr; r = r->next) {
      if (std::find(std::begin(ids), std::end(ids), r->id) == std::end(ids)) continue;  // an earlier test's
      if (r->id == ids[8]) {
        EXPECT_EQ(r->state, 9u) << "a waiting GET";
      } else {
        EXPECT_EQ(r->state, 1u);
        ++running;
      }
    }
    EXPECT_EQ(running, 8);
  }
  EXPECT_EQ(server.Received().size(), 8u);
  server.Release();
  const auto done = WaitFinished(9);
  ASSERT_EQ(done.size(), 9u);
  EXPECT_EQ(server.Received().size(), 9u) << "the waiting one ran once a thread freed";
}

// Each request finishes before the next one starts. The cookie is then stored in time, and the
// server's list keeps the order in which the requests were made.
TEST_F(HttpBuiltinsTest, CookiesTheServerSetsGoWithLaterRequests) {
  // Path=/ makes the cookie apply to /get as well, though it was set by /set.
  server.Answer("/set", {200, {{"Set-Cookie", "session=abc; Path=/"}}, "set"});
  server.Answer("/get", {200, {}, "got"});
  call.Number("http_get", {S(server.Url("/set").c_str())});
  ASSERT_EQ(WaitFinished(1).size(), 1u);
  call.Number("http_get", {S(server.Url("/get").c_str())});
  ASSERT_EQ(WaitFinished(2).size(), 2u);
  // A request with a Cookie header of its own sends only that one.
  call.Number("http_request", {S(server.Url("/get").c_str()), S("GET"), Headers({{"Cookie", "mine=1"}}), N(-1)});
  ASSERT_EQ(WaitFinished(3).size(), 3u);
  const auto got = server.Received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].Header("Cookie"), "session=abc");
  EXPECT_EQ(got[2].Header("Cookie"), "mine=1");
  EXPECT_EQ(got[2].HeaderCount("Cookie"), 1);
}

// Values are held between 1 and 600000: 0 and -5 become 1, 10000000 becomes 600000, and 2500
// stays. The result comes back as a 32-bit integer although it was set as a real.
TEST_F(HttpBuiltinsTest, SettingsAreClampedAndCrossOriginIsEmpty) {
  struct Case {
    double set;
    int32_t stored;
  } cases[] = {{0, 1}, {-5, 1}, {10000000, 600000}, {2500, 2500}};
  for (const Case& c : cases) {
    call.Call("http_set_connect_timeout", {N(c.set)});
    RValue r = call.Call("http_get_connect_timeout", {});
    EXPECT_EQ(GetRValueKind(&r), VALUE_INT32);
    EXPECT_EQ(r.v32, c.stored) << c.set;
  }
  call.Call("http_set_request_crossorigin", {S("use-credentials")});
  RValue r = call.Call("http_get_request_crossorigin", {});
  // The value given to the setter is not kept, but the getter still returns a proper string, an
  // empty one, and not an undefined value.
  EXPECT_EQ(asynctest::TextOf(&r), "");
  EXPECT_EQ(GetRValueKind(&r), VALUE_STRING);
  // The returned string belongs to the caller, who has to free it.
  FreeRValue(&r);
}

}  // namespace
