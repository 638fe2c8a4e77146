// ws and wss addresses: what each text parses to, which are refused, and
// how a parsed address prints.
#include <gtest/gtest.h>

#include <string>

#include "Files/Networking/Networking_WebSocketUrl.h"

namespace {

struct Parsed {
  const char* url;
  uint32_t defaultScheme;
  uint32_t scheme;
  const char* host;
  uint16_t port;
  const char* path;
};

TEST(WebSocketUrlTest, AddressesSplitIntoSchemeHostPortAndPath) {
  const Parsed cases[] = {
      {"wss://host", 0, 1, "host", 443, "/"},
      {"ws://host", 1, 0, "host", 80, "/"},
      {"ws://host:8080", 0, 0, "host", 8080, "/"},
      {"ws://host:8080/chat?x=1", 0, 0, "host", 8080, "/chat?x=1"},
      {"host/a", 1, 1, "host", 443, "/a"},
      {"host", 0, 0, "host", 80, "/"},
      {"ws:///h/", 0, 0, "h", 80, "/"},
      {"wss://10.0.0.1:65535/", 0, 1, "10.0.0.1", 65535, "/"},
      {"ws://h:00080/p", 0, 0, "h", 80, "/p"},
  };
  for (const Parsed& c : cases) {
    WebSocketUrl url;
    std::string error;
    // ASSERT rather than EXPECT, since a refused text leaves nothing in url worth comparing; the
    // test stops here and prints the parser's message.
    ASSERT_TRUE(ParseWebSocketUrl(c.url, c.defaultScheme, &url, &error)) << c.url << ": " << error;
    EXPECT_EQ(url.scheme, c.scheme) << c.url;
    EXPECT_EQ(url.host, c.host) << c.url;
    EXPECT_EQ(url.port, c.port) << c.url;
    EXPECT_EQ(url.path, c.path) << c.url;
  }
}

TEST(WebSocketUrlTest, MalformedAddressesAreRefusedNamingTheText) {
  // Port 65536 is one past what the uint16_t field holds, and the twenty-digit port is past 64
  // bits as well, so a digit loop that wraps around could take it for a small number.
  const char* const cases[] = {
      "http://host/", "WS://host/", "wsx://host", "ws://", "ws:///", "ws://:80/", "ws://host:/",
      "ws://host:65536/", "ws://host:99999999999999999999/", "ws://host:80x", "", "/path",
  };
  for (const char* text : cases) {
    WebSocketUrl url;
    url.host = "kept";
    std::string error;
    EXPECT_FALSE(ParseWebSocketUrl(text, 0, &url, &error)) << text;
    EXPECT_EQ(error, std::string("Invalid WebSocket URL '") + text + "'");
    EXPECT_EQ(url.host, "kept") << "a refused text leaves the record as it was";
  }
}

TEST(WebSocketUrlTest, PrintingShowsThePortOnlyWhenItIsNotTheSchemesOwn) {
  // Scheme 1 with port 80 is the telling case: 80 is the default for ws but not for wss, so
  // leaving it out would make the text read back as port 443.
  const struct {
    uint32_t scheme;
    uint16_t port;
    const char* path;
    const char* text;
  } cases[] = {
      {0, 80, "/", "ws://h/"},
      {1, 80, "/p", "wss://h:80/p"},
      {1, 443, "/", "wss://h/"},
      {0, 443, "/q?x=1", "ws://h:443/q?x=1"},
  };
  for (const auto& c : cases) {
    WebSocketUrl url;
    url.scheme = c.scheme;
    url.host = "h";
    url.port = c.port;
    url.path = c.path;
    EXPECT_EQ(url.ToString(), c.text);
    WebSocketUrl back;
    // The printed text names its scheme, so the default of 0 has no effect even on the wss cases.
    // The null error pointer also checks that a caller can parse without asking for a message.
    ASSERT_TRUE(ParseWebSocketUrl(url.ToString().c_str(), 0, &back, nullptr));
    EXPECT_EQ(back.ToString(), c.text) << "a printed address parses back to itself";
  }
}

}  // namespace
