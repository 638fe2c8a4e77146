#pragma once
// The parameter kinds (0-45) a parameter track drives: one table gives, per
// kind, the track names that select it, the track type it needs, the node
// fields its channels fill and its channel bit. The track names, the
// parameter pass and the node properties all read it. Main thread only.
#include <cstdint>

class SequenceEvalNode;

constexpr int32_t kSequenceParameterKinds = 46;

enum class ParameterTrackType : uint8_t {
  kNone,  // drives nothing
  kSampled,  // a real, colour or audio-effect track
  kReal,
  kColour,
  kAudioEffect,
};

enum class ParameterValue : uint8_t {
  kFloats,  // channel c fills field c
  kSplitColour,  // a packed colour split into four floats (red first)
  kPackedColour,  // a packed colour kept as it is, with its alpha float
  kAudioEffect,  // the parameters of a bus or effect
};

struct SequenceParameterKind {
  const char* names[2];  // null: none
  ParameterTrackType trackType;
  ParameterValue value;
  int32_t channels;  // channels read (kFloats)
  // The float field of channel c; for a colour kind the first of the four
  // floats, or the alpha of a packed colour. Null when the node has none.
  float* (*field)(SequenceEvalNode* node, int32_t channel);
  uint32_t* (*packed)(SequenceEvalNode* node);  // kPackedColour
  uint32_t initialColour;  // what a colour kind starts from before the track's value
};

extern const SequenceParameterKind kSequenceParameterKindTable[kSequenceParameterKinds];

inline uint64_t SequenceParameter_Bit(int32_t kind) { return uint64_t{1} << kind; }

// The kind of a track name, letter case ignored; 0 for none or no match.
int32_t Sequence_ParameterKindOfName(const char* name);
