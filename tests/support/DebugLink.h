#pragma once
// The runner's end of the debugger link for in-process tests: debugging on,
// the server on loopback at a port nothing else uses, a clock the test
// moves, and the debugger's state put back when the scope ends.
#include <gtest/gtest.h>

#include "Files/Debug/Debug_Commands.h"
#include "Files/Debug/Debug_Control.h"
#include "Files/Debug/Debug_DialogPump.h"
#include "Files/Debug/Debug_EventLog.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Debug/Debug_Server.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Debug/Profiler.h"
#include "Files/Game/Game_Load.h"
#include "Files/Networking/Networking_Debugger.h"
#include "Platform/FrameClock.h"
#include "support/DebugClient.h"
#include "support/NetPeer.h"

namespace test {

class DebugLinkScope {
 public:
  DebugLinkScope() : saved_(DebuggerState) {
    savedDebugDisabled_ = GeneralInfo.debugDisabled;
    savedPort_ = GeneralInfo.debuggerPort;
    savedLog_ = g_DebugEventLog;
    GeneralInfo.debugDisabled = 0;
    GeneralInfo.debuggerPort = 0;
    g_DebugServerLoopbackOnly = true;
    g_DebugPort = ClosedLoopbackPort();
    g_DebugClock = &DebugLinkScope::Now;
    Clock() = 1000000;
    g_DebugLastPingTime = 0;
    g_DebugFrameRateSampleCount = 0;
  }
  ~DebugLinkScope() {
    DestroyDebugServer();
    DebuggerDestroyIPSocket();
    Debug_ClearBreakpoints();
    Debug_ClearEventQueue();
    Debug_SetServices(DebuggerServices{});
    Debug_SetBlockWriters(nullptr, nullptr);
    Debug_SetPendingMessage(nullptr);
    g_DebugEventLog = savedLog_;
    DebuggerState = saved_;
    GeneralInfo.debugDisabled = savedDebugDisabled_;
    GeneralInfo.debuggerPort = savedPort_;
    g_DebugServerLoopbackOnly = false;
    g_DebugClock = Timing_GetTime;
    g_DebugPort = 6502;
    g_DebugKnownNameLimit = 100000;
    g_Profiler.requested = false;
    g_Profiler.enabled = 0;
  }
  DebugLinkScope(const DebugLinkScope&) = delete;
  DebugLinkScope& operator=(const DebugLinkScope&) = delete;

  // Starts the server as the runner's start-up does.
  static void Start(const char* ideHost = nullptr, int32_t idePort = 0) {
    Debug_InitRemoteInterface(ideHost, idePort);
    ASSERT_NE(DebuggerState.attached, nullptr);
  }
  static int Port() { return g_DebugPort; }
  // One frame's service of the link.
  static void Serve() { TickDebugger(); }
  // The microsecond clock the link reads.
  static int64_t& Clock() {
    static int64_t now = 0;
    return now;
  }

 private:
  static int64_t Now() { return Clock(); }
  DebuggerStateRecord saved_;
  uint8_t savedDebugDisabled_ = 0;
  int32_t savedPort_ = 0;
  DebugEventLogSink savedLog_ = nullptr;
};

}  // namespace test
