// The dialog pump's worker answering the debugger's server while the frame's
// network update runs on the test's own thread.
#include <gtest/gtest.h>
#include <poll.h>

#include <mutex>
#include <string>

#include "Files/Base/AsyncRequest.h"
#include "Files/Debug/Debug_DialogPump.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Debug/Profiler.h"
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

std::string Le32Text(uint32_t v) {
  std::string s(4, '\0');
  WriteLE32(reinterpret_cast<uint8_t*>(s.data()), v);
  return s;
}

TEST(NetworkDialogPump, TheWorkerLogsTheDebuggerInBesideTheFramesUpdate) {
  test::ConsoleCapture console;
  const DebuggerStateRecord saved = DebuggerState;
  Network_ClearSocketTable();
  const int32_t serverId = AllocSocketSlot();
  auto* server = new qvServer(true);
  g_SocketTable[serverId].server = server;
  ASSERT_EQ(server->Open(eSocketType_tcp, 0, 8, false), 0);
  server->id = serverId;
  DebugServer = new qvServer(false);
  ASSERT_EQ(DebugServer->Open(eSocketType_tcp, 0, 1, true), 0);

  Debug_StartDialogPumpThread();
  EXPECT_TRUE(DebuggerState.halted);
  test::NetPeer debugger;
  ASSERT_TRUE(debugger.Connect(ListenerPort(*DebugServer)));
  test::NetPeer peers[4];
  for (test::NetPeer& p : peers) ASSERT_TRUE(p.Connect(ListenerPort(*server)));
  // The frame keeps running while the worker greets and logs the debugger in.
  const auto updateUntilReadable = [&] {
    for (int i = 0; i < 10000 && !debugger.WaitReadable(0); ++i) {
      Network_Update();
      poll(nullptr, 0, 2);
    }
  };
  updateUntilReadable();
  EXPECT_EQ(debugger.Read(64), std::string(kHandshakeGreeting, kHandshakeGreetingSize));
  ASSERT_TRUE(debugger.Send(Le32Text(kHandshakeClientWord1) + Le32Text(kHandshakeClientWord2) +
                            Le32Text(kHandshakeReplySize) + Le32Text(0)));
  updateUntilReadable();
  EXPECT_EQ(debugger.Read(64),
            Le32Text(kHandshakeServerWord1) + Le32Text(kHandshakeServerWord2) + Le32Text(kHandshakeAnswerSize));
  bool admitted = false;
  for (int i = 0; i < 10000 && !admitted; ++i) {
    Network_Update();
    std::lock_guard<std::recursive_mutex> hold(NetworkLock());
    admitted = server->clientCount == 4;
    if (!admitted) poll(nullptr, 0, 2);
  }
  EXPECT_TRUE(admitted);
  Debug_StopDialogPumpThread();
  EXPECT_FALSE(DebuggerState.halted);

  ASSERT_EQ(DebugServer->clientCount, 1);
  ASSERT_EQ(DebugServer->set->count, 2);
  EXPECT_EQ(DebugServer->set->sockets[1]->state, 2);
  EXPECT_TRUE(console.Contains("Client(-1) Connected: "));
  EXPECT_TRUE(console.Contains("Debugger connected\n"));
  EXPECT_TRUE(DebuggerState.connected);
  DebuggerState = saved;
  // The server frees its debugger client with it.
  delete DebugServer;
  DebugServer = nullptr;
  Network_FreeAllSockets();
  // The raw server's connect events must not reach a later test's queue.
  SetAsyncEventDispatcher([](int32_t) {});
  ProcessAsyncRequests();
  SetAsyncEventDispatcher(nullptr);
}

TEST(NetworkDialogPump, StartsOnceAndStopsTwiceWithoutAServer) {
  DebugServer = nullptr;
  const ProfilerState profiler = g_Profiler;
  g_Profiler.requested = true;
  g_Profiler.enabled = 1;
  Debug_StartDialogPumpThread();  // without a server the worker polls nothing
  // Call-tree profiling stops for the dialog's blocked frames.
  EXPECT_FALSE(g_Profiler.requested);
  EXPECT_EQ(g_Profiler.enabled, 0);
  g_Profiler = profiler;
  Debug_StartDialogPumpThread();  // started once
  Debug_StopDialogPumpThread();
  EXPECT_FALSE(DebuggerState.halted);
  Debug_StopDialogPumpThread();
  EXPECT_FALSE(DebuggerState.halted);
}

}  // namespace
