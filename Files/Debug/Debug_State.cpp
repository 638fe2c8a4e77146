/*
 * Holds one table of debugger services and routes calls through it. Installing a table hands tick,
 * pause loop and condition evaluation on as the core's hooks, while the other three entries are
 * called from here, each with its own fallback when null.
 */
#include "Files/Debug/Debug_State.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Networking/Networking_Packet.h"

namespace {
DebuggerServices g_services;
}

void Debug_SetServices(const DebuggerServices& services) {
  g_services = services;
  Debug_SetHooks({services.tick, services.pauseLoop, services.evaluate});
}

void Debug_ReadCommand(uint32_t command, IBuffer* reply, IBuffer* request) {
  if (g_services.readCommand != nullptr) {
    g_services.readCommand(command, reply, request);
    return;
  }
  ErrorConsole->Output("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(command));
}

void Debug_SendGameDescription(DebugConnection& connection) {
  // Without an entry no answer goes out from here; Debug_SendQVDebug does send one in that case.
  if (g_services.sendGameDescription != nullptr) g_services.sendGameDescription(connection);
}

void Debug_SendQVDebug(DebugConnection& connection) {
  if (g_services.sendQVDebug != nullptr) {
    g_services.sendQVDebug(connection);
    return;
  }
  // No debug information to hand over: the answer says so with a size of 0.
  Debug_WriteU32(connection.reply, kDebugPacketMagic);
  // Both words are 0, so the answer carries no data after them.
  Debug_WriteU32(connection.reply, 0);
  Debug_WriteU32(connection.reply, 0);
  ErrorConsole->Output("Debug_SendQVDebug: packet size %d\n", connection.reply->position);
  Debug_SendAnswer(connection);
}
