/*
 * Checks the bookkeeping around sockets without opening any: the interface list, the table of
 * socket ids, the set used for polling, and the sorting of kinds. An id is an index into the
 * global g_SocketTable; AllocSocketSlot hands it out, the caller fills in the entry, and
 * FreeSocket gives it back. Server entries add a second link, as each client entry names its owner
 * and also sits in the server's set, and the tests follow both through freeing. Table tests start
 * from a cleared table and free what is left at the end.
 */
#include "Files/Networking/Networking_Sockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/ConsoleCapture.h"

namespace {

TEST(NetworkInterfaces, TheChangeFlagIsTakenOnceAndTheSetRebuilt) {
  // A marker that stands for no real interface: while it is still in the list, no rebuild has
  // taken place.
  g_NetworkInterfaces = {999999};
  g_NetworkInterfacesChanged.store(0);
  EXPECT_FALSE(Network_RefreshInterfaces());
  EXPECT_EQ(g_NetworkInterfaces, std::vector<uint32_t>{999999});  // kept without a change
  g_NetworkInterfacesChanged.store(1);
  EXPECT_TRUE(Network_RefreshInterfaces());
  EXPECT_EQ(g_NetworkInterfacesChanged.load(), 0);
  EXPECT_FALSE(Network_RefreshInterfaces());
  // Rebuilt from the machine: sorted, each once, never the stale entry.
  EXPECT_TRUE(std::is_sorted(g_NetworkInterfaces.begin(), g_NetworkInterfaces.end()));
  // On a sorted list equal entries are neighbours, so finding no equal pair proves there are no
  // duplicates.
  EXPECT_EQ(std::adjacent_find(g_NetworkInterfaces.begin(), g_NetworkInterfaces.end()), g_NetworkInterfaces.end());
  EXPECT_EQ(std::count(g_NetworkInterfaces.begin(), g_NetworkInterfaces.end(), 999999u), 0);
  g_NetworkInterfaces.clear();
}

class SocketTableTest : public ::testing::Test {
 protected:
  void SetUp() override { Network_ClearSocketTable(); }
  void TearDown() override { Network_FreeAllSockets(); }
  // A socket entry as the builtins make one, without an OS socket.
  static int32_t NewSocket() {
    const int32_t id = AllocSocketSlot();
    if (id < 0) return id;
    g_SocketTable[id].socket = new qvSocket(eSocketType_reserved3, kSocketMessageLimit);
    g_SocketTable[id].socket->id = id;
    return id;
  }
  static int32_t InUse() {
    return static_cast<int32_t>(std::count_if(std::begin(g_SocketTable), std::end(g_SocketTable),
                                              [](const SocketSlot& s) { return s.inUse; }));
  }
  test::ConsoleCapture console;
};

TEST_F(SocketTableTest, IdsRunOutAtTheTableSizeAndComeBackLowestFirst) {
  // Relies on the cleared table from SetUp: ids come out as 0, 1, 2 and so on only if no entry is
  // taken.
  for (int32_t i = 0; i < kSocketSlotCount; ++i) ASSERT_EQ(NewSocket(), i);
  EXPECT_EQ(AllocSocketSlot(), -1);
  FreeSocket(5);
  FreeSocket(700);
  EXPECT_EQ(g_SocketTable[5].socket, nullptr);
  EXPECT_EQ(NewSocket(), 5);
  EXPECT_EQ(NewSocket(), 700);
  EXPECT_EQ(AllocSocketSlot(), -1);
}

TEST_F(SocketTableTest, FreeingNamesBadIdsAndIgnoresFreeEntries) {
  FreeSocket(-1);
  FreeSocket(1024);
  EXPECT_EQ(console.All(), "FreeSocket: Specified socket -1 invalid\nFreeSocket: Specified socket 1024 invalid\n");
  console.Clear();
  const int32_t id = NewSocket();
  qvSocket* socket = g_SocketTable[id].socket;
  FreeSocket(id);
  // Freeing an entry twice is silent; only ids outside the table, such as -1 and 1024 above, print
  // a message.
  FreeSocket(id);
  EXPECT_EQ(console.All(), "");
  EXPECT_FALSE(g_SocketTable[id].inUse);
  // By pointer: only a pointer an entry holds frees anything.
  EXPECT_EQ(FreeSocket(socket), -1);
  // Must come after the stale pointer was tried. A new socket may be given the same address as the
  // freed one, and the old pointer would then match this entry.
  const int32_t other = NewSocket();
  EXPECT_EQ(FreeSocket(g_SocketTable[other].socket), other);
  EXPECT_EQ(InUse(), 0);
}

TEST_F(SocketTableTest, AServerTakesItsClientsWithIt) {
  const int32_t before = NewSocket();
  const int32_t serverId = AllocSocketSlot();
  auto* server = new qvServer(false);
  server->listener = new qvSocket(eSocketType_tcp, kServerMessageLimit);
  server->set = new SocketSet();
  server->set->Add(server->listener);
  g_SocketTable[serverId].server = server;
  int32_t clients[4];
  for (int32_t& c : clients) {
    c = AllocSocketSlot();
    auto* socket = new qvSocket(kNoHandle, eSocketType_tcp, true);
    g_SocketTable[c].socket = socket;
    // The owner link ties the client to its server when either is freed. The test sets owner, set
    // membership and clientCount by hand, and all three must agree.
    g_SocketTable[c].owner = server;
    ASSERT_TRUE(server->set->Add(socket));
    ++server->clientCount;
  }
  // Freeing one client leaves its server one client fewer.
  FreeSocket(clients[1]);
  EXPECT_EQ(server->clientCount, 3);
  // The set held the listener and four clients, so 5 becomes 4. In the table, 6 entries (the
  // earlier socket, the server and four clients) become 5.
  EXPECT_EQ(server->set->count, 4);
  EXPECT_EQ(InUse(), 5);
  // The server and its three clients: four entries, and no event.
  FreeSocket(serverId);
  EXPECT_EQ(InUse(), 1);
  EXPECT_TRUE(g_SocketTable[before].inUse);
  for (int32_t c : clients) EXPECT_EQ(g_SocketTable[c].owner, nullptr);
  EXPECT_EQ(console.All(), "");
}

TEST(SocketSetTest, OnlyTheFirst64HandlesArePolledAndTheListHoldsATableFull) {
  SocketSet set;
  std::vector<std::unique_ptr<qvSocket>> sockets;
  for (int32_t i = 0; i < SocketSet::kCapacity; ++i) {
    sockets.push_back(std::make_unique<qvSocket>(eSocketType_reserved3, kSocketMessageLimit));
    // Distinct made-up numbers let the checks below tell which handle ended up in which place.
    sockets.back()->handle = 1000 + i;  // never polled: only counted
    ASSERT_TRUE(set.Add(sockets.back().get()));
  }
  EXPECT_EQ(set.readCount, SocketSet::kPolled);
  EXPECT_EQ(set.count, SocketSet::kCapacity);
  qvSocket extra(eSocketType_reserved3, kSocketMessageLimit);
  EXPECT_FALSE(set.Add(&extra));
  // Removing a polled one closes its gap and moves the last socket in.
  EXPECT_TRUE(set.Remove(sockets[3].get()));
  EXPECT_FALSE(set.Remove(sockets[3].get()));
  // The count drops to 63: a socket beyond the first 64 isn't moved up into the freed polling
  // place.
  EXPECT_EQ(set.readCount, SocketSet::kPolled - 1);
  // The two arrays close the gap differently. Handles shift down, so 1004 moves from place 4 to 3,
  // while the socket list puts its last entry there. After a removal, one index no longer means
  // the same socket in both.
  EXPECT_EQ(set.readHandles[3], 1004);
  EXPECT_EQ(set.sockets[3], sockets.back().get());
  EXPECT_EQ(set.count, SocketSet::kCapacity - 1);
  EXPECT_FALSE(set.IsReadyAt(-1));
  EXPECT_FALSE(set.IsReadyAt(set.count));
  // Clears the made-up handles before the sockets are destroyed, so none is left holding a number
  // it never opened.
  for (auto& s : sockets) s->handle = kNoHandle;
}

TEST_F(SocketTableTest, KindsSortIntoStreamsAndDatagrams) {
  // Indexed by kind, 0 to 9. Kinds 0, 3, 6 and 7 are streams, 1, 4 and 5 are datagrams, and 2, 8
  // and 9 are neither, so callers can't treat "not a stream" as "datagram".
  const bool stream[] = {true, false, false, true, false, false, true, true, false, false};
  const bool datagram[] = {false, true, false, false, true, true, false, false, false, false};
  for (int32_t type = 0; type < 10; ++type) {
    EXPECT_EQ(IsStreamKind(type), stream[type]) << type;
    EXPECT_EQ(IsDatagramKind(type), datagram[type]) << type;
  }
  EXPECT_FALSE(IsStreamKind(-1));
  // Kinds 3 to 5 get no OS socket.
  for (int32_t type : {3, 4, 5, 2, 8}) {
    qvSocket s(type, kSocketMessageLimit);
    EXPECT_EQ(s.CreateSocket(), -1);
    EXPECT_EQ(s.handle, kNoHandle);
  }
}

}  // namespace
