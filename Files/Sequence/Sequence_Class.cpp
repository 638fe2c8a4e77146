/*
 * Implements the change stamps shared by the sequence objects, and the sequence object with its
 * script properties. Stamps come from one global counter, and an object brings its own stamp up to
 * date only when it is asked whether it changed. Script access goes through a property table whose
 * functions check the object's kind and then read or write a field, or hand keyframe and track
 * lists to shared helpers. A sequence refers to its stores and tracks as collected objects:
 * storing such a reference is followed by a write barrier, and Mark has to queue it.
 */
#include "Files/Sequence/Sequence_Class.h"

#include <algorithm>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Object.h"
#include "Files/Sequence/Sequence_Properties.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Platform/MemoryManager.h"

// One counter serves all the objects, so stamps of different objects can be compared: the higher
// one changed later.
int64_t g_SequenceChangeSerial = 1;

// Both stamps start at a newly taken serial, so a new object counts as changed for anyone holding
// an earlier one.
SequenceObjectBase::SequenceObjectBase(uint32_t kind, const char* className)
    : SelfDeletingObject(0, DEFAULT_KIND_UNSET, kind) {
  m_class = className;
  changeSerial = refreshSerial = Sequence_TakeSerial();
}

// Nothing to gather by default. Classes whose state depends on other objects override this to take
// in their changes.
void SequenceObjectBase::Refresh() {}

// Refresh runs only if the counter has moved since the last time. With refreshSerial at 7 and the
// counter at 9 it runs and the stamp becomes 9; a second question at 9 skips it. The comparison is
// strict, so an object stamped 9 has not changed since 9.
bool SequenceObjectBase::HasChangedSince(int64_t serial) {
  if (refreshSerial < g_SequenceChangeSerial) {
    Refresh();
    // The counter is read after Refresh returns, so serials taken during it are covered as well.
    refreshSerial = g_SequenceChangeSerial;
  }
  return serial < changeSerial;
}

// Stamps this object alone. Objects that depend on it notice in their own Refresh, when they are
// next asked.
void SequenceObjectBase::MarkChanged() { changeSerial = Sequence_TakeSerial(); }

namespace {

QVObjectBase* s_SequencePrototype = nullptr;

// The kind test stands in for a checked cast; property functions called on another object get
// null.
CSequence* SequenceOf(QVObjectBase* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(self) : nullptr;
}

// The sequence's settings read as numbers.
template <typename Read>
RValue* ReadSequence(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, Read read) {
  CSequence* s = SequenceOf(self);
  // An access that is refused leaves the result as it was; it is freed only after both tests have
  // passed.
  if (s == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  FreeRValue(result);
  read(s, result);
  return result;
}

// Generates one getter per numeric field. Integer fields are widened to double too, since the
// result is a real in all cases.
#define SEQUENCE_NUMBER(fn, field)                                                               \
  RValue* fn(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {   \
    return ReadSequence(self, result, argc, args,                                                \
                        [](CSequence* s, RValue* r) { SetRValueReal(r, static_cast<double>(s->field)); }); \
  }
SEQUENCE_NUMBER(GetLoopmode, m_loopmode)
SEQUENCE_NUMBER(GetPlaybackSpeed, m_playbackSpeed)
SEQUENCE_NUMBER(GetPlaybackSpeedType, m_playbackSpeedType)
SEQUENCE_NUMBER(GetLength, m_length)
SEQUENCE_NUMBER(GetXorigin, m_xorigin)
SEQUENCE_NUMBER(GetYorigin, m_yorigin)
SEQUENCE_NUMBER(GetVolume, m_volume)
#undef SEQUENCE_NUMBER

// A whole-property write of args[0]; the index rides in args[1].
template <typename Write>
RValue* WriteSequence(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, Write write) {
  CSequence* s = SequenceOf(self);
  // The value is known to exist once this passes, so the write callbacks use it without a test.
  if (s == nullptr || args == nullptr || args[0] == nullptr || !Sequence_WholeAccess(argc, args, 1)) return result;
  write(s, args[0]);
  return result;
}
// QVGR takes an argument list and a position, so a single value is passed as a list with position
// 0.
float RealOf(RValue* v) { return static_cast<float>(QVGR(v, 0)); }

// The sequence owns its name: the old copy is freed here and the last one in the destructor.
RValue* SetName(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteSequence(self, result, argc, args, [](CSequence* s, RValue* v) {
    MemoryManager::Free(s->m_name);
    s->m_name = MemoryManager::StrDup(QVGS(v, 0));
  });
}
RValue* SetLoopmode(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteSequence(self, result, argc, args, [](CSequence* s, RValue* v) {
    const int32_t mode = QVGI32(v, 0);
    // Modes 0, 1 and 2 are accepted. With 3 or -1 the old mode stays and a console line is
    // written; the script goes on.
    if (mode >= 0 && mode <= 2) s->m_loopmode = mode;
    else
      ErrorConsole->Output("Trying to set loopmode property of sequence to out-of-bounds value %f\n",
                           static_cast<double>(mode));
  });
}
RValue* SetPlaybackSpeedType(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteSequence(self, result, argc, args, [](CSequence* s, RValue* v) {
    const int32_t type = QVGI32(v, 0);
    // Only 0 and 1 are stored; another value leaves the type as it was and is reported on the
    // console.
    if (type == 0 || type == 1) s->m_playbackSpeedType = type;
    else
      ErrorConsole->Output("Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n",
                           static_cast<double>(type));
  });
}
RValue* SetPlaybackSpeed(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteSequence(self, result, argc, args, [](CSequence* s, RValue* v) { s->m_playbackSpeed = RealOf(v); });
}
RValue* SetLength(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteSequence(self, result, argc, args, [](CSequence* s, RValue* v) {
    const float length = RealOf(v);
    // A negative length becomes 0, so -5 is stored as 0 and 120 as 120.
    s->m_length = 0.0f > length ? 0.0f : length;
  });
}
RValue* SetXorigin(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteSequence(self, result, argc, args, [](CSequence* s, RValue* v) { s->m_xorigin = RealOf(v); });
}
RValue* SetYorigin(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteSequence(self, result, argc, args, [](CSequence* s, RValue* v) { s->m_yorigin = RealOf(v); });
}
RValue* SetVolume(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteSequence(self, result, argc, args, [](CSequence* s, RValue* v) {
    const float volume = RealOf(v);
    // There is a floor but no ceiling: -1 becomes 0 and 2 stays 2. A NaN fails the comparison and
    // becomes 0 as well.
    s->m_volume = volume > 0.0f ? volume : 0.0f;
  });
}

// A sequence without a name reads as an empty string, unlike a curve, whose missing name reads as
// undefined.
RValue* GetName(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadSequence(self, result, argc, args,
                      [](CSequence* s, RValue* r) { SetRValueString(r, s->m_name != nullptr ? s->m_name : ""); });
}
// The two keyframe lists of the sequence: no index, -1 without their store.
RValue* GetMessageEventKeyframes(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  if (CSequence* s = SequenceOf(self)) Sequence_ReadKeyframeList(result, s->m_messageEventKeyframes, false, argc, args);
  return result;
}
RValue* SetMessageEventKeyframes(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // The helper receives the store itself, so a write goes into the sequence's own list; the text
  // is the error it may report.
  if (CSequence* s = SequenceOf(self))
    Sequence_WriteKeyframeList(s->m_messageEventKeyframes, argc, args, "Sequence data is corrupted");
  return result;
}
RValue* GetMomentKeyframes(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  if (CSequence* s = SequenceOf(self)) Sequence_ReadKeyframeList(result, s->m_momentKeyframes, false, argc, args);
  return result;
}
RValue* SetMomentKeyframes(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  if (CSequence* s = SequenceOf(self))
    Sequence_WriteKeyframeList(s->m_momentKeyframes, argc, args, "Sequence data is corrupted");
  return result;
}
RValue* GetTracks(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  CSequence* s = SequenceOf(self);
  if (s == nullptr) return result;
  std::vector<QVObjectBase*> tracks;
  // The tracks form a linked list, so they are gathered into an array in list order first. The
  // array is rebuilt on each read and holds only pointers to the tracks.
  for (SequenceTrack* t = s->m_firstTrack; t != nullptr; t = t->m_next) tracks.push_back(t);
  Sequence_ReadStructList(result, tracks.data(), static_cast<int32_t>(tracks.size()), argc, args);
  return result;
}
RValue* SetTracks(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  Sequence_WriteTrackList(SequenceOf(self), argc, args);
  return result;
}

// The casts accept a function of any signature, so a new row must name functions with the same
// parameters as the others. The constructor takes the row count from the array, so nothing else
// needs changing.
const QVObjectBase::NativeProperty kSequenceProperties[] = {
    {"name", reinterpret_cast<void*>(&GetName), reinterpret_cast<void*>(&SetName)},
    {"loopmode", reinterpret_cast<void*>(&GetLoopmode), reinterpret_cast<void*>(&SetLoopmode)},
    {"playbackSpeed", reinterpret_cast<void*>(&GetPlaybackSpeed), reinterpret_cast<void*>(&SetPlaybackSpeed)},
    {"playbackSpeedType", reinterpret_cast<void*>(&GetPlaybackSpeedType),
     reinterpret_cast<void*>(&SetPlaybackSpeedType)},
    {"length", reinterpret_cast<void*>(&GetLength), reinterpret_cast<void*>(&SetLength)},
    {"xorigin", reinterpret_cast<void*>(&GetXorigin), reinterpret_cast<void*>(&SetXorigin)},
    {"yorigin", reinterpret_cast<void*>(&GetYorigin), reinterpret_cast<void*>(&SetYorigin)},
    {"volume", reinterpret_cast<void*>(&GetVolume), reinterpret_cast<void*>(&SetVolume)},
    {"messageEventKeyframes", reinterpret_cast<void*>(&GetMessageEventKeyframes),
     reinterpret_cast<void*>(&SetMessageEventKeyframes)},
    {"momentKeyframes", reinterpret_cast<void*>(&GetMomentKeyframes), reinterpret_cast<void*>(&SetMomentKeyframes)},
    {"tracks", reinterpret_cast<void*>(&GetTracks), reinterpret_cast<void*>(&SetTracks)},
};

}  // namespace

SequenceKeyframeData::SequenceKeyframeData(int32_t dataType)
    : SequenceObjectBase(OBJECT_KIND_KEYFRAME_DATA, nullptr), type(dataType) {}

// The constructor adds a property under each of these names to a new sequence.
const char* const CSequence::kEventNames[kEventCount] = {
    "event_create",     "event_destroy",    "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end",   "event_async_system", "event_broadcast_message"};

CSequence::CSequence() : SequenceObjectBase(OBJECT_KIND_SEQUENCE, nullptr) {
  // The map has to be set up before AddEventFunction can insert into it.
  m_eventFunctions.Init(8);
  Sequence_AttachPrototype(this, {&s_SequencePrototype, "Sequence", "SequencePrototype", kSequenceProperties,
                                  static_cast<int32_t>(std::size(kSequenceProperties))});
  // The event properties start at -1, so a script reading one before anything was assigned gets a
  // number, not undefined.
  for (const char* name : kEventNames) QVObjectBase::AddReal(this, name, -1.0);
  m_messageEventKeyframes = SequenceKeyframeStore_New(SequenceKeyframeStoreBase::kMessageEventType);
  // A store that could not be made stays null and gets no barrier. Mark and HasMessages test for
  // that case.
  if (m_messageEventKeyframes != nullptr) GC_WriteBarrier(this, m_messageEventKeyframes);
  m_momentKeyframes = SequenceKeyframeStore_New(SequenceKeyframeStoreBase::kMomentType);
  if (m_momentKeyframes != nullptr) GC_WriteBarrier(this, m_momentKeyframes);
}

// Only plain memory is released here. The stores and tracks are collected objects and are left to
// the collector.
CSequence::~CSequence() {
  m_eventFunctions.FreeSlots();
  MemoryManager::Free(m_name);
}

bool CSequence::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  // If the base returns false, nothing below is queued on this call.
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  // The references are queued rather than marked on the spot. A new field that refers to a
  // collected object needs a line here, or the object could be collected while still in use.
  if (m_messageEventKeyframes != nullptr) GC_AddToMarkList(m_messageEventKeyframes, false);
  if (m_momentKeyframes != nullptr) GC_AddToMarkList(m_momentKeyframes, false);
  if (m_spriteFramesStore != nullptr) GC_AddToMarkList(m_spriteFramesStore, false);
  // The first track marks its siblings.
  if (m_firstTrack != nullptr) GC_AddToMarkList(m_firstTrack, false);
  return true;
}

void CSequence::AddEventFunction(int32_t event, const char* functionName) {
  // Event -1 and a missing name are passed over silently.
  if (event == -1 || functionName == nullptr) return;
  int32_t id = -1;
  // The id is used only if the function was found, so an unknown name adds no entry.
  if (Function_Find(functionName, &id)) m_eventFunctions.Insert(event, id);
}

// The track and the sequence refer to each other, so there are two barriers, one for each
// direction, and each comes after the reference it covers has been stored. The track must not be
// null.
void CSequence::AddTrack(SequenceTrack* track) {
  track->m_sequence = this;
  GC_WriteBarrier(track, this);
  SequenceTrack_LinkFront(&m_firstTrack, &m_lastTrack, track);
  GC_WriteBarrier(this, track);
}

bool CSequence::HasMessages() const {
  // A missing store counts the same as an empty one, so callers need no null test of their own.
  return m_messageEventKeyframes != nullptr && m_messageEventKeyframes->count > 0;
}
