/*
 * Creates tracks by type, lists them in trees, resolves their links and releases them. The base
 * constructor enters a track in the global track map under a fresh id, and each class then sets
 * its type and attaches its prototype. Link attributes hold only an id, which is looked up in that
 * map on first use, so the keys driving a track may belong to another one. Mark keeps what a track
 * refers to alive, and the release functions clear the curve table and the map before the base
 * releases the object.
 */
#include "Files/Sequence/Sequence_Track.h"

#include "Files/Sequence/Sequence_Properties.h"

#include <algorithm>
#include <cstring>

#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Object.h"
#include "Files/Sequence/Sequence_Sampled.h"
#include "Files/Sound/Audio_Bus.h"
#include "Platform/MemoryManager.h"

uint32_t g_SequenceTrackCounter = 0;

namespace {

// Type names by type (index = type); null: no class.
const char* const kTypeNames[20] = {nullptr,         "GraphicTrack",      "AudioTrack",       "RealTrack",
                                    "ColourTrack",   "BoolTrack",         "StringTrack",      "SequenceTrack",
                                    "ClipMaskTrack", "ClipMask_Mask",     "ClipMask_Subject", "GroupTrack",
                                    nullptr,         "SpriteFramesTrack", "InstanceTrack",    nullptr,
                                    nullptr,         "TextTrack",         "ParticleTrack",    "AudioEffectTrack"};

// AttachPrototype copies this many entries from SequenceTrack_BaseProperties unchecked, so that
// table must hold at least as many.
constexpr int32_t kBaseCount = 10;

// Shared by the types that keep the base InitPrototype; clip-mask tracks have a holder of their
// own.
QVObjectBase* s_TrackPrototype = nullptr;
QVObjectBase* s_ClipMaskPrototype = nullptr;

void ReleaseFromTables(SequenceTrack* track) {
  // By address only: a curve freed in the same collection is not read.
  for (AnimationCurve* curve : track->m_curves)
    if (curve != nullptr) AnimCurve_Remove(curve);
  g_SequenceManager.trackMap.Remove(static_cast<int32_t>(track->m_id));
}

}  // namespace

const char* SequenceTrack_TypeName(int32_t type) { return type >= 0 && type < 20 ? kTypeNames[type] : nullptr; }

// Whole names are compared, case included. The gaps in the table are skipped, so 0, 12, 15 and 16
// are never returned.
int32_t SequenceTrack_TypeOfName(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t type = 0; type < 20; ++type)
    if (kTypeNames[type] != nullptr && std::strcmp(kTypeNames[type], name) == 0) return type;
  return -1;
}

// InitPrototype is not called here: m_type is still 0, and a virtual call from this constructor
// would reach only the base version. The derived constructors call it after setting the type.
SequenceTrack::SequenceTrack() : SequenceObjectBase(OBJECT_KIND_SEQUENCE_TRACK, nullptr) {
  m_id = g_SequenceTrackCounter++;
  g_SequenceManager.trackMap.Insert(static_cast<int32_t>(m_id), this);
}

SequenceTrack::~SequenceTrack() {
  // A track deleted without the collector's release still leaves the map.
  if (g_SequenceManager.trackMap.Find(static_cast<int32_t>(m_id)) == this)
    g_SequenceManager.trackMap.Remove(static_cast<int32_t>(m_id));
  if (m_attributes != nullptr) {
    // The map's values are deleted one by one first, while the map can still list them.
    m_attributes->ForEach([](int32_t, TrackAttribute* a) { delete a; });
    delete m_attributes;
  }
  MemoryManager::Free(m_name);
}

bool SequenceTrack::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  // When the base returns false nothing further is added, and AudioTrack::Mark stops as well.
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  for (AnimationCurve* curve : m_curves)
    if (curve != nullptr) GC_AddToMarkList(curve, false);
  if (m_owner != nullptr) GC_AddToMarkList(m_owner, false);
  if (m_sequence != nullptr) GC_AddToMarkList(m_sequence, false);
  // Each track marks the one after it, so a list's first marks them all.
  if (m_firstChild != nullptr) GC_AddToMarkList(m_firstChild, false);
  if (m_next != nullptr) GC_AddToMarkList(m_next, false);
  // With a link, this is the store at the end of the chain and the next line adds the track's own;
  // without one, both name the same store.
  if (SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(this)) GC_AddToMarkList(store, false);
  if (SequenceKeyframeStoreBase* own = GetKeyframeStore()) GC_AddToMarkList(own, false);
  // LinkedTrack keeps a plain pointer and does not look it up again, so the target has to stay
  // alive as long as this track does.
  if (SequenceTrack* linked = LinkedTrack()) GC_AddToMarkList(linked, false);
  return true;
}

bool AudioTrack::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!SequenceTrack::Mark(bitmap, bitmapSize)) return false;
  if (m_bus != nullptr) GC_AddToMarkList(m_bus, false);
  return true;
}

void SequenceTrack::Free(bool pooled) {
  // The tables come first, while the track's id and curve list can still be read; the same order
  // holds in the two functions below.
  ReleaseFromTables(this);
  SequenceObjectBase::Free(pooled);
}
void SequenceTrack::FreeDeferred(bool pooled, GCFreeBatch* batch) {
  ReleaseFromTables(this);
  SequenceObjectBase::FreeDeferred(pooled, batch);
}
void SequenceTrack::ReleaseWeakRefs() {
  ReleaseFromTables(this);
  SequenceObjectBase::ReleaseWeakRefs();
}

void SequenceTrack::AttachPrototype(const char* className, const char* prototypeName,
                                    const QVObjectBase::NativeProperty* extra, int32_t extraCount,
                                    QVObjectBase** holder) {
  // Room for the base entries and two extras, 12 in all; further extras are dropped, and the count
  // passed on is capped to match. The table is local, so it is valid only during the call.
  QVObjectBase::NativeProperty table[kBaseCount + 2];
  for (int32_t i = 0; i < kBaseCount; ++i) table[i] = SequenceTrack_BaseProperties()[i];
  for (int32_t i = 0; i < extraCount && i < 2; ++i) table[kBaseCount + i] = extra[i];
  Sequence_AttachPrototype(this, {holder, className, prototypeName, table, kBaseCount + std::min(extraCount, 2)});
}

void SequenceTrack::InitPrototype() {
  // Reads m_type, so the type must be set before this runs; a type with no name falls back to
  // "SequenceTrack".
  const char* name = SequenceTrack_TypeName(m_type);
  AttachPrototype(name != nullptr ? name : "SequenceTrack", "SequenceTrackPrototype", nullptr, 0, &s_TrackPrototype);
}

// The child must stand in no list yet, since linking overwrites its neighbours without telling
// them. There is a barrier each way because the child refers to its owner and the owner to its
// child.
void SequenceTrack::AddChild(SequenceTrack* child) {
  if (child == nullptr) return;
  child->m_owner = this;
  GC_WriteBarrier(child, this);
  SequenceTrack_LinkFront(&m_firstChild, &m_lastChild, child);
  GC_WriteBarrier(this, child);
}

// Takes ownership at the call: an attribute that cannot be stored is deleted, so the caller must
// not delete it.
void SequenceTrack::AddAttribute(TrackAttribute* attribute) {
  if (attribute == nullptr) return;
  if (m_attributes == nullptr) {
    m_attributes = new TrackAttributeMap(8);
    if (m_attributes == nullptr || !m_attributes->Init()) {
      delete m_attributes;
      m_attributes = nullptr;
      delete attribute;
      return;
    }
  }
  if (auto* slot = m_attributes->Find(attribute->kind)) delete slot->value;
  if (!m_attributes->Insert(attribute->kind, attribute)) delete attribute;
}

bool SequenceTrack::HasAttribute(int32_t kind) const {
  return m_attributes != nullptr && m_attributes->Find(kind) != nullptr;
}

SequenceTrack* SequenceTrack::LinkedTrack() {
  if (m_attributes == nullptr) return nullptr;
  auto* slot = m_attributes->Find(TrackAttribute::kLink);
  if (slot == nullptr || slot->value == nullptr) return nullptr;
  // The cast relies on the kind: only a TrackLinkAttribute may be entered under kLink.
  auto* link = static_cast<TrackLinkAttribute*>(slot->value);
  // An id that is not found leaves the pointer null, so the lookup is repeated on the next call
  // and a link may name a track made later.
  if (link->linked == nullptr) link->linked = g_SequenceManager.trackMap.Find(static_cast<int32_t>(link->linkedId));
  return link->linked;
}

void SequenceTrack::AddCurve(AnimationCurve* curve) {
  if (curve == nullptr) return;
  m_curves.push_back(curve);
  GC_WriteBarrier(this, curve);
}

void SequenceTrack::SetName(const char* name) {
  MemoryManager::Free(m_name);
  // The track keeps its own copy, so the caller's text need not outlive the call; null leaves the
  // track unnamed.
  m_name = name != nullptr ? MemoryManager::StrDup(name) : nullptr;
}

SequenceClipMaskTrack::SequenceClipMaskTrack() {
  m_type = 8;
  InitPrototype();
}

void SequenceClipMaskTrack::InitPrototype() {
  AttachPrototype("SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", SequenceTrack_ClipMaskProperties(), 2,
                  &s_ClipMaskPrototype);
}

SequenceKeyframeStoreBase* GetTrackKeyframeStore(SequenceTrack* track) {
  // A chain of links longer than this holds a cycle: it ends where it is.
  constexpr int32_t kLongestChain = 64;
  SequenceTrack* at = track;
  for (int32_t step = 0; at != nullptr && step < kLongestChain; ++step) {
    SequenceTrack* next = at->LinkedTrack();
    // With A linked to B and B to C, the walk ends at C. If B links back to A, it ends at B. A
    // loop that misses the start, A to B to C to B, is ended by the step limit instead, after 64
    // moves and so at C.
    if (next == nullptr || next == track) break;
    at = next;
  }
  return at != nullptr ? at->GetKeyframeStore() : nullptr;
}

int32_t GetTrackKeyframeCount(SequenceTrack* track) {
  const SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(track);
  return store != nullptr ? store->count : 0;
}

// The new track is already in the track map but in no list; the caller has to link it. The types
// accepted here should stay in step with the names in kTypeNames.
SequenceTrack* SequenceTrack_New(int32_t type) {
  switch (type) {
    case TRACK_TYPE_GRAPHIC: return new GraphicTrack();
    case TRACK_TYPE_AUDIO: return new AudioTrack();
    case TRACK_TYPE_REAL: return new SequenceRealTrack();
    case TRACK_TYPE_COLOUR: return new SequenceColourTrack();
    case TRACK_TYPE_BOOL: return new BoolTrack();
    case TRACK_TYPE_STRING: return new StringTrack();
    case TRACK_TYPE_SEQUENCE: return new NestedSequenceTrack();
    case TRACK_TYPE_CLIP_MASK: return new SequenceClipMaskTrack();
    case TRACK_TYPE_CLIP_MASK_MASK: return new ClipMaskMaskTrack();
    case TRACK_TYPE_CLIP_MASK_SUBJECT: return new ClipMaskSubjectTrack();
    case TRACK_TYPE_GROUP: return new GroupTrack();
    case TRACK_TYPE_SPRITE_FRAMES: return new SpriteFramesTrack();
    case TRACK_TYPE_INSTANCE: return new InstanceTrack();
    case TRACK_TYPE_TEXT: return new TextTrack();
    case TRACK_TYPE_PARTICLE: return new ParticleTrack();
    case TRACK_TYPE_AUDIO_EFFECT: return new SequenceAudioEffectTrack();
    default: return nullptr;
  }
}

void SequenceTrack_Unlist(SequenceTrack* track) {
  SequenceTrack** first = nullptr;
  SequenceTrack** last = nullptr;
  QVObjectBase* holder = nullptr;
  // The owner is asked first, so a track with both an owner and a sequence is taken for a child.
  // With neither, only its neighbours are changed.
  if (track->m_owner != nullptr) {
    first = &track->m_owner->m_firstChild;
    last = &track->m_owner->m_lastChild;
    holder = track->m_owner;
  } else if (track->m_sequence != nullptr) {
    first = &track->m_sequence->m_firstTrack;
    last = &track->m_sequence->m_lastTrack;
    holder = track->m_sequence;
  }
  SequenceTrack* const prev = track->m_prev;
  SequenceTrack* const next = track->m_next;
  // Each neighbour and end is changed only where it still names the track.
  if (prev != nullptr) {
    if (prev->m_next == track) {
      // Taking B out of A, B, C makes A name C, a new reference that needs its barrier; the list's
      // ends stay as they are.
      prev->m_next = next;
      if (next != nullptr) GC_WriteBarrier(prev, next);
    }
  } else if (first != nullptr && *first == track) {
    *first = next;
    if (next != nullptr) GC_WriteBarrier(holder, next);
  }
  if (next != nullptr) {
    // No barrier goes with this one: Mark follows m_next but not m_prev.
    if (next->m_prev == track) next->m_prev = prev;
  } else if (last != nullptr && *last == track) {
    *last = prev;
  }
  // The track's own children are untouched, so a whole subtree comes out with it.
  track->m_prev = track->m_next = nullptr;
  track->m_owner = nullptr;
  track->m_sequence = nullptr;
}

void SequenceTrack_EmptyList(SequenceTrack** first, SequenceTrack** last) {
  for (SequenceTrack* t = *first; t != nullptr;) {
    // Read before the links are cleared, or the walk would end after the first track.
    SequenceTrack* const next = t->m_next;
    t->m_prev = t->m_next = nullptr;
    t->m_owner = nullptr;
    t->m_sequence = nullptr;
    t = next;
  }
  *first = *last = nullptr;
}

// Sets only the links and ends; the owner or sequence, and the barrier for the holder's new first
// track, are the caller's to see to, as in AddChild. In an empty list the track becomes both ends;
// after that the last one stays put while new tracks go in front.
void SequenceTrack_LinkFront(SequenceTrack** first, SequenceTrack** last, SequenceTrack* track) {
  track->m_prev = nullptr;
  track->m_next = *first;
  if (*first != nullptr) {
    (*first)->m_prev = track;
    GC_WriteBarrier(*first, track);
    GC_WriteBarrier(track, *first);
  } else {
    *last = track;
  }
  *first = track;
}
