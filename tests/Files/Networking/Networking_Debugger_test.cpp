// The debugger connection over byte buffers: cutting packets, the login,
// the dispatch of every command and the answers as they would go out.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Debug/Debug_Control.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Debug/Debug_Dispatch.h"
#include "Files/Networking/Networking_Debugger.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_Sockets.h"
#include "support/ConsoleCapture.h"
#include "support/DebugRequest.h"

namespace {

using Bytes = std::vector<uint8_t>;
using dbgtest::Request;
using dbgtest::WordOf;

int32_t Record(void* context, const uint8_t* data, int32_t length) {
  static_cast<std::vector<Bytes>*>(context)->emplace_back(data, data + length);
  return length;
}

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes b;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return b;
}

Bytes Joined(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// What the read-command service saw of its request.
struct ReadSeen {
  uint32_t command;
  int32_t position;
  bool inTable;
};
std::vector<ReadSeen> g_reads;

bool InBufferTable(const IBuffer* buffer) {
  for (int32_t i = 0; i < g_BufferTable.capacity; ++i)
    if (g_BufferTable.slots[i] == buffer) return true;
  return false;
}

// Answers a read with one parameter word of its own: 1000 x id + the word,
// then as many u8 as the id, so that answers differ in size.
void EchoRead(uint32_t command, IBuffer* reply, IBuffer* request) {
  g_reads.push_back({command, request->position, InBufferTable(request)});
  DebugRequestReader in{request};
  const uint32_t parameter = in.U32();
  Debug_WriteU32(reply, command * 1000 + parameter);
  for (uint32_t i = 0; i < command; ++i) {
    const uint8_t b = static_cast<uint8_t>(i);
    reply->WriteBytes(&b, 1, 1);
  }
}

class DebuggerConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = DebuggerState;
    savedDiscovery_ = DebugDiscoverySocket;
    savedPicked_ = Debug_PickedInstance;
    savedRoomChange_ = PendingRoomChange;
    reply_ = new IBuffer(131072, BUFFER_GROW, 1);
    connection_.reply = reply_;
    connection_.send = Record;
    connection_.context = &sent_;
    g_reads.clear();
    Debug_SetServices({});
  }
  void TearDown() override {
    Debug_SetServices({});
    Debug_ClearBreakpoints();
    DebuggerState = saved_;
    DebugDiscoverySocket = savedDiscovery_;
    Debug_PickedInstance = savedPicked_;
    PendingRoomChange = savedRoomChange_;
    delete reply_;
    delete code_;
  }

  void Send(const Bytes& packet) { ProcessDebugPacket(connection_, packet.data(), static_cast<int32_t>(packet.size())); }
  void Send(const Request& request) { Send(request.Packet()); }

  // What the server's read does with the bytes of one read: the framed
  // cutter takes the packets out and each is handed over.
  void Stream(const Bytes& bytes) {
    qvSocket client(eSocketType_tcp, kServerMessageLimit);
    client.isDebugger = true;
    client.state = 2;
    const uint8_t* cursor = bytes.data();
    const uint8_t* end = cursor + bytes.size();
    const uint8_t* message = nullptr;
    int32_t length = 0;
    while (UnpackKVR(&client, &cursor, &end, &message, &length))
      if (Debugger_IsPacket(message, length)) ProcessDebugPacket(connection_, message, length);
  }

  static void UseEchoReads() {
    DebuggerServices services;
    services.readCommand = EchoRead;
    Debug_SetServices(services);
  }

  DebuggerStateRecord saved_;
  DebugDiscoverySocketRecord savedDiscovery_;
  int32_t savedPicked_ = -1;
  int32_t savedRoomChange_ = 0;
  IBuffer* reply_ = nullptr;
  DebugConnection connection_;
  std::vector<Bytes> sent_;
  std::vector<uint32_t> words_ = std::vector<uint32_t>(4, 0x0F000000u);
  CCode* code_ = nullptr;
  test::ConsoleCapture console_;
};

TEST(DebuggerPacketCut, RecognisesAndCutsPackets) {
  EXPECT_TRUE(Debugger_IsPacket(Words({0xBE11C0DE, 44}).data(), 8));
  EXPECT_FALSE(Debugger_IsPacket(Words({0xBE11C0DE, 45}).data(), 8));
  EXPECT_FALSE(Debugger_IsPacket(Words({0xDEADC0DE, 12}).data(), 8));
  EXPECT_FALSE(Debugger_IsPacket(Words({0xBE11C0DE, 44}).data(), 7));
  EXPECT_FALSE(Debugger_IsPacket(nullptr, 8));

  constexpr int32_t kLimit = 64;
  struct Case {
    const char* name;
    int32_t total;
    int32_t available;
    PacketCut cut;
  } cases[] = {
      {"whole", 20, 20, PacketCut::Complete},
      {"with the next one behind it", 20, 36, PacketCut::Complete},
      {"only its header", 12, 12, PacketCut::Complete},
      {"exactly the limit", kLimit, kLimit, PacketCut::Complete},
      {"not all there", 20, 19, PacketCut::Incomplete},
      {"one byte over the limit", kLimit + 1, kLimit + 1, PacketCut::TooLarge},
      {"over the limit, not there", 0x7FFFFFFF, 16, PacketCut::TooLarge},
      {"negative", -1, 16, PacketCut::Malformed},
      {"shorter than its header", 11, 16, PacketCut::Malformed},
      {"zero", 0, 16, PacketCut::Malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = Words({0xBE11C0DE, 44, static_cast<uint32_t>(c.total)});
    bytes.resize(static_cast<size_t>(c.available), 0xAA);
    int32_t length = -5;
    EXPECT_EQ(Debugger_CutPacket(bytes.data(), c.available, kLimit, &length), c.cut);
    EXPECT_EQ(length, c.total);
  }
  int32_t length = -5;
  EXPECT_EQ(Debugger_CutPacket(Words({0xBE11C0DE, 44}).data(), 8, kLimit, &length), PacketCut::Incomplete);
}

TEST_F(DebuggerConnectionTest, UnknownCommandsAnswerNothing) {
  for (const uint32_t id : {0u, 5u, 22u, 23u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    console_.Clear();
    Send(Request(id).U32(1));
    EXPECT_EQ(console_.Text(),
              "ProcessDebugPacket called with unknown command " + std::to_string(static_cast<int32_t>(id)) + "\n");
  }
  // Too short for a command id: read as 0.
  console_.Clear();
  Send(Words({0xBE11C0DE, 44, 14}));
  EXPECT_EQ(console_.Text(), "ProcessDebugPacket called with unknown command 0\n");
  EXPECT_TRUE(sent_.empty());
}

TEST_F(DebuggerConnectionTest, AnEmptyBatchAnswersItsHeaderAndCount) {
  Send(Request(19).S32(0));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], Words({0xBE11C0DE, 16, 19, 0}));
}

TEST_F(DebuggerConnectionTest, ABatchAnswersEachEntryInOrder) {
  UseEchoReads();
  Send(Request(19).S32(3).S32(7).U32(5).S32(22).U32(6).S32(11).U32(9));
  ASSERT_EQ(g_reads.size(), 3u);
  EXPECT_EQ(g_reads[0].command, 7u);
  EXPECT_EQ(g_reads[1].command, 22u);
  EXPECT_EQ(g_reads[2].command, 11u);
  // Each reads its parameters from where the batch left the request.
  EXPECT_EQ(g_reads[0].position, 24);
  EXPECT_EQ(g_reads[1].position, 32);
  EXPECT_FALSE(g_reads[2].inTable);
  ASSERT_EQ(sent_.size(), 1u);
  const Bytes& a = sent_[0];
  EXPECT_EQ(WordOf(a, 8), 19u);
  EXPECT_EQ(WordOf(a, 12), 3u);
  EXPECT_EQ(WordOf(a, 16), 7u);
  EXPECT_EQ(WordOf(a, 20), 7005u);
  EXPECT_EQ(WordOf(a, 24 + 7), 22u);
  EXPECT_EQ(WordOf(a, 28 + 7), 22006u);
  EXPECT_EQ(WordOf(a, 32 + 7 + 22), 11u);
  EXPECT_EQ(WordOf(a, 36 + 7 + 22), 11009u);
  EXPECT_EQ(a.size(), 40u + 7 + 22 + 11);
  EXPECT_EQ(WordOf(a, 4), a.size());
}

TEST_F(DebuggerConnectionTest, ABatchCutShortCountsWhatItAnswered) {
  UseEchoReads();
  for (const int32_t count : {5, 0x7FFFFFFF, -3}) {
    SCOPED_TRACE(count);
    sent_.clear();
    g_reads.clear();
    Send(Request(19).S32(count).S32(1).U32(2));
    const size_t answered = count > 0 ? 1 : 0;
    EXPECT_EQ(g_reads.size(), answered);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(WordOf(sent_[0], 12), answered);
    EXPECT_EQ(WordOf(sent_[0], 4), sent_[0].size());
  }
}

TEST_F(DebuggerConnectionTest, TwoRequestsInOneReadGetTwoAnswersInOrder) {
  UseEchoReads();
  Debug_PickedInstance = 100042;
  Stream(Joined({Request(8).U32(3).Packet(), Request(15).Packet()}));
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(WordOf(sent_[0], 8), 8u);
  EXPECT_EQ(WordOf(sent_[0], 12), 8003u);
  EXPECT_EQ(sent_[1], Words({0xBE11C0DE, 16, 15, 100042}));
}

TEST_F(DebuggerConnectionTest, DebugInformationWithoutAFileIsTwelveBytes) {
  Send(Request(21));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], Words({0xBE11C0DE, 12, 0}));
  EXPECT_EQ(console_.Text(), "Debug_SendQVDebug: packet size 12\n");
}

TEST_F(DebuggerConnectionTest, ReadCommandsWithoutTheServiceAreUnknownToIt) {
  Send(Request(7).U32(100001));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], Words({0xBE11C0DE, 12, 7}));
  EXPECT_EQ(console_.Text(), "Debug_ReadCommand: unknown command 7\n");
}

TEST_F(DebuggerConnectionTest, EveryAnswerLengthIsTheBytesSent) {
  UseEchoReads();
  // A large answer first, so that later ones land in a used buffer.
  Send(Request(19).S32(2).S32(18).U32(0).S32(17).U32(0));
  for (const uint32_t id : {1u, 7u, 8u, 10u, 11u, 12u, 13u, 16u, 17u, 18u, 15u, 19u, 21u}) {
    SCOPED_TRACE(id);
    sent_.clear();
    g_reads.clear();
    Send(Request(id).U32(4).U32(1).U32(4));
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(WordOf(sent_[0], 0), 0xBE11C0DEu);
    EXPECT_EQ(WordOf(sent_[0], 4), sent_[0].size());
    if (id != 15 && id != 19 && id != 21) {
      ASSERT_EQ(g_reads.size(), 1u);
      EXPECT_EQ(g_reads[0].position, 16);  // past the four header words
      EXPECT_FALSE(g_reads[0].inTable) << "a private buffer, out of the script's reach";
      EXPECT_EQ(WordOf(sent_[0], 12), id * 1000 + 4);
    }
  }
}

// A watch may delete any buffer of the script's table: the request is read
// through a buffer of its own, and the table is left as it was.
TEST_F(DebuggerConnectionTest, TheRequestTakesNoIndexOfTheScriptsTable) {
  UseEchoReads();
  const int32_t free = Buffer_CreateFromMemory(nullptr, 0, false, BUFFER_FIXED, 1);
  Buffer_FreeIndex(free);
  Send(Request(10).U32(1));
  ASSERT_EQ(g_reads.size(), 1u);
  EXPECT_FALSE(g_reads[0].inTable);
  EXPECT_EQ(Buffer_GetByIndex(free), nullptr);
  EXPECT_EQ(Buffer_ReserveIndex(), free) << "the first free index is still free";
  Buffer_FreeIndex(free);
}

TEST_F(DebuggerConnectionTest, TheGameDescriptionAndDebugInformationServices) {
  static DebugConnection* seen = nullptr;
  DebuggerServices services;
  services.sendGameDescription = [](DebugConnection& c) {
    seen = &c;
    Debug_WriteU32(c.reply, kDebugPacketMagic);
    Debug_WriteU32(c.reply, 0);
    Debug_WriteU32(c.reply, 2);
    Debug_WriteU32(c.reply, 0x5645525F);
    Debug_SendAnswer(c);
  };
  services.sendQVDebug = [](DebugConnection& c) {
    Debug_WriteU32(c.reply, kDebugPacketMagic);
    Debug_WriteU32(c.reply, 0);
    Debug_WriteU32(c.reply, 0xABCD);
    Debug_SendAnswer(c);
  };
  // Without the service the description sends nothing.
  Send(Request(2));
  EXPECT_TRUE(sent_.empty());

  Debug_SetServices(services);
  Send(Request(2));
  EXPECT_EQ(seen, &connection_);
  Send(Request(21));
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0], Words({0xBE11C0DE, 16, 2, 0x5645525F}));
  EXPECT_EQ(sent_[1], Words({0xBE11C0DE, 12, 0xABCD}));
}

TEST_F(DebuggerConnectionTest, ControlCommandsChangeTheStateAndAnswerNothing) {
  code_ = new CCode(0);
  code_->body = new VMCodeBlock(words_.data(), 16, 0, 0);
  struct Case {
    const char* name;
    Bytes packet;
    bool (*check)();
    const char* printed;
  } cases[] = {
      {"pause", Request(3).Packet(), [] { return DebuggerState.paused && DebuggerState.halted; }, ""},
      {"resume", Request(4).Packet(), [] { return !DebuggerState.paused && !DebuggerState.halted; }, ""},
      {"step out", Request(6).U32(2).Packet(),
       [] { return DebuggerState.stepMode == DEBUG_STEP_OUT && !DebuggerState.paused; }, ""},
      {"breakpoints", Request(9).U32(1).Breakpoint(words_.data() + 2, true).Packet(),
       [] { return DebuggerState.breakpointsReceived && DebuggerState.breakpoints[0].address != nullptr; }, ""},
      {"restart", Request(14).Packet(),
       [] { return PendingRoomChange == kRoomChangeRestart && DebuggerState.breakpointsSuspended; }, ""},
      {"quit", Request(20).Packet(), [] { return DebuggerState.killRequest; }, "Got Debugger quit command\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console_.Clear();
    DebuggerState.paused = DebuggerState.halted = std::string(c.name) == "resume";
    Send(c.packet);
    EXPECT_TRUE(c.check());
    EXPECT_EQ(console_.Text(), c.printed);
  }
  EXPECT_EQ(DebuggerState.breakpoints[0].address, words_.data() + 2);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(DebuggerConnectionTest, TheLoginClosesTheDiscoverySocketAndConnects) {
  const int32_t discovery = AllocSocketSlot();
  ASSERT_GE(discovery, 0);
  DebugDiscoverySocket = {discovery, 1};
  Debugger_LoggedIn();
  EXPECT_EQ(console_.Text(), "DebuggerDestroyIPSocket " + std::to_string(discovery) + "\nDebugger connected\n");
  EXPECT_FALSE(g_SocketTable[discovery].inUse);
  EXPECT_EQ(DebugDiscoverySocket.id, -1);
  EXPECT_EQ(DebugDiscoverySocket.pingReady, 0);
  EXPECT_TRUE(DebuggerState.connected);

  // With the discovery socket already closed: no message, nothing freed,
  // and the pings stop all the same.
  const int32_t other = AllocSocketSlot();
  ASSERT_GE(other, 0);
  console_.Clear();
  DebugDiscoverySocket = {-1, 1};
  Debugger_LoggedIn();
  EXPECT_EQ(console_.Text(), "Debugger connected\n");
  EXPECT_EQ(DebugDiscoverySocket.pingReady, 0);
  EXPECT_TRUE(g_SocketTable[other].inUse);
  FreeSocket(other);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(DebuggerConnectionTest, ADebuggerGoingAwayForgetsBreakpointsAndResumes) {
  code_ = new CCode(0);
  code_->body = new VMCodeBlock(words_.data(), 16, 0, 0);
  Send(Request(9).U32(2).Breakpoint(words_.data() + 1, true, {1, 2}).Breakpoint(words_.data() + 3, true));
  VM_InsertBreakpoints();
  ASSERT_EQ(words_[1], VM_BREAKPOINT_WORD);
  DebuggerState.connected = true;
  Send(Request(3));
  ASSERT_TRUE(DebuggerState.paused);
  console_.Clear();

  Debugger_Disconnected();
  EXPECT_EQ(words_, std::vector<uint32_t>(4, 0x0F000000u));
  for (const DebugBreakpoint& b : DebuggerState.breakpoints)
    ASSERT_EQ(reinterpret_cast<uintptr_t>(b.address), uintptr_t{0xFFFFFFFF});
  EXPECT_FALSE(DebuggerState.paused);
  EXPECT_FALSE(DebuggerState.halted);
  EXPECT_FALSE(DebuggerState.connected);
  EXPECT_EQ(console_.Text(), "Debugger disconnected\n");
  EXPECT_TRUE(sent_.empty());
}

TEST_F(DebuggerConnectionTest, AnswersGoOutOnTheClientsHandle) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  qvSocket client(ends[0], eSocketType_tcp, true);
  connection_.send = Debugger_SendOnSocket;
  connection_.context = &client;
  Debug_PickedInstance = 7;
  Send(Request(15));
  uint8_t got[32] = {};
  ASSERT_EQ(read(ends[1], got, sizeof got), 16);
  EXPECT_EQ(Bytes(got, got + 16), Words({0xBE11C0DE, 16, 15, 7}));
  close(ends[1]);
  // A client already closed sends nothing and breaks nothing.
  client.Close();
  Send(Request(15));
  EXPECT_EQ(client.handle, kNoHandle);
}

}  // namespace
