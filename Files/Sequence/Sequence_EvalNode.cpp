#include "Files/Sequence/Sequence_EvalNode.h"

#include <cstring>

#include "Files/ScriptObject/GC_State.h"
#include "Files/Sequence/Sequence_Track.h"

SequenceEvalNode::SequenceEvalNode() : SequenceObjectBase(OBJECT_KIND_EVALUATED_TRACK, "SequenceEvalNode") {
  std::memset(&kind, 0, sizeof(kind));
  textEffects = new TextEffects();
}

SequenceEvalNode::~SequenceEvalNode() { delete textEffects; }

bool SequenceEvalNode::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  if (track != nullptr) GC_AddToMarkList(track, false);
  if (nextSibling != nullptr) GC_AddToMarkList(nextSibling, false);
  if (firstChild != nullptr) GC_AddToMarkList(firstChild, false);
  return true;
}
