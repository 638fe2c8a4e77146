// One transfer against the local test server, and the splitting of URLs.
#include "Host/Http/Http.h"

#include <gtest/gtest.h>

#include "support/HttpTestServer.h"

namespace {

TEST(HttpTransfer, ABodyOfUnknownLengthGrowsItsRoomByHalvesAndArrivesWhole) {
  test::HttpTestServer server;
  std::string body(300000, 'b');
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
    int64_t expected;
  } cases[] = {{"/open", 442368, -1}, {"/sized", 300001, 300000}};
  for (const Case& c : cases) {
    host::http::Transfer t;
    t.url = server.Url(c.path);
    ASSERT_TRUE(host::http::Perform(t)) << t.error;
    EXPECT_EQ(t.capacity, c.capacity) << c.path;
    EXPECT_EQ(t.expected.load(), c.expected) << c.path;
    EXPECT_EQ(t.responseBody.size(), body.size()) << c.path;
    EXPECT_TRUE(std::string(t.responseBody.begin(), t.responseBody.end()) == body) << c.path;
  }
  const auto got = server.Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Header("User-Agent"), "Kovra HTTP");
}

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
    if (!c.ok) continue;
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.path, c.path) << c.url;
    EXPECT_EQ(parts.secure, c.secure) << c.url;
    EXPECT_EQ(parts.user, c.user) << c.url;
  }
}

}  // namespace
