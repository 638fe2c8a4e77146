#pragma once
// The evaluation node: what one evaluated track stands for in one sequence
// instance at the head the last evaluation used. Track evaluation fills it,
// scripts read and override it through the instance's "activeTracks", and
// the room draw reads it. Nodes form a tree mirroring the evaluated tracks
// (nextSibling on one level, firstChild for the level below). Main thread only.
#include <cstdint>

#include "Files/Sequence/Sequence_Class.h"

class SequenceTrack;
class CSequence;

// The text effect values of a node (colours packed 0xAABBGGRR, each with
// its own alpha).
struct TextEffects {
  uint8_t effectsEnabled = 0;
  float thickness = 0.0f;
  uint32_t coreColour = 0xFFFFFFFFu;
  float coreAlpha = 1.0f;
  uint8_t glowEnabled = 0;
  float glowStart = 0.0f;
  float glowEnd = 32.0f;
  uint32_t glowColour = 0xFFFFFFFFu;
  float glowAlpha = 1.0f;
  uint8_t outlineEnabled = 0;
  float outlineDist = 1.0f;
  uint32_t outlineColour = 0xFF000000u;
  float outlineAlpha = 1.0f;
  uint8_t dropShadowEnabled = 0;
  float shadowSoftness = 0.0f;
  float shadowOffsetX = 0.0f;
  float shadowOffsetY = 0.0f;
  uint32_t shadowColour = 0xFF000000u;
  float shadowAlpha = 1.0f;
};

// overrideFlags bits.
constexpr uint8_t kEvalNodeScriptXOrigin = 1;
constexpr uint8_t kEvalNodeScriptYOrigin = 2;
constexpr uint8_t kEvalNodeImageSpeed = 4;
constexpr uint8_t kEvalNodeImageIndex = 8;

class SequenceEvalNode : public SequenceObjectBase {
 public:
  SequenceEvalNode();
  ~SequenceEvalNode() override;
  // Its track, its links and the nested sequence it shows.
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  // matrix = T(-origin) x S(scale) x R(rotation) x T(position).
  void RebuildMatrix();

  SequenceTrack* track = nullptr;  // rewritten on every evaluation
  float matrix[16] = {};  // local transform, row-major, row vectors
  float lastHeadPosition = -1.0f;  // the head of the last parameter pass
  uint8_t overrideFlags = 0;
  uint64_t heldChannels = 0;  // kinds held by apply-once tracks (bits 0-31)
  uint64_t setChannels = 0;  // bit k: the node holds a value for kind k
  float posx = 0.0f;
  float posy = 0.0f;
  float rotation = 0.0f;  // degrees
  float scalex = 1.0f;
  float scaley = 1.0f;
  float colormultiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // red, green, blue, alpha
  float coloradd[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float xorigin = 0.0f;
  float yorigin = 0.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  float falloffRef = 100.0f;
  float falloffMax = 10000.0f;
  float falloffFactor = 1.0f;
  float imageindex = 0.0f;
  float imagespeed = 1.0f;
  float imagePosition = 0.0f;  // -1 when there is none
  TextEffects* textEffects = nullptr;  // owned, made with the node
  // Per-kind values, one area shared by the track kinds.
  union {
    int32_t spriteIndex;  // graphic track
    struct {
      int32_t emitterIndex;
      int32_t soundIndex;  // the playing voice
    } audio;
    int32_t instanceID;  // instance track
    int32_t particleSystemID;  // particle track
    struct {
      CSequence* sequence;
      int32_t sequenceID;
    } nested;  // sequence track
    struct {
      float frameSizeX;
      float frameSizeY;
      float characterSpacing;
      float lineSpacing;
      float paragraphSpacing;
    } text;  // text track
  } kind = {};
  SequenceEvalNode* nextSibling = nullptr;
  SequenceEvalNode* parent = nullptr;  // set only under another node
  SequenceEvalNode* firstChild = nullptr;
  // The change counter just before the last parameter pass: an edit of the
  // track's parameters after it asks for a new pass at the same head.
  int64_t evaluatedSerial = 0;
};

// Gives a node the shared prototype of its script properties.
void SequenceEvalNode_InitPrototype(SequenceEvalNode* node);
// The nodes of a list in order, as struct values.
void SequenceEvalNode_SetListValue(RValue* out, SequenceEvalNode* first);
// A getter of a node list that takes an index (argument 0): the whole list
// without one, that node with one; an index out of range is an error.
void SequenceEvalNode_ReadList(RValue* out, SequenceEvalNode* first, int32_t argc, RValue** args);
