/*
 * Checks the code, variable and function chunks of a package image and then patches resolved ids
 * into its bytecode. CodeChecks::CodeChunk must run first, because it marks where instructions and
 * operands lie; Variables and Functions then follow each name's chain of uses over that map and
 * collect the addresses of the argument words. The readers take those addresses from
 * PackageReader.references through a running cursor, so they must visit entries in the same order
 * as the checks. Resolving a name either gives an id or ends the process.
 */
#include "Files/Game/Game_Code.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Game/Game_Load.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Host/Process/Exit.h"

// Indexed by the low five bits of the old opcode. Entries 17 to 22 all give 21, so
// Code_ConvertOldOpcodes has to store which of the six it was elsewhere in the word.
const uint8_t kOldOpcodeTable[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                     20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};
const uint8_t kOldArgumentBytes[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

constexpr uint8_t kOldOperandBit = 0x40;
// An argument word keeps its top five bits when a variable is resolved; the id replaces the 27
// bits below them.
constexpr uint32_t kVariableKindBits = 0xF8000000u;
constexpr uint32_t kVariableIdBits = 0x07FFFFFFu;
// Names outside the builtin variables get ids from here up, so name slot 7 becomes id 100007.
constexpr int32_t kVariableIdBase = 100000;

// Word states of the instruction map (0: no code).
constexpr uint8_t kStart = 1, kOperand = 2, kReached = 3;

// Length in bytes, including the instruction word. With bit 6 set, type field 3 gives 4 + 8 = 12
// and type field 1 gives 8; with the bit clear the length is 4 whatever the type.
int32_t OldInstructionLength(uint32_t word) {
  const uint8_t opcode = static_cast<uint8_t>(word >> 24);
  return 4 + ((opcode & kOldOperandBit) != 0 ? kOldArgumentBytes[(word >> 16) & 0xF] : 0);
}

// Reads the low bits as a two's complement number. With 28 bits, 0x0FFFFFFC becomes 0x07FFFFFC
// after the xor, and subtracting 0x08000000 leaves -4. The case for 32 avoids a shift by the full
// width, which is undefined.
int32_t SignExtend(uint32_t value, int bits) {
  const uint32_t mask = (bits == 32) ? 0xFFFFFFFFu : ((1u << bits) - 1);
  const uint32_t sign = 1u << (bits - 1);
  value &= mask;
  return static_cast<int32_t>((value ^ sign) - sign);
}

// Callers use the id straight after this call without another test, so it must not return.
[[noreturn]] void Unresolved(const char* what, const char* name) {
  QVError("Error on load\nUnable to find %s %s\n", what, name != nullptr ? name : "(null)");
  host::ExitProcess(1);
}

// Writes each occurrence's argument word, taking the words the checks
// found for this chain.
template <typename Store>
void WriteChain(uint8_t* base, uint32_t count, std::vector<uint32_t>& arguments, size_t& next, Store store) {
  // Before it is patched, an argument word holds the distance to the next use, and the store
  // destroys it. The addresses therefore come from the list made by the checks rather than from
  // following the chain again. The cursor next runs on across entries, so each call has to take
  // exactly its own count.
  for (uint32_t i = 0; i < count && next < arguments.size(); ++i) {
    uint8_t* argument = base + arguments[next++];
    WriteLE32(argument, store(argument, ReadLE32(argument)));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Checks

bool CodeChecks::CodeChunk(uint32_t body, uint32_t length, bool newFormat) {
  if ((reinterpret_cast<uintptr_t>(image_.base) + body) % 4 != 0) return false;
  const int64_t count = image_.OffsetTableCount(body, length);
  if (count < 0) return false;
  std::vector<uint8_t>& map = map_;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = image_.U32(body + 4 + 4 * i);
    // A zero offset is an empty slot in the table and is accepted.
    if (entry == 0) continue;
    const uint32_t header = newFormat ? CODE_ENTRY_NEW_HEADER : CODE_ENTRY_OLD_HEADER;
    if (!image_.Range(entry, header) || !image_.Text(image_.U32(entry))) return false;
    const int32_t bytes = image_.I32(entry + 4);
    if (bytes < 0 || bytes % 4 != 0) return false;
    int64_t words = static_cast<int64_t>(entry) + CODE_ENTRY_OLD_HEADER;
    uint32_t entryOffset = 0;
    if (newFormat) {
      // The block offset is relative to its own field at entry + 12. An entry at 0x200 that stores
      // -0x100 has its bytecode at 0x200 + 12 - 0x100 = 0x10C, so a block may lie before its
      // entry.
      words = static_cast<int64_t>(entry) + 12 + image_.I32(entry + 12);
      entryOffset = image_.U32(entry + 16);
      // The entry offset is a byte position inside the block. Zero passes even when the block is
      // empty.
      if (entryOffset % 4 != 0 || (entryOffset != 0 && entryOffset >= static_cast<uint32_t>(bytes))) return false;
    }
    if (words < 0 || words % 4 != 0 || !image_.Range(static_cast<uint64_t>(words), static_cast<uint64_t>(bytes)))
      return false;
    // Mark the block's instructions; a block shared by several entries is
    // walked once per entry, with the same result.
    const uint32_t start = static_cast<uint32_t>(words);
    for (uint32_t pc = 0; pc + 4 <= static_cast<uint32_t>(bytes);) {
      const uint32_t word = image_.U32(start + pc);
      const int32_t size = newFormat ? VM_InstructionLength(word) : OldInstructionLength(word);
      map[(start + pc) / 4] = kStart;
      // Operand words past the end of the block are not marked, so a truncated last instruction
      // cannot claim words that belong to something else.
      for (int32_t k = 4; k < size && pc + k + 4 <= static_cast<uint32_t>(bytes); k += 4)
        map[(start + pc + k) / 4] = kOperand;
      // At least one word is consumed per step, so the walk ends whatever length is reported.
      pc += static_cast<uint32_t>(size > 4 ? size : 4);
    }
    // Execution has to begin on an instruction, not on an operand. This can be tested only after
    // the whole block has been marked.
    if (entryOffset != 0 && map[(start + entryOffset) / 4] != kStart) return false;
  }
  return true;
}

// Starts at first and uses each argument word as the distance to the next occurrence. A count of 0
// succeeds without looking at first, and the distance in the last word leads to a position that is
// never checked.
bool CodeChecks::Chain(uint32_t first, uint32_t count, int32_t instructionDelta, int32_t argumentDelta,
                       int distanceBits, bool signedDistance, std::vector<uint32_t>* arguments) {
  uint32_t position = first;
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t instruction = static_cast<int64_t>(position) + instructionDelta;
    const int64_t argument = static_cast<int64_t>(position) + argumentDelta;
    if (instruction < 0 || argument < 0 || !Start(static_cast<uint64_t>(instruction))) return false;
    // The argument word follows its instruction and no chain has reached it yet.
    if (argument != instruction + 4 || static_cast<uint64_t>(argument) / 4 >= map_.size()) return false;
    uint8_t& state = map_[static_cast<size_t>(argument / 4)];
    // An operand can be claimed once only. This rejects two names sharing a word, and it also
    // stops a chain that loops back on itself, so a huge count cannot keep the walk going.
    if (state != kOperand) return false;
    state = kReached;
    arguments->push_back(static_cast<uint32_t>(argument));
    const uint32_t word = image_.U32(static_cast<uint32_t>(argument));
    // The sum is unsigned, so a negative distance steps backwards by wrapping around: position
    // 0x120 with -0x20 leads to 0x100.
    position += signedDistance ? static_cast<uint32_t>(SignExtend(word, distanceBits)) : word;
  }
  return true;
}

bool CodeChecks::Variables(uint32_t body, uint32_t length, bool newFormat) {
  // VARI_Load skips a body this short in the same way, so no chains are collected for it.
  if (length < 32) return true;  // no variables are read
  const uint32_t end = body + length;
  if (newFormat) {
    // The counts size tables and the global object: no more than the chunk
    // has entries.
    const uint32_t slots = (length + 7) / 20;
    // The slots are the 20-byte entries after the 12-byte header, rounded up: a length of 52 gives
    // 59 / 20 = 2, and 53 gives 3.
    if (image_.U32(body) > slots || image_.U32(body + 4) > slots || image_.U32(body + 8) > 0xFFFF) return false;
    for (uint32_t at = body + 12; end - at >= 20; at += 20) {
      const uint32_t name = image_.U32(at);
      // A zero name ends the list. VARI_Load stops at the same place, which keeps its cursor in
      // step with the addresses collected here.
      if (name == 0) break;
      if (!image_.Text(name)) return false;
      if (!Chain(image_.U32(at + 16), image_.U32(at + 12), 0, 4, 28, true, &references_.variables)) return false;
    }
    return true;
  }
  if (length % 12 != 0) return false;
  for (uint32_t at = body; at < end; at += 12) {
    if (!image_.Text(image_.U32(at))) return false;
    if (!Chain(image_.U32(at + 8), image_.U32(at + 4), 0, 4, 29, true, &references_.variables)) return false;
  }
  return true;
}

bool CodeChecks::Functions(uint32_t body, uint32_t length, bool newFormat) {
  uint32_t at = body;
  uint64_t count = 0;
  if (newFormat) {
    if (length < 4) return length == 0;
    count = image_.U32(body);
    // The product is computed in 64 bits, so a large count cannot wrap past the test. A length of
    // 28 leaves room for at most 2 entries.
    if (count * 12 > length - 4) return false;
    at += 4;
  } else {
    if (length % 12 != 0) return false;
    count = length / 12;
  }
  for (uint64_t i = 0; i < count; ++i, at += 12) {
    if (!image_.Text(image_.U32(at))) return false;
    std::vector<uint32_t>* arguments = &references_.functions;
    // In the new format a position names the argument word and the instruction lies 4 bytes before
    // it; in the old format it names the instruction and the argument follows.
    const bool ok = newFormat ? Chain(image_.U32(at + 8), image_.U32(at + 4), -4, 0, 32, false, arguments)
                              : Chain(image_.U32(at + 8), image_.U32(at + 4), 0, 4, 32, false, arguments);
    if (!ok) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Readers

bool VARI_Load(uint8_t* body, uint32_t length, uint8_t* base) {
  PackageReaderState& reader = PackageReader;
  if (length < 32) {
    Variable_InitNameTables(0, 0);
    return false;
  }
  reader.globalVariableCount = 0;
  reader.instanceVariableCount = 0;
  reader.maxLocalCount = 0;
  // The old format has no counts in its body, so the three set to zero above stay zero.
  if (!GeneralInfo.newBytecode) return VARI_LoadOld(body, length, base);
  ReferenceLists& refs = reader.references;

  reader.globalVariableCount = ReadLEI32(body);
  const int32_t instances = ReadLEI32(body + 4);
  // A stored count of 0 is replaced by 2.
  reader.instanceVariableCount = instances == 0 ? 2 : instances;
  reader.maxLocalCount = ReadLEI32(body + 8);
  // The second size is the number of 20-byte entries, rounded up by the same formula as in the
  // checks.
  Variable_InitNameTables(reader.globalVariableCount, static_cast<int32_t>((static_cast<uint64_t>(length) + 7) / 20));
  g_PackageSuppliesVariableNames = true;
  for (uint32_t at = 12; length - at >= 20; at += 20) {
    const uint8_t* entry = body + at;
    const uint32_t nameOffset = ReadLE32(entry);
    if (nameOffset == 0) break;
    const char* name = reinterpret_cast<const char*>(base + nameOffset);
    const int32_t id = Variable_RegisterName(name);
    if (id < 0) Unresolved("variable", name);
    // With id 0x1234 and a word of 0xA0000010, the result is 0xA0001234: the kind bits stay and
    // the distance is overwritten.
    WriteChain(base, ReadLE32(entry + 12), refs.variables, refs.variableNext, [id](const uint8_t*, uint32_t word) {
      return (static_cast<uint32_t>(id) & kVariableIdBits) | (word & kVariableKindBits);
    });
  }
  return true;
}

bool VARI_LoadOld(uint8_t* body, uint32_t length, uint8_t* base) {
  ReferenceLists& refs = PackageReader.references;
  g_PackageSuppliesVariableNames = true;
  for (uint32_t at = 0; at + 12 <= length; at += 12) {
    const uint8_t* entry = body + at;
    const uint32_t nameOffset = ReadLE32(entry);
    const char* name = nameOffset != 0 ? reinterpret_cast<const char*>(base + nameOffset) : nullptr;
    // Builtin variables win over instance names. Only when both lookups fail is the name added and
    // mapped to its new id, so a repeated name gets the id it already has.
    int32_t id = name != nullptr ? BuiltinVariable_Find(name) : -1;
    if (id < 0 && name != nullptr) {
      const VariableNameTable& names = g_InstanceVariableNames;
      for (int32_t k = 0; k < names.count && id < 0; ++k)
        if (names.names[k] != nullptr && strcmp(names.names[k], name) == 0) id = kVariableIdBase + k;
      if (id < 0) {
        const int32_t index = Variable_AddName(name);
        if (index >= 0) {
          id = kVariableIdBase + index;
          Variable_MapName(name, id);
        }
      }
    }
    if (id < 0) Unresolved("variable", name);
    WriteChain(base, ReadLE32(entry + 4), refs.variables, refs.variableNext, [id](const uint8_t*, uint32_t word) {
      return (static_cast<uint32_t>(id) & kVariableIdBits) | (word & kVariableKindBits);
    });
  }
  return true;
}

void FunctionRefs_Resolve(uint8_t* body, uint32_t length, uint8_t* base) {
  if (!GeneralInfo.newBytecode) {
    FunctionRefs_ResolveOld(body, length, base);
    return;
  }
  if (length < 4) return;
  ReferenceLists& refs = PackageReader.references;
  const uint32_t count = ReadLE32(body);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = body + 4 + 12 * i;
    const uint32_t nameOffset = ReadLE32(entry);
    const char* name = nameOffset != 0 ? reinterpret_cast<const char*>(base + nameOffset) : nullptr;
    int32_t index = -1;
    // A failed lookup and a negative index both end the load, so the index written below is never
    // negative.
    if (!Function_Find(name, &index) || index < 0) Unresolved("function", name);
    WriteChain(base, ReadLE32(entry + 4), refs.functions, refs.functionNext,
               [index](const uint8_t* argument, uint32_t) {
                 // The word before the argument is its instruction, whose low half tells whether
                 // the function is pushed as a value. Index 100012 (0x186AC) is then stored as
                 // 0x050186AC; for other instructions the plain index is written.
                 const bool pushed = (ReadLE32(argument - 4) & 0xFFFF) == FUNCTION_REF_PUSH_MARK;
                 return static_cast<uint32_t>(index) | (pushed ? FUNCTION_REF_SCRIPT_KIND : 0);
               });
  }
}

void FunctionRefs_ResolveOld(uint8_t* body, uint32_t length, uint8_t* base) {
  ReferenceLists& refs = PackageReader.references;
  for (uint32_t at = 0; at + 12 <= length; at += 12) {
    const uint8_t* entry = body + at;
    const uint32_t nameOffset = ReadLE32(entry);
    const char* name = nameOffset != 0 ? reinterpret_cast<const char*>(base + nameOffset) : nullptr;
    int32_t id = -1;
    if (name == nullptr || *name == '\0' || !Function_Find(name, &id) || id < 0) Unresolved("function", name);
    // The whole word is replaced by the id; no bits of the old word are kept and no script kind is
    // added.
    WriteChain(base, ReadLE32(entry + 4), refs.functions, refs.functionNext,
               [id](const uint8_t*, uint32_t) { return static_cast<uint32_t>(id); });
  }
}

// Must run only once over the same words, since the result would be translated again: old opcode 1
// becomes 5, and a second pass would turn 5 into 9.
void Code_ConvertOldOpcodes(uint8_t* body, uint8_t* base) {
  const uint32_t count = ReadLE32(body);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entryOffset = ReadLE32(body + 4 + 4 * i);
    if (entryOffset == 0) continue;
    uint8_t* entry = base + entryOffset;
    const uint32_t length = ReadLE32(entry + 4);
    uint8_t* words = entry + CODE_ENTRY_OLD_HEADER;
    for (uint32_t position = 0; position + 4 <= length;) {
      uint32_t word = ReadLE32(words + position);
      const uint8_t old = static_cast<uint8_t>(word >> 24);
      const uint8_t opcode = kOldOpcodeTable[old & 0x1F];
      // Only the low five bits of the opcode byte change, so the operand bit survives. An old byte
      // of 0x53 has low bits 19, which map to 21, giving 0x55; the sub-kind below is then 19 - 16
      // = 3.
      word = (word & ~(0x1Fu << 24)) | (static_cast<uint32_t>(opcode) << 24);
      // The six comparison opcodes became one, with the comparison kept as a
      // sub-kind.
      if (opcode == 21) word = (word & ~0xFF00u) | (static_cast<uint32_t>((old & 0x1F) - 16) << 8);
      WriteLE32(words + position, word);
      position += 4;
      // Argument bytes are stepped over so that data is not rewritten as an opcode. The type field
      // in bits 16 to 19 is untouched by the changes above and can be read from the new word.
      if ((old & kOldOperandBit) != 0) position += kOldArgumentBytes[(word >> 16) & 0xF];
    }
  }
}
