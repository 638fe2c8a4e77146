#pragma once
// The remote debugger's server: start-up on the debug port, the discovery
// pings to the IDE, the frame's service of the link, the loop that holds the
// game while the debugger pauses it, and the mouse pick of a paused game.
// Main thread only (the dialog pump polls the same server, Debug_DialogPump.h).
#include <cstdint>

struct qvServer;

// One per process while the debugger link runs; DebuggerState.attached
// points at it.
struct DebugServerRecord {
  qvServer* server = nullptr;
  uint8_t valid = 0;  // the network layer could start
};

// The TCP port the server listens on; a failed attempt moves it on by one.
extern int32_t g_DebugPort;
// The IDE that the discovery pings go to: the host before the first ':' of
// "debugIP" (null without one) and the number after it (0 without one).
extern const char* g_DebugIDEHost;
extern int32_t g_DebugIDEPort;
// Set: the server listens on the loopback address only, not on every address.
extern bool g_DebugServerLoopbackOnly;
// The microsecond clock of pings and services (tests put their own in).
extern int64_t (*g_DebugClock)();
extern int64_t g_DebugLastPingTime;
// The frame loop's figures that the service samples: the last frame's
// instantaneous rate, and the frames counted in the last whole second.
extern float g_DebugFrameRate;
extern int32_t g_DebugFramesPerSecond;
// Maps a window point to room coordinates as mouse_x and mouse_y do; the
// shell installs it. Without it the window point is used as it is.
extern void (*g_DebugMouseToRoom)(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);

// The frame-rate samples the service keeps between two status replies.
constexpr int32_t kDebugFrameRateSampleLimit = 128;
extern float g_DebugFrameRateSamples[kDebugFrameRateSampleLimit];
extern int32_t g_DebugFrameRateSampleCount;

// The start-up step: the breakpoint table emptied, then, unless the package
// disables debugging or a server runs already, "Start debug server2\n", the
// server on the debug port (five ports tried), the discovery socket when an
// IDE is known, and the start-up wait armed. "[DbgServer]Failed\n" when no
// port could be had; the game then runs without a debugger. Also installs
// the debugger's services.
void Debug_InitRemoteInterface(const char* ideHost, int32_t idePort);

// The listening step of an existing record: up to five ports from
// g_DebugPort. True when one listens.
bool StartDebugServer();
// Destroys the server (listener, set, buffer, server) and the record.
void DestroyDebugServer();

// Opens the UDP socket the pings go out on, when an IDE is known.
void DebuggerCreateIPSocket();
// Sends "KVR:Ping" behind the packet header to the IDE when more than half a
// second has passed since the last one.
void PingIP();

// Installs the debugger's services (tick, pause loop, conditions, read
// commands, game description, debug information) without starting a server.
void Debug_InstallServices();
