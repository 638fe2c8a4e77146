#include "Files/Debug/Debug_Expression.h"

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Debug/Debug_GameData.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Variable/Variable_BuiltIn.h"

namespace {

constexpr char kUnableToEvaluate[] = "Unable to evaluate";
constexpr uint32_t kFixedWord = 0xC0070000u;
constexpr uint32_t kVariableIdMask = 0x07FFFFFFu;

// An expression block as read and linked; the words are this block's own copy.
struct ExpressionBlock {
  std::string name;
  std::vector<uint32_t> words;
  int32_t length = 0;  // bytes of bytecode sent
  std::vector<std::string> strings;
  bool unresolved = false;  // a variable name is unknown here
};

std::string ReadText(DebugRequestReader& in) {
  uint32_t n = 0;
  const uint8_t* at = in.Text(&n);
  if (at == nullptr || n == 0) return {};
  // The IDE sends the zero; a text without one ends at its length.
  const void* zero = memchr(at, 0, n);
  return std::string(reinterpret_cast<const char*>(at), zero != nullptr ? static_cast<const uint8_t*>(zero) - at : n);
}

// The 32-bit word at a byte offset of the block, or null outside it.
uint32_t* WordAt(ExpressionBlock& b, int64_t offset) {
  if (offset < 0 || offset % 4 != 0 || offset + 4 > b.length) return nullptr;
  return &b.words[static_cast<size_t>(offset / 4)];
}

int32_t VariableId(const std::string& name, uint32_t scope) {
  const int32_t builtin = BuiltinVariable_Find(name.c_str());
  if (builtin >= 0) return builtin;
  if (scope == 0 || scope == 1 || scope == 2 || scope == 4) return Variable_LookupId(name.c_str());
  return -1;
}

// Reads one block and links it against this game's tables. A count whose
// entries the bytes left cannot hold ends the block as unreadable.
bool ReadBlock(DebugRequestReader& in, ExpressionBlock* b, bool watch) {
  b->name = ReadText(in);
  const uint32_t size = in.U32();
  const uint8_t* code = in.Bytes(size);
  if (code == nullptr) return false;
  b->length = static_cast<int32_t>(size);
  b->words.assign((size + 3) / 4, 0);
  if (size > 0) memcpy(b->words.data(), code, size);

  const uint32_t variables = in.U32();
  for (uint32_t v = 0; v < variables && in.ok; ++v) {
    const std::string name = ReadText(in);
    const uint32_t sites = in.U32();
    if (sites > static_cast<uint32_t>(in.Left()) / 8) return false;
    for (uint32_t s = 0; s < sites; ++s) {
      const uint32_t scope = in.U32();
      const uint32_t offset = in.U32();
      const int32_t id = VariableId(name, scope);
      if (id == -1 && watch) {
        b->unresolved = true;
        continue;
      }
      if (uint32_t* word = WordAt(*b, int64_t{offset} + 4))
        *word = (*word & ~kVariableIdMask) | (static_cast<uint32_t>(id) & kVariableIdMask);
    }
  }
  const uint32_t functions = in.U32();
  for (uint32_t f = 0; f < functions && in.ok; ++f) {
    const std::string name = ReadText(in);
    int32_t id = -1;
    Function_Find(name.c_str(), &id);
    const uint32_t sites = in.U32();
    if (sites > static_cast<uint32_t>(in.Left()) / 4) return false;
    for (uint32_t s = 0; s < sites; ++s) {
      if (uint32_t* word = WordAt(*b, in.U32())) *word = static_cast<uint32_t>(id);
    }
  }
  const uint32_t strings = in.U32();
  if (strings > static_cast<uint32_t>(in.Left()) / 4) return false;
  for (uint32_t s = 0; s < strings && in.ok; ++s) b->strings.push_back(ReadText(in));
  const uint32_t fixed = in.U32();
  if (fixed > static_cast<uint32_t>(in.Left()) / 4) return false;
  for (uint32_t s = 0; s < fixed; ++s) {
    if (uint32_t* word = WordAt(*b, int64_t{in.U32()} - 4)) *word = kFixedWord;
  }
  return in.ok;
}

// The instance expressions run on while no script is running: made once
// and kept as the debugger's root. Its table slot tells, without touching
// it, whether it is still the object there (a reset of the object layer
// frees every object).
CInstance* Placeholder() {
  static CInstance* made = nullptr;
  static int32_t slot = -1;
  const GCObjectTable& t = g_GCObjectTable;
  const bool alive = made != nullptr && slot >= 0 && slot < t.capacity && t.objects != nullptr &&
                     t.objects[slot] == made && g_DebuggerRootObject == made;
  if (!alive) {
    made = new CInstance(0, 0);
    slot = made->m_slot;
    g_DebuggerRootObject = made;
  }
  return made;
}

// Runs the linked block where the game stopped; false when it raised an
// error (or could not run at all).
bool RunBlock(ExpressionBlock& b, RValue* result) {
  SetRValueUndefined(result);
  if (b.length <= 0 || b.length % 4 != 0) return false;
  std::vector<const char*> strings;
  for (const std::string& s : b.strings) strings.push_back(s.c_str());

  VMExecContext* running = g_pCurrentExec;
  CInstance* self = running != nullptr ? running->self : Placeholder();
  CInstance* other = running != nullptr ? running->other : Placeholder();
  QVObjectBase* locals = running != nullptr ? VM_RunningLocals(running) : nullptr;

  auto* code = new CCode(-1);
  code->body = new VMCodeBlock(b.words.data(), b.length, 0, 0);
  code->name = "watch";
  // Without the stopped code's locals the run makes a "Locals" of the game's size.
  code->localsCount = locals != nullptr ? 0 : PackageReader.maxLocalCount;

  const char* const* savedStrings = DebugStringTable;
  const int32_t savedStringCount = DebugStringCount;
  const int32_t savedStep = DebuggerState.stepMode;
  const bool savedEvaluating = DebuggerState.evaluating;
  DebugStringTable = strings.data();
  DebugStringCount = static_cast<int32_t>(strings.size());
  DebuggerState.stepMode = DEBUG_STEP_NONE;
  DebuggerState.evaluating = true;
  bool failed = false;
  {
    ErrorSuppressScope quiet;
    g_ErrorFlag = false;
    try {
      VM_Execute(code, self, other, result, locals, running != nullptr ? VM_RunningArgumentCount(running) : 0,
                 running != nullptr ? VM_RunningArguments(running) : nullptr);
    } catch (...) {
      failed = true;
    }
    failed = failed || g_ErrorFlag;
  }
  g_pCurrentExec = running;
  DebuggerState.stepMode = savedStep;
  DebuggerState.evaluating = savedEvaluating;
  DebugStringTable = savedStrings;
  DebugStringCount = savedStringCount;
  // Its decoding leaves the interpreter's cache with it.
  delete code;
  return !failed;
}

void WriteUnable(IBuffer* reply) {
  RValue text;
  SetRValueUndefined(&text);
  SetRValueString(&text, kUnableToEvaluate);
  Debug_WriteRValue(reply, &text);
  FreeRValue(&text);
}

}  // namespace

void Debug_EvaluateWatches(IBuffer* reply, DebugRequestReader& in) {
  const uint32_t asked = in.U32();
  const int32_t countAt = reply->position;
  Debug_WriteU32(reply, asked);
  uint32_t answered = 0;
  for (uint32_t i = 0; i < asked; ++i) {
    const uint32_t id = in.U32();
    ExpressionBlock block;
    if (!in.ok || !ReadBlock(in, &block, true)) break;
    Debug_WriteU32(reply, id);
    ++answered;
    RValue value;
    if (block.unresolved || !RunBlock(block, &value)) {
      if (!block.unresolved) FreeRValue(&value);
      WriteUnable(reply);
      continue;
    }
    Debug_WriteRValue(reply, &value);
    FreeRValue(&value);
  }
  // A list cut short answers the watches it holds.
  if (answered != asked) {
    const int32_t end = reply->position;
    reply->Seek(BUFFER_SEEK_START, countAt);
    Debug_WriteU32(reply, answered);
    reply->Seek(BUFFER_SEEK_START, end);
  }
}

double Debug_EvaluateCondition(IBuffer* condition) {
  DebugRequestReader in{condition};
  ExpressionBlock block;
  RValue value;
  SetRValueUndefined(&value);
  if (!ReadBlock(in, &block, false) || !RunBlock(block, &value)) {
    FreeRValue(&value);
    DebuggerState.breakRegardless = true;
    return 1.0;
  }
  double number = 0.0;
  switch (GetRValueKind(&value)) {
    case VALUE_REAL:
    case VALUE_BOOL: number = value.val; break;
    case VALUE_INT32: number = value.v32; break;
    case VALUE_INT64: number = static_cast<double>(value.v64); break;
    default: break;
  }
  FreeRValue(&value);
  return number;
}
