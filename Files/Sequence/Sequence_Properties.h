#pragma once
// What the script properties of the sequence family share with playback:
// the parameter kind (0-45) a track's name gives.
#include <cstdint>

#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sequence/Sequence_ParameterKinds.h"

class CSequence;
class SequenceKeyframeStoreBase;
class SequenceTrack;

// Sets the track's subType from its name.
void SequenceTrack_SubTypeFromName(SequenceTrack* track);
// The ten properties every track class starts with, in prototype order.
const QVObjectBase::NativeProperty* SequenceTrack_BaseProperties();
// "interpolation" of the real, colour and audio-effect tracks.
const QVObjectBase::NativeProperty* SequenceTrack_InterpolationProperty();
// "mask" and "subject" of the clip-mask track.
const QVObjectBase::NativeProperty* SequenceTrack_ClipMaskProperties();

// Writing "tracks" of a sequence or of a track (args[0] the array, args[1]
// the index): every element checked first, then the list refilled. A
// sequence's list ends reversed and its tracks keep their owners; a track's
// ends in array order with the track as owner.
void Sequence_WriteTrackList(CSequence* sequence, int32_t argc, RValue** args);
void SequenceTrack_WriteTrackList(SequenceTrack* owner, int32_t argc, RValue** args);
// Writing a keyframe list into the store (null: missingStore is reported):
// every element must be a key of the store's type, then they replace the
// keys in array order.
void Sequence_WriteKeyframeList(SequenceKeyframeStoreBase* store, int32_t argc, RValue** args,
                                const char* missingStore);
// The keys of a store as the value of a keyframe-list property: -1 without a
// store, else the keys (argument 0 an index when indexAllowed).
void Sequence_ReadKeyframeList(RValue* out, SequenceKeyframeStoreBase* store, bool indexAllowed, int32_t argc,
                               RValue** args);
