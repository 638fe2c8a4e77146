#include "support/DebugClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Files/Networking/Networking_Packet.h"
#include "support/NetPeer.h"

namespace {

std::string Word(uint32_t w) { return std::string(reinterpret_cast<const char*>(&w), 4); }

// A reply far longer than one read, and a close after bytes nobody asked for:
// the client's bound counts waits that bring nothing, not the pieces the
// link cuts the bytes into.
TEST(DebugClientReads, ALongReplyInManyPiecesAndACloseAfterManyBytesAreSeen) {
  test::NetPeer listener;
  ASSERT_TRUE(listener.Listen());
  const std::string body(200000, 'x');
  std::thread runner([&] {
    test::NetPeer link;
    if (!listener.AcceptInto(&link)) return;
    const std::string reply = Word(kDebugPacketMagic) + Word(static_cast<uint32_t>(8 + body.size())) + body;
    for (size_t at = 0; at < reply.size(); at += 20000) {
      link.Send(reply.substr(at, 20000));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    link.Send(std::string(4000, 'y'));
    link.Close();
  });
  test::DebugClient client;
  ASSERT_TRUE(client.Connect(listener.Port()));
  test::Bytes reply;
  EXPECT_TRUE(client.ReadReply(&reply, {}, 2));
  EXPECT_EQ(reply.size(), 8 + body.size());
  EXPECT_TRUE(client.SeesClose({}, 20));
  runner.join();
}

}  // namespace
