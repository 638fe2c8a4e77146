/*
 * Builds code records from the native table or the package's code entries, keeps them, and runs
 * them. Code_Add makes a record by index and stores it in the code table, while the constructor
 * links it into the global list unless the index has its top bit set. Code_Execute then picks the
 * native function, the interpreter or the stored constant by the record's kind and fields.
 * Code_SoleBuiltinCall and Code_CallSoleBuiltin form a shorter path for code that is one builtin
 * call. The package and debug globals must be set before records are made, as the constructor
 * reads them once.
 */
#include "Files/Code/Code_Main.h"

#include <cstdint>

#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_EntryEpoch.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/Code_Profile.h"
#include "Files/Base/PackageView.h"
#include "Platform/MemoryManager.h"

CCode* g_pFirstCode = nullptr;
int32_t g_TotalCodeBlocks = 0;

CCode** g_ppCodeTable = nullptr;
int32_t g_CodeTableCount = 0;
int32_t g_CodeTableCapacity = 0;

const uint8_t* g_pPackageBase = nullptr;
const uint8_t* g_pDebugBase = nullptr;
uint32_t g_DebugSize = 0;
const uint32_t* g_CodeEntryOffsets = nullptr;
int32_t g_CodeEntryCount = 0;
bool g_CodeEntryNewFormat = true;
const uint32_t* g_DebugTextOffsets = nullptr;
int32_t g_DebugTextCount = 0;
const int32_t* g_DebugLineIndex = nullptr;
int32_t g_DebugLineIndexCount = 0;
const uint32_t* g_DebugLineOffsets = nullptr;
int32_t g_DebugLineOffsetCount = 0;
const NativeCodeEntry* g_NativeCodeTable = nullptr;
int32_t g_NativeCodeCount = 0;
bool g_NativeCodePresent = false;
bool g_CodeChunkPresent = false;
bool g_CodeExecutionEnabled = false;

namespace {

// Null text answers false, since a native entry's name is tested here without a check of its own.
bool StartsWith(const char* text, const char* prefix) {
  return text != nullptr && strncmp(text, prefix, strlen(prefix)) == 0;
}

}  // namespace

// The top bit of givenIndex is a mark, not part of the index: 0x80000005 makes a record with index
// 5 that stays off the global list. An index outside the tables still gives a valid record, with
// no body and no native entry, which Code_Execute runs as nothing.
CCode::CCode(int32_t givenIndex)
    : next(nullptr),
      kind(1),
      reserved1(1),
      text(""),
      reserved2{},
      reserved3(0.0),
      value{},
      body(nullptr),
      lineTable(nullptr),
      text2(nullptr),
      name(nullptr),
      index(givenIndex & 0x7FFFFFFF),
      nativeEntry(nullptr),
      notListed(0),
      codeFlags(0),
      localsCount(0),
      argumentCount(0),
      argumentFlags(0),
      staticStruct(nullptr),
      entryOffset(0),
      entryOpen(false),
      plainEntryLeast(INT32_MAX),
      plainEntryLocalsSupplied(0) {
  // When native code is present the package entry is not consulted, even for an index past the
  // native table; such a record has no name.
  if (g_NativeCodePresent) {
    if (g_NativeCodeTable != nullptr && index < g_NativeCodeCount) {
      const NativeCodeEntry* entry = &g_NativeCodeTable[index];
      nativeEntry = const_cast<NativeCodeEntry*>(entry);
      name = entry->name;
      // This flag chooses the signature Code_Execute calls the function with: five parameters for
      // a script, two for an event. A wrong value would call through the wrong function type.
      codeFlags = (StartsWith(name, "krl_Script") || StartsWith(name, "krl_GlobalScript")) ? 1 : 0;
    }
  } else if (index < g_CodeEntryCount && g_CodeEntryOffsets != nullptr && g_pPackageBase != nullptr &&
             g_CodeEntryOffsets[index] != 0) {
    const uint8_t* entry = g_pPackageBase + g_CodeEntryOffsets[index];
    int32_t nameOffset = ReadLEI32(entry + CODE_ENTRY_NAME);
    // Names and texts point into the loaded images and are not copied, so the images must outlive
    // the record.
    name = nameOffset != 0 ? reinterpret_cast<const char*>(g_pPackageBase + nameOffset) : nullptr;
    if (g_pDebugBase != nullptr && g_DebugTextOffsets != nullptr && index < g_DebugTextCount &&
        g_DebugTextOffsets[index] != 0) {
      text = reinterpret_cast<const char*>(g_pDebugBase + g_DebugTextOffsets[index]);
    }
    int32_t length = ReadLEI32(entry + CODE_ENTRY_LENGTH);
    // An old entry's counts overlap its first bytecode word; an entry with
    // no bytecode has none, and may end the image.
    const bool hasCounts = g_CodeEntryNewFormat || length >= 4;
    uint16_t locals = hasCounts ? ReadLE16(entry + CODE_ENTRY_LOCALS) : 0;
    // The low 13 bits are the argument count and the top three are flags: 0x2003 means three
    // arguments and flag 0x2000.
    uint16_t argField = hasCounts ? ReadLE16(entry + CODE_ENTRY_ARGS) : 0;
    // The new format's offset counts from its own field: an entry at 1000 holding 20 there has its
    // words at 1000 + 12 + 20 = 1032. In the old format the words follow the length directly.
    const uint8_t* words = g_CodeEntryNewFormat ? entry + CODE_ENTRY_BYTECODE + ReadLEI32(entry + CODE_ENTRY_BYTECODE)
                                                : entry + CODE_ENTRY_OLD_BYTECODE;
    body = new VMCodeBlock(reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(words)), length, locals, argField & 0x1FFF);
    if (g_CodeEntryNewFormat) {
      localsCount = locals;
      argumentCount = argField & 0x1FFF;
      // Entries that share one block start at their own offset in it.
      entryOffset = ReadLEI32(entry + CODE_ENTRY_OFFSET);
    }
    argumentFlags = static_cast<int32_t>((argField & 0xE000u) | (static_cast<uint32_t>(givenIndex) & 0x80000000u));
    if (g_pDebugBase != nullptr && g_DebugLineIndex != nullptr && index < g_DebugLineIndexCount) {
      // Two steps lead to the records: the code index gives a line index, which gives an offset in
      // the debug image. A negative line index or a zero offset leaves lineTable null.
      int32_t line = g_DebugLineIndex[index];
      if (line >= 0 && line < g_DebugLineOffsetCount && g_DebugLineOffsets != nullptr &&
          g_DebugLineOffsets[line] != 0) {
        const uint8_t* records = g_pDebugBase + g_DebugLineOffsets[line];
        int32_t count = ReadLEI32(records);
        // The upper limit keeps 4 * count within an int32_t: 0x1FFFFFFF gives 0x7FFFFFFC.
        if (count > 0 && count <= 0x1FFFFFFF) {
          lineTable = new VMCodeBlock(reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(records + 4)), 4 * count, 0, 0);
        }
      }
    }
  }
  text2 = text;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNSET;
  if (givenIndex >= 0) {
    next = g_pFirstCode;
    g_pFirstCode = this;
    ++g_TotalCodeBlocks;
  } else {
    notListed = 1;
  }
}

CCode::~CCode() {
  // Function values may hold this record (and its body) as the code they enter.
  ForgetFunctionEntries();
  if (notListed == 0) {
    // Walking the links rather than the records lets the head and a middle record be unlinked by
    // the same assignment.
    for (CCode** link = &g_pFirstCode; *link != nullptr; link = &(*link)->next) {
      if (*link == this) {
        *link = next;
        --g_TotalCodeBlocks;
        break;
      }
    }
  }
  delete body;
  body = nullptr;
  // Nothing else refers to the line-table block, so the record that made it frees it.
  delete lineTable;
  lineTable = nullptr;
  FreeRValue(&value);
}

int32_t Code_Add(int32_t index) {
  if (g_CodeTableCount >= g_CodeTableCapacity) {
    // Grows by half, rounded: 1 becomes 2 and 10 becomes 15. An empty table starts at the
    // package's entry count, and the next check still makes room for one record when that count is
    // 0.
    int64_t capacity = (static_cast<int64_t>(g_CodeTableCapacity) * 3 + 1) / 2;
    if (capacity == 0) capacity = g_CodeEntryCount;
    if (capacity <= g_CodeTableCount) capacity = static_cast<int64_t>(g_CodeTableCount) + 1;
    void* grown = MemoryManager::Realloc(g_ppCodeTable, static_cast<uint64_t>(capacity) * sizeof(CCode*), __FILE__,
                                         __LINE__, false);
    if (grown == nullptr) return 0;
    g_ppCodeTable = static_cast<CCode**>(grown);
    g_CodeTableCapacity = static_cast<int32_t>(capacity);
  }
  CCode* record = nullptr;
  // Index -1 still takes a position, holding null, so whoever reads the table must expect null
  // records.
  if ((g_CodeChunkPresent || g_NativeCodePresent) && index != -1) record = new CCode(index);
  int32_t position = g_CodeTableCount++;
  g_ppCodeTable[position] = record;
  return position;
}

void Code_FreeTable() {
  // Each destructor takes its record off the global list, and deleting a null position does
  // nothing. Records made outside Code_Add are not touched.
  for (int32_t i = 0; i < g_CodeTableCount; ++i) delete g_ppCodeTable[i];
  MemoryManager::Free(g_ppCodeTable);
  g_ppCodeTable = nullptr;
  g_CodeTableCount = 0;
  g_CodeTableCapacity = 0;
}

// While execution is switched off this returns before touching the error flag; otherwise the flag
// is cleared even for null code. The return value is true on every path, so it does not tell
// whether anything ran.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, void* extra) {
  if (!g_CodeExecutionEnabled) return true;
  g_ErrorFlag = false;
  if (code == nullptr) return true;
  switch (code->kind) {
    case 1:
    case 2:
      if (code->nativeEntry != nullptr) {
        void* function = static_cast<NativeCodeEntry*>(code->nativeEntry)->function;
        if (function == nullptr) break;
        if (code->codeFlags == 1) {
          reinterpret_cast<NativeScriptFunction>(function)(self, other, result, 0, nullptr);
        } else {
          // An event function has no result parameter, so the caller's result is left as it was.
          reinterpret_cast<NativeEventFunction>(function)(self, other);
        }
      } else if (code->body != nullptr && code->body->length >= 1) {
        // The answer is kept so that Profile_Begin and Profile_End stay paired even if profiling
        // is switched during the run.
        const bool profiled = Profile_Enabled();
        if (profiled) Profile_Begin(PROFILE_CODE, static_cast<uint32_t>(code->index));
        // The code gets the arguments of the run that is current at this moment, not a list of its
        // own.
        VM_Execute(code, self, other, result, nullptr, VM_CurrentArgumentCount(), VM_CurrentArguments(), extra);
        if (profiled) Profile_End();
      }
      break;
    case 3:
      if (result != nullptr) AssignRValue(result, &code->value);
      break;
    default: break;
  }
  return true;
}

int32_t Code_SoleBuiltinCall(const CCode* code) {
  // A nonzero entryOffset means the code starts elsewhere in a shared block, so the block's first
  // words would not be its own.
  if (code == nullptr || (code->kind != 1 && code->kind != 2) || code->nativeEntry != nullptr || code->entryOffset != 0)
    return -1;
  const VMCodeBlock* body = code->body;
  if (body == nullptr || body->words == nullptr || (reinterpret_cast<uintptr_t>(body->words) & 3) != 0 ||
      (body->length != 12 && body->length != 16))
    return -1;
  // The expected words are the call, the builtin's id, the drop of its result and perhaps an exit,
  // hence a length of 12 or 16 bytes.
  const uint32_t* w = body->words;
  const bool call = VM_Opcode(w[0]) == VMOP_CALL && VM_Type1(w[0]) == VMT_INT && VM_CallArgCount(w[0]) == 0;
  const bool dropped = VM_Opcode(w[2]) == VMOP_POPZ && VM_Type1(w[2]) == VMT_VAR;
  if (!call || !dropped || (body->length == 16 && VM_Opcode(w[3]) != VMOP_EXIT)) return -1;
  const auto id = static_cast<int32_t>(w[1]);
  // One that wants arguments would be given undefined ones by the interpreter.
  if (id < 0 || id >= g_BuiltinCount || g_BuiltinTable[id].handler == nullptr || g_BuiltinTable[id].argc > 0) return -1;
  return id;
}

// The id must come from Code_SoleBuiltinCall, since its range and handler are not checked again
// here. The error flag is cleared just before the call, as Code_Execute does, and is left alone
// when the answer is false.
bool Code_CallSoleBuiltin(CInstance* self, CInstance* other, int32_t id) {
  if (!g_CodeExecutionEnabled || Profile_Enabled() || !VM_MayCallAlone()) return false;
  g_ErrorFlag = false;
  VM_CallBuiltinAlone(id, self, other);
  return true;
}

// This and Code_ExecuteOrError both forward to Code_Execute with no extra, so their answer is
// likewise always true.
bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, RValue* result) {
  return Code_Execute(self, other, code, result);
}

bool Code_ExecuteOrError(CInstance* self, CInstance* other, CCode* code, RValue* result) {
  return Code_Execute(self, other, code, result);
}
