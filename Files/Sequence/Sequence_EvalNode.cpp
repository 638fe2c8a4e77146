/*
 * Gives scripts named properties on an evaluated track node. Tables of rows describe the fields,
 * and accessor templates, instantiated once per row number, turn each row into a getter and, for
 * writable ones, a setter. BuildProperties pairs those functions with names in prototype order,
 * and a node's constructor attaches the shared prototype. A setter checks the node, the value and
 * any index, writes the field, then sets the bit of its channel in setChannels if it has one;
 * transform values also rebuild the matrix. Properties that belong to another type of track read
 * as a fallback and ignore writes. The remaining code marks a node's links for the collector and
 * turns sibling lists into script arrays.
 */
#include "Files/Sequence/Sequence_EvalNode.h"

#include <cstring>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_Object.h"
#include "Files/Sequence/Sequence_Records.h"
#include "Files/Sequence/Sequence_Track.h"

namespace {

// The id GetInstanceId wraps in an instance reference when the node's track is not an instance
// track.
constexpr int32_t kNoInstance = -4;

// One slot shared by all nodes; its address goes to Sequence_AttachPrototype each time a node is
// constructed.
QVObjectBase* s_Prototype = nullptr;

// The kind check is what makes the downcast valid. On null the accessors return with result
// untouched, so they may be called on any object.
SequenceEvalNode* Of(QVObjectBase* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_EVALUATED_TRACK ? static_cast<SequenceEvalNode*>(self)
                                                                        : nullptr;
}

// A node without a track gives -1, so type-bound properties treat it like a node of some other
// track type.
int32_t TrackType(const SequenceEvalNode* n) { return n->track != nullptr ? n->track->m_type : -1; }

// kind is a bit number from 0 to 63: 14 sets 0x4000. The shift must be done on 64 bits because the
// shadow rows use 32 and 33.
void Mark(SequenceEvalNode* n, int32_t kind) { n->setChannels |= uint64_t{1} << kind; }

float Real(RValue* v) { return static_cast<float>(RValueToReal(v)); }

// A setter's value and index: false (nothing to do) without a value.
bool Value(int32_t argc, RValue** args, RValue** value, int64_t* index) {
  // A setter receives the new value in args[0] and, for element access, the index in args[1]; a
  // getter has its index at position 0.
  if (args == nullptr || argc < 1 || args[0] == nullptr) return false;
  *value = args[0];
  *index = Sequence_AccessIndex(argc, args, 1);
  return true;
}

// Copies the floats into a new script array, so a script that changes an element of the array it
// got does not change the node. The old content of out is released first, and out ends as
// undefined when the array can't be allocated or sized.
void RealArray(RValue* out, const float* values, int32_t n) {
  FreeRValue(out);
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr || !ResizeRValueArray(array, n)) {
    SetRValueUndefined(out);
    return;
  }
  for (int32_t i = 0; i < n; ++i) SetRValueReal(&array->items[i], values[i]);
  out->pArray = array;
  out->flags = 0;
  out->kind = VALUE_ARRAY;
}

// Null tells the setters that the value is not an array: the colour setters then read it as a
// packed number, while SetMatrix reports an error.
ScriptArray* ArrayOf(RValue* v) { return GetRValueKind(v) == VALUE_ARRAY ? v->pArray : nullptr; }

// ---- Plain values ----

struct ValueRow {
  const char* name;
  // Gives the address to read or write, or null when the node has no such field at the moment.
  float* (*field)(SequenceEvalNode*);
  int32_t mark;  // -1: none
  // Added to overrideFlags on a write; 0 leaves the flags as they are.
  uint8_t overrideBit;
  bool transform;  // the matrix is rebuilt after a write
  int32_t trackType;  // 0: any track; else the type the value belongs to
  float fallback;  // what another track's node reads
};

// Taking the member as a template argument turns each field into a plain function, which is what
// the field column of ValueRow can hold.
template <float SequenceEvalNode::*kField>
float* Field(SequenceEvalNode* n) {
  return &(n->*kField);
}
// Null without a text effects object, so a read falls back and a write does nothing.
template <float TextEffects::*kField>
float* Effect(SequenceEvalNode* n) {
  return n->textEffects != nullptr ? &(n->textEffects->*kField) : nullptr;
}
// These values lie inside the nested kind member, which a pointer to a member of the node can't
// name, so each needs its own function.
float* FrameSizeX(SequenceEvalNode* n) { return &n->kind.text.frameSizeX; }
float* FrameSizeY(SequenceEvalNode* n) { return &n->kind.text.frameSizeY; }
float* CharacterSpacing(SequenceEvalNode* n) { return &n->kind.text.characterSpacing; }
float* LineSpacing(SequenceEvalNode* n) { return &n->kind.text.lineSpacing; }
float* ParagraphSpacing(SequenceEvalNode* n) { return &n->kind.text.paragraphSpacing; }

using N = SequenceEvalNode;
using E = TextEffects;
// BuildProperties picks rows by position, 0 to 25, so a row inserted in the middle shifts the
// numbers of those after it and they must be changed there too. Values that share a mark are
// flagged together: writing posx alone sets bit 14, the same bit posy uses.
const ValueRow kValues[] = {
    {"posx", &Field<&N::posx>, 14, 0, true, 0, 0},
    {"posy", &Field<&N::posy>, 14, 0, true, 0, 0},
    {"rotation", &Field<&N::rotation>, 8, 0, true, 0, 0},
    {"scalex", &Field<&N::scalex>, 15, 0, true, 0, 0},
    {"scaley", &Field<&N::scaley>, 15, 0, true, 0, 0},
    {"xorigin", &Field<&N::xorigin>, 16, kEvalNodeScriptXOrigin, true, 0, 0},
    {"yorigin", &Field<&N::yorigin>, 16, kEvalNodeScriptYOrigin, true, 0, 0},
    {"gain", &Field<&N::gain>, 5, 0, false, 0, 0},
    {"pitch", &Field<&N::pitch>, 6, 0, false, 0, 0},
    {"falloffRef", &Field<&N::falloffRef>, 7, 0, false, 0, 0},
    {"falloffMax", &Field<&N::falloffMax>, 7, 0, false, 0, 0},
    {"falloffFactor", &Field<&N::falloffFactor>, 7, 0, false, 0, 0},
    {"imageindex", &Field<&N::imageindex>, 18, kEvalNodeImageIndex, false, 0, 0},
    {"imagespeed", &Field<&N::imagespeed>, 17, kEvalNodeImageSpeed, false, 0, 0},
    {"frameSizeX", &FrameSizeX, 20, 0, false, TRACK_TYPE_TEXT, -1},
    {"frameSizeY", &FrameSizeY, 20, 0, false, TRACK_TYPE_TEXT, -1},
    {"characterSpacing", &CharacterSpacing, 21, 0, false, TRACK_TYPE_TEXT, -1},
    {"lineSpacing", &LineSpacing, 22, 0, false, TRACK_TYPE_TEXT, -1},
    {"paragraphSpacing", &ParagraphSpacing, 23, 0, false, TRACK_TYPE_TEXT, -1},
    {"thickness", &Effect<&E::thickness>, 24, 0, false, TRACK_TYPE_TEXT, 0},
    {"glowStart", &Effect<&E::glowStart>, 26, 0, false, TRACK_TYPE_TEXT, 0},
    {"glowEnd", &Effect<&E::glowEnd>, 27, 0, false, TRACK_TYPE_TEXT, 0},
    {"outlineDist", &Effect<&E::outlineDist>, 29, 0, false, TRACK_TYPE_TEXT, 0},
    {"shadowSoftness", &Effect<&E::shadowSoftness>, 31, 0, false, TRACK_TYPE_TEXT, 0},
    {"shadowOffsetX", &Effect<&E::shadowOffsetX>, 32, 0, false, TRACK_TYPE_TEXT, 0},
    {"shadowOffsetY", &Effect<&E::shadowOffsetY>, 32, 0, false, TRACK_TYPE_TEXT, 0},
};

// The field a row reads on this node, null when the node's track has none.
float* FieldOf(const ValueRow& row, SequenceEvalNode* n) {
  // On a graphic track frameSizeX gives null here: reading it yields the row's fallback of -1 and
  // writing it changes nothing.
  if (row.trackType != 0 && TrackType(n) != row.trackType) return nullptr;
  return row.field(n);
}

// The row number is a template argument because a property is registered as a bare function
// pointer, with no room for data that would tell which row it serves.
template <int I>
RValue* GetValue(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  if (n == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  const float* field = FieldOf(kValues[I], n);
  FreeRValue(result);
  SetRValueReal(result, field != nullptr ? *field : kValues[I].fallback);
  return result;
}
// All refusals come before the write, so a rejected call leaves the field, the channel bits, the
// flags and the matrix as they were.
template <int I>
RValue* SetValue(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  RValue* v = nullptr;
  int64_t index = 0;
  if (n == nullptr || !Value(argc, args, &v, &index)) return result;
  if (!Sequence_WholeAccess(argc, args, 1)) return result;
  const ValueRow& row = kValues[I];
  float* field = FieldOf(row, n);
  // No field means no mark either: setting a text value on another type of track leaves
  // setChannels alone.
  if (field == nullptr) return result;
  *field = Real(v);
  Mark(n, row.mark);
  n->overrideFlags |= row.overrideBit;
  // The rebuild must follow the write, since it computes the matrix from the fields; a script that
  // reads matrix next then sees the new value.
  if (row.transform) n->RebuildMatrix();
  return result;
}

// ---- Switches of the text effects ----

struct SwitchRow {
  const char* name;
  uint8_t TextEffects::*field;
};
// BuildProperties refers to these rows by position. They carry no mark, so changing a switch
// leaves setChannels unchanged.
const SwitchRow kSwitches[] = {
    {"effectsEnabled", &E::effectsEnabled},
    {"glowEnabled", &E::glowEnabled},
    {"outlineEnabled", &E::outlineEnabled},
    {"dropShadowEnabled", &E::dropShadowEnabled},
};

// The constructor gives every node a text effects object, so the track type, not the pointer
// alone, decides whether the effects apply.
TextEffects* EffectsOf(SequenceEvalNode* n) { return TrackType(n) == TRACK_TYPE_TEXT ? n->textEffects : nullptr; }

template <int I>
RValue* GetSwitch(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  if (n == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  const TextEffects* fx = EffectsOf(n);
  FreeRValue(result);
  SetRValueReal(result, fx != nullptr && fx->*(kSwitches[I].field) != 0 ? 1 : 0);
  return result;
}
template <int I>
RValue* SetSwitch(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  RValue* v = nullptr;
  int64_t index = 0;
  if (n == nullptr || !Value(argc, args, &v, &index) || !Sequence_WholeAccess(argc, args, 1)) return result;
  // Any value that converts to true is stored as 1, so a read gives back exactly 0 or 1.
  if (TextEffects* fx = EffectsOf(n)) fx->*(kSwitches[I].field) = QVGB(v, 0) ? 1 : 0;
  return result;
}

// ---- Colours ----

// Four floats red, green, blue, alpha shown as [alpha, red, green, blue].
constexpr int32_t kShown[4] = {3, 0, 1, 2};

// Stored {1, 0.5, 0, 0.25} is shown as [0.25, 1, 0.5, 0].
void ShownColour(const float* rgba, float* shown) {
  for (int32_t i = 0; i < 4; ++i) shown[i] = rgba[kShown[i]];
}

// Takes the full 64-bit index, so a huge value can't wrap into 0 to 3 before the check; it is
// narrowed for the message alone.
bool ColourIndexOk(int64_t index, bool writing) {
  if (index >= 0 && index <= 3) return true;
  QVError(writing ? "Trying to access index %d from an array with 4 elements"
                  : "trying to access index %d from an array with 4 elements",
          static_cast<int32_t>(index));
  return false;
}

float* Multiply(SequenceEvalNode* n) { return n->colormultiply; }
float* Add(SequenceEvalNode* n) { return n->coloradd; }

struct NodeColour {
  float* (*field)(SequenceEvalNode*);
  int32_t mark;
  const char* invalid;
};
// Row 0 is the multiply colour and row 1 the add colour. BuildProperties registers each under two
// spellings with the same pair of functions.
const NodeColour kNodeColours[2] = {
    {&Multiply, 10, "Invalid array passed to colorMultiply property"},
    {&Add, 9, "Invalid array passed to colorAdd property"},
};

template <int I>
RValue* GetNodeColour(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  if (n == nullptr) return result;
  float shown[4];
  ShownColour(kNodeColours[I].field(n), shown);
  const int64_t index = Sequence_AccessIndex(argc, args, 0);
  // Without an index the script gets all four floats as a new array; with one it gets a single
  // real.
  if (index == ARRAY_INDEX_NONE) {
    RealArray(result, shown, 4);
    return result;
  }
  if (!ColourIndexOk(index, false)) return result;
  FreeRValue(result);
  SetRValueReal(result, shown[index]);
  return result;
}
// Accepts three forms: one component by index, an array of four in shown order, or a packed number
// with alpha in the top byte, then red, green and blue.
template <int I>
RValue* SetNodeColour(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  RValue* v = nullptr;
  int64_t index = 0;
  if (n == nullptr || !Value(argc, args, &v, &index)) return result;
  const NodeColour& row = kNodeColours[I];
  float* rgba = row.field(n);
  if (index != ARRAY_INDEX_NONE) {
    if (!ColourIndexOk(index, true)) return result;
    // The index counts in shown order: 0 writes alpha at rgba[3], and 1 writes red at rgba[0].
    rgba[kShown[index]] = Real(v);
  } else if (ScriptArray* a = ArrayOf(v)) {
    // The length is checked before the first write, so a wrong array can't leave the colour half
    // changed.
    if (a->length != 4) {
      QVError("%s", row.invalid);
      return result;
    }
    for (int32_t i = 0; i < 4; ++i) rgba[kShown[i]] = Real(&a->items[i]);
  } else {
    // Read as 64 bits and cut to 32, so a colour with its top alpha bit set does not have to fit a
    // signed 32-bit number. 0x80FF0040 gives alpha 128/255, about 0.502, red 1, green 0 and blue
    // 64/255, about 0.251.
    const auto argb = static_cast<uint32_t>(QVGI64(v, 0));
    rgba[3] = static_cast<float>(argb >> 24) / 255.0f;
    rgba[0] = static_cast<float>((argb >> 16) & 0xFFu) / 255.0f;
    rgba[1] = static_cast<float>((argb >> 8) & 0xFFu) / 255.0f;
    rgba[2] = static_cast<float>(argb & 0xFFu) / 255.0f;
  }
  // Reached only after a successful write, because each error path returns earlier.
  Mark(n, row.mark);
  return result;
}

// Text effect colours: packed 0xBBGGRR with an alpha float.
struct EffectColourRow {
  // Also put into the error message, so the text names the spelling the script used.
  const char* name;
  uint32_t TextEffects::*colour;
  float TextEffects::*alpha;
  int32_t mark;
};
// Each colour has two rows, one per spelling, that differ in name alone; a change to one must be
// made to the other. BuildProperties refers to the rows by position.
const EffectColourRow kEffectColours[] = {
    {"coreColor", &E::coreColour, &E::coreAlpha, 25},
    {"coreColour", &E::coreColour, &E::coreAlpha, 25},
    {"glowColor", &E::glowColour, &E::glowAlpha, 28},
    {"glowColour", &E::glowColour, &E::glowAlpha, 28},
    {"outlineColor", &E::outlineColour, &E::outlineAlpha, 30},
    {"outlineColour", &E::outlineColour, &E::outlineAlpha, 30},
    {"shadowColor", &E::shadowColour, &E::shadowAlpha, 33},
    {"shadowColour", &E::shadowColour, &E::shadowAlpha, 33},
};

// Truncates, so 0.5 gives 127. Zero, negative and NaN input gives 0, as none of them passes the
// comparison, and the mask keeps a component from spilling into its neighbours once shifted.
uint32_t ByteOf(float v) {
  const float scaled = v * 255.0f;
  return scaled > 0.0f ? static_cast<uint32_t>(scaled) & 0xFFu : 0u;
}

template <int I>
RValue* GetEffectColour(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  if (n == nullptr) return result;
  // These zeros are what a node without applicable text effects shows.
  float shown[4] = {0, 0, 0, 0};
  if (const TextEffects* fx = EffectsOf(n)) {
    const uint32_t c = fx->*(kEffectColours[I].colour);
    shown[0] = fx->*(kEffectColours[I].alpha);
    // Red is in the lowest byte, so c = 0x4080FF gives red 1, green about 0.502 and blue about
    // 0.251 in shown[1] to shown[3].
    for (int32_t k = 0; k < 3; ++k) shown[k + 1] = static_cast<float>((c >> (8 * k)) & 0xFFu) / 255.0f;
  }
  const int64_t index = Sequence_AccessIndex(argc, args, 0);
  if (index == ARRAY_INDEX_NONE) {
    RealArray(result, shown, 4);
    return result;
  }
  // An index out of range is an error only when the effects apply; on other nodes it goes on and
  // reads as 0.
  if (EffectsOf(n) != nullptr && !ColourIndexOk(index, false)) return result;
  FreeRValue(result);
  // The range test is still needed here, because the check above is skipped for nodes without
  // effects and shown has just four elements.
  SetRValueReal(result, index >= 0 && index <= 3 ? shown[index] : 0);
  return result;
}
template <int I>
RValue* SetEffectColour(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  RValue* v = nullptr;
  int64_t index = 0;
  if (n == nullptr || !Value(argc, args, &v, &index)) return result;
  TextEffects* fx = EffectsOf(n);
  if (fx == nullptr) return result;
  const EffectColourRow& row = kEffectColours[I];
  // Colour and alpha are separate fields, so an indexed write to one leaves the other unchanged,
  // while the array and packed forms replace both.
  uint32_t& colour = fx->*(row.colour);
  float& alpha = fx->*(row.alpha);
  if (index != ARRAY_INDEX_NONE) {
    if (!ColourIndexOk(index, true)) return result;
    if (index == 0) {
      alpha = Real(v);
    } else {
      // Index 1 is red at shift 0, 2 green at shift 8 and 3 blue at shift 16.
      const int32_t shift = 8 * static_cast<int32_t>(index - 1);
      const auto byte = static_cast<uint32_t>(static_cast<int32_t>(Real(v) * 255.0f)) & 0xFFu;
      // Clears the one byte before putting in the new one: writing 0 at index 2 turns 0x4080FF
      // into 0x4000FF.
      colour = (colour & ~(0xFFu << shift)) | byte << shift;
    }
  } else if (ScriptArray* a = ArrayOf(v)) {
    if (a->length != 4) {
      QVError("Invalid array passed to %s property", row.name);
      return result;
    }
    alpha = Real(&a->items[0]);
    // Elements 1 to 3 are red, green and blue, packed from the lowest byte up.
    colour = ByteOf(Real(&a->items[1])) | ByteOf(Real(&a->items[2])) << 8 | ByteOf(Real(&a->items[3])) << 16;
  } else {
    const auto argb = static_cast<uint32_t>(QVGI64(v, 0));
    alpha = static_cast<float>(argb >> 24) / 255.0f;
    // Swaps red and blue between the script's order and the stored one while green stays in place:
    // 0x80FF0040 is stored as 0x4000FF, with alpha 128/255 kept apart.
    colour = ((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | (argb & 0xFFu) << 16;
  }
  Mark(n, row.mark);
  return result;
}

// ---- The matrix ----

RValue* GetMatrix(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  if (n == nullptr) return result;
  const int64_t index = Sequence_AccessIndex(argc, args, 0);
  if (index == ARRAY_INDEX_NONE) {
    // All 16 floats are copied, so changing the returned array does not move the node; a script
    // has to assign the matrix property for that.
    RealArray(result, n->matrix, 16);
    return result;
  }
  if (index < 0 || index > 15) {
    QVError("trying to access index %d from an array with 16 elements", static_cast<int32_t>(index));
    return result;
  }
  FreeRValue(result);
  SetRValueReal(result, n->matrix[index]);
  return result;
}
// Writes the matrix directly and leaves position, scale, rotation and origin as they are. A later
// write to any of those runs RebuildMatrix, which replaces what was set here.
RValue* SetMatrix(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  RValue* v = nullptr;
  int64_t index = 0;
  if (n == nullptr || !Value(argc, args, &v, &index)) return result;
  if (index != ARRAY_INDEX_NONE) {
    if (index < 0 || index > 15) {
      QVError("Trying to access index %d from an array with 16 elements", static_cast<int32_t>(index));
      return result;
    }
    n->matrix[index] = Real(v);
  } else {
    // Unlike a colour, a matrix has no packed form, so a whole write needs an array of exactly 16;
    // it is checked before any element changes.
    ScriptArray* a = ArrayOf(v);
    if (a == nullptr || a->length != 16) {
      QVError("Invalid array passed to matrix property");
      return result;
    }
    for (int32_t i = 0; i < 16; ++i) n->matrix[i] = Real(&a->items[i]);
  }
  // These are the bits of the rotation, position and scale rows, so a matrix write, even of a
  // single element, flags all three.
  Mark(n, 8);
  Mark(n, 14);
  Mark(n, 15);
  return result;
}

// ---- What the track's kind shows ----

struct KindRow {
  const char* name;
  int32_t trackType;
  // Called only when the node's track has the row's type, so it reads the part of kind that
  // belongs to that type.
  int32_t (*read)(const SequenceEvalNode*);
};
int32_t SpriteIndex(const SequenceEvalNode* n) { return n->kind.spriteIndex; }
int32_t EmitterIndex(const SequenceEvalNode* n) { return n->kind.audio.emitterIndex; }
int32_t SoundIndex(const SequenceEvalNode* n) { return n->kind.audio.soundIndex; }
int32_t ParticleSystemId(const SequenceEvalNode* n) { return n->kind.particleSystemID; }
int32_t SequenceId(const SequenceEvalNode* n) { return n->kind.nested.sequenceID; }
// BuildProperties refers to these rows by position and registers each with a getter alone.
const KindRow kKinds[] = {
    {"spriteIndex", TRACK_TYPE_GRAPHIC, &SpriteIndex}, {"emitterIndex", TRACK_TYPE_AUDIO, &EmitterIndex},
    {"soundIndex", TRACK_TYPE_AUDIO, &SoundIndex},     {"particleSystemID", TRACK_TYPE_PARTICLE, &ParticleSystemId},
    {"sequenceID", TRACK_TYPE_SEQUENCE, &SequenceId},
};

template <int I>
RValue* GetKind(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  if (n == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  FreeRValue(result);
  // A node whose track has another type, or that has no track, reads -1.
  SetRValueReal(result, TrackType(n) == kKinds[I].trackType ? kKinds[I].read(n) : -1);
  return result;
}
// Separate from the kind rows because the result is an instance reference, not a real.
RValue* GetInstanceId(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  if (n == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  FreeRValue(result);
  SetRValueRef(result, RefKind::Instance, TrackType(n) == TRACK_TYPE_INSTANCE ? n->kind.instanceID : kNoInstance);
  return result;
}
RValue* GetSequence(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  if (n == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  FreeRValue(result);
  // The type is tested before the pointer, as the nested part of kind has meaning for sequence
  // tracks alone. Otherwise the script gets -1 instead of a struct.
  if (TrackType(n) == TRACK_TYPE_SEQUENCE && n->kind.nested.sequence != nullptr)
    Sequence_SetStruct(result, n->kind.nested.sequence);
  else SetRValueReal(result, -1);
  return result;
}

// ---- The tree ----

RValue* GetTrack(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  if (n == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  FreeRValue(result);
  if (n->track != nullptr) Sequence_SetStruct(result, n->track);
  else SetRValueReal(result, -1);
  return result;
}
RValue* GetParent(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceEvalNode* n = Of(self);
  if (n == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  FreeRValue(result);
  // A node without a parent gives the real -1, so a script can't count on getting a struct.
  if (n->parent != nullptr) Sequence_SetStruct(result, n->parent);
  else SetRValueReal(result, -1);
  return result;
}
RValue* GetActiveTracks(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // The index goes on to SequenceEvalNode_ReadList, so activeTracks[i] fetches one node without
  // building the whole array.
  if (SequenceEvalNode* n = Of(self)) SequenceEvalNode_ReadList(result, n->firstChild, argc, args);
  return result;
}

// The cast drops the function's type, so the compiler can't check what is registered: every
// accessor must keep the same five parameters and return type.
template <typename G>
void* Fn(G g) {
  return reinterpret_cast<void*>(g);
}

// The properties in prototype order.
std::vector<QVObjectBase::NativeProperty> BuildProperties() {
  std::vector<QVObjectBase::NativeProperty> p;
  // The row number has to be a compile-time constant to choose the accessor instances, so each row
  // is added by its own operator()<N>() call and a loop variable would not do.
  auto value = [&p]<int I>() { p.push_back({kValues[I].name, Fn(&GetValue<I>), Fn(&SetValue<I>)}); };
  auto colour = [&p]<int I>() {
    p.push_back({kEffectColours[I].name, Fn(&GetEffectColour<I>), Fn(&SetEffectColour<I>)});
  };
  value.operator()<0>();
  value.operator()<1>();
  value.operator()<2>();
  value.operator()<3>();
  value.operator()<4>();
  value.operator()<5>();
  value.operator()<6>();
  value.operator()<7>();
  value.operator()<8>();
  value.operator()<9>();
  value.operator()<10>();
  value.operator()<11>();
  value.operator()<12>();
  value.operator()<13>();
  p.push_back({"matrix", Fn(&GetMatrix), Fn(&SetMatrix)});
  p.push_back({"colormultiply", Fn(&GetNodeColour<0>), Fn(&SetNodeColour<0>)});
  p.push_back({"colourmultiply", Fn(&GetNodeColour<0>), Fn(&SetNodeColour<0>)});
  p.push_back({"coloradd", Fn(&GetNodeColour<1>), Fn(&SetNodeColour<1>)});
  p.push_back({"colouradd", Fn(&GetNodeColour<1>), Fn(&SetNodeColour<1>)});
  p.push_back({kKinds[0].name, Fn(&GetKind<0>), nullptr});
  p.push_back({kKinds[1].name, Fn(&GetKind<1>), nullptr});
  p.push_back({kKinds[2].name, Fn(&GetKind<2>), nullptr});
  // Placed among the kind rows to keep the prototype order: rows 0 to 2 come before it, 3 and 4
  // after.
  p.push_back({"instanceID", Fn(&GetInstanceId), nullptr});
  p.push_back({kKinds[3].name, Fn(&GetKind<3>), nullptr});
  p.push_back({kKinds[4].name, Fn(&GetKind<4>), nullptr});
  p.push_back({"sequence", Fn(&GetSequence), nullptr});
  value.operator()<14>();
  value.operator()<15>();
  value.operator()<16>();
  value.operator()<17>();
  value.operator()<18>();
  value.operator()<19>();  // thickness
  // Colours are added in pairs, one per spelling, between the plain values of the same effect.
  colour.operator()<0>();
  colour.operator()<1>();
  value.operator()<20>();  // glowStart
  value.operator()<21>();  // glowEnd
  colour.operator()<2>();
  colour.operator()<3>();
  value.operator()<22>();  // outlineDist
  colour.operator()<4>();
  colour.operator()<5>();
  value.operator()<23>();  // shadowSoftness
  value.operator()<24>();  // shadowOffsetX
  value.operator()<25>();  // shadowOffsetY
  colour.operator()<6>();
  colour.operator()<7>();
  p.push_back({kSwitches[0].name, Fn(&GetSwitch<0>), Fn(&SetSwitch<0>)});
  p.push_back({kSwitches[1].name, Fn(&GetSwitch<1>), Fn(&SetSwitch<1>)});
  p.push_back({kSwitches[2].name, Fn(&GetSwitch<2>), Fn(&SetSwitch<2>)});
  p.push_back({kSwitches[3].name, Fn(&GetSwitch<3>), Fn(&SetSwitch<3>)});
  p.push_back({"track", Fn(&GetTrack), nullptr});
  p.push_back({"parent", Fn(&GetParent), nullptr});
  p.push_back({"activeTracks", Fn(&GetActiveTracks), nullptr});
  return p;
}

// Built on the first call and kept from then on, so the data pointer handed out with each attached
// prototype stays valid.
const std::vector<QVObjectBase::NativeProperty>& Properties() {
  static const std::vector<QVObjectBase::NativeProperty> table = BuildProperties();
  return table;
}

}  // namespace

SequenceEvalNode::SequenceEvalNode() : SequenceObjectBase(OBJECT_KIND_EVALUATED_TRACK, "SequenceEvalNode") {
  // Zeroing the whole of kind makes the nested sequence pointer null, which Mark and GetSequence
  // both test before using it.
  std::memset(&kind, 0, sizeof(kind));
  // Allocated for every node, whatever its track turns out to be, as the track is not known yet at
  // this point.
  textEffects = new TextEffects();
  SequenceEvalNode_InitPrototype(this);
}

// The node owns its text effects; the track, the tree links and the nested sequence are left to
// the collector.
SequenceEvalNode::~SequenceEvalNode() { delete textEffects; }

// When the base's Mark answers false, nothing further is queued and false is passed on.
bool SequenceEvalNode::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  if (track != nullptr) {
    GC_AddToMarkList(track, false);
    // The nested sequence is queued only when the track's type says that part of kind is in use;
    // otherwise its pointer must not be followed.
    if (track->m_type == TRACK_TYPE_SEQUENCE && kind.nested.sequence != nullptr)
      GC_AddToMarkList(kind.nested.sequence, false);
  }
  // Scripts can walk from a node to its parent and through activeTracks to its children, so all
  // the tree links are queued to keep a single held node from outliving the ones it points to.
  if (nextSibling != nullptr) GC_AddToMarkList(nextSibling, false);
  if (parent != nullptr) GC_AddToMarkList(parent, false);
  if (firstChild != nullptr) GC_AddToMarkList(firstChild, false);
  return true;
}

void SequenceEvalNode::RebuildMatrix() {
  // Multiples of 5 (0, 5, 10 and 15) are the diagonal of a 4 by 4 matrix, so this resets it to
  // identity. Nothing of the earlier matrix carries over, including elements a script set itself.
  for (int32_t k = 0; k < 16; ++k) matrix[k] = (k % 5 == 0) ? 1.0f : 0.0f;
  Sequence_ComposeTransform(matrix, posx, posy, scalex, scaley, rotation, xorigin, yorigin);
}

void SequenceEvalNode_InitPrototype(SequenceEvalNode* node) {
  const std::vector<QVObjectBase::NativeProperty>& p = Properties();
  Sequence_AttachPrototype(
      node, {&s_Prototype, "SequenceEvalNode", "SequenceEvalNodePrototype", p.data(), static_cast<int32_t>(p.size())});
}

// Lists the nodes in sibling order; a null first gives an array of no elements.
void SequenceEvalNode_SetListValue(RValue* out, SequenceEvalNode* first) {
  std::vector<QVObjectBase*> nodes;
  for (SequenceEvalNode* n = first; n != nullptr; n = n->nextSibling) nodes.push_back(n);
  Sequence_SetStructArray(out, nodes.data(), static_cast<int32_t>(nodes.size()));
}

void SequenceEvalNode_ReadList(RValue* out, SequenceEvalNode* first, int32_t argc, RValue** args) {
  const int64_t index = Sequence_AccessIndex(argc, args, 0);
  if (index == ARRAY_INDEX_NONE) return SequenceEvalNode_SetListValue(out, first);
  int32_t count = 0;
  SequenceEvalNode* at = nullptr;
  // Does not stop at the match, because count must end as the list's full length for the error
  // message. Index 5 in a list of three finds nothing and reports 5 of 3; a negative index never
  // matches.
  for (SequenceEvalNode* n = first; n != nullptr; n = n->nextSibling, ++count)
    if (count == index) at = n;
  if (at == nullptr) {
    QVError("trying to access index %d from an array with %d elements", static_cast<int32_t>(index), count);
    return;
  }
  // Released only once the node is found, so a bad index leaves out as it was.
  FreeRValue(out);
  Sequence_SetStruct(out, at);
}
