#pragma once
// Leaving a script frame, inline for the interpreter's return; VM_LeaveFrame
// is the same out of line.
#include <cstdint>

#include "Files/Code/Code_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"

inline uint8_t* VM_LeaveFrameInline(uint8_t* sp, VMExecContext* ctx) {
  (void)sp;
  VMFrame* frame = ctx->frame;
  if (frame != nullptr && frame->mark != VM_FRAME_MARK) VM_CheckFrame(frame);
  --ctx->depth;
  auto* frameEnd = reinterpret_cast<uint8_t*>(frame) + sizeof(VMFrame);
  if (frame->callerBody == nullptr) return frameEnd;

  auto* args = reinterpret_cast<RValue*>(frameEnd);
  int32_t count = ctx->argumentCount;
  if (ctx->localsSupplied == 0 && ctx->locals != nullptr) VM_ReleaseLocals(ctx->locals);

  VMCodeBlock* body = frame->callerBody;
  CCode* code = frame->callerCode;
  ctx->self = frame->callerSelf;
  ctx->other = frame->callerOther;
  ctx->code = code;
  ctx->body = body;
  ctx->words = body->words;
  ctx->length = body->length;
  // A context's position table and source are always its code record's.
  ctx->lineTable = code != nullptr ? code->lineTable : nullptr;
  ctx->sourceRecord = code != nullptr ? code->text : nullptr;
  ctx->name = frame->callerName;
  ctx->frame =
      frame->callerFrameOffset < 0 ? nullptr : reinterpret_cast<VMFrame*>(VM_StackTop(ctx) - frame->callerFrameOffset);
  ctx->locals = frame->callerLocals;
  ctx->localsSupplied = frame->callerLocalsSupplied;
  ctx->handlers = VM_DecodedHandlers(body);
  ctx->indexMap = body->indexMap;
  // Where the call was made, the pc and its instruction number were both
  // set; the debugging loop keeps only the pc, and reads nothing else.
  ctx->pc = frame->returnPc;
  ctx->nextIndex = frame->returnIndex;

  void* tryRecord = frame->tryRecord;
  frame->tryRecord = nullptr;
  if (tryRecord != nullptr && g_VMFreeTryRecord != nullptr) g_VMFreeTryRecord(tryRecord);

  for (int32_t i = 0; i < count; ++i) {
    if (!IsPlainKind(GetRValueKind(&args[i]))) FreeRValue(&args[i]);
    SetRValueUndefined(&args[i]);
  }
  ctx->arguments = frame->callerArgumentsOffset < 0
                       ? nullptr
                       : reinterpret_cast<RValue*>(VM_StackTop(ctx) - frame->callerArgumentsOffset);
  ctx->argumentCount = frame->callerArgumentCount;
  g_Arguments = ctx->arguments;
  g_ArgumentCount = ctx->argumentCount;
  g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<uintptr_t>(ctx->self));
  return reinterpret_cast<uint8_t*>(args + count);
}
