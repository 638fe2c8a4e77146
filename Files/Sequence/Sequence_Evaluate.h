#pragma once
// Track evaluation: what every track of a sequence instance stands for at
// its head. The walk keeps one evaluation node per evaluated track (matched
// by position on each level), fills it from the track's parameter tracks,
// composes the transforms down the tree and runs each track kind's passes.
// Main thread only; not re-entrant.
#include <cstdint>

class CSequence;
class SequenceEvalNode;
class SequenceInstance;
class SequenceTrack;
struct CLayerSequenceElement;

// What one evaluation hands every level and every kind's step.
struct SequenceEvalStep {
  SequenceInstance* instance;
  CLayerSequenceElement* element;  // null when no element asks
  float t;
  float tPrevious;
  float direction;
  CSequence* sequence;  // the sequence whose tracks these are
};

// Channel c of the last track of the track's link chain (a real, colour
// or audio-effect track); *out written only when that track has a value. A
// colour track gives its packed colour as a number.
bool SequenceTrack_EvaluateLinked(SequenceTrack* track, int32_t c, float* out, float t, float sequenceLength);
// The parameter pass of one node: its track's parameter children.
void Sequence_EvaluateParameterTracks(SequenceTrack* track, SequenceEvalNode* node, uint64_t inheritMask, float t,
                                      float sequenceLength);
// The text track's origin offset (with addOrigin) and effect switches.
void Sequence_EvaluateTextTrack(SequenceEvalNode* node, SequenceTrack* track, float t, float sequenceLength,
                                bool addOrigin);
// Where a nested sequence of loop mode `mode` and length `length` stands at
// pos, and the direction it then plays in (a length of 0 or less: at 0).
float Sequence_NestedPosition(int32_t mode, float length, float pos, float* direction);

// The second passes of the other kinds (Sequence_Audio.cpp,
// Sequence_InstanceTracks.cpp).
void Sequence_EvaluateAudioTrack(const SequenceEvalStep& step, SequenceEvalNode* node, const float* worldMatrix,
                                 SequenceTrack* track);
void Sequence_EvaluateInstanceTrack(const SequenceEvalStep& step, SequenceEvalNode* node, const float* worldMatrix,
                                    SequenceTrack* track);
void Sequence_EvaluateParticleTrack(const SequenceEvalStep& step, SequenceEvalNode* node, const float* worldMatrix,
                                    SequenceTrack* track);
// The audio-effect kinds (34-45) of the parameter pass for one child; the
// effect struct and its slot are made whether or not evaluate is set.
void Sequence_EvaluateAudioEffectKind(SequenceTrack* child, int32_t kind, bool evaluate, float t, float sequenceLength);
