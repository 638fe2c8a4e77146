#pragma once
// The text dumps of the containers: upper-case hexadecimal over a byte
// sequence that starts with a version word (kind number x 100 + subversion)
// and holds the container's fields and its values, each tagged with its
// kind. Writers produce subversion 3; readers accept 1 to 3, the older
// value layout on request, and for maps the older plain-text form.
//
// A dump is untrusted: counts are bounded by the bytes left, a queue needs
// 0 <= head <= tail <= capacity, arrays nest at most kDsDumpMaxDepth deep
// and a legacy number field holds at most 16 digits. A dump that fails these
// leaves the container as it was (a map has been cleared first).
#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Support/Support_Data_Structures.h"

struct CStream;

constexpr int32_t kDsDumpMaxDepth = 64;

// The kind number of the version word: stack 1, queue 2, list 3, map 4,
// priority 5, grid 6 (0 for no kind).
int32_t DsFormatKind(int32_t dsKind);
// The version word of a kind's newest dump.
inline int32_t DsFormatVersion(int32_t dsKind) { return DsFormatKind(dsKind) * 100 + 3; }

// Appends one encoded value at the given nesting depth; unsupported kinds
// print "Attempting to WriteValue for unsupported type %d\n" and are written
// as their kind alone. False, the stream left part-written, when a value
// sits deeper than kDsDumpMaxDepth (as an array that holds itself does).
bool WriteValue(CStream* stream, const RValue* value, int32_t depth = 0);

// The one entry point for reading a dump into a live container of the kind
// (a CDsList* for DS_KIND_LIST and so on); false, the container untouched
// (a map cleared), when the text is refused.
bool DsReadDump(int32_t kind, void* container, const char* text, bool legacy);
// A new text (engine allocator; the caller frees it) holding the dump. A
// value nested too deeply to read back is reported ("ds_list_write: value
// nests too deeply" and so on) and gives null.
char* DsWriteDump(int32_t kind, const void* container);
