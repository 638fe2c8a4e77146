#pragma once
// Text blocks: a text laid out in a frame (font, colour and alpha,
// alignment, wrapping, spacings) drawn at the local origin of the world
// matrix, for text layer elements and the text tracks of sequences. Wrapped
// text that overflows its frame is clipped to it through the stencil, unless
// a clip mask already owns the stencil. Main thread only, inside the draw pass.
#include <cstdint>

struct CLayer;
struct CLayerElement;
struct CLayerTextElement;
struct CLayerSequenceElement;
class CSequence;
class SequenceEvalNode;
class SequenceTrack;
struct TextEffects;

// Nine render-state values in this order: stencil reference (30), enable
// (25), comparison (29), pass action (28), colour write mask (24), depth
// write (4), alpha-test enable (5), reference (10), comparison (11).
// kStencilStateKeep leaves a state unchanged.
constexpr uint32_t kStencilStateKeep = 0xCAFEBABEu;
struct StencilStateRecord {
  uint32_t values[9];
};
extern const int32_t kStencilRecordStates[9];
void ApplyStencilRecord(const StencilStateRecord& record);

// The clip levels of the text blocks being drawn (0 outside them).
int32_t TextClipQueue_Count();

struct TextBlockArgs {
  const char* text;
  int32_t fontIndex;
  uint32_t colour;  // 0xBBGGRR
  uint32_t alignment;  // horizontal in the low byte, vertical above it
  bool wrap;
  int32_t wrapMode;
  const TextEffects* effects;  // null: the font's own
  bool fromSequence;
  float alpha;
  int32_t frameWidth, frameHeight;
  float charSpacing, lineSpacing, paragraphSpacing;
};
void DrawTextBlock(const TextBlockArgs& args);

// The draw pass's entry for text elements (kind 9).
void DrawTextLayerElement(const float* viewArea, CLayer* layer, CLayerElement* element);
void DrawTextElement(CLayerTextElement* element);
void DrawTextTrack(CLayerSequenceElement* element, SequenceEvalNode* node, SequenceTrack* track, CSequence* sequence,
                   float head);
