// The debugger's server polled from a second thread, as while a modal dialog
// is open, against the frame's network update on the test's own thread.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "Files/Base/AsyncRequest.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_Sockets.h"
#include "support/ConsoleCapture.h"
#include "support/NetPeer.h"

namespace {

int ListenerPort(const qvServer& server) {
  sockaddr_in6 a{};
  socklen_t size = sizeof a;
  getsockname(server.listener->handle, reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin6_port);
}

TEST(NetworkServerThreads, TheDebuggerServerPolledAsideKeepsToItsOwnClients) {
  test::ConsoleCapture console;
  Network_ClearSocketTable();
  // A table server read by the frame.
  const int32_t serverId = AllocSocketSlot();
  auto* server = new qvServer(true);
  g_SocketTable[serverId].server = server;
  ASSERT_EQ(server->Open(eSocketType_tcp, 0, 8, false), 0);
  server->id = serverId;
  // The debugger's own server, outside the table.
  qvServer debugger(false);
  ASSERT_EQ(debugger.Open(eSocketType_tcp, 0, 1, true), 0);
  const int debuggerPort = ListenerPort(debugger);

  std::atomic<bool> stop{false};
  std::atomic<int> debuggerClients{0};
  std::thread pump([&] {
    while (!stop.load()) {
      {
        std::lock_guard<std::recursive_mutex> hold(NetworkLock());
        qvServer::Process(&debugger);
        debuggerClients.store(debugger.clientCount);
      }
      poll(nullptr, 0, 1);
    }
  });

  test::NetPeer debuggerPeer;
  ASSERT_TRUE(debuggerPeer.Connect(debuggerPort));
  // The greeting comes from the pump thread.
  EXPECT_EQ(debuggerPeer.Read(64), std::string(kHandshakeGreeting, kHandshakeGreetingSize));
  test::NetPeer peers[4];
  for (test::NetPeer& p : peers) ASSERT_TRUE(p.Connect(ListenerPort(*server)));
  bool admitted = false;
  for (int i = 0; i < 10000 && !admitted; ++i) {
    Network_Update();
    std::lock_guard<std::recursive_mutex> hold(NetworkLock());
    admitted = server->clientCount == 4;
    if (!admitted) poll(nullptr, 0, 2);
  }
  EXPECT_TRUE(admitted);
  debuggerPeer.Close();
  for (int i = 0; i < 10000 && debuggerClients.load() != 0; ++i) {
    Network_Update();
    poll(nullptr, 0, 2);
  }
  stop.store(true);
  pump.join();
  EXPECT_EQ(debugger.clientCount, 0);
  EXPECT_EQ(server->clientCount, 4);
  EXPECT_TRUE(console.Contains("Client(-1) Connected: "));
  EXPECT_TRUE(console.Contains("Client(0) Disconnected: "));
  EXPECT_EQ(DebuggerState.breakpoints[0].address, reinterpret_cast<uint32_t*>(uintptr_t{0xFFFFFFFF}));
  Network_FreeAllSockets();
  // The raw server's connect events must not reach a later test's queue.
  SetAsyncEventDispatcher([](int32_t) {});
  ProcessAsyncRequests();
  SetAsyncEventDispatcher(nullptr);
}

}  // namespace
