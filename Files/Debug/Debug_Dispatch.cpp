/*
 * Takes one whole debugger packet, reads its command id and either changes the debugger's state or
 * has an answer built in the connection's reply buffer. The answers begun here share a head of
 * magic, length and command id. Read commands and batches then take their parameters from the
 * packet in order. The reply buffer is reused from its start for each packet, so an answer has to
 * be sent before the next packet is processed.
 */
#include "Files/Debug/Debug_Dispatch.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_Control.h"
#include "Files/Networking/Networking_Packet.h"

namespace {

enum DebugCommand : uint32_t {
  kStatus = 1,
  kGameDescription = 2,
  kPause = 3,
  kResume = 4,
  kStep = 6,
  kReadInstances = 7,
  kReadStructs = 8,
  kSetBreakpoints = 9,
  kEvaluateWatches = 10,
  kReadBreakState = 11,
  kReadArrays = 12,
  kReadDataStructures = 13,
  kRestart = 14,
  kPickedInstance = 15,
  kReadBuffers = 16,
  kWriteDataStructure = 17,
  kReadTexture = 18,
  kBatch = 19,
  kQuit = 20,
  kDebugInformation = 21,
};

void StartAnswer(IBuffer* reply, uint32_t command) {
  Debug_WriteU32(reply, kDebugPacketMagic);
  Debug_WriteU32(reply, 0);  // the length, written when the answer is done
  Debug_WriteU32(reply, command);
}

// Read commands and batches read their parameters through a private buffer
// over the packet: a watch may run buffer_delete on any index of the
// script's table, so the request is never put there.
void AnswerRead(DebugConnection& connection, uint32_t command, const uint8_t* data, int32_t length) {
  CBuffer requestBuffer(const_cast<uint8_t*>(data), length < 0 ? 0 : length, false, BUFFER_FIXED, 1);
  IBuffer* request = &requestBuffer;
  IBuffer* reply = connection.reply;
  DebugRequestReader in{request};
  StartAnswer(reply, command);
  // Passes over the packet's four head words, 16 bytes, to reach the batch count or the command's
  // first parameter.
  for (int32_t i = 0; i < 4; ++i) in.U32();
  if (command == kBatch) {
    const int32_t count = in.S32();
    // A negative count is treated as an empty batch.
    const int32_t written = count > 0 ? count : 0;
    const int32_t countAt = reply->position;
    // Holds the number asked for until the loop shows how many entries were there. A count of 5
    // followed by only 3 entries is rewritten to 3.
    Debug_WriteU32(reply, static_cast<uint32_t>(written));
    int32_t answered = 0;
    while (answered < written) {
      const int32_t id = in.S32();
      // Tested before the id is written, so a missing entry leaves no trace in the reply.
      if (!in.ok) break;
      Debug_WriteU32(reply, static_cast<uint32_t>(id));
      // The command reads its parameters from the same request, and the next id is read from
      // wherever it stops. A reader that takes too few or too many bytes would therefore upset the
      // rest of the batch.
      Debug_ReadCommand(static_cast<uint32_t>(id), reply, request);
      ++answered;
    }
    // A request that ends early is answered for the entries it has, and the
    // count says how many those are.
    if (answered != written) {
      const int32_t end = reply->position;
      reply->Seek(BUFFER_SEEK_START, countAt);
      Debug_WriteU32(reply, static_cast<uint32_t>(answered));
      reply->Seek(BUFFER_SEEK_START, end);
    }
  } else {
    Debug_ReadCommand(command, reply, request);
  }
  Debug_SendAnswer(connection);
}

}  // namespace

void ProcessDebugPacket(DebugConnection& connection, const uint8_t* data, int32_t length) {
  if (connection.reply == nullptr || data == nullptr || length < 0) return;
  connection.reply->Seek(BUFFER_SEEK_START, 0);
  const uint32_t command = Debug_PacketWord(data, length, 12);
  switch (command) {
    case kStatus:
    case kReadInstances:
    case kReadStructs:
    case kEvaluateWatches:
    case kReadBreakState:
    case kReadArrays:
    case kReadDataStructures:
    case kReadBuffers:
    case kWriteDataStructure:
    case kReadTexture:
    case kBatch: AnswerRead(connection, command, data, length); return;
    case kGameDescription: Debug_SendGameDescription(connection); return;
    case kPause: Debug_SetPauseState(true); return;
    case kResume: Debug_SetPauseState(false); return;
    // The step kind is the first word after the head, at offset 16.
    case kStep: Debug_Step(static_cast<int32_t>(Debug_PacketWord(data, length, 16))); return;
    case kSetBreakpoints: Debug_SetBreakpoints(data, length); return;
    case kRestart: Debug_RestartGame(); return;
    case kPickedInstance:
      // Takes no parameters, so it is answered straight from the stored value without a request
      // buffer.
      StartAnswer(connection.reply, command);
      Debug_WriteU32(connection.reply, static_cast<uint32_t>(Debug_PickedInstance));
      Debug_SendAnswer(connection);
      return;
    case kQuit: Debug_Quit(); return;
    case kDebugInformation: Debug_SendQVDebug(connection); return;
    default:
      ReleaseConsole->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(command));
      return;
  }
}
