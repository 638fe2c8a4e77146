#pragma once
// The keyed tables of the sequence code: int-keyed maps (a keyframe's
// channels, a track's traits, a sequence's callables) and maps keyed by an
// evaluation path (per-path playback state of a sequence instance).
// Main thread only.
#include <cstdint>

#include "Platform/CHashMap.h"

class SequenceKeyframeData;
class SequenceObjectBase;

// Channel number -> keyframe-data object; most keys carry one channel.
using KeyframeChannelMap = CIntPtrHashMap<SequenceKeyframeData, 1>;
// Trait number -> trait object.
using TrackTraitMap = CIntPtrHashMap<SequenceObjectBase, 8>;
// Function number of the sequence data -> callable id.
using SequenceFunctionMap = CHashMap<int32_t, int32_t>;

// The chain of nested tracks a sequence instance is evaluating, outermost
// first. The entries belong to whoever holds the path.
struct EvalPath {
  int32_t count = 0;
  int64_t* entries = nullptr;
};

// Copy duplicates the entries (false, and an empty copy, when memory ran out);
// free gives them back; assign frees the target's entries, then copies.
bool EvalPath_Copy(EvalPath* to, const EvalPath& from);
void EvalPath_Free(EvalPath* path);
bool EvalPath_Assign(EvalPath* to, const EvalPath& from);

// The path hash on a borrowed path: for entry i with e its low 32 bits and
// s = i + 7, h ^= (e << ((31 - s) mod 32)) | (e >> (s mod 32)).
uint32_t EvalPath_HashOf(const EvalPath& path);
bool EvalPath_SameAs(const EvalPath& a, const EvalPath& b);
// The same, taking their arguments: the entries are freed.
uint32_t EvalPath_Hash(EvalPath path);
bool EvalPath_Equal(EvalPath a, EvalPath b);

namespace hashmap_detail {
// A path hash of 0 would read as an empty slot: such paths are kept under 1.
inline uint32_t HashEvalPathKey(EvalPath key) {
  const uint32_t hash = EvalPath_HashOf(key) & kHashMask;
  return hash != 0 ? hash : 1;
}
inline bool EqualEvalPath(EvalPath a, EvalPath b) { return EvalPath_SameAs(a, b); }
template <typename V>
using EvalPathRules = Rules<EvalPath, V, HashEvalPathKey, EqualEvalPath, true, true, false>;
}  // namespace hashmap_detail

// A map keyed by paths that owns copies of its keys: duplicated when a key
// goes in, freed when it leaves. Finds and inserts take a borrowed key.
template <typename V>
class EvalPathMap : public CHashMapBase<hashmap_detail::EvalPathRules<V>> {
  using Base = CHashMapBase<hashmap_detail::EvalPathRules<V>>;

 public:
  static constexpr int32_t kInitialCapacity = 8;
  EvalPathMap() { Base::Init(kInitialCapacity); }
  ~EvalPathMap() { Free(); }

  // The slot index of the key, or -1.
  int32_t Find(const EvalPath& key) const { return this->FindIndex(key); }

  // Replaces the value of an equal key (its stored copy kept), else stores a
  // copy of the key. False when memory ran out.
  bool Insert(const EvalPath& key, V value) {
    const int32_t pos = this->FindIndex(key);
    if (pos >= 0) {
      this->slots[pos].value = value;
      return true;
    }
    EvalPath copy;
    if (!EvalPath_Copy(&copy, key)) return false;
    if (!Base::Insert(copy, value)) {
      EvalPath_Free(&copy);
      return false;
    }
    return true;
  }

  void RemoveAt(int32_t pos) {
    if (this->slots == nullptr || pos < 0 || pos >= this->capacity || this->slots[pos].hash == 0) return;
    EvalPath_Free(&this->slots[pos].key);
    Base::RemoveAt(pos);
  }
  bool Remove(const EvalPath& key) {
    const int32_t pos = this->FindIndex(key);
    if (pos < 0) return false;
    RemoveAt(pos);
    return true;
  }

  // The first occupied slot at or after *cursor (the cursor moves past it),
  // its key copied into *key; -1 when none is left.
  int32_t Next(int32_t* cursor, EvalPath* key) const {
    if (this->slots == nullptr) return -1;
    for (int32_t i = *cursor; i < this->capacity; ++i) {
      if (this->slots[i].hash == 0) continue;
      *cursor = i + 1;
      if (key != nullptr) EvalPath_Assign(key, this->slots[i].key);
      return i;
    }
    *cursor = this->capacity;
    return -1;
  }

  // Every stored key freed, then the slot array.
  void Free() {
    if (this->slots != nullptr)
      for (int32_t i = 0; i < this->capacity; ++i)
        if (this->slots[i].hash != 0) EvalPath_Free(&this->slots[i].key);
    this->FreeSlots();
  }
};
