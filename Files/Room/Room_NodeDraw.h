#pragma once
// What the drawing of a sequence's tracks shares, whichever file draws the
// track: the node's matrix on the world transform, the node's colour over
// the element's, and the clip-mask depth. Main thread only, inside the draw pass.
#include <cstdint>

class SequenceEvalNode;

// Saves the world matrix into saved and sets world = local x saved (row
// vectors); PopWorldTransform puts the saved one back.
void PushWorldTransform(float* saved, const float* local);
void PopWorldTransform(const float* saved);

// v truncated toward zero within low..high; a NaN gives low.
inline int32_t NodeValueTruncated(float v, int32_t low, int32_t high) {
  if (!(v >= static_cast<float>(low))) return low;
  if (v >= static_cast<float>(high)) return high;
  return static_cast<int32_t>(v);
}

// The element's blend (0xBBGGRR) and alpha under a node's colour multiply
// plus add: channels clamped to 0..255 and truncated, alpha at most 1.
struct NodeColourValue {
  uint32_t colour;
  float alpha;
};
NodeColourValue NodeColour(uint32_t blend, float alpha, const SequenceEvalNode* node);

// Clip masks being drawn (0 outside sequence drawing): the stencil value
// outside the innermost mask.
extern int32_t g_ClipMaskDepth;
