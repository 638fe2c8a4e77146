/*
 * Keeps the table of sequences and answers questions about it. A sequence's index is its slot, and
 * a sequence in the table is a GC root until Sequence_Delete or Sequence_FreeAll takes it out,
 * after which the collector may reclaim it. Sequence_GetObjects walks tracks and nested sequences
 * to list the object indices their keys name. After loading, Sequence_PrepareAll turns stored
 * function ids and names into method values on the sequences and moment keys, so the functions
 * must be known by then.
 */
#include "Files/Sequence/Sequence_Manager.h"

#include <algorithm>
#include <cstring>

#include "Files/Code/Code_Function.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Object.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Platform/MemoryManager.h"

SequenceManager g_SequenceManager;
// A reference to the manager's own record, so assigning to g_Sequences, as Sequence_FreeAll does,
// overwrites that record in place.
SequenceTableRecord& g_Sequences = g_SequenceManager.sequences;

CSequence* Sequence_New(SequenceTableRecord* table) {
  auto* sequence = new CSequence();
  if (sequence == nullptr) return nullptr;
  // The table grows only when full, through 1, 2, 4, 8 slots. Otherwise the first gap is reused:
  // with slots 0 to 3 filled, deleting sequence 1 makes the next new one index 1.
  if (table->live == table->count()) table->slots.resize(table->slots.empty() ? 1 : table->slots.size() * 2, nullptr);
  auto slot = std::find(table->slots.begin(), table->slots.end(), nullptr);
  if (slot == table->slots.end()) {
    delete sequence;
    return nullptr;
  }
  *slot = sequence;
  sequence->m_index = static_cast<int32_t>(slot - table->slots.begin());
  ++table->live;
  GC_AddRoot(sequence);
  return sequence;
}

// The object itself is not freed here: without its root it lives as long as something else reaches
// it. The slot stays as a gap, so other sequences keep their indices.
bool Sequence_Delete(SequenceTableRecord* table, CSequence* sequence) {
  if (sequence == nullptr) return false;
  auto slot = std::find(table->slots.begin(), table->slots.end(), sequence);
  // One the table does not hold leaves the live count alone, or the
  // next one made would think the table full.
  if (slot == table->slots.end()) return false;
  *slot = nullptr;
  --table->live;
  GC_RemoveRoot(sequence);
  return true;
}

// The match is exact and case-sensitive; of two sequences with one name the lower slot wins.
CSequence* Sequence_FindByName(const SequenceTableRecord* table, const char* name) {
  if (name == nullptr) return nullptr;
  for (CSequence* s : table->slots)
    if (s != nullptr && s->m_name != nullptr && std::strcmp(s->m_name, name) == 0) return s;
  return nullptr;
}

int32_t Sequence_FindIndex(const char* name) {
  const CSequence* s = Sequence_FindByName(&g_Sequences, name);
  return s != nullptr ? s->m_index : -1;
}

void Sequence_GetIds(std::vector<int32_t>& out) {
  for (int32_t i = 0; i < g_Sequences.count(); ++i)
    if (g_Sequences.slots[static_cast<size_t>(i)] != nullptr) out.push_back(i);
}

namespace {

// Each channel datum of every key of the track's store, in store and slot order.
template <typename Data, typename Visit>
void ForEachDatum(SequenceTrack* track, Visit visit) {
  const SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(track);
  if (store == nullptr) return;
  for (int32_t k = 0; k < store->count; ++k) {
    const SequenceKeyframeBase* key = store->keys[k];
    if (key == nullptr || key->channels == nullptr) continue;
    key->channels->ForEach([&](int32_t, SequenceKeyframeData* data) {
      if (auto* d = dynamic_cast<Data*>(data)) visit(d);
    });
  }
}

void CollectObjects(const SequenceTrack* first, std::vector<int32_t>& out, std::vector<const CSequence*>& path) {
  for (const SequenceTrack* t = first; t != nullptr; t = t->m_next) {
    auto* track = const_cast<SequenceTrack*>(t);
    if (track->m_type == TRACK_TYPE_INSTANCE) {
      ForEachDatum<SequenceInstanceKeyframeData>(track, [&](const SequenceInstanceKeyframeData* d) {
        // An object is listed once, in the order met, and -1 is left out: keys with 5, -1, 5, 8
        // give 5, 8.
        if (d->objectIndex != -1 && std::find(out.begin(), out.end(), d->objectIndex) == out.end())
          out.push_back(d->objectIndex);
      });
    } else if (track->m_type == TRACK_TYPE_SEQUENCE) {
      ForEachDatum<SequenceSequenceKeyframeData>(track, [&](const SequenceSequenceKeyframeData* d) {
        const CSequence* nested = g_Sequences.Get(d->sequenceIndex);
        // The evaluation's rule: a sequence already on the walk, or one past
        // the nesting bound, is not entered again.
        if (nested == nullptr || std::find(path.begin(), path.end(), nested) != path.end() ||
            static_cast<int32_t>(path.size()) > kSequenceNestingLimit)
          return;
        // The path holds the chain of sequences being walked, not all those seen. Popping
        // afterwards lets the same sequence be entered again from another track, while A inside B
        // inside A stops at the second A.
        path.push_back(nested);
        CollectObjects(nested->m_firstTrack, out, path);
        path.pop_back();
      });
    }
    CollectObjects(track->m_firstChild, out, path);
  }
}

}  // namespace

// Depths 0 to kSequenceNestingLimit - 1 may pass. The evaluation path stores integers, so the
// sequence is turned into its entry form before comparing.
bool Sequence_MayEnter(const CSequence* nested, int32_t depth) {
  if (nested == nullptr || depth >= kSequenceNestingLimit) return false;
  const int64_t entry = static_cast<int64_t>(SequenceEvalPath_Entry(nested));
  for (int32_t i = 0; i < g_SequenceEvalPath.count; ++i)
    if (g_SequenceEvalPath.entries[i] == entry) return false;
  return true;
}

std::vector<int32_t> Sequence_GetObjects(const CSequence* sequence) {
  std::vector<int32_t> out;
  if (sequence == nullptr) return out;
  std::vector<const CSequence*> path{sequence};
  CollectObjects(sequence->m_firstTrack, out, path);
  return out;
}

namespace {

// A method value of the function with no bound self; false when none.
bool MakeMethod(int32_t functionId, RValue* out) {
  RValue args[2];
  SetRValueUndefined(&args[0]);
  SetRValueReal(&args[1], functionId);
  SetRValueUndefined(out);
  BindMethod(out, nullptr, nullptr, args);
  return GetRValueKind(out) == VALUE_OBJECT && out->pObj != nullptr;
}

void PrepareSequence(CSequence* sequence) {
  sequence->m_eventFunctions.ForEach([&](int32_t event, int32_t id) {
    // kEventNames is indexed by the event, so a number outside 0 to 6 is passed over.
    if (event < 0 || event > 6) return;
    RValue method;
    if (!MakeMethod(id, &method)) return;
    QVObjectBase::AddRValue(sequence, CSequence::kEventNames[event], &method, 0);
    // Tells the collector that the sequence now reaches the method, before the local value is let
    // go.
    GC_WriteBarrier(sequence, method.pObj);
    FreeRValue(&method);
  });
  SequenceKeyframeStoreBase* moments = sequence->m_momentKeyframes;
  for (int32_t k = 0; moments != nullptr && k < moments->count; ++k) {
    const KeyframeChannelMap::Slot* first = Keyframe_GetFirstChannel(moments->keys[k]);
    auto* moment = first != nullptr ? dynamic_cast<SequenceMomentKeyframeData*>(first->value) : nullptr;
    if (moment == nullptr || moment->functionName == nullptr) continue;
    int32_t id = -1;
    RValue method;
    if (Function_Find(moment->functionName, &id) && MakeMethod(id, &method)) {
      QVObjectBase::AddRValue(moment, "event", &method, 0);
      GC_WriteBarrier(moment, method.pObj);
      FreeRValue(&method);
    }
    // The name is dropped whether or not a function was found. The null left behind makes a second
    // run skip this key rather than free the name twice.
    MemoryManager::Free(moment->functionName);
    moment->functionName = nullptr;
  }
}

}  // namespace

bool Sequence_PrepareAll() {
  for (CSequence* sequence : g_Sequences.slots)
    if (sequence != nullptr) PrepareSequence(sequence);
  return true;
}

void Sequence_FreeAll() {
  // Roots go first, because the slots about to be discarded are what tells which sequences to
  // unroot.
  for (CSequence* s : g_Sequences.slots)
    if (s != nullptr) GC_RemoveRoot(s);
  g_Sequences = SequenceTableRecord{};
  SequenceEvalPath_Reset();
}
