#pragma once
// The walk over a keyframe store's channel entries that the track objects,
// instance tracks and sequence audio share: each entry is reached with its
// key and its datum on the evaluation path, so path-keyed records find it.
#include <cstdint>

#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Object.h"

// Every channel datum of every key of the store, in store order and slot
// order: each(key index, key, datum) runs with the key and the datum
// pushed; an entry whose push fails is skipped.
template <typename F>
void Sequence_ForEachEntryOnPath(SequenceKeyframeStoreBase* store, F each) {
  if (store == nullptr) return;
  for (int32_t k = 0; k < store->count; ++k) {
    SequenceKeyframeBase* key = store->keys[k];
    if (key == nullptr || key->channels == nullptr || key->channels->slots == nullptr) continue;
    SequenceEvalPathScope keyOnPath(key);
    if (!keyOnPath.ok()) continue;
    for (int32_t c = 0; c < key->channels->capacity; ++c) {
      const auto& slot = key->channels->slots[c];
      if (slot.hash == 0 || (slot.hash & 0x80000000u) != 0 || slot.value == nullptr) continue;
      SequenceEvalPathScope dataOnPath(slot.value);
      if (!dataOnPath.ok()) continue;
      each(k, key, slot.value);
    }
  }
}
