#pragma once
// The sequence table and the global track map. A sequence in the table is
// a collector root; leaving the table unroots it, and the collector frees
// it once nothing refers to it. Main thread only.
#include <cstdint>
#include <vector>

#include "Files/Sequence/Sequence_Class.h"
#include "Platform/CHashMap.h"

class SequenceTrack;

struct SequenceManager {
  SequenceTableRecord sequences;
  CHashMap<int32_t, SequenceTrack*> trackMap;  // track id -> track, kept by the tracks
};
extern SequenceManager g_SequenceManager;
// The sequence table by its older name.
extern SequenceTableRecord& g_Sequences;

// A new sequence in the first free slot (the capacity doubles, 0 to 1,
// when every slot is live), its index that slot, rooted; null when none
// could be made.
CSequence* Sequence_New(SequenceTableRecord* table);
// Empties the first slot holding the sequence and unroots it. False, and
// nothing changed, when no slot held it.
bool Sequence_Delete(SequenceTableRecord* table, CSequence* sequence);
// The first sequence in slot order with that name (a null name matches
// none), its index (-1: none).
CSequence* Sequence_FindByName(const SequenceTableRecord* table, const char* name);
int32_t Sequence_FindIndex(const char* name);
// Appends the index of every non-empty slot, in slot order.
void Sequence_GetIds(std::vector<int32_t>& out);
// The distinct object indices of the instance tracks reachable from the
// sequence, in the order met; nested sequences are followed unless already
// being walked or deeper than the evaluation's nesting bound.
std::vector<int32_t> Sequence_GetObjects(const CSequence* sequence);
// Binds the event and moment functions the package named; true when every
// sequence is done.
bool Sequence_PrepareAll();
// Unroots and forgets every sequence and empties the evaluation path (the
// release of a package's assets).
void Sequence_FreeAll();

// How deep nested sequences are followed by the walks over a sequence.
constexpr int32_t kSequenceNestingLimit = 32;
// The walks' one cycle rule: a nested sequence is entered unless it is
// already on the evaluation path or `depth` nested sequences (the bound or
// more) are already open below the played one.
bool Sequence_MayEnter(const CSequence* nested, int32_t depth);
