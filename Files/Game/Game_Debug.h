#pragma once
// The debug-information companion of a package (".qvdebug"): source texts,
// per-code debug-information words and the debugger's name list. Read when
// present; without it code records carry no source information.
#include <cstdint>

struct DebugCompanionState {
  uint8_t* image = nullptr;  // owned
  uint32_t size = 0;
  // Per code index, built from the "SCPT" records: the offset of the
  // source text, 0 when there is none or the record points outside.
  uint32_t* textOffsets = nullptr;
  int32_t textCount = 0;
  // The "DBGI" record offsets, 0 for records that point outside.
  uint32_t* recordOffsets = nullptr;
  int32_t recordCount = 0;
  // The "INST" name list, in the image.
  const uint32_t* instanceOffsets = nullptr;
  int32_t instanceCount = 0;
};
extern DebugCompanionState DebugCompanion;

// Takes the image (engine allocator; freed by DebugCompanion_Release) and
// walks its chunks; a malformed file keeps its image but gives no tables.
bool DebugCompanion_Load(uint8_t* image, uint32_t size);
// Frees the image and the tables; later code records get no debug information.
void DebugCompanion_Release();
