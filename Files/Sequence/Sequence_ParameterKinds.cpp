/*
 * Turns a track name into a kind number, and a kind number into the addresses of the evaluation
 * node fields it drives. Small accessor functions return those addresses, and the constexpr
 * builders join them with names, track type and channel count into table rows. A row's position is
 * its kind number, so the name lookup returns an index that later code can use on the table
 * directly. A name that matches nothing ends at kind 0, whose row drives nothing.
 */
#include "Files/Sequence/Sequence_ParameterKinds.h"

#include <strings.h>

#include "Files/Sequence/Sequence_EvalNode.h"

namespace {

using T = ParameterTrackType;
using V = ParameterValue;

float* Gain(SequenceEvalNode* n, int32_t) { return &n->gain; }
float* Pitch(SequenceEvalNode* n, int32_t) { return &n->pitch; }
// There is no range check: a channel other than 0 or 1 lands on the factor. The channel count of 3
// in the table row is what bounds it.
float* Falloff(SequenceEvalNode* n, int32_t c) {
  return c == 0 ? &n->falloffRef : c == 1 ? &n->falloffMax : &n->falloffFactor;
}
float* Rotation(SequenceEvalNode* n, int32_t) { return &n->rotation; }
// Returns the first element of the node's colour array and ignores the channel, because a split
// colour fills four floats in a row from there.
float* ColourAdd(SequenceEvalNode* n, int32_t) { return n->coloradd; }
float* ColourMultiply(SequenceEvalNode* n, int32_t) { return n->colormultiply; }
float* Position(SequenceEvalNode* n, int32_t c) { return c == 0 ? &n->posx : &n->posy; }
float* Scale(SequenceEvalNode* n, int32_t c) { return c == 0 ? &n->scalex : &n->scaley; }
float* Origin(SequenceEvalNode* n, int32_t c) { return c == 0 ? &n->xorigin : &n->yorigin; }
float* ImageSpeed(SequenceEvalNode* n, int32_t) { return &n->imagespeed; }
float* ImageIndex(SequenceEvalNode* n, int32_t) { return &n->imageindex; }
float* FrameSize(SequenceEvalNode* n, int32_t c) {
  return c == 0 ? &n->kind.text.frameSizeX : &n->kind.text.frameSizeY;
}
float* CharacterSpacing(SequenceEvalNode* n, int32_t) { return &n->kind.text.characterSpacing; }
float* LineSpacing(SequenceEvalNode* n, int32_t) { return &n->kind.text.lineSpacing; }
float* ParagraphSpacing(SequenceEvalNode* n, int32_t) { return &n->kind.text.paragraphSpacing; }

// The text effect fields; null without a block.
template <float TextEffects::*kField>
float* Effect(SequenceEvalNode* n, int32_t) {
  // The member is a template argument, so one body serves many fields and each instantiation still
  // fits the table's plain function pointer. Callers must test the result for null before writing.
  return n->textEffects != nullptr ? &(n->textEffects->*kField) : nullptr;
}
template <float TextEffects::*kFirst, float TextEffects::*kSecond>
float* EffectPair(SequenceEvalNode* n, int32_t c) {
  if (n->textEffects == nullptr) return nullptr;
  return c == 0 ? &(n->textEffects->*kFirst) : &(n->textEffects->*kSecond);
}
template <uint32_t TextEffects::*kField>
uint32_t* EffectColour(SequenceEvalNode* n) {
  return n->textEffects != nullptr ? &(n->textEffects->*kField) : nullptr;
}

// Fills the numbers that have no parameter. Both names are null, so the lookup cannot select such
// a row, and the rows after it keep their numbers.
constexpr SequenceParameterKind kNothing = {{nullptr, nullptr}, T::kNone, V::kFloats, 0, nullptr, nullptr, 0};

constexpr SequenceParameterKind Floats(const char* a, const char* b, T type, int32_t channels,
                                       float* (*field)(SequenceEvalNode*, int32_t)) {
  return {{a, b}, type, V::kFloats, channels, field, nullptr, 0};
}
// One channel is enough because the track yields a single packed colour that is then spread over
// four floats. The initial value is the neutral one for its use: 0 adds nothing, 0xFFFFFFFF
// multiplies by one in all four parts.
constexpr SequenceParameterKind Split(const char* a, const char* b, float* (*field)(SequenceEvalNode*, int32_t),
                                      uint32_t initial) {
  return {{a, b}, T::kSampled, V::kSplitColour, 1, field, nullptr, initial};
}
// The target is in two places: the alpha float is reached through field, the packed colour through
// packed.
constexpr SequenceParameterKind Packed(const char* a, float* (*alpha)(SequenceEvalNode*, int32_t),
                                       uint32_t* (*packed)(SequenceEvalNode*)) {
  return {{a, nullptr}, T::kColour, V::kPackedColour, 1, alpha, packed, 0};
}
// Both field pointers are null and the channel count is 0, so code reading a row has to look at
// its value type before calling field.
constexpr SequenceParameterKind AudioEffect(const char* a) {
  return {{a, nullptr}, T::kAudioEffect, V::kAudioEffect, 0, nullptr, nullptr, 0};
}
// A name that selects a kind evaluation does not act on.
constexpr SequenceParameterKind NameOnly(const char* a) {
  return {{a, nullptr}, T::kNone, V::kFloats, 0, nullptr, nullptr, 0};
}

}  // namespace

// The order is the numbering, so a row cannot be moved or dropped without renumbering those after
// it: gain is 5, position 14, audioEffect_bus 34 and audioEffect_tremolo 45. The number is also
// the shift in SequenceParameter_Bit, so kinds must stay below 64.
const SequenceParameterKind kSequenceParameterKindTable[kSequenceParameterKinds] = {
    kNothing,
    kNothing,
    kNothing,
    kNothing,
    kNothing,
    Floats("gain", nullptr, T::kReal, 1, &Gain),
    Floats("pitch", nullptr, T::kReal, 1, &Pitch),
    Floats("falloff", nullptr, T::kReal, 3, &Falloff),
    Floats("rotation", "image_angle", T::kSampled, 1, &Rotation),
    Split("blend_add", nullptr, &ColourAdd, 0u),
    Split("blend_multiply", "image_blend", &ColourMultiply, 0xFFFFFFFFu),
    kNothing,
    NameOnly("mask"),
    NameOnly("subject"),
    Floats("position", nullptr, T::kSampled, 2, &Position),
    Floats("scale", nullptr, T::kSampled, 2, &Scale),
    Floats("origin", nullptr, T::kSampled, 2, &Origin),
    Floats("image_speed", nullptr, T::kReal, 1, &ImageSpeed),
    Floats("image_index", nullptr, T::kReal, 1, &ImageIndex),
    kNothing,
    Floats("frameSize", "frame_size", T::kReal, 2, &FrameSize),
    Floats("characterSpacing", "character_spacing", T::kReal, 1, &CharacterSpacing),
    Floats("lineSpacing", "line_spacing", T::kReal, 1, &LineSpacing),
    Floats("paragraphSpacing", "paragraph_spacing", T::kReal, 1, &ParagraphSpacing),
    Floats("texteffect_thickness", nullptr, T::kReal, 1, &Effect<&TextEffects::thickness>),
    Packed("texteffect_coreColour", &Effect<&TextEffects::coreAlpha>, &EffectColour<&TextEffects::coreColour>),
    Floats("texteffect_glowStart", nullptr, T::kReal, 1, &Effect<&TextEffects::glowStart>),
    Floats("texteffect_glowEnd", nullptr, T::kReal, 1, &Effect<&TextEffects::glowEnd>),
    Packed("texteffect_glowColour", &Effect<&TextEffects::glowAlpha>, &EffectColour<&TextEffects::glowColour>),
    Floats("texteffect_outlineDist", nullptr, T::kReal, 1, &Effect<&TextEffects::outlineDist>),
    Packed("texteffect_outlineColour", &Effect<&TextEffects::outlineAlpha>, &EffectColour<&TextEffects::outlineColour>),
    Floats("textEffect_shadowSoftness", nullptr, T::kReal, 1, &Effect<&TextEffects::shadowSoftness>),
    Floats("textEffect_shadowOffset", nullptr, T::kReal, 2,
           &EffectPair<&TextEffects::shadowOffsetX, &TextEffects::shadowOffsetY>),
    Packed("textEffect_shadowColour", &Effect<&TextEffects::shadowAlpha>, &EffectColour<&TextEffects::shadowColour>),
    AudioEffect("audioEffect_bus"),
    AudioEffect("audioEffect_bitcrusher"),
    AudioEffect("audioEffect_compressor"),
    AudioEffect("audioEffect_delay"),
    AudioEffect("audioEffect_gain"),
    AudioEffect("audioEffect_hishelf"),
    AudioEffect("audioEffect_hpf2"),
    AudioEffect("audioEffect_loshelf"),
    AudioEffect("audioEffect_lpf2"),
    AudioEffect("audioEffect_peakeq"),
    AudioEffect("audioEffect_reverb1"),
    AudioEffect("audioEffect_tremolo"),
};

int32_t Sequence_ParameterKindOfName(const char* name) {
  if (name == nullptr) return 0;
  // The first match in table order wins, and both names of a row give the same kind: "rotation"
  // and "IMAGE_ANGLE" both return 8. Null names are skipped because strcasecmp needs two real
  // strings.
  for (int32_t kind = 0; kind < kSequenceParameterKinds; ++kind)
    for (const char* n : kSequenceParameterKindTable[kind].names)
      if (n != nullptr && strcasecmp(n, name) == 0) return kind;
  return 0;
}
