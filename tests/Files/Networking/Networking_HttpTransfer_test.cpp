// One transfer against the local test server, and the splitting of URLs.
#include "Host/Http/Http.h"

#include <gtest/gtest.h>

#include "support/HttpTestServer.h"

namespace {

// Both paths serve the same 300,000 bytes, and the final capacity shows how the room was found:
// without a Content-Length it grows by half at a time until the body fits, with one it is taken
// once as the length plus one.
TEST(HttpTransfer, ABodyOfUnknownLengthGrowsItsRoomByHalvesAndArrivesWhole) {
  test::HttpTestServer server;
  std::string body(300000, 'b');
  // Every 997th byte becomes a letter that steps by nine (a, j, s, b, ...), so bytes lost or moved
  // while the buffer grows would show in the comparison.
  for (size_t i = 0; i < body.size(); i += 997) body[i] = static_cast<char>('a' + i % 26);
  test::HttpAnswer open;
  open.body = body;
  open.noContentLength = true;
  server.Answer("/open", open);
  test::HttpAnswer sized;
  sized.body = body;
  server.Answer("/sized", sized);

  struct Case {
    const char* path;
    int64_t capacity;  // 131,072 -> 196,608 -> 294,912 -> 442,368, or the length + 1
    // The announced length, or -1 when the answer carries none.
    int64_t expected;
  } cases[] = {{"/open", 442368, -1}, {"/sized", 300001, 300000}};
  for (const Case& c : cases) {
    host::http::Transfer t;
    t.url = server.Url(c.path);
    ASSERT_TRUE(host::http::Perform(t)) << t.error;
    EXPECT_EQ(t.capacity, c.capacity) << c.path;
    EXPECT_EQ(t.expected.load(), c.expected) << c.path;
    EXPECT_EQ(t.responseBody.size(), body.size()) << c.path;
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 300,000-byte bodies.
    EXPECT_TRUE(std::string(t.responseBody.begin(), t.responseBody.end()) == body) << c.path;
  }
  const auto got = server.Received();
  // One request per case, in order; the assert also guards the index below.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Header("User-Agent"), "Kovra HTTP");
}

// The announced length sizes the room only up to a limit; the room grows
// past it as the bytes come. A body over the transfer's limit fails it as a
// read failure, keeping the bytes before it.
TEST(HttpTransfer, AnAnnouncedLengthOnlyHintsTheRoomAndABodyOverTheLimitFailsTheRead) {
  test::HttpTestServer server;
  server.Answer("/huge", test::HugeAnnouncedLength("partial"));
  test::HttpAnswer big;
  big.body = std::string(9 << 20, 'b');
  server.Answer("/big", big);
  test::HttpAnswer sized;
  sized.body = std::string(300000, 's');
  server.Answer("/sized", sized);
  // The 9 MiB body needs one growth step, so it must be larger than this limit yet fit in one and
  // a half times it.
  constexpr int64_t kLimit = host::http::Transfer::kPresizeLimit;
  struct Case {
    const char* path;
    int64_t bodyLimit;
    bool complete;
    int64_t capacity;
    // The exact count of bytes kept, such as 7 for "partial"; 0 leaves the count unchecked except
    // against bodyLimit.
    size_t received;
    const char* error;  // its start
  } cases[] = {
      {"/huge", host::http::Transfer::kBodyLimit, false, kLimit, 7, "InternetReadFile: "},
      {"/big", host::http::Transfer::kBodyLimit, true, kLimit * 3 / 2, 9 << 20, ""},
      {"/sized", 100000, false, 300001, 0, "InternetReadFile: the response body is too long\n"},
  };
  for (const Case& c : cases) {
    host::http::Transfer t;
    t.url = server.Url(c.path);
    t.bodyLimit = c.bodyLimit;
    EXPECT_EQ(host::http::Perform(t), c.complete) << c.path << " " << t.error;
    // The room follows the announced length even where bodyLimit is smaller: "/sized" reserves
    // 300,001 bytes and then fails at 100,000.
    EXPECT_EQ(t.capacity, c.capacity) << c.path;
    // The headers arrived before the read failed, so the status stays 200.
    EXPECT_EQ(t.status, 200) << c.path;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(t.error.rfind(c.error, 0), 0u) << c.path << " " << t.error;
    if (c.received > 0) EXPECT_EQ(t.responseBody.size(), c.received) << c.path;
    EXPECT_LE(static_cast<int64_t>(t.responseBody.size()), c.bodyLimit) << c.path;
  }
}

// The closed port fails while sending, and the unclosed IPv6 bracket fails while the URL is
// parsed. Neither gets an answer, so the status stays 0.
TEST(HttpTransfer, FailuresNameTheStageTheyHappenedIn) {
  struct Case {
    std::string url;
    const char* call;
  } cases[] = {{"http://127.0.0.1:" + std::to_string(test::HttpTestServer::ClosedPort()) + "/", "HttpSendRequest: "},
               {"http://[::1/", "InternetCanonicalizeUrl: "}};
  for (const Case& c : cases) {
    host::http::Transfer t;
    t.url = c.url;
    EXPECT_FALSE(host::http::Perform(t)) << c.url;
    EXPECT_EQ(t.error.rfind(c.call, 0), 0u) << t.error;
    EXPECT_EQ(t.error.back(), '\n') << t.error;
    EXPECT_EQ(t.status, 0);
  }
}

// A missing port comes from the scheme (80 or 443), a missing path becomes "/", and a fragment
// stays in the path. Port 99999 is refused because it is above 65,535.
TEST(HttpTransfer, UrlsSplitIntoHostPortAndPathWithItsQuery) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    uint16_t port;
    const char* path;
    bool secure;
    const char* user;
  } cases[] = {
      {"http://example.com:8080/a/b?x=1&y=2", true, "example.com", 8080, "/a/b?x=1&y=2", false, ""},
      {"https://example.com/p", true, "example.com", 443, "/p", true, ""},
      {"http://example.com", true, "example.com", 80, "/", false, ""},
      {"http://me:pw@h:81/q#frag", true, "h", 81, "/q#frag", false, "me"},
      {"http://h:99999/", false, "", 0, "", false, ""},
      {"not a url", false, "", 0, "", false, ""},
  };
  for (const Case& c : cases) {
    host::http::UrlParts parts;
    EXPECT_EQ(host::http::SplitUrl(c.url, parts), c.ok) << c.url;
    // For a refused URL just the return value counts; its parts are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.path, c.path) << c.url;
    EXPECT_EQ(parts.secure, c.secure) << c.url;
    EXPECT_EQ(parts.user, c.user) << c.url;
  }
}

}  // namespace
