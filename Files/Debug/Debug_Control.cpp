/*
 * Carries out the debugger commands that change something: pause, resume, step, quit, restart and
 * breakpoints. Much of the work is setting fields of the shared DebuggerState. A breakpoint
 * request is parsed entry by entry, each address is looked up among the loaded code blocks, and
 * the table then keeps the address with the instruction word found there. Entries and code must
 * stay in step, so a saved word goes back into the code before its entry is dropped, unless the
 * code itself may be gone.
 */
#include "Files/Debug/Debug_Control.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Debug/Debug_EventLog.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Debug/Profiler.h"
#include "Host/Thread/Thread.h"
#include "Host/Window/Window.h"
#include "Platform/MemoryManager.h"

DebugDiscoverySocketRecord DebugDiscoverySocket;
int32_t Debug_PickedInstance = -1;

namespace {

// Setting and clearing look at the first 255 entries only.
constexpr int32_t kUsableBreakpoints = DEBUG_BREAKPOINT_COUNT - 1;

// Marks a free entry. The value is not a multiple of 4, so it cannot equal the address of an
// aligned code word.
uint32_t* const kFreeAddress = reinterpret_cast<uint32_t*>(uintptr_t{0xFFFFFFFF});

// Releases the condition copy that the entry owns and marks the entry free. The code is not
// touched and savedWord is lost, so a breakpoint word still standing in live code has to be
// replaced before this call.
void FreeEntry(DebugBreakpoint& b) {
  if (b.condition != nullptr) MemoryManager::Free(const_cast<uint8_t*>(b.condition));
  b.savedWord = 0;
  b.address = kFreeAddress;
  b.conditionLength = 0;
  b.condition = nullptr;
}

// Whether the word begins an instruction. A block that has not run yet is
// decoded now, as its first run would: its index map tells operand words
// from instruction words, and later requests find it made.
bool StartsInstruction(VMCodeBlock* body, uint64_t word) {
  if (body->indexMap == nullptr && VM_DecodeCodeBlock(body) == nullptr) return false;
  return body->indexMap != nullptr && body->indexMap[word] >= 0;
}

// The instruction word at the address when it is one of a loaded code
// block's: the breakpoint word must never land on an operand or outside code.
uint32_t* InstructionAt(VMCodeBlock* body, uint64_t address) {
  if (body == nullptr || body->words == nullptr || body->length <= 0) return nullptr;
  const auto first = reinterpret_cast<uintptr_t>(body->words);
  // The first test must come before the subtraction, which would wrap for a lower address. With
  // words at 0x1000 and a length of 16 bytes, 0x1008 gives word 2, 0x1006 is refused as
  // misaligned, and 0x1010 gives word 4, which the next check refuses because the block holds
  // words 0 to 3.
  if (address < first || (address - first) % 4 != 0) return nullptr;
  const uint64_t word = (address - first) / 4;
  if (word >= static_cast<uint64_t>(body->length) / 4) return nullptr;
  if (!StartsInstruction(body, word)) return nullptr;
  return body->words + word;
}

// Tries the linked list first and then the code table, and returns null when no block claims the
// address. A block is decoded on the way only if the address falls on one of its words.
uint32_t* CodeWordAt(uint64_t address) {
  for (CCode* code = g_pFirstCode; code != nullptr; code = code->next)
    if (uint32_t* at = InstructionAt(code->body, address)) return at;
  for (int32_t i = 0; i < g_CodeTableCount; ++i) {
    const CCode* code = g_ppCodeTable != nullptr ? g_ppCodeTable[i] : nullptr;
    if (code == nullptr) continue;
    if (uint32_t* at = InstructionAt(code->body, address)) return at;
  }
  return nullptr;
}

// Records the breakpoint in the table only; the word in the code is not replaced here. An address
// already listed keeps its entry and its first condition. With a full table or a failed allocation
// nothing is added.
void SetBreakpoint(uint32_t* at, const uint8_t* condition, int32_t length) {
  DebugBreakpoint* table = DebuggerState.breakpoints;
  for (int32_t i = 0; i < kUsableBreakpoints; ++i)
    if (table[i].address == at) return;
  for (int32_t i = 0; i < kUsableBreakpoints; ++i) {
    DebugBreakpoint& b = table[i];
    if (b.address != kFreeAddress) continue;
    uint8_t* copy = nullptr;
    if (length > 0) {
      // The condition points into the caller's packet, so the entry needs a copy of its own, which
      // FreeEntry releases. It is made before any field is written, so a failed allocation leaves
      // the entry free.
      copy = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(length), __FILE__, __LINE__, false));
      if (copy == nullptr) return;
      memcpy(copy, condition, static_cast<size_t>(length));
    }
    b.savedWord = *at;
    b.address = at;
    b.conditionLength = copy != nullptr ? length : 0;
    b.condition = copy;
    return;
  }
}

void ClearBreakpoint(const uint32_t* at) {
  for (int32_t i = 0; i < kUsableBreakpoints; ++i) {
    DebugBreakpoint& b = DebuggerState.breakpoints[i];
    if (b.address != at) continue;
    // Cleared while written into the code (from the dialog pump): the
    // instruction goes back, or it would be lost with the entry.
    if (*b.address == VM_BREAKPOINT_WORD && b.savedWord != VM_BREAKPOINT_WORD) {
      *b.address = b.savedWord;
      // A block is decoded once and kept, so the decoded form has to be renewed after its word
      // changes.
      VM_RedecodeWord(b.address);
    }
    FreeEntry(b);
    return;
  }
}

}  // namespace

void Debug_StopCallTreeProfiling() {
  g_Profiler.requested = false;
  g_Profiler.enabled = 0;
}

void Debug_SetConnected(bool connected) {
  DebuggerState.connected = connected;
  if (connected) {
    ReleaseConsole->Output("Debugger connected\n");
    return;
  }
  ReleaseConsole->Output("Debugger disconnected\n");
  DebuggerState.pacingEnabled = true;
  Debug_StopCallTreeProfiling();
}

void Debug_SetPauseState(bool paused) {
  DebuggerStateRecord& dbg = DebuggerState;
  dbg.halted = paused;
  // stepDepth and stepMode keep their values here; Debug_Step writes both anew for each step.
  dbg.stepLine = -1;
  dbg.stepCode = nullptr;
  dbg.stepSelf = nullptr;
  if (paused) {
    Debug_StopCallTreeProfiling();
    dbg.paused = true;
    return;
  }
  dbg.paused = false;
  if (host::IsMainThread()) host::window::BringToFront();
}

// The line, code, self and call depth recorded here are the point the step is measured from.
// Unlike a resume, a step does not bring the game window forward.
void Debug_Step(int32_t kind) {
  DebuggerStateRecord& dbg = DebuggerState;
  const VMExecContext* ctx = g_pCurrentExec;
  if (ctx != nullptr) {
    dbg.stepLine = VM_CurrentLine(ctx);
    dbg.stepCode = VM_RunningCode(ctx);
    dbg.stepSelf = ctx->self;
    dbg.stepDepth = VM_CallDepth(ctx);
  } else {
    dbg.stepLine = -1;
    dbg.stepCode = nullptr;
    dbg.stepSelf = nullptr;
    dbg.stepDepth = 0;
  }
  dbg.paused = false;
  dbg.stepMode = kind;
}

// Only records the request; nothing is shut down inside this call.
void Debug_Quit() {
  DebuggerState.killRequest = true;
  ReleaseConsole->Output("Got Debugger quit command\n");
}

void Debug_RestartGame() {
  DebuggerState.breakpointsSuspended = true;
  // Takes the words out of the code but leaves the table filled, so the breakpoints are still
  // known once the restarted game begins.
  VM_RemoveBreakpoints();
  PendingRoomChange = kRoomChangeRestart;
  Debug_LogEvent(2, "Game restarted");
  if (DebuggerState.paused) Debug_SetPauseState(false);
}

void Debug_SetBreakpoints(const uint8_t* packet, int32_t length) {
  // A private buffer that only reads the packet, out of the script's table.
  CBuffer requestBuffer(const_cast<uint8_t*>(packet), length < 0 ? 0 : length, false, BUFFER_FIXED, 1);
  IBuffer* request = &requestBuffer;
  DebugRequestReader in{request};
  // Passes over magic, 44, size and command, 16 bytes in all, so the count is read at offset 16.
  for (int32_t i = 0; i < 4; ++i) in.U32();
  const uint32_t count = in.U32();
  DebuggerState.breakpointsReceived = true;
  for (uint32_t k = 0; k < count && in.ok; ++k) {
    const uint64_t address = in.U64();
    const uint32_t enable = in.U32();
    const uint32_t conditionLength = in.U32();
    // The comparison is unsigned, so a length of 0xFFFFFFFF is refused instead of passing as -1.
    // It has to come before the condition pointer is formed and the position moved.
    if (!in.ok || conditionLength > static_cast<uint32_t>(in.Left())) {
      ErrorConsole->Output("Debug_SetBreakpoints: breakpoint %u runs past the end of the request\n", k);
      break;
    }
    const uint8_t* condition = request->data + request->position;
    // Moves on before the address is looked up, so that an entry passed over still leaves the
    // position at the start of the next one.
    request->Seek(BUFFER_SEEK_RELATIVE, static_cast<int32_t>(conditionLength));
    uint32_t* at = CodeWordAt(address);
    if (at == nullptr) continue;
    if (enable != 0) {
      SetBreakpoint(at, condition, static_cast<int32_t>(conditionLength));
    } else {
      ClearBreakpoint(at);
    }
  }
}

void Debug_ForgetBreakpoints() {
  for (DebugBreakpoint& b : DebuggerState.breakpoints) FreeEntry(b);
}

void Debug_ClearBreakpoints() {
  // This must come first: FreeEntry wipes savedWord, and without it the original instruction could
  // not be put back.
  VM_RemoveBreakpoints();
  Debug_ForgetBreakpoints();
}
