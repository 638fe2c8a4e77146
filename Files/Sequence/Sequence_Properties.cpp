// The script properties of sequences, tracks and sequence instances.
#include <algorithm>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_Main.h"
#include "Files/Sequence/Sequence_Object.h"
#include "Files/Sequence/Sequence_Properties.h"
#include "Files/Sequence/Sequence_Sampled.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Platform/MemoryManager.h"

namespace {

// The kind tag is tested before the cast, so a getter or setter called on some other object gets
// null and leaves its result alone.
SequenceInstance* Of(QVObjectBase* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_SEQUENCE_INSTANCE ? static_cast<SequenceInstance*>(self)
                                                                          : nullptr;
}

// A whole-property read (an index is refused).
template <typename F>
RValue* Read(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, F read) {
  // The old result is freed after both checks, so a refused read keeps it. The object is tested
  // first, which means a wrong object raises no index error.
  SequenceInstance* s = Of(self);
  if (s == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  FreeRValue(result);
  read(s, result);
  return result;
}

// A whole-property write of args[0]; the index rides in args[1].
template <typename F>
RValue* Write(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, F write) {
  SequenceInstance* s = Of(self);
  // The value must be present before the index is looked at, and an indexed write reports its
  // error without calling the writer.
  if (s == nullptr || args == nullptr || args[0] == nullptr || !Sequence_WholeAccess(argc, args, 1)) return result;
  write(s, args[0]);
  return result;
}

float Real(RValue* v) { return static_cast<float>(QVGR(v, 0)); }

RValue* GetSequence(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance* s, RValue* r) {
    // A live sequence reads as a struct. When its slot is empty, the stored index is returned as a
    // number instead.
    if (CSequence* sequence = g_Sequences.Get(s->m_sequenceIndex)) Sequence_SetStruct(r, sequence);
    else SetRValueReal(r, s->m_sequenceIndex);
  });
}
RValue* SetSequence(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Write(self, result, argc, args, [](SequenceInstance* s, RValue* v) {
    // Accepts either a sequence struct or a table index. Each failed check prints its message and
    // returns before the instance is touched, so a bad value keeps the sequence that was set.
    CSequence* chosen = nullptr;
    if (GetRValueKind(v) == VALUE_OBJECT) {
      if (v->pObj == nullptr) return ErrorConsole->Output("sequence property - invalid sequence specified\n");
      // The kind has to be checked before the cast below, since a script can pass a struct of
      // another class here.
      if (v->pObj->m_kind != OBJECT_KIND_SEQUENCE)
        return ErrorConsole->Output("sequence property - specified object is not a sequence\n");
      chosen = static_cast<CSequence*>(v->pObj);
    } else {
      chosen = g_Sequences.Get(QVGI32(v, 0));
      if (chosen == nullptr) return ErrorConsole->Output("sequence property - specified sequence does not exist\n");
    }
    // The instance stores the table index, not a pointer, yet the barrier still reports the
    // sequence to the collector as something the instance now refers to.
    s->m_sequenceIndex = chosen->m_index;
    GC_WriteBarrier(s, chosen);
    ErrorConsole->Output("setting sequence ID %d!!!\n", chosen->m_index);
  });
}
RValue* GetHeadPosition(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->m_headPosition); });
}
RValue* SetHeadPosition(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Write(self, result, argc, args, [](SequenceInstance* s, RValue* v) {
    float head = Real(v);
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // becomes 0 along with the negative values.
    if (!(head > 0.0f)) head = 0.0f;
    // The upper limit applies while the sequence is live: with a length of 60, a write of 75 gives
    // 60. Without a sequence in the slot there is no length to clamp to.
    if (const CSequence* sequence = g_Sequences.Get(s->m_sequenceIndex))
      if (!(head < sequence->m_length)) head = sequence->m_length;
    // The last position moves with the head, so a jump made by script leaves no distance between
    // the two.
    s->m_headPosition = s->m_lastHeadPosition = head;
  });
}
RValue* GetHeadDirection(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->m_headDirection); });
}
RValue* SetHeadDirection(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Write(self, result, argc, args, [](SequenceInstance* s, RValue* v) {
    const float d = Real(v);
    // The sign alone counts: 0.25 gives 1 and -3 gives -1. Zero and NaN match neither branch and
    // keep the current direction.
    if (d > 0.0f) s->m_headDirection = 1.0f;
    else if (d < 0.0f) s->m_headDirection = -1.0f;
  });
}
RValue* GetSpeedScale(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->m_speedScale); });
}
RValue* SetSpeedScale(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // Stored as given, without a clamp, so zero and negative scales are kept too.
  return Write(self, result, argc, args, [](SequenceInstance* s, RValue* v) { s->m_speedScale = Real(v); });
}
RValue* GetVolume(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->m_volume); });
}
RValue* SetVolume(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Write(self, result, argc, args, [](SequenceInstance* s, RValue* v) {
    const float volume = Real(v);
    // Negative values and NaN become 0. There is no upper limit, so 2.5 stays 2.5.
    s->m_volume = volume > 0.0f ? volume : 0.0f;
  });
}
RValue* GetPaused(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->m_paused ? 1 : 0); });
}
RValue* GetFinished(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args,
              [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->m_finished ? 1 : 0); });
}
// The instance's evaluation nodes, in list order, or one of them; none exist
// until the tracks are evaluated.
RValue* GetActiveTracks(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // Does not go through Read, which would refuse an index; here the arguments are passed on so
  // that a single node can be asked for.
  if (SequenceInstance* s = Of(self)) SequenceEvalNode_ReadList(result, s->m_activeTracks, argc, args);
  return result;
}

bool PlaysInstance(const CLayerElement* e, const SequenceInstance* s) {
  // The type field is masked before the comparison because it can carry bits beside the kind. The
  // cast is reached after the kind has matched, so m_instanceIndex is read from a sequence
  // element.
  return e != nullptr && (e->m_type & LAYER_ELEMENT_KIND_MASK) == LAYER_ELEMENT_SEQUENCE &&
         static_cast<const CLayerSequenceElement*>(e)->m_instanceIndex == s->m_index;
}

RValue* GetElementId(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance* s, RValue* r) {
    CRoom* room = Room_GetCurrent();
    // The stored id is a cache and is checked on each read: the element may be gone, belong to a
    // room that is no longer current, or play another instance by now.
    if (room != nullptr && s->m_elementId != -1 &&
        PlaysInstance(Layer_FindElementById(room, s->m_elementId, nullptr), s))
      return SetRValueReal(r, s->m_elementId);
    // Reading the property can change the instance: a stale id is dropped here and a new one
    // stored by the search. The reset is also needed for the layer loop, which runs while the id
    // is -1.
    s->m_elementId = -1;
    if (room != nullptr)
      for (CLayer* layer = room->layerContainers.layers.head; layer != nullptr && s->m_elementId == -1;
           layer = layer->m_flink)
        for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink)
          if (PlaysInstance(e, s)) {
            // Setting the id ends the layer loop through its condition, while the break ends the
            // walk over this layer's elements. The first match in layer order is therefore the one
            // kept.
            s->m_elementId = e->m_id;
            break;
          }
    // Still -1 when there is no current room or no element in it plays this instance.
    SetRValueReal(r, s->m_elementId);
  });
}
RValue* GetAsyncLoad(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // The value is global and the same for every instance; the instance serves only to validate the
  // call. The event data getter works the same way.
  return Read(self, result, argc, args, [](SequenceInstance*, RValue* r) { SetRValueReal(r, g_CurrentAsyncMap); });
}
RValue* GetEventData(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance*, RValue* r) { SetRValueReal(r, EventDataMap); });
}

// The property table stores its accessors as untyped pointers. They must keep the signature used
// by the functions above, since the cast hides a mismatch from the compiler.
template <typename G>
void* Fn(G g) {
  return reinterpret_cast<void*>(g);
}

// Rows stand in prototype order. Those with a null third entry have no setter: the playback flags,
// the node list, the element id and the two global maps.
const QVObjectBase::NativeProperty kInstanceProperties[] = {
    {"sequence", Fn(&GetSequence), Fn(&SetSequence)},
    {"headPosition", Fn(&GetHeadPosition), Fn(&SetHeadPosition)},
    {"headDirection", Fn(&GetHeadDirection), Fn(&SetHeadDirection)},
    {"speedScale", Fn(&GetSpeedScale), Fn(&SetSpeedScale)},
    {"volume", Fn(&GetVolume), Fn(&SetVolume)},
    {"paused", Fn(&GetPaused), nullptr},
    {"finished", Fn(&GetFinished), nullptr},
    {"activeTracks", Fn(&GetActiveTracks), nullptr},
    {"elementID", Fn(&GetElementId), nullptr},
    {"async_load", Fn(&GetAsyncLoad), nullptr},
    {"event_data", Fn(&GetEventData), nullptr},
};
// The holder for the prototype shared by the instances; null until the first one is initialised.
QVObjectBase* s_InstancePrototype = nullptr;

}  // namespace

void SequenceInstance_InitPrototype(SequenceInstance* instance) {
  // The count is computed from the table, so a new row needs no second edit here.
  QVObjectBase::InitNativeStruct(instance, &s_InstancePrototype, "SequenceInstance", "SequenceInstancePrototype",
                                 kInstanceProperties,
                                 static_cast<int32_t>(sizeof kInstanceProperties / sizeof kInstanceProperties[0]));
}

void SequenceTrack_SubTypeFromName(SequenceTrack* track) {
  // The subtype is derived from the name, so this has to run again whenever the name changes. An
  // unknown or missing name gives 0.
  if (track != nullptr) track->m_subType = Sequence_ParameterKindOfName(track->m_name);
}

namespace {

// Whether target is root or sits anywhere below it: a track given to a list
// inside its own subtree would make the tree a loop.
bool Holds(SequenceTrack* root, const SequenceTrack* target) {
  // Walks with its own stack of pending tracks instead of recursion, so a deep tree does not use
  // up the call stack.
  std::vector<SequenceTrack*> pending{root};
  std::vector<SequenceTrack*> seen;
  while (!pending.empty()) {
    SequenceTrack* t = pending.back();
    pending.pop_back();
    // The root is tested as well, which is why a track cannot be placed in its own child list.
    if (t == target) return true;
    // A track met a second time is not expanded again, so the walk ends even if a descendant leads
    // back to one of its ancestors.
    if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
    seen.push_back(t);
    for (SequenceTrack* c = t->m_firstChild; c != nullptr; c = c->m_next) pending.push_back(c);
  }
  return false;
}

// The tracks of a "tracks" write with every element checked (a repeated one
// kept once, at its first place: twice in one list would loop the list);
// false when the write changes nothing.
bool TracksOf(int32_t argc, RValue** args, const SequenceTrack* owner, std::vector<SequenceTrack*>* out) {
  if (args == nullptr || args[0] == nullptr) return false;
  if (Sequence_AccessIndex(argc, args, 1) != ARRAY_INDEX_NONE) {
    QVError("Can't currently set an individual element of the tracks property");
    return false;
  }
  // A value that is not an array is ignored without an error. An empty array is different: it
  // passes with no tracks, and the caller then empties its list.
  if (GetRValueKind(args[0]) != VALUE_ARRAY || args[0]->pArray == nullptr) return false;
  const ScriptArray* array = args[0]->pArray;
  if (array->length > 0 && array->items == nullptr) {
    QVError("Invalid array passed to tracks property");
    return false;
  }
  // The whole array is checked before the caller touches any list, so a bad entry 2 leaves the
  // existing tracks in place even though entries 0 and 1 were fine.
  for (int32_t i = 0; i < array->length; ++i) {
    const RValue* e = &array->items[i];
    if (GetRValueKind(e) != VALUE_OBJECT || e->pObj == nullptr || e->pObj->m_kind != OBJECT_KIND_SEQUENCE_TRACK) {
      QVError("Entry %d in array passed to tracks property is not a track", i);
      return false;
    }
    auto* track = static_cast<SequenceTrack*>(e->pObj);
    // The owner is null when the list belongs to a sequence, which is not a track and so cannot
    // sit below one.
    if (owner != nullptr && Holds(track, owner)) {
      QVError("Entry %d in array passed to tracks property holds the track it is given to", i);
      return false;
    }
    // The array [b, a, b] yields b, a.
    if (std::find(out->begin(), out->end(), track) == out->end()) out->push_back(track);
  }
  return true;
}

}  // namespace

// A track given to a list leaves the one it stood in, here or elsewhere.
void Sequence_WriteTrackList(CSequence* sequence, int32_t argc, RValue** args) {
  std::vector<SequenceTrack*> tracks;
  if (sequence == nullptr || !TracksOf(argc, args, nullptr, &tracks)) return;
  // Emptied after the checks have passed, so a refused write keeps the old list.
  SequenceTrack_EmptyList(&sequence->m_firstTrack, &sequence->m_lastTrack);
  for (SequenceTrack* t : tracks) {
    // A track has a single pair of list links, so it must leave its present list before they are
    // set for this one.
    SequenceTrack_Unlist(t);
    t->m_sequence = sequence;
    // The track and the sequence refer to each other, so the collector is told about both
    // directions, the holder being the first argument.
    GC_WriteBarrier(t, sequence);
    SequenceTrack_LinkFront(&sequence->m_firstTrack, &sequence->m_lastTrack, t);
    GC_WriteBarrier(sequence, t);
  }
}

void SequenceTrack_WriteTrackList(SequenceTrack* owner, int32_t argc, RValue** args) {
  std::vector<SequenceTrack*> tracks;
  if (owner == nullptr || !TracksOf(argc, args, owner, &tracks)) return;
  SequenceTrack_EmptyList(&owner->m_firstChild, &owner->m_lastChild);
  // Walked from the back because each track is linked at the front: for [a, b, c] the links are
  // made c, b, a, and a ends up first.
  for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
    SequenceTrack* t = *it;
    // The owner field is rewritten after the track has left its former list, so the unlisting
    // still sees the old owner.
    SequenceTrack_Unlist(t);
    t->m_owner = owner;
    GC_WriteBarrier(t, owner);
    SequenceTrack_LinkFront(&owner->m_firstChild, &owner->m_lastChild, t);
    GC_WriteBarrier(owner, t);
  }
}

// Replaces the key list of a store with the elements of a script array. It checks the index, the
// store and the value in that order, then each element, and changes the store last; a value that
// is not an array is ignored silently.
void Sequence_WriteKeyframeList(SequenceKeyframeStoreBase* store, int32_t argc, RValue** args,
                                const char* missingStore) {
  if (args == nullptr || args[0] == nullptr) return;
  if (Sequence_AccessIndex(argc, args, 1) != ARRAY_INDEX_NONE) {
    QVError("Can't currently set an individual element of the keyframes property");
    return;
  }
  if (store == nullptr) {
    // The message is passed as an argument to "%s", so a percent sign in it would not be taken as
    // a format.
    QVError("%s", missingStore);
    return;
  }
  if (GetRValueKind(args[0]) != VALUE_ARRAY || args[0]->pArray == nullptr) return;
  const ScriptArray* array = args[0]->pArray;
  const int32_t length = array->length;
  // Every element is checked before anything changes. A key of another type
  // holds data of another class, which the store's readers would misread.
  for (int32_t i = 0; i < length; ++i) {
    // An array with a positive length but no items gives a null element here, which the test below
    // reports as an invalid value.
    const RValue* e = array->items != nullptr ? &array->items[i] : nullptr;
    if (e == nullptr || GetRValueKind(e) != VALUE_OBJECT || e->pObj == nullptr ||
        e->pObj->m_kind != OBJECT_KIND_KEYFRAME || static_cast<SequenceKeyframeBase*>(e->pObj)->type != store->type) {
      QVError("Invalid value found in keyframe array passed to keyframes property");
      return;
    }
  }
  // The key array grows to a power of two and does not shrink: 5 keys in a store with room for 4
  // get 8 slots, while 3 keys reuse the 4.
  if (length > store->capacity) {
    int32_t grown = 1;
    while (grown < length && grown < (1 << 30)) grown <<= 1;
    // A new block is enough because the old pointers are not needed again. The old array is freed
    // after the allocation has succeeded, so running out of memory leaves the former keys in
    // place.
    auto* keys = static_cast<SequenceKeyframeBase**>(MemoryManager::CheckedAlloc(
        sizeof(SequenceKeyframeBase*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, true));
    if (keys == nullptr) return;
    MemoryManager::Free(store->keys);
    store->keys = keys;
    store->capacity = grown;
  }
  // An empty array sets the count to 0 and skips the loop, which clears the list but keeps its
  // memory.
  store->count = length;
  for (int32_t i = 0; i < length; ++i) {
    store->keys[i] = static_cast<SequenceKeyframeBase*>(array->items[i].pObj);
    // The store is the holder of the keys, so the barrier names it and not the track.
    GC_WriteBarrier(store, store->keys[i]);
  }
}

void Sequence_ReadKeyframeList(RValue* out, SequenceKeyframeStoreBase* store, bool indexAllowed, int32_t argc,
                               RValue** args) {
  // A caller that allows no index gets the error here, and the output stays untouched.
  if (!indexAllowed && !Sequence_WholeAccess(argc, args, 0)) return;
  if (store == nullptr) {
    FreeRValue(out);
    // A missing store reads as -1, which a script can tell from the empty array of a store without
    // keys.
    SetRValueReal(out, -1);
    return;
  }
  // The pointer array is reinterpreted, not converted entry by entry, so QVObjectBase has to stay
  // at offset zero in the keyframe classes.
  auto* const* keys = reinterpret_cast<QVObjectBase* const*>(store->keys);
  if (indexAllowed) Sequence_ReadStructList(out, keys, store->count, argc, args);
  else Sequence_SetStructArray(out, keys, store->count);
}

namespace {

SequenceTrack* TrackOf(QVObjectBase* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_SEQUENCE_TRACK ? static_cast<SequenceTrack*>(self) : nullptr;
}

template <typename F>
RValue* ReadTrack(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, F read) {
  SequenceTrack* t = TrackOf(self);
  if (t == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  FreeRValue(result);
  read(t, result);
  return result;
}
template <typename F>
RValue* WriteTrack(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, F write) {
  SequenceTrack* t = TrackOf(self);
  if (t == nullptr || args == nullptr || args[0] == nullptr || !Sequence_WholeAccess(argc, args, 1)) return result;
  write(t, args[0]);
  return result;
}

RValue* GetType(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args, [](SequenceTrack* t, RValue* r) { SetRValueReal(r, t->m_type); });
}
RValue* GetName(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // A track without a name reads as an empty string.
  return ReadTrack(self, result, argc, args,
                   [](SequenceTrack* t, RValue* r) { SetRValueString(r, t->m_name != nullptr ? t->m_name : ""); });
}
RValue* SetName(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteTrack(self, result, argc, args, [](SequenceTrack* t, RValue* v) {
    t->SetName(QVGS(v, 0));
    // Must follow SetName because it reads the stored name. Renaming a track to "image_angle"
    // makes its subType 8, and a name outside the table makes it 0.
    SequenceTrack_SubTypeFromName(t);
  });
}
RValue* GetSubType(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args, [](SequenceTrack* t, RValue* r) { SetRValueReal(r, t->m_subType); });
}
RValue* GetTraits(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args, [](SequenceTrack* t, RValue* r) { SetRValueInt32(r, t->m_traits); });
}
RValue* SetTraits(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteTrack(self, result, argc, args, [](SequenceTrack* t, RValue* v) { t->m_traits = QVGI32(v, 0); });
}
RValue* GetChildTracks(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceTrack* t = TrackOf(self);
  if (t == nullptr) return result;
  // The children form a linked list, while the shared reader takes a plain array of pointers. The
  // vector is needed just for the call, and its size is the bound for an indexed read.
  std::vector<QVObjectBase*> children;
  for (SequenceTrack* c = t->m_firstChild; c != nullptr; c = c->m_next) children.push_back(c);
  Sequence_ReadStructList(result, children.data(), static_cast<int32_t>(children.size()), argc, args);
  return result;
}
RValue* SetChildTracks(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // TrackOf may return null here; the write function tests its owner and does nothing then.
  SequenceTrack_WriteTrackList(TrackOf(self), argc, args);
  return result;
}

// Present attribute: the flag reads false.
template <int32_t kKind>
RValue* GetFlag(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args,
                   [](SequenceTrack* t, RValue* r) { SetRValueReal(r, t->HasAttribute(kKind) ? 0 : 1); });
}
template <int32_t kKind>
RValue* SetFlag(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteTrack(self, result, argc, args, [](SequenceTrack* t, RValue* v) {
    const bool on = QVGB(v, 0);
    // The flag is the inverse of the attribute, so equality means there is nothing to do: true
    // with no attribute, or false with the attribute present. This also keeps a second attribute
    // of the same kind from being added.
    if (on == !t->HasAttribute(kKind)) return;
    if (!on) {
      // kKind is fixed per instantiation, and the property table uses two: hidden for "visible"
      // and disabled for "enabled". Another kind would fall into the second branch.
      if (kKind == TrackAttribute::kHidden) t->AddAttribute(new TrackHiddenAttribute());
      else t->AddAttribute(new TrackDisabledAttribute());
      return;
    }
    // Reached when the flag is being switched on while the attribute exists. The attribute is
    // deleted before Remove, because the slot that points to it is no longer valid afterwards.
    if (auto* slot = t->m_attributes->Find(kKind)) {
      delete slot->value;
      t->m_attributes->Remove(kKind);
    }
  });
}
RValue* GetLinked(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args,
                   [](SequenceTrack* t, RValue* r) { SetRValueReal(r, t->LinkedTrack() != nullptr ? 1 : 0); });
}
RValue* GetLinkedTrack(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args, [](SequenceTrack* t, RValue* r) {
    // No linked track reads as -1, so a script has to test for that before using the value as a
    // struct.
    if (SequenceTrack* linked = t->LinkedTrack()) Sequence_SetStruct(r, linked);
    else SetRValueReal(r, -1);
  });
}
RValue* GetKeyframes(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // Reading a single key by index is allowed here, while the setter below accepts whole arrays and
  // refuses an index.
  if (SequenceTrack* t = TrackOf(self)) Sequence_ReadKeyframeList(result, GetTrackKeyframeStore(t), true, argc, args);
  return result;
}
RValue* SetKeyframes(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  if (SequenceTrack* t = TrackOf(self))
    Sequence_WriteKeyframeList(GetTrackKeyframeStore(t), argc, args, "Track data is corrupted");
  return result;
}

const QVObjectBase::NativeProperty kTrackProperties[] = {
    {"type", Fn(&GetType), nullptr},
    {"name", Fn(&GetName), Fn(&SetName)},
    {"subType", Fn(&GetSubType), nullptr},
    {"traits", Fn(&GetTraits), Fn(&SetTraits)},
    {"tracks", Fn(&GetChildTracks), Fn(&SetChildTracks)},
    {"visible", Fn(&GetFlag<TrackAttribute::kHidden>), Fn(&SetFlag<TrackAttribute::kHidden>)},
    {"enabled", Fn(&GetFlag<TrackAttribute::kDisabled>), Fn(&SetFlag<TrackAttribute::kDisabled>)},
    {"linked", Fn(&GetLinked), nullptr},
    {"linkedTrack", Fn(&GetLinkedTrack), nullptr},
    {"keyframes", Fn(&GetKeyframes), Fn(&SetKeyframes)},
};

RValue* GetInterpolation(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args, [](SequenceTrack* t, RValue* r) {
    // The kind tag shows that the object is a track but not which class of track, so the cast is
    // checked at run time. A track that is not sampled reads 0, and a write to it does nothing.
    auto* sampled = dynamic_cast<SampledTrack*>(t);
    SetRValueReal(r, sampled != nullptr ? sampled->m_interpolation : 0);
  });
}
RValue* SetInterpolation(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteTrack(self, result, argc, args, [](SequenceTrack* t, RValue* v) {
    auto* sampled = dynamic_cast<SampledTrack*>(t);
    if (sampled == nullptr) return;
    const int32_t mode = QVGI32(v, 0);
    // A mode other than these two is printed and the old one kept. The message uses %f, which is
    // why the integer is converted to double.
    if (mode == SampledTrack::kStep || mode == SampledTrack::kLinear) sampled->m_interpolation = mode;
    else
      ErrorConsole->Output("Trying to set interpolation property of track to out-of-bounds value %f\n",
                           static_cast<double>(mode));
  });
}
const QVObjectBase::NativeProperty kInterpolationProperty[] = {
    {"interpolation", Fn(&GetInterpolation), Fn(&SetInterpolation)}};

// Where several children share the type, the first in list order counts, so reads and writes of a
// clip part agree on the same child.
SequenceTrack* FirstChildOfType(const SequenceTrack* t, int32_t type) {
  for (SequenceTrack* c = t->m_firstChild; c != nullptr; c = c->m_next)
    if (c->m_type == type) return c;
  return nullptr;
}

// "mask" (type 9) and "subject" (type 10) of a clip-mask track: the first
// child of the type, replaced in place by a write.
template <int32_t kType>
RValue* GetClipPart(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args, [](SequenceTrack* t, RValue* r) {
    if (SequenceTrack* part = FirstChildOfType(t, kType)) Sequence_SetStruct(r, part);
    else SetRValueReal(r, -1);
  });
}
template <int32_t kType>
RValue* SetClipPart(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteTrack(self, result, argc, args, [](SequenceTrack* t, RValue* v) {
    // The choice depends on the template argument alone, so each instantiation has one fixed
    // message for both of its failures.
    const char* const message = kType == 9 ? "Attempting to set mask track to an invalid value"
                                           : "Attempting to set subject track to an invalid value";
    // The tests run from left to right: the value must be an object before its pointer is used,
    // and a track before its type is read. A subject track cannot be given as mask, or the
    // reverse.
    if (GetRValueKind(v) != VALUE_OBJECT || v->pObj == nullptr || v->pObj->m_kind != OBJECT_KIND_SEQUENCE_TRACK ||
        static_cast<SequenceTrack*>(v->pObj)->m_type != kType) {
      QVError("%s", message);
      return;
    }
    auto* part = static_cast<SequenceTrack*>(v->pObj);
    // A part holding this track would loop the tree.
    if (Holds(part, t)) {
      QVError("%s", message);
      return;
    }
    SequenceTrack* old = FirstChildOfType(t, kType);
    // Writing the part that is already in place changes nothing; going on would unlist it and then
    // copy its own cleared links.
    if (old == part) return;
    // It leaves the list it stood in first (a later place here, or another
    // list), so it is in one list, once.
    SequenceTrack_Unlist(part);
    part->m_owner = t;
    GC_WriteBarrier(part, t);
    if (old == nullptr) {
      // With no part of this type yet, the new one becomes the first child.
      SequenceTrack_LinkFront(&t->m_firstChild, &t->m_lastChild, part);
    } else {
      // The neighbours are read after the new part was unlisted, since it may have been one of
      // them. For children old, part, x the unlisting leaves old, x, and the part then takes over
      // a null previous link and x as next, giving part, x.
      part->m_prev = old->m_prev;
      part->m_next = old->m_next;
      if (part->m_prev != nullptr) {
        part->m_prev->m_next = part;
        // The two neighbours now refer to each other, so both directions are reported to the
        // collector.
        GC_WriteBarrier(part->m_prev, part);
        GC_WriteBarrier(part, part->m_prev);
      } else {
        // No previous neighbour means the old part was the first child, so the owner's head
        // pointer has to move to the new one. The tail is handled the same way below.
        t->m_firstChild = part;
      }
      if (part->m_next != nullptr) {
        part->m_next->m_prev = part;
        GC_WriteBarrier(part, part->m_next);
        GC_WriteBarrier(part->m_next, part);
      } else {
        t->m_lastChild = part;
      }
      // Cleared last, once its links have been copied. The old part then stands in no list and has
      // no owner, and can be given to another track.
      old->m_prev = old->m_next = nullptr;
      old->m_owner = nullptr;
    }
    // Covers both branches, since the owner refers to the part whether it was linked at the front
    // or put in the old one's place.
    GC_WriteBarrier(t, part);
  });
}
// The template arguments are the track types themselves, so 9 and 10 must match the types the mask
// and subject tracks carry.
const QVObjectBase::NativeProperty kClipMaskProperties[] = {
    {"mask", Fn(&GetClipPart<9>), Fn(&SetClipPart<9>)},
    {"subject", Fn(&GetClipPart<10>), Fn(&SetClipPart<10>)},
};

}  // namespace

// The pointer carries no length, so the code that attaches a table must know its row count: 10
// here, 1 for interpolation and 2 for the clip mask. Adding a row means changing that count as
// well.
const QVObjectBase::NativeProperty* SequenceTrack_BaseProperties() { return kTrackProperties; }
const QVObjectBase::NativeProperty* SequenceTrack_InterpolationProperty() { return kInterpolationProperty; }
const QVObjectBase::NativeProperty* SequenceTrack_ClipMaskProperties() { return kClipMaskProperties; }
