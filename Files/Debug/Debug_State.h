#pragma once
// The remote debugger's service routines, installed by the debugger link at
// once: the three the core calls, which go on to Files/Code/Code_DebugHooks.h
// (the debugger's state lives there too), and the answers of the read
// commands, the game description and the debug-information file
// (Debug_Packet.h).
#include <cstdint>

#include "Files/Code/Code_DebugHooks.h"

class IBuffer;
struct DebugConnection;

struct DebuggerServices {
  void (*tick)() = nullptr;
  bool (*pauseLoop)() = nullptr;
  double (*evaluate)(IBuffer* condition) = nullptr;
  void (*readCommand)(uint32_t command, IBuffer* reply, IBuffer* request) = nullptr;
  void (*sendGameDescription)(DebugConnection& connection) = nullptr;
  void (*sendQVDebug)(DebugConnection& connection) = nullptr;
};
void Debug_SetServices(const DebuggerServices& services);
