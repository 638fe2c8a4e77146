// Clip-mask tracks: the mask raises the stencil by one where its texels are
// not transparent, the subject draws where the raised value is found, and
// the mask drawn again lowers it back. Each level keeps the render states
// it found and puts them back for its subject and on return, so a mask
// nested in another's subject leaves the outer subject drawing visibly.
#include <cstdint>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Room/Room_NodeDraw.h"
#include "Files/Room/Room_SequenceDraw.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Object.h"
#include "Files/Sequence/Sequence_Track.h"

int32_t g_ClipMaskDepth = 0;

namespace {

// Stencil comparison and actions in the device's numbering.
constexpr uint32_t kCompareEqual = 3, kCompareGreater = 5;
constexpr uint32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;

// The states a mask pass changes, in the order they are put back.
constexpr int32_t kSavedStates[] = {RS_COLORWRITEENABLE, RS_ZWRITEENABLE, RS_ALPHATESTENABLE,
                                    RS_ALPHAREF,         RS_ALPHAFUNC,    RS_STENCILENABLE,
                                    RS_STENCILFUNC,      RS_STENCILREF,   RS_STENCILPASS};
constexpr int32_t kDrawStateCount = 5;  // the first five: what a subject needs to be seen
constexpr int32_t kSavedCount = sizeof kSavedStates / sizeof kSavedStates[0];

struct SavedStates {
  uint32_t values[kSavedCount];
  void Take() {
    for (int32_t i = 0; i < kSavedCount; ++i) values[i] = RenderStateManager::GetRenderState(kSavedStates[i]);
  }
  void Restore(int32_t count) const {
    for (int32_t i = 0; i < count; ++i) RenderStateManager::SetRenderState(kSavedStates[i], values[i]);
  }
};

void MaskStates() {
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 0);
  RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
  RenderStateManager::SetRenderState(RS_ALPHATESTENABLE, 1);
  RenderStateManager::SetRenderState(RS_ALPHAREF, 0);
  RenderStateManager::SetRenderState(RS_ALPHAFUNC, kCompareGreater);
}

// The part's own node only leads to its children: its matrix is not applied.
void DrawPart(CLayer* layer, CLayerSequenceElement* element, SequenceEvalNode* node, SequenceTrack* part,
              CSequence* sequence, float head, float last, float direction) {
  SequenceEvalPathScope entry(part);
  if (entry.ok())
    DrawSequenceTracks(layer, element, node->firstChild, part->m_firstChild, sequence, head, last, direction);
}

}  // namespace

void DrawClipMaskTrack(CLayer* layer, CLayerSequenceElement* element, SequenceEvalNode* node, SequenceTrack* track,
                       CSequence* sequence, float head, float last, float direction) {
  SequenceTrack *mask = nullptr, *subject = nullptr;
  SequenceEvalNode *maskNode = nullptr, *subjectNode = nullptr;
  SequenceEvalNode* child = node->firstChild;
  for (SequenceTrack* t = track->m_firstChild;
       t != nullptr && child != nullptr && (mask == nullptr || subject == nullptr);
       t = t->m_next, child = child->nextSibling) {
    if (t->m_type == TRACK_TYPE_CLIP_MASK_MASK && mask == nullptr) {
      mask = t;
      maskNode = child;
    } else if (t->m_type == TRACK_TYPE_CLIP_MASK_SUBJECT && subject == nullptr) {
      subject = t;
      subjectNode = child;
    }
  }
  // Without both parts there is nothing to clip or to clip by.
  if (mask == nullptr || subject == nullptr) return;
  const int32_t d = g_ClipMaskDepth;
  SavedStates saved;
  saved.Take();
  // Pending vertices draw under the states they were made under: every
  // change of pass flushes them first.
  Graphics::FlushBatch();
  if (d == 0) RenderStateManager::PushState();
  // Mask pass: d becomes d + 1 under every opaque mask texel.
  RenderStateManager::SetRenderState(RS_ALPHATESTENABLE, 1);
  RenderStateManager::SetRenderState(RS_ALPHAREF, 0);
  RenderStateManager::SetRenderState(RS_ALPHAFUNC, kCompareGreater);
  RenderStateManager::SetRenderState(RS_STENCILENABLE, 1);
  RenderStateManager::SetRenderState(RS_STENCILFUNC, kCompareEqual);
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 0);
  RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
  RenderStateManager::SetRenderState(RS_STENCILREF, static_cast<uint32_t>(d));
  RenderStateManager::SetRenderState(RS_STENCILPASS, kStencilIncrement);
  // The depth stays d + 1 through all three passes: a mask inside the
  // subject starts from the level this one's area holds, and text inside
  // it leaves the stencil alone.
  g_ClipMaskDepth = d + 1;
  DrawPart(layer, element, maskNode, mask, sequence, head, last, direction);
  // Subject pass, seen where the stencil holds d + 1.
  Graphics::FlushBatch();
  saved.Restore(kDrawStateCount);
  RenderStateManager::SetRenderState(RS_STENCILREF, static_cast<uint32_t>(d + 1));
  RenderStateManager::SetRenderState(RS_STENCILPASS, kStencilKeep);
  DrawPart(layer, element, subjectNode, subject, sequence, head, last, direction);
  // Undo pass: d + 1 goes back to d under the mask.
  Graphics::FlushBatch();
  RenderStateManager::SetRenderState(RS_STENCILFUNC, kCompareEqual);
  RenderStateManager::SetRenderState(RS_STENCILREF, static_cast<uint32_t>(d + 1));
  RenderStateManager::SetRenderState(RS_STENCILPASS, kStencilDecrement);
  MaskStates();
  DrawPart(layer, element, maskNode, mask, sequence, head, last, direction);
  g_ClipMaskDepth = d;
  Graphics::FlushBatch();
  if (d == 0) RenderStateManager::PopState(false);
  else saved.Restore(kSavedCount);
}
