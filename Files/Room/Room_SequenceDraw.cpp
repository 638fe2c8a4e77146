/*
 * Draws a sequence element by walking its tracks side by side with the evaluated nodes that hold
 * their matrices and colours. DrawSequenceElement sets up the placement and calls DrawSequence,
 * which applies the origin and hands over to DrawSequenceTracks; that dispatches on track type and
 * recurses into child tracks. A nested sequence comes back into DrawSequence with its own
 * playhead. The world matrix is shared state: each step that changes it saves the old one on its
 * stack and puts it back before returning.
 */
#include "Files/Room/Room_SequenceDraw.h"

#include <cmath>
#include <cstring>

#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_NodeDraw.h"
#include "Files/Room/Room_TextDraw.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Object.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/FrameClock.h"
#include "Platform/MathConstants.h"

namespace {

// Nested sequences entered by the current draw.
int32_t s_NestedDepth = 0;

// The datum of the key's first channel when the store holds keys of the
// expected type (a linked track may lead to another type's store).
template <typename Data>
Data* FirstDatum(const SequenceKeyframeStoreBase* store, int32_t type, int32_t index) {
  // Index can yield a position outside the store when no key covers the playhead, so the range is
  // checked here for the callers.
  if (store == nullptr || store->type != type || index < 0 || index >= store->count) return nullptr;
  KeyframeChannelMap::Slot* slot = Keyframe_GetFirstChannel(store->keys[index]);
  return slot != nullptr ? static_cast<Data*>(slot->value) : nullptr;
}

void DrawGraphicTrack(CLayer* layer, CLayerSequenceElement* element, SequenceEvalNode* node, SequenceTrack* track,
                      CSequence* sequence, float head, float last) {
  const SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(track);
  if (store == nullptr) return;
  const int32_t index = store->Index(head, sequence->m_length);
  const auto* data = FirstDatum<SequenceGraphicKeyframeData>(store, 1, index);
  if (data == nullptr) return;
  CSprite* sprite = Sprite_Get(data->spriteIndex);
  if (sprite == nullptr) return;
  const int32_t image = GraphicTrack_ImageIndex(sprite, store, index, node, sequence, head, last);
  const NodeColourValue colour = NodeColour(element->m_blend, element->m_alpha, node);
  float ox = static_cast<float>(sprite->m_xorigin), oy = static_cast<float>(sprite->m_yorigin);
  float sx = 1.0f, sy = 1.0f;
  float saved[16];
  bool reset = false;
  if (sprite->m_nineSliceSettings != nullptr && sprite->m_nineSliceSettings->enabled) {
    // The slices stretch by the sprite drawing, not by the matrix.
    const float* m = node->matrix;
    // The lengths of the matrix's first two rows are the node's scale: rows (3, 0) and (0, 2) give
    // 3 and 2. Lengths are positive, so a mirrored node keeps its flip in the matrix.
    sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    sy = std::sqrt(m[4] * m[4] + m[5] * m[5]);
    // Written as a negation so that NaN is caught too, and placed before the divisions by sx and
    // sy.
    if (!(sx > 0.0f) || !(sy > 0.0f)) return;  // collapsed: nothing to show
    if (sx < 0.999f || sx > 1.001f || sy < 0.999f || sy > 1.001f) {
      // Once the scale is out of the matrix, the origin offset must carry it: an origin of 16 at
      // scale 3 becomes 48.
      ox *= sx;
      oy *= sy;
      std::memcpy(saved, g_MatrixBlock.m[kMatrixWorld], sizeof saved);
      float w[16];
      std::memcpy(w, saved, sizeof w);
      // The world is local x parent in row vectors, so dividing its first two rows removes the
      // node's scale and leaves the parent's in place. The scale then reaches DrawExt as sx and
      // sy.
      w[0] /= sx;
      w[1] /= sx;
      w[4] /= sy;
      w[5] /= sy;
      Graphics::SetMatrix(kMatrixWorld, w);
      reset = true;
    }
  }
  // NodeColour caps alpha only from above; a negative or NaN alpha becomes 0 here.
  sprite->DrawExt(static_cast<float>(image), layer->m_xoffset + ox, layer->m_yoffset + oy, sx, sy, 0.0f, colour.colour,
                  colour.alpha > 0.0f ? colour.alpha : 0.0f);
  if (reset) Graphics::SetMatrix(kMatrixWorld, saved);
}

float Clamped(float v, float low, float high) {
  if (v < low) v = low;
  if (v > high) v = high;
  return v;
}

void DrawSequenceTrack(CLayer* layer, CLayerSequenceElement* element, SequenceEvalNode* node, SequenceTrack* track,
                       CSequence* sequence, float head, float last) {
  const SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(track);
  if (store == nullptr) return;
  const int32_t index = store->Index(head, sequence->m_length);
  const auto* data = FirstDatum<SequenceSequenceKeyframeData>(store, 7, index);
  if (data == nullptr) return;
  CSequence* nested = g_Sequences.Get(data->sequenceIndex);
  // A sequence inside itself, or nesting past the bound, ends here as in the evaluation.
  if (!Sequence_MayEnter(nested, s_NestedDepth)) return;
  const SequenceKeyframeBase* key = store->keys[index];
  // Key, datum and nested sequence all go on the evaluation path, and leave it when the function
  // returns.
  SequenceEvalPathScope keyEntry(key), dataEntry(data), nestedEntry(nested);
  if (!keyEntry.ok() || !dataEntry.ok() || !nestedEntry.ok()) return;
  float length = key->length;
  // A stretched key runs to the next key, or to the end of the sequence if it is the last: at
  // frame 40 of 60 it lasts 20.
  if (key->stretch)
    length = index >= store->count - 1 ? sequence->m_length - key->frame : store->keys[index + 1]->frame - key->frame;
  const float whole = std::trunc(head);
  // The end is exclusive. A key at 10 with length 20 shows from frame 10 up to, but not including,
  // 30; a NaN playhead shows nothing.
  if (!(whole >= key->frame) || whole >= key->frame + length) return;
  const float lastFrame = key->frame + length - 1.0f;
  // Both positions become offsets from the key's start, held to its last whole frame. For the key
  // at 10 with length 20, a head of 29.6 is clamped to 29 and gives 19.
  float nestedHead = Clamped(head, key->frame, lastFrame) - key->frame;
  float nestedLast = Clamped(last, key->frame, lastFrame) - key->frame;
  float factor = 1.0f;
  if (sequence->m_playbackSpeed != 0.0f) {
    factor = nested->m_playbackSpeed;
    // With type 0 the two speeds form a ratio: 30 nested in 60 gives 0.5, so offset 19 becomes 9.5
    // in the nested sequence.
    if (sequence->m_playbackSpeedType == 0) factor /= sequence->m_playbackSpeed;
    if ((node->overrideFlags & kEvalNodeImageSpeed) != 0) factor *= node->imagespeed;
  }
  nestedHead *= factor;
  nestedLast *= factor;
  float direction = last > head ? -1.0f : 1.0f;
  SequenceDraw_WrapNestedHead(nested->m_loopmode, nested->m_length, &nestedHead, &direction);
  ++s_NestedDepth;
  // Flag 1 keeps the nested sequence's own origin from being applied. Its nodes are the children
  // of this track's node. The depth is raised only around this call, with no return in between.
  DrawSequence(layer, element, node->firstChild, nested, 1, nestedHead, nestedLast, direction);
  --s_NestedDepth;
}

}  // namespace

int32_t GraphicTrack_ImageIndex(const CSprite* sprite, const SequenceKeyframeStoreBase* store, int32_t index,
                                const SequenceEvalNode* node, const CSequence* sequence, float head, float last) {
  const int32_t frames = sprite->m_frameCount;
  if (frames <= 1 || store == nullptr || index < 0 || index >= store->count) return 0;
  const SequenceKeyframeBase* key = store->keys[index];
  const float length = store->Length(index, sequence->m_length);
  // Time since the key began, later scaled from the sequence's frames to the sprite's: 8 frames
  // in, a sprite at 15 under a sequence at 60 is at 2.
  float t = Clamped(head, key->frame, key->frame + length) - key->frame;
  // A sequence standing still (speed 0) keeps the sprite's own rate.
  const float own = sequence->m_playbackSpeed;
  double factor = 1.0;
  if (const CSequence* spriteSequence = sprite->m_sequence) {
    if (own != 0.0f)
      factor = spriteSequence->m_playbackSpeedType == 0
                   ? static_cast<double>(spriteSequence->m_playbackSpeed) / own
                   : spriteSequence->m_playbackSpeed * (Timing_GetGameSpeed() / own);
  } else if (sprite->m_playbackSpeed != 0.0f) {
    if (sprite->m_playbackSpeedType != 0) factor = sprite->m_playbackSpeed;
    else if (own != 0.0f) factor = static_cast<double>(sprite->m_playbackSpeed) / own;
  }
  const auto f = static_cast<float>(factor);
  t *= f;
  if ((node->overrideFlags & kEvalNodeImageSpeed) != 0 && node->imagePosition >= 0.0f) t = node->imagePosition * f;
  // A set image index wins over the timing above. It is clamped to the sprite, so 7.9 with 4
  // frames gives 3.
  if ((node->overrideFlags & kEvalNodeImageIndex) != 0) return NodeValueTruncated(node->imageindex, 0, frames - 1);
  if (const CSequence* spriteSequence = sprite->m_sequence) {
    float direction = last > head ? -1.0f : 1.0f;
    bool ended = false, wrapped = false;
    Sequence_WrapPlayhead(spriteSequence, &t, &direction, &ended, &wrapped);
    SequenceTrack* first = spriteSequence->m_firstTrack;
    if (first == nullptr || first->m_type != TRACK_TYPE_SPRITE_FRAMES) return 0;
    const SequenceKeyframeStoreBase* frameStore = first->GetKeyframeStore();
    if (frameStore == nullptr) return 0;
    const auto* datum =
        FirstDatum<SequenceSpriteFramesKeyframeData>(frameStore, 13, frameStore->Index(t, spriteSequence->m_length));
    // Gives -1, not 0, when the sprite's own frame track has no key at this time.
    return datum != nullptr ? datum->imageIndex : -1;
  }
  if (!std::isfinite(t)) return 0;
  // The remainder is taken before the cast, as a large t would not fit an int32. It keeps the sign
  // of t, so with 4 frames -1.5 gives -1, which the next line turns into 3.
  auto i = static_cast<int32_t>(std::fmod(static_cast<double>(std::trunc(t)), frames));
  if (i < 0) i += frames;
  return i;
}

void SequenceDraw_WrapNestedHead(int32_t loopMode, float length, float* head, float* direction) {
  const double n = length;
  double h = *head;
  switch (loopMode) {
    case 0: h = h <= 0.0 ? 0.0 : (h < n ? h : n); break;
    case 1:
      // The inner remainder may be negative, and adding n and reducing again brings it into range:
      // with n 10, -3 becomes 7 and 12 becomes 2.
      if (!(h >= 0.0 && h < n) && n > 0.0) h = std::fmod(std::fmod(h, n) + n, n);
      break;
    case 2: {
      if (h >= 0.0 && h < n) break;
      if (!(n > 0.0)) {  // no span to reflect in
        h = 0.0;
        *direction = 1.0f;
        break;
      }
      h = std::fabs(h);
      // Odd passes run backwards. With n 10, a head of 13 is in pass 1 and reflects to 7 with
      // direction -1, while 23 is in pass 2 and gives 3 going forwards.
      const double passes = std::trunc(h / n);
      h = std::fmod(h, n);
      if (std::fmod(passes, 2.0) != 0.0) {
        h = n - h;
        *direction = -1.0f;
      } else {
        *direction = 1.0f;
      }
      break;
    }
    default: break;
  }
  *head = static_cast<float>(h);
}

void DrawSequenceTracks(CLayer* layer, CLayerSequenceElement* element, SequenceEvalNode* node, SequenceTrack* track,
                        CSequence* sequence, float head, float last, float direction) {
  if (sequence == nullptr) return;
  for (; track != nullptr; track = track->m_next) {
    const int32_t type = track->m_type;
    const bool noNode = TrackType_IsParameter(type) || track->HasAttribute(TrackAttribute::kDisabled);
    // Parameter and disabled tracks have no node, so the node must not advance. Hidden ones do
    // have a node and step over it. Mixing the two up would draw the following tracks with their
    // neighbours' matrices.
    if (noNode) continue;
    if (track->HasAttribute(TrackAttribute::kHidden)) {
      if (node != nullptr) node = node->nextSibling;
      continue;
    }
    {
      SequenceEvalPathScope entry(track);
      // Mask and subject tracks are passed over here, yet still use up their node below.
      if (entry.ok() && type != TRACK_TYPE_CLIP_MASK_MASK && type != TRACK_TYPE_CLIP_MASK_SUBJECT && node != nullptr) {
        float saved[16];
        PushWorldTransform(saved, node->matrix);
        switch (type) {
          case TRACK_TYPE_GRAPHIC: DrawGraphicTrack(layer, element, node, track, sequence, head, last); break;
          case TRACK_TYPE_SEQUENCE: DrawSequenceTrack(layer, element, node, track, sequence, head, last); break;
          case TRACK_TYPE_CLIP_MASK:
            DrawClipMaskTrack(layer, element, node, track, sequence, head, last, direction);
            break;
          case TRACK_TYPE_INSTANCE: DrawInstanceTrack(element, track, sequence, head); break;
          case TRACK_TYPE_TEXT: DrawTextTrack(element, node, track, sequence, head); break;
          case TRACK_TYPE_PARTICLE: DrawParticleTrack(element, node, track); break;
          default: break;
        }
        // Children are drawn before the pop, so their matrices build on this track's.
        if (track->m_firstChild != nullptr)
          DrawSequenceTracks(layer, element, node->firstChild, track->m_firstChild, sequence, head, last, direction);
        PopWorldTransform(saved);
      }
    }
    if (node != nullptr) node = node->nextSibling;
  }
}

void DrawSequence(CLayer* layer, CLayerSequenceElement* element, SequenceEvalNode* node, CSequence* sequence,
                  uint32_t flags, float head, float last, float direction) {
  if (sequence == nullptr) return;
  const bool origin = (flags & 1u) == 0 && (sequence->m_xorigin != 0.0f || sequence->m_yorigin != 0.0f);
  float saved[16];
  if (origin) {
    // Moves the sequence's origin to zero: with origin (32, 16), the point (32, 16) lands on (0,
    // 0).
    float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -sequence->m_xorigin, -sequence->m_yorigin, 0, 1};
    PushWorldTransform(saved, t);
  }
  DrawSequenceTracks(layer, element, node, sequence->m_firstTrack, sequence, head, last, direction);
  if (origin) PopWorldTransform(saved);
}

void DrawSequenceElement(CLayer* layer, CLayerSequenceElement* element) {
  if (layer == nullptr || element == nullptr) return;
  // The layer walk has already brought a moved element's nodes up to date.
  SequenceInstance* instance = SequenceInstance_Get(element->m_instanceIndex);
  if (instance == nullptr || instance->m_activeTracks == nullptr) return;
  CSequence* sequence = g_Sequences.Get(instance->m_sequenceIndex);
  if (sequence == nullptr) return;
  const bool placed = element->m_x != 0.0f || element->m_y != 0.0f || element->m_angle != 0.0f ||
                      element->m_xScale != 1.0f || element->m_yScale != 1.0f;
  float saved[16];
  if (placed) {
    const float c = std::cos(element->m_angle * kDegToRadF), s = std::sin(element->m_angle * kDegToRadF);
    const float xs = element->m_xScale, ys = element->m_yScale;
    // Scales, rotates, then translates, with the position in the last row. At scale 2, angle 90
    // and position (100, 50), the point (1, 0) goes to (100, 48).
    const float m[16] = {xs * c, -xs * s, 0, 0, ys * s, ys * c, 0, 0, 0, 0, 1, 0, element->m_x, element->m_y, 0, 1};
    PushWorldTransform(saved, m);
  }
  {
    // The outer sequence goes on the path before its tracks are drawn, so that a nested track
    // leading back to it can be recognised.
    SequenceEvalPathScope entry(sequence);
    if (entry.ok())
      DrawSequence(layer, element, instance->m_activeTracks, sequence, 0, instance->m_headPosition,
                   instance->m_lastHeadPosition, instance->m_headDirection);
  }
  if (placed) PopWorldTransform(saved);
}

void DrawSequenceLayerElement(const float*, CLayer* layer, CLayerElement* element) {
  // The cast is unchecked, so callers must pass sequence elements only.
  DrawSequenceElement(layer, static_cast<CLayerSequenceElement*>(element));
}
