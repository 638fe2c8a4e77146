#pragma once
// Code records: every piece of game code (event, script, function, room
// creation code, timeline moment) is a CCode holding its bytecode body, or the
// entry of its native function, and Code_Execute is the one way the engine
// runs one.
#include <cstdint>

#include "Files/Code/RValue.h"

struct VMCodeBlock;
struct QVObjectBase;
class CInstance;

struct CCode {
  explicit CCode(int32_t index);
  virtual ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  CCode* next;  // global list of code records
  int32_t kind;  // 1 or 2: run the code; 3: a constant, the value below
  int32_t reserved1;  // 1
  const char* text;  // source text from the debug information, or ""
  int64_t reserved2[6];
  double reserved3;
  RValue value;  // the result of a constant record; unset at construction
  VMCodeBlock* body;  // owned; null for native code and unknown indices
  VMCodeBlock* lineTable;  // over the code's source-line records, or null; not owned
  const char* text2;
  const char* name;
  int32_t index;  // without its top bit
  void* nativeEntry;  // NativeCodeEntry* when the game is native-compiled
  int32_t notListed;  // 0: the record is in the global list
  int32_t codeFlags;  // native: 1 for script entries; 0 for bytecode
  int32_t localsCount;  // new format only
  int32_t argumentCount;  // new format only (13 bits)
  int32_t argumentFlags;  // top 3 bits of the argument field | top bit of the given index
  QVObjectBase* staticStruct;
  int32_t entryOffset;  // byte offset where this function starts in its body (0 unless it shares one)
  // Set once the body is found decoded and the code no constructor, which
  // then stays so: the interpreter's own entry asks no more of the record.
  bool entryOpen;
  // Set with entryOpen: the least argument count a call may pass for the
  // interpreter's own entry to make no locals and start at the body's first
  // instruction (INT32_MAX for code that asks more, and until open), and
  // what that entry records as localsSupplied.
  int32_t plainEntryLeast;
  int32_t plainEntryLocalsSupplied;
};

// Flags read by the interpreter (code flags or argument flags).
constexpr uint32_t CODE_FLAG_ARGUMENTS_OBJECT = 1u << 0;
constexpr uint32_t CODE_FLAG_KEEP_LOCALS = 1u << 1;
constexpr uint32_t CODE_FLAG_NO_LOCALS = 1u << 2;
constexpr uint32_t CODE_FLAG_CONSTRUCTOR = 1u << 31;

// A native code table entry (24 bytes).
struct NativeCodeEntry {
  const char* name;
  void* function;
  void* reserved;
};
static_assert(sizeof(NativeCodeEntry) == 24, "native code entries are 24 bytes");
using NativeScriptFunction = void (*)(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue* args);
using NativeEventFunction = void (*)(CInstance* self, CInstance* other);

// The global list of records.
extern CCode* g_pFirstCode;
extern int32_t g_TotalCodeBlocks;

// The code table of records made on demand.
extern CCode** g_ppCodeTable;
extern int32_t g_CodeTableCount;
extern int32_t g_CodeTableCapacity;

// Package tables kept by the code-chunk reader; read-only once loaded.
extern const uint8_t* g_pPackageBase;  // package offsets resolve against this
extern const uint8_t* g_pDebugBase;  // debug information image, or null
extern uint32_t g_DebugSize;  // its size in bytes
extern const uint32_t* g_CodeEntryOffsets;  // package offset of each code entry, 0 = none
extern int32_t g_CodeEntryCount;
extern bool g_CodeEntryNewFormat;  // which code-entry layout the package uses
extern const uint32_t* g_DebugTextOffsets;  // per code index: offset of its source text in the debug image
extern int32_t g_DebugTextCount;
extern const int32_t* g_DebugLineIndex;  // per code index: index into g_DebugLineOffsets, -1 = none
extern int32_t g_DebugLineIndexCount;
extern const uint32_t* g_DebugLineOffsets;  // offset in the debug image of a line-record block (u32 count, records)
extern int32_t g_DebugLineOffsetCount;
extern const NativeCodeEntry* g_NativeCodeTable;
extern int32_t g_NativeCodeCount;
extern bool g_NativeCodePresent;
extern bool g_CodeChunkPresent;  // the package carries bytecode
extern bool g_CodeExecutionEnabled;  // switched on at start-up

// Code entry layout.
constexpr int CODE_ENTRY_NAME = 0;
constexpr int CODE_ENTRY_LENGTH = 4;
constexpr int CODE_ENTRY_LOCALS = 8;
constexpr int CODE_ENTRY_ARGS = 10;
constexpr int CODE_ENTRY_BYTECODE = 12;  // new format: offset relative to this field
constexpr int CODE_ENTRY_OFFSET = 16;  // new format: where this code starts in a block shared by several entries
constexpr int CODE_ENTRY_OLD_BYTECODE = 8;

// Appends a record for the index to the code table; returns its position.
int32_t Code_Add(int32_t index);

// Runs a code record; always answers true.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, void* extra = nullptr);
bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, RValue* result);
bool Code_ExecuteOrError(CInstance* self, CInstance* other, CCode* code, RValue* result);

// The builtin whose call with no arguments, its result dropped, is the whole
// of the record's code (an exit.i after it or not), or -1. Read from the
// words on each ask, so a breakpoint written into them is seen.
int32_t Code_SoleBuiltinCall(const CCode* code);
// Runs such a record by calling the builtin without entering the
// interpreter, where nothing could tell the difference: no run is current,
// no debugger, profiler or script trace is on. False, having run nothing,
// where it cannot: the caller then runs the record with Code_Execute.
bool Code_CallSoleBuiltin(CInstance* self, CInstance* other, int32_t id);

// Deletes every record of the code table and empties it.
void Code_FreeTable();
