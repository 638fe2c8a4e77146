#pragma once
// Source lines of running code: a code record's position table ties bytecode
// offsets to character positions in its generated source text; this turns a
// position into a line number (honouring the "#line " directives that mark
// where each script or event begins) and into the text of that line. Each
// source text is parsed once; the tables stay for the rest of the run.
// Main thread only.
#include <cstdint>

struct VMCodeBlock;

// One record of a position table.
struct CodePositionEntry {
  int32_t offset;  // bytecode offset
  int32_t position;  // character position in the source text
};

// The record for a bytecode position: the last one whose offset is not after
// it (a scan that stops at the first greater offset); null when none is, or
// without a table.
const CodePositionEntry* Code_FindPositionEntry(const VMCodeBlock* table, int32_t pc);

// The line of the entry's character position, -1 for a null entry, a null
// source or a position no line covers. With outName, a covering line that
// has a source name gives a new copy (engine allocator; the caller frees it);
// *outName is left null otherwise.
int32_t Code_GetLineNumber(const CodePositionEntry* entry, const char* source, char** outName);

// The source line holding the entry's position, without its line end, in one
// shared 256-byte buffer that the next call overwrites; "<unknown source
// line>" for a null entry.
const char* SourceLineText(const CodePositionEntry* entry, const char* source);

// Frees every cached table (shutdown, tests).
void Code_FreeLineTables();
// How many source texts have been parsed since the tables were last freed.
int32_t Code_LineTableParseCount();
