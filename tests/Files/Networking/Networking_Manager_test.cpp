#include "Files/Networking/Networking_Manager.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/ConsoleCapture.h"

namespace {

// A socket bound to a free local port, listening when asked (a bound port
// that does not listen refuses connections, and no one else can take it).
int32_t Bind(int32_t* port, bool listening) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || (listening && listen(fd, 1) != 0) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

TEST(NetworkManager, ConnectsToTheCompanionOrSaysWhyNot) {
  NetworkManager fresh;
  EXPECT_STREQ(fresh.host, "127.0.0.1");
  EXPECT_EQ(fresh.port, 38183);
  EXPECT_EQ(fresh.receiveBufferSize, 65536);
  EXPECT_EQ(fresh.pingInterval, 10000000);

  test::ConsoleCapture console;
  int32_t port = 0;
  const int32_t listener = Bind(&port, true);
  ASSERT_GE(listener, 0);
  NetworkManager link;
  link.port = port;
  EXPECT_TRUE(link.Connect());
  EXPECT_GE(link.socket, 0);
  EXPECT_TRUE(console.Contains("Connecting to 127.0.0.1:" + std::to_string(port) + "...\n"));
  link.Disconnect();
  EXPECT_EQ(link.socket, -1);

  close(listener);

  // Nobody listens: refused, reported, no socket kept.
  const int32_t bound = Bind(&port, false);
  ASSERT_GE(bound, 0);
  link.port = port;
  EXPECT_FALSE(link.Connect());
  EXPECT_EQ(link.socket, -1);
  EXPECT_TRUE(console.Contains("Error connecting socket to 127.0.0.1:" + std::to_string(port) + ". Error code: "));
  close(bound);
}

}  // namespace
