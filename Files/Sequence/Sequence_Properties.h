#pragma once
// What the script properties of the sequence family share with playback:
// the parameter kind (0-45) a track's name gives, by one table that the
// track evaluation reads too.
#include <cstdint>

#include "Files/ScriptObject/QVObjectBase.h"

class SequenceTrack;

// The kind of a track name, letter case ignored; 0 for none or no match.
int32_t Sequence_ParameterKindOfName(const char* name);
// Sets the track's subType from its name.
void SequenceTrack_SubTypeFromName(SequenceTrack* track);
// The ten properties every track class starts with, in prototype order.
const QVObjectBase::NativeProperty* SequenceTrack_BaseProperties();
// "interpolation" of the real, colour and audio-effect tracks.
const QVObjectBase::NativeProperty* SequenceTrack_InterpolationProperty();
