/*
 * Composes a track node's matrix onto the world transform, restores it afterwards, and works out
 * the packed colour and alpha that the node gives its element.
 */
#include "Files/Room/Room_NodeDraw.h"

#include <cstring>

#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Platform/Matrix.h"

void PushWorldTransform(float* saved, const float* local) {
  std::memcpy(saved, g_MatrixBlock.m[kMatrixWorld], 16 * sizeof(float));
  float m[16];
  MatrixMultiply(m, local, saved);
  Graphics::SetMatrix(kMatrixWorld, m);
}

void PopWorldTransform(const float* saved) { Graphics::SetMatrix(kMatrixWorld, saved); }

NodeColourValue NodeColour(uint32_t blend, float alpha, const SequenceEvalNode* node) {
  uint32_t colour = 0;
  for (int32_t k = 0; k < 3; ++k) {
    // Multiply and add are summed before scaling: a channel of 200 under 0.5 and 0.25 becomes 150.
    const float v = static_cast<float>((blend >> (8 * k)) & 0xFFu) * (node->colormultiply[k] + node->coloradd[k]);
    colour |= static_cast<uint32_t>(NodeValueTruncated(v, 0, 255)) << (8 * k);
  }
  float a = alpha * (node->colormultiply[3] + node->coloradd[3]);
  if (a > 1.0f) a = 1.0f;
  return {colour, a};
}
