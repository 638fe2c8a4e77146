/*
 * Routes a read command to the writer that appends its answer, and sends the debug information
 * file as a reply of its own. The writers find their parameters at the request buffer's current
 * position and append at the reply's, so several commands can follow one another on the same two
 * buffers.
 */
#include "Files/Debug/Debug_Commands.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_Control.h"
#include "Files/Debug/Debug_Expression.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Game/Game_Debug.h"
#include "Files/Networking/Networking_Packet.h"

void Debug_AnswerReadCommand(uint32_t command, IBuffer* reply, IBuffer* request) {
  DebugRequestReader in{request};
  switch (command) {
    case 1: Debug_WriteStatus(reply, in); return;
    case 7: Debug_ReadInstances(reply, in); return;
    case 8: Debug_ReadStructs(reply, in); return;
    case 10: Debug_EvaluateWatches(reply, in); return;
    case 11: Debug_WriteBreakState(reply, in); return;
    case 12: Debug_ReadArrays(reply, in); return;
    case 13: Debug_ReadDataStructures(reply, in); return;
    // An int32 written as a u32: with no picked instance, -1 goes out as 0xFFFFFFFF.
    case 15: Debug_WriteU32(reply, static_cast<uint32_t>(Debug_PickedInstance)); return;
    case 16: Debug_ReadBuffers(reply, in); return;
    case 17: Debug_WriteDataStructureElement(reply, in); return;
    case 18: Debug_ReadTextures(reply, in); return;
    case 22: Debug_ReadFlexNodes(reply, in); return;
    default:
      ErrorConsole->Output("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(command));
      return;
  }
}

void Debug_SendDebugInformationReply(DebugConnection& connection) {
  IBuffer* reply = connection.reply;
  Debug_WriteU32(reply, kDebugPacketMagic);
  // The length slot. No command id follows it here, unlike in the game description: the file's
  // bytes come next.
  Debug_WriteU32(reply, 0);
  const DebugCompanionState& file = DebugCompanion;
  if (file.image != nullptr && file.size > 0) {
    reply->WriteBytes(file.image, 1, static_cast<int32_t>(file.size));
  } else {
    Debug_WriteU32(reply, 0);
  }
  // Without a file, a reply begun at position 0 prints 12: three u32 words.
  ErrorConsole->Output("Debug_SendQVDebug: packet size %d\n", reply->position);
  Debug_SendAnswer(connection);
}
