/*
 * Runs the game's end of the remote debugger: a listening TCP server polled once per tick, a loop
 * that holds the game while it is paused, and a UDP ping to the IDE. Debug_InitRemoteInterface
 * installs ServeFrame and PauseLoop as services and, in debug mode, creates the server record and
 * opens the port. The record exists from then until DestroyDebugServer, while DebugServer is set
 * only once a port is open. Changes to DebugServer and the polling of it happen under NetworkLock.
 */
#include "Files/Debug/Debug_Server.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Debug/Debug_Commands.h"
#include "Files/Debug/Debug_Control.h"
#include "Files/Debug/Debug_DialogPump.h"
#include "Files/Debug/Debug_Expression.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Game/Game_Load.h"
#include "Files/IO/IO_Main.h"
#include "Files/Networking/Networking_Debugger.h"
#include "Files/Networking/Networking_Server.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Platform/FrameClock.h"

// Replaced by the package's port when that is positive, and raised by one after each failed
// attempt, so after a successful start it is the port in use.
int32_t g_DebugPort = 6502;
// Points at the copy SetIDEHost owns, so it goes stale when the host is set again.
const char* g_DebugIDEHost = nullptr;
int32_t g_DebugIDEPort = 0;
bool g_DebugServerLoopbackOnly = false;
// The ping timer and lastServiceTime both read this clock; kPingInterval is in its unit.
int64_t (*g_DebugClock)() = Timing_GetTime;
int64_t g_DebugLastPingTime = 0;
float g_DebugFrameRate = 0.0f;
int32_t g_DebugFramesPerSecond = 0;
// While null, MousePick takes window coordinates as room coordinates.
void (*g_DebugMouseToRoom)(int32_t, int32_t, int32_t*, int32_t*) = nullptr;
float g_DebugFrameRateSamples[kDebugFrameRateSampleLimit];
int32_t g_DebugFrameRateSampleCount = 0;

namespace {

constexpr int32_t kListenAttempts = 5;
constexpr int64_t kPingInterval = 500000;
constexpr char kPing[] = "KVR:Ping";

DebugServerRecord* s_Record = nullptr;
char* s_IDEHostCopy = nullptr;
bool s_MouseWasDown = false;

// The previous copy is deleted first, so the host passed in must not be g_DebugIDEHost itself. A
// null host leaves both pointers null, and then no discovery socket is created.
void SetIDEHost(const char* host) {
  delete[] s_IDEHostCopy;
  s_IDEHostCopy = nullptr;
  if (host != nullptr) {
    const size_t n = strlen(host);
    s_IDEHostCopy = new char[n + 1];
    memcpy(s_IDEHostCopy, host, n + 1);
  }
  g_DebugIDEHost = s_IDEHostCopy;
}

host::net::Address LoopbackAddress() {
  // The IPv4 loopback as the dual-stack socket holds it (::ffff:127.0.0.1).
  host::net::Address a;
  a.ipv4 = true;
  a.bytes[10] = 0xFF;
  a.bytes[11] = 0xFF;
  a.bytes[12] = 127;
  a.bytes[15] = 1;
  return a;
}

// Marks the packets' handling: code run for a packet (a watch, a getter)
// may reach the interpreter's own service call or the pause loop, neither
// of which may read the socket that is still being handled.
void PollServer() {
  // Held for the whole handling of the packets; being recursive, it can be taken again by code
  // they run on this thread.
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  if (DebugServer == nullptr) return;
  DebuggerStateRecord& dbg = DebuggerState;
  // Restored instead of cleared, so a nested poll that finds serving true leaves it true for the
  // outer one. The restoring object is destroyed before the lock, so the flag changes back while
  // the lock is still held.
  const bool outer = dbg.serving;
  dbg.serving = true;
  struct Done {
    bool outer;
    ~Done() { DebuggerState.serving = outer; }
  } done{outer};
  Debugger_ServiceServer(DebugServer);
}

// Acts only when the button goes from up to down, so holding it does not pick again. A press that
// hits nothing leaves the pick at -1.
void MousePick() {
  const bool down = IO_MouseButtonDown(0, 1) != 0.0;
  if (down == s_MouseWasDown) return;
  s_MouseWasDown = down;
  if (!down) return;
  Debug_PickedInstance = -1;
  int32_t x = MouseWindowX[0];
  int32_t y = MouseWindowY[0];
  if (g_DebugMouseToRoom != nullptr) g_DebugMouseToRoom(MouseWindowX[0], MouseWindowY[0], &x, &y);
  CRoom* room = g_CurrentRoom;
  if (room == nullptr) return;
  // The first hit in list order wins, so that order decides between overlapping instances.
  for (CInstance* inst = room->activeInstances; inst != nullptr; inst = inst->i_nextInRoom) {
    if ((inst->i_flags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) != 0) continue;
    if (inst->CollisionPoint(static_cast<float>(x), static_cast<float>(y), true)) {
      Debug_PickedInstance = inst->i_id;
      return;
    }
  }
}

// The serving check keeps a call made from inside packet handling from polling the socket again.
void ServeFrame() {
  DebuggerStateRecord& dbg = DebuggerState;
  if (s_Record == nullptr || dbg.serving) return;
  dbg.lastServiceTime = g_DebugClock();
  // Packets are handled with the game's own instruction words in place.
  VM_RemoveBreakpoints();
  PollServer();
  // Put back before returning, since game code runs again after this.
  VM_InsertBreakpoints();
  // Set at startup; the first tick that finds the game not paused after its packets drops it.
  if (dbg.waitRequest && !dbg.paused) {
    dbg.waitRequest = false;
    dbg.paused = false;
  }
  // PingIP limits its own rate, so calling it on each tick is fine.
  if (DebugDiscoverySocket.pingReady != 0) PingIP();
  if (dbg.paused) {
    MousePick();
  } else if (g_DebugFrameRateSampleCount < kDebugFrameRateSampleLimit) {
    // Only running frames are sampled, and once the array is full further samples are dropped.
    g_DebugFrameRateSamples[g_DebugFrameRateSampleCount++] = g_DebugFrameRate;
  }
  // A kill request waits until the client has disconnected. This comes last because it deletes the
  // record.
  if (!dbg.connected && dbg.killRequest) {
    ReleaseConsole->Output("Killing debug server\n");
    dbg.killRequest = false;
    DestroyDebugServer();
  }
}

// Returns true to resume for a step, and false on a plain resume, a quit or the loss of the
// server. Breakpoints are out of the code on return. To hold the game, stepMode must be negative
// on entry: a value of 0 or more ends the loop after one poll.
bool PauseLoop() {
  DebuggerStateRecord& dbg = DebuggerState;
  dbg.pauseRequest = false;
  dbg.paused = true;
  for (;;) {
    MousePick();
    dbg.lastServiceTime = g_DebugClock();
    PumpWindowMessages();
    // The stopped code's instructions stay in place while paused: a hit
    // executes the saved word itself, then writes the breakpoints back.
    VM_RemoveBreakpoints();
    PollServer();
    // Tested before paused, and paused is not cleared here, so a step can return with it still
    // true.
    if (dbg.stepMode >= 0) return true;
    if (!dbg.paused || dbg.quitRequested || s_Record == nullptr) return false;
    // A held game waits for the IDE without spinning a core.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

void Debug_InstallServices() {
  DebuggerServices services;
  services.tick = ServeFrame;
  services.pauseLoop = PauseLoop;
  services.evaluate = Debug_EvaluateCondition;
  services.readCommand = Debug_AnswerReadCommand;
  services.sendGameDescription = Debug_SendGameDescriptionReply;
  services.sendQVDebug = Debug_SendDebugInformationReply;
  Debug_SetServices(services);
  Debug_InstallEventQueue();
}

// The host, port and services are set and breakpoints forgotten even outside debug mode or when a
// server already exists; only the rest depends on those checks.
void Debug_InitRemoteInterface(const char* ideHost, int32_t idePort) {
  SetIDEHost(ideHost);
  g_DebugIDEPort = idePort;
  Debug_InstallServices();
  Debug_ForgetBreakpoints();
  if (!Game_DebugMode() || s_Record != nullptr) return;
  if (GeneralInfo.debuggerPort > 0) g_DebugPort = GeneralInfo.debuggerPort;
  ReleaseConsole->Output("Start debug server2\n");
  s_Record = new DebugServerRecord();
  s_Record->server = new qvServer(false);
  s_Record->valid = 1;
  DebuggerState.attached = s_Record;
  if (!StartDebugServer()) {
    ReleaseConsole->Output("[DbgServer]Failed\n");
    // Undoes the record and the attached pointer, so a later call can try again.
    DestroyDebugServer();
    return;
  }
  if (g_DebugIDEHost != nullptr) DebuggerCreateIPSocket();
  // Set only after the server listens, because DestroyDebugServer clears it.
  DebuggerState.waitRequest = true;
}

// Needs the record that Debug_InitRemoteInterface creates. Starting from 6502 it tries ports 6502
// to 6506; if all five fail, g_DebugPort is left at 6507.
bool StartDebugServer() {
  if (s_Record == nullptr || s_Record->valid == 0) {
    ReleaseConsole->Output("m_Debugger already set\n");
    return false;
  }
  qvServer* server = s_Record->server;
  server->bindAddress = g_DebugServerLoopbackOnly ? LoopbackAddress() : host::net::Address{};
  for (int32_t attempt = 0; attempt < kListenAttempts; ++attempt) {
    ReleaseConsole->Output("Creating Debugger server port:%d\n", g_DebugPort);
    std::lock_guard<std::recursive_mutex> hold(NetworkLock());
    // Open gives 0 on success, and DebugServer is published under the same lock, so PollServer
    // sees only an open server.
    if (server->Open(eSocketType_tcp, g_DebugPort, 1, true) == 0) {
      DebugServer = server;
      ReleaseConsole->Output("[DbgServer]%d\n", g_DebugPort);
      return true;
    }
    g_DebugPort += 1;
  }
  return false;
}

// DebugServer and the link are cleared before the server is deleted, all under the lock, so no
// poll can reach a freed server. A second call returns at once.
void DestroyDebugServer() {
  if (s_Record == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> hold(NetworkLock());
    if (DebugServer == s_Record->server) DebugServer = nullptr;
    Debugger_ForgetLink();
    delete s_Record->server;
  }
  delete s_Record;
  s_Record = nullptr;
  DebuggerState.attached = nullptr;
  DebuggerState.waitRequest = false;
}

void DebuggerCreateIPSocket() {
  if (g_DebugIDEHost == nullptr) return;
  ReleaseConsole->Output("DebuggerCreateIPSocket\n");
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  const int32_t id = Network_NewSocketEntry(eSocketType_udp);
  if (id >= 0 && g_SocketTable[id].socket->CreateSocket() != 0) {
    // The table slot is given back and DebugDiscoverySocket stays as it was.
    FreeSocket(id);
    return;
  }
  DebugDiscoverySocket.id = id;
  // Without a free slot the id is negative and pings are not enabled.
  if (id >= 0) DebugDiscoverySocket.pingReady = 1;
}

void PingIP() {
  const int64_t now = g_DebugClock();
  // The interval must be exceeded: with a last ping at 0, a time of 500000 is too early and 500001
  // is due.
  if (now - g_DebugLastPingTime <= kPingInterval || DebugDiscoverySocket.pingReady == 0) return;
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  // Recorded before the socket is checked, so a missing socket is also retried only once per
  // interval.
  g_DebugLastPingTime = now;
  ReleaseConsole->Output("PingIP %s Port:%d\n", g_DebugIDEHost != nullptr ? g_DebugIDEHost : "", g_DebugIDEPort);
  const int32_t id = DebugDiscoverySocket.id;
  // The slot is checked on each ping because the stored id alone does not show that the entry is
  // still in use.
  if (id < 0 || id >= kSocketSlotCount || !g_SocketTable[id].inUse || g_SocketTable[id].socket == nullptr) return;
  // The length leaves out the NUL, so 8 bytes are sent; the result is only logged.
  const int32_t sent = qvSocket::SendTo(g_SocketTable[id].socket, g_DebugIDEHost, g_DebugIDEPort,
                                        reinterpret_cast<const uint8_t*>(kPing), sizeof kPing - 1, true);
  ErrorConsole->Output("---sent= %d\n", sent);
}
