#pragma once
// The code, variable and function chunks: the code table, the variable and
// function reference chains resolved in place, and the old-format opcode
// rewrite. The checks come first: Package_Check runs CodeChecks over the
// whole image before any of the readers below may write into it.
#include <cstdint>
#include <utility>
#include <vector>

#include "Files/Base/PackageState.h"
#include "Files/Base/PackageView.h"

// Code entry layout (offsets from the entry).
constexpr uint32_t CODE_ENTRY_NEW_HEADER = 20;  // name, length, locals, arguments, block offset, entry offset
constexpr uint32_t CODE_ENTRY_OLD_HEADER = 8;  // name, length; the bytecode follows

// Function ids pushed as script references carry asset kind 5 in the top byte.
constexpr uint32_t FUNCTION_REF_SCRIPT_KIND = 0x05000000u;
constexpr uint32_t FUNCTION_REF_PUSH_MARK = 0xFFF5u;

// Old opcode (low five bits) to new opcode, and the argument bytes an old
// instruction with bit 6 set carries, by type field.
extern const uint8_t kOldOpcodeTable[32];
extern const uint8_t kOldArgumentBytes[16];

// Which image words start an instruction, and the reference chains walked so
// far; built by the checks and dropped after them.
class CodeChecks {
 public:
  explicit CodeChecks(const PackageView& image) : image_(image), map_(image.size / 4 + 1, 0) {}

  // The "CODE" body in the given format: counts, entries, names, bytecode
  // ranges and entry offsets. Marks every instruction start.
  bool CodeChunk(uint32_t body, uint32_t length, bool newFormat);
  // The "VARI" body as the given format reads it; every occurrence lies on
  // an instruction with its argument word, and no word is reached twice.
  bool Variables(uint32_t body, uint32_t length, bool newFormat);
  bool Functions(uint32_t body, uint32_t length, bool newFormat);
  // The argument words the chains reached, for the readers.
  ReferenceLists TakeReferences() { return std::move(references_); }

 private:
  bool Start(uint64_t offset) const { return offset % 4 == 0 && offset / 4 < map_.size() && map_[offset / 4] == 1; }
  // Walks count occurrences; argumentDelta is where the argument word lies
  // from the occurrence, instructionDelta where the instruction lies.
  bool Chain(uint32_t first, uint32_t count, int32_t instructionDelta, int32_t argumentDelta, int distanceBits,
             bool signedDistance, std::vector<uint32_t>* arguments);

  PackageView image_;
  // Per image word: 0 none, 1 instruction start, 2 operand, 3 an operand a
  // chain has reached.
  std::vector<uint8_t> map_;
  ReferenceLists references_;
};

// The readers below take each chain's argument words from these lists
// (PackageReader.references), in chunk and entry order.
// Variable chunk (first pass): false for a body under 32 bytes (no variables).
bool VARI_Load(uint8_t* body, uint32_t length, uint8_t* base);
bool VARI_LoadOld(uint8_t* body, uint32_t length, uint8_t* base);
// Function chunk (full pass).
void FunctionRefs_Resolve(uint8_t* body, uint32_t length, uint8_t* base);
void FunctionRefs_ResolveOld(uint8_t* body, uint32_t length, uint8_t* base);
// Rewrites the opcodes of an old-format code chunk in place (full pass).
void Code_ConvertOldOpcodes(uint8_t* body, uint8_t* base);
