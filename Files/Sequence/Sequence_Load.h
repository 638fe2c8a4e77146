#pragma once
// Sequences and curves from the package: the "SEQN" chunk, the sequence a
// sprite carries, the "ACRV" chunk and the curves embedded in sequence
// data. Each chunk is read whole and checked by the check pass before the
// load makes any object. Main thread only.
#include <cstdint>

#include "Files/Sequence/Sequence_Records.h"

struct PackageView;
class CSequence;
class AnimationCurve;

// The index of the first sequence (or curve) entry the chunk cannot hold,
// -1 when the whole chunk reads; -2 when its list itself is cut short.
int32_t Sequence_CheckChunk(const PackageView& image, uint32_t body, uint32_t length);
int32_t AnimCurve_CheckChunk(const PackageView& image, uint32_t body, uint32_t length);
// Whether the sequence record at an offset reads inside [offset, end).
bool Sequence_CheckRecord(const PackageView& image, uint32_t record, uint64_t end);

// Fills the table from a checked chunk: entry i is sequence i, made in the
// package; the ACRV chunk must have been read first.
void Sequence_LoadChunk(const PackageView& image, uint32_t body, uint32_t length);
// Entry i is curve i, from the package, rooted while the table holds it.
void AnimCurve_LoadChunk(const PackageView& image, uint32_t body, uint32_t length);

// Fills a constructed sequence from the record at an offset of the image
// read up to end; false, and nothing changed, when the record does not read.
bool Sequence_LoadRecord(CSequence* sequence, const PackageView& image, uint32_t record, uint64_t end);
// A sequence from a parsed record (its name, settings, keys, tracks, events).
void Sequence_BuildFromRecord(CSequence* sequence, const SequenceRecord& record);
// A curve from a parsed record: entered in the table when asAsset, else free.
AnimationCurve* AnimCurve_Build(const CurveRecord& record, bool asAsset);
