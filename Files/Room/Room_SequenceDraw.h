#pragma once
// Sequence elements of a layer drawn from their instance's evaluation nodes:
// the element placed in the room, the track tree walked beside the node tree
// with every node's matrix on the world transform, graphic tracks, nested
// sequences, instance and particle tracks, and clip masks through the
// stencil (Room_ClipMaskDraw.cpp). Text tracks are drawn by Room_TextDraw.
// No state survives a call: the world matrix and g_SequenceEvalPath are
// back as they were on return. Main thread only, inside the draw pass.
#include <cstdint>

#include "Files/Sequence/Sequence_Object.h"

struct CLayer;
struct CLayerElement;
struct CLayerSequenceElement;
class CSequence;
class CSprite;
class SequenceEvalNode;
class SequenceKeyframeStoreBase;
class SequenceTrack;

// The draw pass's entry for sequence elements (kind 8).
void DrawSequenceLayerElement(const float* viewArea, CLayer* layer, CLayerElement* element);
void DrawSequenceElement(CLayer* layer, CLayerSequenceElement* element);
// flags bit 0: the sequence's origin is not applied (a nested sequence).
void DrawSequence(CLayer* layer, CLayerSequenceElement* element, SequenceEvalNode* node, CSequence* sequence,
                  uint32_t flags, float head, float last, float direction);
void DrawSequenceTracks(CLayer* layer, CLayerSequenceElement* element, SequenceEvalNode* node, SequenceTrack* track,
                        CSequence* sequence, float head, float last, float direction);

// The frame a graphic track shows of the sprite for key `index` of its
// store at the head (the sprite's own sequence or speed against the
// sequence's, or the node's script overrides).
int32_t GraphicTrack_ImageIndex(const CSprite* sprite, const SequenceKeyframeStoreBase* store, int32_t index,
                                const SequenceEvalNode* node, const CSequence* sequence, float head, float last);
// A nested sequence's head brought onto its timeline by its loop mode (0
// once, 1 loop, 2 ping-pong) and length; direction is set by ping-pong.
void SequenceDraw_WrapNestedHead(int32_t loopMode, float length, float* head, float* direction);

void DrawClipMaskTrack(CLayer* layer, CLayerSequenceElement* element, SequenceEvalNode* node, SequenceTrack* track,
                       CSequence* sequence, float head, float last, float direction);

// Instance tracks draw the instances the sequence made for the keyframe at
// the head, in room coordinates; particle tracks their system in the node's.
void DrawInstanceTrack(CLayerSequenceElement* element, SequenceTrack* track, CSequence* sequence, float head);
void DrawParticleTrack(CLayerSequenceElement* element, SequenceEvalNode* node, SequenceTrack* track);
