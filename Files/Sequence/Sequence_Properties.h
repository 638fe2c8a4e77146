#pragma once
// What the script properties of the sequence family share with playback:
// the parameter kind (0-45) a track's name gives.
#include <cstdint>

#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sequence/Sequence_ParameterKinds.h"

class SequenceTrack;

// Sets the track's subType from its name.
void SequenceTrack_SubTypeFromName(SequenceTrack* track);
// The ten properties every track class starts with, in prototype order.
const QVObjectBase::NativeProperty* SequenceTrack_BaseProperties();
// "interpolation" of the real, colour and audio-effect tracks.
const QVObjectBase::NativeProperty* SequenceTrack_InterpolationProperty();
