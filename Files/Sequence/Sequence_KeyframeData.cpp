/*
 * Builds, frees and marks the data objects that keyframes hold, one class per keyframe type.
 * SequenceKeyframeData_New picks the class from a type number, and each constructor hands that
 * number to the base and attaches the script prototype through InitPrototype. Texts are owned
 * copies released in the destructors. Sequences and table curves are held by index, so the Mark
 * methods look them up to keep them alive for the collector.
 */
#include "Files/Sequence/Sequence_KeyframeData.h"

#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Object.h"
#include "Files/Sequence/Sequence_Records.h"
#include "Platform/MemoryManager.h"

// The number must match the class's type in SequenceKeyframeData_New. InitPrototype is virtual,
// but a call from a constructor reaches the version of the class being constructed, so each
// constructor has to make the call itself.
SequenceGraphicKeyframeData::SequenceGraphicKeyframeData() : SequenceKeyframeData(1) { InitPrototype(); }
SequenceInstanceKeyframeData::SequenceInstanceKeyframeData() : SequenceKeyframeData(14) { InitPrototype(); }
SequenceParticleKeyframeData::SequenceParticleKeyframeData() : SequenceKeyframeData(18) { InitPrototype(); }
SequenceSequenceKeyframeData::SequenceSequenceKeyframeData() : SequenceKeyframeData(7) { InitPrototype(); }
SequenceSpriteFramesKeyframeData::SequenceSpriteFramesKeyframeData() : SequenceKeyframeData(13) { InitPrototype(); }
SequenceBoolKeyframeData::SequenceBoolKeyframeData() : SequenceKeyframeData(5) { InitPrototype(); }
SequenceStringKeyframeData::SequenceStringKeyframeData() : SequenceKeyframeData(6) { InitPrototype(); }
SequenceStringKeyframeData::~SequenceStringKeyframeData() { MemoryManager::Free(value); }
SequenceAudioKeyframeData::SequenceAudioKeyframeData() : SequenceKeyframeData(2) { InitPrototype(); }
SequenceTextKeyframeData::SequenceTextKeyframeData() : SequenceKeyframeData(17) { InitPrototype(); }
SequenceTextKeyframeData::~SequenceTextKeyframeData() { MemoryManager::Free(text); }
SequenceColourKeyframeData::SequenceColourKeyframeData() : SequenceCurveKeyframeData(4) { InitPrototype(); }
SequenceRealKeyframeData::SequenceRealKeyframeData() : SequenceCurveKeyframeData(3) { InitPrototype(); }
SequenceAudioEffectKeyframeData::SequenceAudioEffectKeyframeData() : SequenceCurveKeyframeData(19) { InitPrototype(); }
SequenceMessageEventKeyframeData::SequenceMessageEventKeyframeData() : SequenceKeyframeData(15) { InitPrototype(); }

SequenceMessageEventKeyframeData::~SequenceMessageEventKeyframeData() {
  for (int32_t i = 0; i < eventCount; ++i) MemoryManager::Free(events[i]);
  MemoryManager::Free(events);
}

// The new list is complete before the old one is freed, so a failed allocation of the list leaves
// the datum as it was, and texts may even point into the current events. A count of 0 or less
// clears the list.
bool SequenceMessageEventKeyframeData::SetEvents(const char* const* texts, int32_t count) {
  char** copies = nullptr;
  if (count > 0) {
    copies = static_cast<char**>(
        MemoryManager::CheckedAlloc(sizeof(char*) * static_cast<uint64_t>(count), __FILE__, __LINE__, true));
    if (copies == nullptr) return false;
    for (int32_t i = 0; i < count; ++i) copies[i] = texts[i] != nullptr ? MemoryManager::StrDup(texts[i]) : nullptr;
  }
  for (int32_t i = 0; i < eventCount; ++i) MemoryManager::Free(events[i]);
  MemoryManager::Free(events);
  events = copies;
  eventCount = count > 0 ? count : 0;
  return true;
}

SequenceMomentKeyframeData::SequenceMomentKeyframeData() : SequenceKeyframeData(16) { InitPrototype(); }
SequenceMomentKeyframeData::~SequenceMomentKeyframeData() { MemoryManager::Free(functionName); }
// The base call attaches the prototype shared with plain data, which offers only "channel";
// "event" is added to each moment as its own member.
void SequenceMomentKeyframeData::InitPrototype() {
  SequenceKeyframeData::InitPrototype();
  QVObjectBase::AddReal(this, "event", -1.0);
}

// The datum stores only an index, which the collector cannot follow, so the sequence is looked up
// and listed here. When the base Mark returns false, nothing more is listed.
bool SequenceSequenceKeyframeData::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  if (CSequence* played = g_Sequences.Get(sequenceIndex)) GC_AddToMarkList(played, false);
  return true;
}

// Both possible curves are listed without looking at the flag, so neither is lost whichever one
// Curve() would return.
bool SequenceCurveKeyframeData::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  if (embeddedCurve != nullptr) GC_AddToMarkList(embeddedCurve, false);
  if (AnimationCurve* named = g_AnimCurves.Get(curveIndex)) GC_AddToMarkList(named, false);
  return true;
}

// The flag alone decides: with it set, a null embedded curve is returned as null and the index is
// not tried.
AnimationCurve* SequenceCurveKeyframeData::Curve() const {
  if (hasEmbeddedCurve != 0) return embeddedCurve;
  return curveIndex >= 0 ? g_AnimCurves.Get(curveIndex) : nullptr;
}

// curveIndex keeps its value, but the flag makes Curve() ignore it from now on.
void SequenceCurveKeyframeData::Embed(AnimationCurve* curve) {
  hasEmbeddedCurve = 1;
  embeddedCurve = curve;
  if (curve != nullptr) GC_WriteBarrier(this, curve);
}

// A new data class needs its case here, with the same type its constructor passes on; without one
// the type yields null.
SequenceKeyframeData* SequenceKeyframeData_New(int32_t type) {
  switch (type) {
    case TRACK_TYPE_GRAPHIC: return new SequenceGraphicKeyframeData();
    case TRACK_TYPE_AUDIO: return new SequenceAudioKeyframeData();
    case TRACK_TYPE_REAL: return new SequenceRealKeyframeData();
    case TRACK_TYPE_COLOUR: return new SequenceColourKeyframeData();
    case TRACK_TYPE_BOOL: return new SequenceBoolKeyframeData();
    case TRACK_TYPE_STRING: return new SequenceStringKeyframeData();
    case TRACK_TYPE_SEQUENCE: return new SequenceSequenceKeyframeData();
    case TRACK_TYPE_SPRITE_FRAMES: return new SequenceSpriteFramesKeyframeData();
    case TRACK_TYPE_INSTANCE: return new SequenceInstanceKeyframeData();
    case TRACK_TYPE_MESSAGE_EVENT: return new SequenceMessageEventKeyframeData();
    case TRACK_TYPE_MOMENT: return new SequenceMomentKeyframeData();
    case TRACK_TYPE_TEXT: return new SequenceTextKeyframeData();
    case TRACK_TYPE_PARTICLE: return new SequenceParticleKeyframeData();
    case TRACK_TYPE_AUDIO_EFFECT: return new SequenceAudioEffectKeyframeData();
    default: return nullptr;
  }
}
