/*
 * Turns the interpreter's chain of runs and call frames into readable positions: one text for the
 * whole stack, an array for scripts, and a record for error reports. Each walk starts at
 * g_pCurrentExec, follows prev to the outer runs, and inside a run goes from the running position
 * back through callerFrame. Positions become line numbers through a position table and its source
 * text. The first two results share WalkCallStack, while the error report has its own loop, which
 * also looks up action numbers and counts the lines it leaves out.
 */
#include "Files/Code/VM_CallStack.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_LineMap.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Platform/MemoryManager.h"

namespace {

// The frame the given one was called from, or null for the entry frame.
VMFrame* CallerFrame(const VMExecContext*, const VMFrame* frame) { return frame->callerFrame; }

// A frame keeps the position after its call; any byte of the call
// instruction finds the position record of the call itself.
int32_t CallPosition(const VMFrame* frame) { return frame->returnPc > 0 ? frame->returnPc - 1 : 0; }

int32_t LineAt(const VMCodeBlock* table, const char* source, int32_t pc) {
  return Code_GetLineNumber(Code_FindPositionEntry(table, pc), source, nullptr);
}

const char* OrEmpty(const char* s) { return s != nullptr ? s : ""; }

char* Copy(const char* text) {
  char* copy = DuplicateString(text);
  if (copy == nullptr)
    QVError("Memory allocation failed: Attempting to allocate %llu bytes\n",
            static_cast<unsigned long long>(std::strlen(text) + 1));
  return copy;
}

// Visits each entry innermost first: the running position of every run, then
// its frames from the newest. The visitor gets the name, position table,
// source text and position, and answers false to stop.
template <typename Visit>
void WalkCallStack(Visit&& visit) {
  // A run with depth 2 gives up to three entries: its running position and two callers.
  for (VMExecContext* ctx = g_pCurrentExec; ctx != nullptr; ctx = ctx->prev) {
    if (!visit(VM_RunningName(ctx), VM_RunningLineTable(ctx), VM_RunningSource(ctx), ctx->currentPc)) return;
    VMFrame* frame = ctx->frame;
    for (int32_t depth = ctx->depth; depth > 0 && frame != nullptr; --depth) {
      VM_CheckFrame(frame);
      // A frame with no caller body ends this run only; the loop goes on with the run outside it.
      if (frame->callerBody == nullptr) break;
      if (!visit(VM_FrameCallerName(frame), VM_FrameCallerLineTable(frame), VM_FrameCallerSource(frame), CallPosition(frame)))
        return;
      frame = CallerFrame(ctx, frame);
    }
  }
}

}  // namespace

char* BuildCallStackText() {
  // With nothing running, the text keeps the name:line shape, and -1 is also the line given to
  // entries without a position table.
  if (g_pCurrentExec == nullptr) return Copy("allocated_outside_vm:-1");
  StringBuilder text;
  WalkCallStack([&](const char* name, const VMCodeBlock* table, const char* source, int32_t pc) {
    char line[32];
    snprintf(line, sizeof line, ":%d\n", table != nullptr ? LineAt(table, source, pc) : -1);
    text.Append(OrEmpty(name));
    text.Append(line);
    return true;
  });
  // The builder's text ends with this function, so the caller receives a duplicate of its own.
  return Copy(text.Text());
}

void F_DebugGetCallstack(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  int32_t maximum = argc >= 1 ? QVGI32(args, 0) : 100;
  // A negative maximum lists nothing rather than sizing the array from it.
  if (maximum < 0) maximum = 0;
  // This is an upper bound, since the walk may stop early in a run.
  int64_t total = 0;
  for (VMExecContext* ctx = g_pCurrentExec; ctx != nullptr; ctx = ctx->prev) total += ctx->depth + 1;
  const int64_t n = maximum < total ? maximum : total;

  ReplaceRValueUndefined(result);
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) return;
  // One element more than the entries is allocated and left at 0 as an end mark. A maximum of 2 on
  // a stack of 5 gives length 3: two strings, then 0.
  const auto bytes = static_cast<uint64_t>(sizeof(RValue)) * static_cast<uint64_t>(n + 1);
  array->items = static_cast<RValue*>(MemoryManager::CheckedAlloc(bytes, __FILE__, __LINE__, true));
  array->owner = g_CurrentArrayOwner;
  result->pArray = array;
  result->kind = VALUE_ARRAY;
  if (array->items == nullptr) return;
  // Cleared items read as the number 0.
  array->length = static_cast<int32_t>(n + 1);
  array->capacity = static_cast<int32_t>(n + 1);

  int64_t index = 0;
  WalkCallStack([&](const char* name, const VMCodeBlock* table, const char* source, int32_t pc) {
    // Stops the walk at n entries, which keeps the last element untouched.
    if (index >= n) return false;
    RValue* item = &array->items[index++];
    if (table == nullptr) {
      CreateRValueString(item, OrEmpty(name));
      return true;
    }
    char* unusedName = nullptr;
    int32_t line = Code_GetLineNumber(Code_FindPositionEntry(table, pc), source, &unusedName);
    MemoryManager::Free(unusedName);
    char number[16];
    snprintf(number, sizeof number, ":%d", line);
    StringBuilder text;
    text.Append(OrEmpty(name));
    text.Append(number);
    CreateRValueString(item, text.Text());
    return true;
  });
}

void VM_ErrorPosition(VMExecContext* ctx, ErrorScriptPosition* out) {
  out->codeName = VM_RunningName(ctx);
  out->hasPositionTable = VM_RunningLineTable(ctx) != nullptr;
  const CodePositionEntry* here = Code_FindPositionEntry(VM_RunningLineTable(ctx), ctx->currentPc);
  out->line = Code_GetLineNumber(here, VM_RunningSource(ctx), nullptr);

  // Runaway recursion leaves hundreds of thousands of frames: the report
  // lists the innermost ones and counts the rest, so it stays short.
  auto** lines = static_cast<char**>(
      MemoryManager::Alloc(sizeof(char*) * static_cast<size_t>(kErrorStackLines + 1), __FILE__, __LINE__, true));
  // The block has one slot beyond kErrorStackLines, kept for the closing line that counts the
  // unlisted frames.
  int32_t used = 0;
  int64_t unlisted = 0;
  char buffer[1024];
  auto add = [&](const char* text) {
    if (lines != nullptr && used < kErrorStackLines) lines[used++] = DuplicateString(text);
    else ++unlisted;
  };
  for (VMExecContext* c = g_pCurrentExec; c != nullptr; c = c->prev) {
    if (lines != nullptr && used < kErrorStackLines) {
      int32_t line = Code_GetLineNumber(Code_FindPositionEntry(VM_RunningLineTable(c), c->currentPc),
                                        VM_RunningSource(c), nullptr);
      snprintf(buffer, sizeof buffer, "%s (line %d)", OrEmpty(VM_RunningName(c)), line);
    }
    // Once the list is full the buffer is no longer refilled and still holds an older line; add
    // ignores the text then and only counts.
    add(buffer);
    VMFrame* frame = c->frame;
    for (int32_t depth = c->depth; depth > 0 && frame != nullptr; --depth) {
      VM_CheckFrame(frame);
      if (frame->callerBody == nullptr) break;
      const CCode* callerCode = VM_FrameCallerCode(frame);
      const char* name =
          callerCode != nullptr && callerCode->name != nullptr ? callerCode->name : VM_FrameCallerName(frame);
      // Looked up for every frame walked, listed or not, so the outermost match is the one that
      // stays in the record.
      int32_t action = Error_ObjectEventActionNumber(name);
      if (action >= 0) out->frameActionNumber = action;
      if (lines != nullptr && used < kErrorStackLines) {
        if (callerCode == nullptr) {
          snprintf(buffer, sizeof buffer, "%s", OrEmpty(VM_FrameCallerName(frame)));
        } else {
          const char* source = VM_FrameCallerSource(frame);
          const CodePositionEntry* e = Code_FindPositionEntry(VM_FrameCallerLineTable(frame), CallPosition(frame));
          int32_t callLine = Code_GetLineNumber(e, source, nullptr);
          snprintf(buffer, sizeof buffer, "%s (line %d) - %s", OrEmpty(name), callLine, SourceLineText(e, source));
        }
      }
      add(buffer);
      frame = CallerFrame(c, frame);
    }
  }
  if (lines != nullptr) {
    // The lambda stops at kErrorStackLines, so the spare slot is still free here.
    if (unlisted > 0) {
      snprintf(buffer, sizeof buffer, "... %lld more frames", static_cast<long long>(unlisted));
      lines[used++] = DuplicateString(buffer);
    }
    // The array and its strings pass to the record; if the array could not be allocated, both
    // fields keep what the caller had put there.
    out->stackLines = lines;
    out->stackCount = used;
  }
  // Last: the shared source-line buffer now holds the running line.
  out->sourceLine = here != nullptr ? SourceLineText(here, VM_RunningSource(ctx)) : nullptr;
}
