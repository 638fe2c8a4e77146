#include "Files/Debug/Debug_Expression.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_GameData.h"
#include "Files/Debug/Debug_Packet.h"

namespace {

constexpr char kUnableToEvaluate[] = "Unable to evaluate";

// Steps over one expression block; false when it runs past the request.
bool SkipBlock(DebugRequestReader& in) {
  uint32_t n = 0;
  in.Text(&n);
  in.Bytes(in.U32());
  const uint32_t variables = in.U32();
  for (uint32_t v = 0; v < variables && in.ok; ++v) {
    in.Text(&n);
    const uint32_t sites = in.U32();
    if (sites > static_cast<uint32_t>(in.Left()) / 8) return in.ok = false;
    in.Bytes(sites * 8);
  }
  const uint32_t functions = in.U32();
  for (uint32_t f = 0; f < functions && in.ok; ++f) {
    in.Text(&n);
    const uint32_t sites = in.U32();
    if (sites > static_cast<uint32_t>(in.Left()) / 4) return in.ok = false;
    in.Bytes(sites * 4);
  }
  const uint32_t strings = in.U32();
  for (uint32_t s = 0; s < strings && in.ok; ++s) in.Text(&n);
  const uint32_t fixed = in.U32();
  if (fixed > static_cast<uint32_t>(in.Left()) / 4) return in.ok = false;
  in.Bytes(fixed * 4);
  return in.ok;
}

}  // namespace

void Debug_EvaluateWatches(IBuffer* reply, DebugRequestReader& in) {
  const uint32_t asked = in.U32();
  const int32_t countAt = reply->position;
  Debug_WriteU32(reply, asked);
  uint32_t answered = 0;
  for (uint32_t i = 0; i < asked; ++i) {
    const uint32_t id = in.U32();
    if (!in.ok || !SkipBlock(in)) break;
    Debug_WriteU32(reply, id);
    Debug_WriteU32(reply, VALUE_STRING);
    Debug_WriteString(reply, kUnableToEvaluate);
    ++answered;
  }
  if (answered != asked) {
    const int32_t end = reply->position;
    reply->Seek(BUFFER_SEEK_START, countAt);
    Debug_WriteU32(reply, answered);
    reply->Seek(BUFFER_SEEK_START, end);
  }
}

double Debug_EvaluateCondition(IBuffer*) { return 1.0; }
