// The sequence and curve chunks: the input is a package image whose first
// "ACRV" and "SEQN" chunks are checked and, when both pass, read (curves
// first) into the tables; every sequence stands in its own slot and every
// track of its tree is in the track map.
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Base/PackageView.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_Load.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Track.h"
#include "support/ObjectTestSupport.h"

namespace {

struct Body {
  uint32_t at = 0, length = 0;
};

bool TreeInMap(const SequenceTrack* first, int32_t depth) {
  for (const SequenceTrack* t = first; t != nullptr; t = t->m_next) {
    if (depth > kSequenceRecordDepth + 1) return false;
    if (g_SequenceManager.trackMap.Find(static_cast<int32_t>(t->m_id)) != t) return false;
    if (!TreeInMap(t->m_firstChild, depth + 1)) return false;
  }
  return true;
}

}  // namespace

KOVRA_FUZZ_TARGET(sequence) {
  if (size < 16 || size > (1u << 24)) return;
  // Aligned as a package image is.
  std::vector<uint32_t> words(size / 4 + 1, 0);
  std::memcpy(words.data(), data, size);
  const PackageView view{reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(size)};
  Body sequences, curves;
  for (uint64_t at = 8; at + 8 <= size;) {
    const uint32_t length = view.U32(static_cast<uint32_t>(at + 4));
    if (length > size - at - 8) break;
    Body* into = std::memcmp(view.base + at, "SEQN", 4) == 0   ? &sequences
                 : std::memcmp(view.base + at, "ACRV", 4) == 0 ? &curves
                                                                : nullptr;
    if (into != nullptr && into->at == 0) *into = {static_cast<uint32_t>(at + 8), length};
    at += 8 + uint64_t{length};
  }
  fuzz::Guarded([&] {
    if (curves.at != 0) {
      if (AnimCurve_CheckChunk(view, curves.at, curves.length) != -1) return;
      AnimCurve_LoadChunk(view, curves.at, curves.length);
    }
    if (sequences.at == 0 || Sequence_CheckChunk(view, sequences.at, sequences.length) != -1) return;
    Sequence_LoadChunk(view, sequences.at, sequences.length);
    for (int32_t i = 0; i < g_Sequences.count(); ++i) {
      const CSequence* s = g_Sequences.Get(i);
      if (s == nullptr) continue;
      FUZZ_CHECK(s->m_index == i);
      FUZZ_CHECK(TreeInMap(s->m_firstTrack, 0));
    }
  });
  Sequence_FreeAll();
  AnimCurve_FreeAll();
  objtest::ResetObjectLayer();
}
