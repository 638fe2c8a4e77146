// The debugger connection after its login: the bytes of one read are cut
// by the framed cutter and each debugger packet is dispatched to the
// debugger's answers (watches aside), with the
// breakpoints written into the code after every packet as the frame service
// does. Every answer's length word is the bytes sent; a cut packet lies
// inside the read; breakpoints sit only on the words of the one code block,
// whose words are all back once the table is cleared; the request buffers
// leave the buffer table.
// Input: the bytes of the read. The code block lies at kBlockAddress when
// that page can be had, so that requests can name its words.
#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Debug/Debug_Commands.h"
#include "Files/Debug/Debug_Control.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Debug/Debug_Dispatch.h"
#include "Files/Networking/Networking_Debugger.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_Sockets.h"

namespace {

constexpr uintptr_t kBlockAddress = 0x40000000;
constexpr int32_t kBlockWords = 64;
constexpr uint32_t kWord = 0x0F000000u;

struct Block {
  uint32_t* words = nullptr;
  CCode* code = nullptr;
};

const Block& TheBlock() {
  static Block block = [] {
    Block b;
    void* page = mmap(reinterpret_cast<void*>(kBlockAddress), 4096, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    b.words = page != MAP_FAILED ? static_cast<uint32_t*>(page) : new uint32_t[kBlockWords];
    for (int32_t i = 0; i < kBlockWords; ++i) b.words[i] = kWord + static_cast<uint32_t>(i);
    b.code = new CCode(0);
    b.code->body = new VMCodeBlock(b.words, 4 * kBlockWords, 0, 0);
    // The debugger's answers, but for the watches: those run bytecode the
    // IDE compiled, which is the interpreter's to be fuzzed with.
    DebuggerServices services;
    services.readCommand = [](uint32_t command, IBuffer* reply, IBuffer* request) {
      if (command != 10) Debug_AnswerReadCommand(command, reply, request);
    };
    services.sendGameDescription = Debug_SendGameDescriptionReply;
    services.sendQVDebug = Debug_SendDebugInformationReply;
    Debug_SetServices(services);
    return b;
  }();
  return block;
}

struct Sent {
  bool faulty = false;
};

int32_t CheckAnswer(void* context, const uint8_t* data, int32_t length) {
  uint32_t magic = 0, said = 0;
  if (length >= 8) {
    memcpy(&magic, data, 4);
    memcpy(&said, data + 4, 4);
  }
  if (length < 12 || magic != kDebugPacketMagic || said != static_cast<uint32_t>(length))
    static_cast<Sent*>(context)->faulty = true;
  return length;
}

int32_t BuffersInTable() {
  int32_t n = 0;
  for (int32_t i = 0; i < g_BufferTable.capacity; ++i) n += g_BufferTable.slots[i] != nullptr ? 1 : 0;
  return n;
}

void ResetDebuggerState(const DebuggerStateRecord& saved, int32_t roomChange) {
  Debug_ClearBreakpoints();
  DebuggerState = saved;
  PendingRoomChange = roomChange;
  Debug_PickedInstance = -1;
}

}  // namespace

KOVRA_FUZZ_TARGET(debugpacket) {
  const Block& block = TheBlock();
  const DebuggerStateRecord saved = DebuggerState;
  const int32_t roomChange = PendingRoomChange;
  const int32_t buffersBefore = BuffersInTable();
  IBuffer reply(4096, BUFFER_GROW, 1);
  Sent sent;
  DebugConnection connection{&reply, CheckAnswer, &sent};
  const auto n = static_cast<int32_t>(size);

  fuzz::Guarded([&] {
    // The logged-in debugger client's read, cut as the server cuts it.
    qvSocket client(eSocketType_tcp, kServerMessageLimit);
    client.isDebugger = true;
    client.state = 2;
    const uint8_t* cursor = data;
    const uint8_t* end = data + n;
    const uint8_t* message = nullptr;
    int32_t length = 0;
    while (UnpackKVR(&client, &cursor, &end, &message, &length)) {
      FUZZ_CHECK(message >= data && length >= 0 && message + length <= data + n);
      if (!Debugger_IsPacket(message, length)) continue;
      FUZZ_CHECK(length >= kDebugPacketHeaderSize);
      ProcessDebugPacket(connection, message, length);
      FUZZ_CHECK(!sent.faulty);
      FUZZ_CHECK(BuffersInTable() == buffersBefore);
      VM_InsertBreakpoints();
    }
  });

  const auto first = reinterpret_cast<uintptr_t>(block.words);
  int32_t used = 0;
  for (int32_t i = 0; i < DEBUG_BREAKPOINT_COUNT; ++i) {
    const DebugBreakpoint& b = DebuggerState.breakpoints[i];
    const auto address = reinterpret_cast<uintptr_t>(b.address);
    if (address == 0xFFFFFFFF) continue;
    ++used;
    FUZZ_CHECK(i < DEBUG_BREAKPOINT_COUNT - 1);
    FUZZ_CHECK(address >= first && address < first + 4 * kBlockWords && (address - first) % 4 == 0);
    FUZZ_CHECK(b.savedWord == kWord + static_cast<uint32_t>((address - first) / 4));
  }
  FUZZ_CHECK(used <= DEBUG_BREAKPOINT_COUNT - 1);
  ResetDebuggerState(saved, roomChange);
  for (int32_t i = 0; i < kBlockWords; ++i) FUZZ_CHECK(block.words[i] == kWord + static_cast<uint32_t>(i));
}
