// The track walk, the parameter pass, and the graphic, text and sequence
// tracks.
#include "Files/Sequence/Sequence_Evaluate.h"

#include <cmath>

#include "Files/Font/Font_Text.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Events.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_ParameterKinds.h"
#include "Files/Sequence/Sequence_Sampled.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/FrameClock.h"
#include "Platform/Matrix.h"

namespace {

// Kind numbers index kSequenceParameterKindTable and also pick the bit of a kind in setChannels
// and heldChannels. The ones named here need handling of their own in the parameter pass.
constexpr int32_t kOriginKind = 16;
constexpr int32_t kImageSpeedKind = 17;
constexpr int32_t kImageIndexKind = 18;
constexpr int32_t kFirstAudioEffectKind = 34;
// Only kinds 0 to 31 can stay held from one pass to the next. An apply-once track of kind 32 or 33
// is read again on every pass, because its bit is masked off before heldChannels is stored.
constexpr uint64_t kHeldKinds = 0xFFFFFFFFull;
// Bits 24 to 33: all bits below 34 less all bits below 24.
constexpr uint64_t kTextEffectKinds = ((uint64_t{1} << 34) - 1) & ~((uint64_t{1} << 24) - 1);

bool Enabled(const SequenceTrack* track) { return !track->HasAttribute(TrackAttribute::kDisabled); }

// The last track of the link chain, with the store rule's bound.
SequenceTrack* LastLinked(SequenceTrack* track) {
  // The walk ends at a track without a link, on a link back to the starting track, or after 64
  // steps, so a loop further down the chain ends too. With A linked to B and B linked to A, the
  // answer for A is B.
  constexpr int32_t kLongestChain = 64;
  SequenceTrack* at = track;
  for (int32_t step = 0; step < kLongestChain; ++step) {
    SequenceTrack* next = at->LinkedTrack();
    if (next == nullptr || next == track) break;
    at = next;
  }
  return at;
}

// The first channel's datum of the key at t, as D; null when none.
template <typename D>
D* DatumAt(SequenceTrack* track, float t, float length, SequenceKeyframeBase** keyOut = nullptr) {
  SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(track);
  if (store == nullptr) return nullptr;
  SequenceKeyframeBase* key = store->At(t, length);
  if (key == nullptr) return nullptr;
  // The key is handed out as soon as it is found, so keyOut may be set although the result is null
  // for a missing channel or a datum of another type.
  if (keyOut != nullptr) *keyOut = key;
  const KeyframeChannelMap::Slot* first = Keyframe_GetFirstChannel(key);
  return first != nullptr ? dynamic_cast<D*>(first->value) : nullptr;
}

// A child whose track type does not match the table's entry for its kind is not read: the node
// keeps its value and the kind's set bit stays off.
bool TypeFits(ParameterTrackType wanted, int32_t type) {
  switch (wanted) {
    case ParameterTrackType::kSampled: return TrackType_IsSampled(type);
    case ParameterTrackType::kReal: return type == TRACK_TYPE_REAL;
    case ParameterTrackType::kColour: return type == TRACK_TYPE_COLOUR;
    case ParameterTrackType::kAudioEffect: return type == TRACK_TYPE_AUDIO_EFFECT;
    default: return false;
  }
}

// A packed colour from a sampled track: a colour track's own, a number as it is.
bool LinkedColour(SequenceTrack* track, uint32_t* out, float t, float length) {
  SequenceTrack* last = LastLinked(track);
  // A colour track is read as an integer here. Going through SequenceTrack_EvaluateLinked would
  // squeeze it into a float with 24 significant bits, and 0xFF000001 would come back as
  // 0xFF000000.
  if (last->m_type == TRACK_TYPE_COLOUR) return static_cast<SequenceColourTrack*>(last)->Evaluate(out, t, length);
  float v = 0.0f;
  // The number goes through a signed 64-bit integer because converting a negative float straight
  // to an unsigned type is undefined. This way -1 becomes 0xFFFFFFFF.
  if (!SequenceTrack_EvaluateLinked(track, 0, &v, t, length)) return false;
  *out = static_cast<uint32_t>(static_cast<int64_t>(v));
  return true;
}

// The lowest byte comes first, so 0xFF0000FF gives red 1, green 0, blue 0 and alpha 1.
void Split(uint32_t packed, float* rgba) {
  for (int32_t c = 0; c < 4; ++c) rgba[c] = static_cast<float>((packed >> (8 * c)) & 0xFFu) / 255.0f;
}

// Writes the child's value at t into the fields the kind's table entry points at. A float channel
// without a value keeps what the node already held, which is why nodes must survive between
// evaluations.
void ReadKind(const SequenceParameterKind& kind, SequenceTrack* child, SequenceEvalNode* node, float t, float length) {
  switch (kind.value) {
    case ParameterValue::kFloats:
      for (int32_t c = 0; c < kind.channels; ++c)
        if (float* field = kind.field(node, c)) SequenceTrack_EvaluateLinked(child, c, field, t, length);
      return;
    case ParameterValue::kSplitColour: {
      // The result of LinkedColour is ignored, so packed starts as the kind's initial colour and
      // Split has a defined colour to work on even when the track gives none.
      uint32_t packed = kind.initialColour;
      LinkedColour(child, &packed, t, length);
      Split(packed, kind.field(node, 0));
      return;
    }
    case ParameterValue::kPackedColour: {
      uint32_t* colour = kind.packed(node);
      float* alpha = kind.field(node, 0);
      if (colour == nullptr || alpha == nullptr) return;
      // The alpha field follows the top byte, and only when the track gave a colour: 0x80FFFFFF
      // sets alpha to 128 / 255, about 0.5.
      if (LinkedColour(child, colour, t, length)) *alpha = static_cast<float>(*colour >> 24) / 255.0f;
      return;
    }
    // Audio effects do not come this way; the parameter pass hands them to
    // Sequence_EvaluateAudioEffectKind before it would call ReadKind.
    case ParameterValue::kAudioEffect: return;
  }
}

// How far the image of the node's track has moved since its key began.
void ImagePosition(SequenceTrack* child, SequenceEvalNode* node, float t, float length) {
  // Set before the checks so that each early return leaves "none". A pass without an image speed
  // track does not come here and leaves an old value standing, so readers must test
  // kEvalNodeImageSpeed first.
  node->imagePosition = -1.0f;
  SequenceTrack* owner = node->track;
  if (owner == nullptr || (owner->m_type != TRACK_TYPE_GRAPHIC && owner->m_type != TRACK_TYPE_INSTANCE)) return;
  SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(owner);
  SequenceKeyframeBase* key = store != nullptr ? store->At(t, length) : nullptr;
  auto* sampled = dynamic_cast<SampledTrack*>(child);
  if (key == nullptr || sampled == nullptr) return;
  float advanced = 0.0f;
  // The image speed is integrated from the start of the owner's key, not from frame 0, so the
  // image starts over with each key.
  if (sampled->Integrate(key->frame, t, &advanced)) node->imagePosition = advanced;
}

// Merges the parent's values into a node whose own parameter pass has just run. Multiplying and
// adding are not repeatable, so this must run once per pass, and the parent must already hold its
// own merged values.
void Inherit(SequenceEvalNode* node, const SequenceEvalNode* parent) {
  const uint64_t own = node->setChannels;
  // A kind set only by the parent is copied, one set by both is combined. With gain 0.5 here and
  // 0.8 above the result is 0.4; with no gain track here it is 0.8, whatever stale gain the node
  // held.
  const uint64_t onlyParent = parent->setChannels & ~own;
  // The merged bits are stored on the node, so its children inherit from grandparents too.
  node->setChannels = own | parent->setChannels;
  auto has = [&](int32_t k) { return (node->setChannels & SequenceParameter_Bit(k)) != 0; };
  auto take = [&](int32_t k) { return (onlyParent & SequenceParameter_Bit(k)) != 0; };
  auto product = [&](int32_t k, float* mine, const float* theirs, int32_t n) {
    if (!has(k)) return;
    for (int32_t i = 0; i < n; ++i) mine[i] = take(k) ? theirs[i] : mine[i] * theirs[i];
  };
  product(10, node->colormultiply, parent->colormultiply, 4);
  // The added colour is summed rather than multiplied, and the sum is not clamped: 0.75 on both
  // levels gives 1.5.
  if (has(9))
    for (int32_t i = 0; i < 4; ++i)
      node->coloradd[i] = take(9) ? parent->coloradd[i] : node->coloradd[i] + parent->coloradd[i];
  product(5, &node->gain, &parent->gain, 1);
  product(6, &node->pitch, &parent->pitch, 1);
  product(7, &node->falloffRef, &parent->falloffRef, 1);
  product(7, &node->falloffMax, &parent->falloffMax, 1);
  product(7, &node->falloffFactor, &parent->falloffFactor, 1);
  product(kImageSpeedKind, &node->imagespeed, &parent->imagespeed, 1);
  if (has(kImageIndexKind))
    node->imageindex = take(kImageIndexKind) ? parent->imageindex : node->imageindex + parent->imageindex;
}

// The axes are tested apart, so a flagged x origin keeps its value while the y origin still takes
// the offset.
void AddOrigin(SequenceEvalNode* node, float x, float y) {
  if ((node->overrideFlags & kEvalNodeScriptXOrigin) == 0) node->xorigin += x;
  if ((node->overrideFlags & kEvalNodeScriptYOrigin) == 0) node->yorigin += y;
}

// The message keys of a sprite's own sequence that its head crossed, for
// the sprite broadcast; nothing when the node animates its image index.
void CollectSpriteMessages(const SequenceEvalStep& step, const SequenceEvalNode* node, SequenceTrack* track,
                           const CSprite* sprite) {
  const CSequence* own = sprite->m_sequence;
  if (own == nullptr || sprite->m_frameCount < 2 || (node->overrideFlags & kEvalNodeImageIndex) != 0) return;
  SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(track);
  const int32_t k = store != nullptr ? store->Index(step.t, own->m_length) : -1;
  if (k < 0) return;
  const SequenceKeyframeBase* key = store->keys[k];
  const float span = store->Length(k, own->m_length);
  // The time inside the key is held to the key's span: for a key at frame 10 lasting 20 frames, a
  // head at 35 gives 20.
  const float local = std::fmin(std::fmax(step.t, key->frame), key->frame + span) - key->frame;
  const float here = step.sequence->m_playbackSpeed;
  // A sequence standing still moves its sprites' heads as the nested rule does: one for one.
  float ratio = 1.0f;
  // Converts frames of the playing sequence into frames of the sprite's sequence. For speed type 0
  // the two speeds are divided, so 15 inside 60 gives 0.25. Otherwise the sprite's speed counts
  // per game step: game speed 60, outer speed 30 and own speed 1 give 2.
  if (here != 0.0f) {
    ratio = own->m_playbackSpeedType == 0 ? own->m_playbackSpeed / here
                                          : static_cast<float>(Timing_GetGameSpeed() / here * own->m_playbackSpeed);
  }
  float head = local * ratio;
  // The integrated image position is already measured from the key's start, so it takes the place
  // of local; adding the two would count the time twice.
  if ((node->overrideFlags & kEvalNodeImageSpeed) != 0 && node->imagePosition >= 0.0f)
    head = node->imagePosition * ratio;
  float direction = step.tPrevious > step.t ? -1.0f : 1.0f;
  bool ended = false, wrapped = false;
  Sequence_WrapPlayhead(own, &head, &direction, &ended, &wrapped);
  if (own->m_firstTrack == nullptr || own->m_firstTrack->m_type != TRACK_TYPE_SPRITE_FRAMES) return;
  CollectSpriteMessageEvents(own, step.instance->m_index, g_FramesLastSecond.load(), own->m_playbackSpeed,
                             step.direction, step.tPrevious, head);
}

void EvaluateGraphicTrack(const SequenceEvalStep& step, SequenceEvalNode* node, SequenceTrack* track, bool addOrigin) {
  // Cleared first, so a head without a key, or a key naming a sprite that does not exist, leaves
  // the node without a sprite instead of the last one shown.
  node->kind.spriteIndex = -1;
  auto* data = DatumAt<SequenceGraphicKeyframeData>(track, step.t, step.sequence->m_length);
  if (data == nullptr || !Sprite_Exists(data->spriteIndex)) return;
  const CSprite* sprite = Sprite_Get(data->spriteIndex);
  node->kind.spriteIndex = data->spriteIndex;
  if (addOrigin) AddOrigin(node, static_cast<float>(sprite->m_xorigin), static_cast<float>(sprite->m_yorigin));
  CollectSpriteMessages(step, node, track, sprite);
}

// Whether the parameters under the track changed after the node's last pass.
bool ParametersChanged(SequenceTrack* track, int64_t since) {
  // Looks at the track, its direct parameter children and their keys. Tracks further down are left
  // out because each has a node of its own that makes this test.
  if (track->HasChangedSince(since)) return true;
  for (SequenceTrack* child = track->m_firstChild; child != nullptr; child = child->m_next) {
    if (!TrackType_IsParameter(child->m_type)) continue;
    if (child->HasChangedSince(since)) return true;
    SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(child);
    if (store != nullptr && store->HasChangedSince(since)) return true;
  }
  return false;
}

// Carries what stays the same through one evaluation. Level handles one list of sibling tracks and
// recurses in two ways: straight into a track's child tracks, and through SequenceTrackPass into
// the tracks of a nested sequence.
class Walk {
 public:
  explicit Walk(SequenceInstance* instance, CLayerSequenceElement* element) : instance_(instance), element_(element) {}

  void Level(float t, float tPrevious, float direction, CSequence* sequence, SequenceEvalNode** slot,
             QVObjectBase* owner, const float* matrix, SequenceTrack* parentTrack, SequenceTrack* first, bool force);

 private:
  // The node in the slot, made when empty: its parent node is the level's
  // owner, the store goes through the slot's holder's barrier.
  SequenceEvalNode* NodeIn(SequenceEvalNode** slot, QVObjectBase* holder, QVObjectBase* owner);
  void SequenceTrackPass(const SequenceEvalStep& step, SequenceEvalNode* node, const float* world, SequenceTrack* track,
                         bool secondPass, bool force);

  SequenceInstance* instance_;
  CLayerSequenceElement* element_;
  int32_t depth_ = 0;  // nested sequences open below the played one
};

// An existing node is reused, which keeps its held values from earlier evaluations. The holder is
// the object whose field the slot is: the owner for the first node of a level, the previous
// sibling after that. The barrier has to name that object, since it is the one that gains the
// reference.
SequenceEvalNode* Walk::NodeIn(SequenceEvalNode** slot, QVObjectBase* holder, QVObjectBase* owner) {
  if (*slot != nullptr) return *slot;
  auto* node = new SequenceEvalNode();
  // On the top level the owner is the sequence instance, not a node, so parent stays null there
  // and nothing is inherited.
  if (owner != nullptr && owner->m_kind == OBJECT_KIND_EVALUATED_TRACK) {
    node->parent = static_cast<SequenceEvalNode*>(owner);
    GC_WriteBarrier(node, owner);
  }
  *slot = node;
  GC_WriteBarrier(holder, node);
  return node;
}

void Walk::Level(float t, float tPrevious, float direction, CSequence* sequence, SequenceEvalNode** slot,
                 QVObjectBase* owner, const float* matrix, SequenceTrack* parentTrack, SequenceTrack* first,
                 bool force) {
  const SequenceEvalStep step{instance_, element_, t, tPrevious, direction, sequence};
  const float length = sequence->m_length;
  QVObjectBase* slotOwner = owner;
  for (SequenceTrack* track = first; track != nullptr; track = track->m_next) {
    if (TrackType_IsParameter(track->m_type) || !Enabled(track)) continue;
    SequenceEvalPathScope onPath(track);
    SequenceEvalNode* node = NodeIn(slot, slotOwner, owner);
    // Nodes are matched by position among the enabled tracks that are not parameters. When one
    // track is disabled, the next takes over its node, so the track link is compared each time.
    if (node->track != track) {
      node->track = track;
      GC_WriteBarrier(node, track);
    }
    SequenceEvalNode* parent = node->parent;
    // A new pass is needed when the parent was re-evaluated, the head moved or a parameter was
    // edited. Otherwise the node keeps its values, including those a script wrote into it.
    const bool changed = force || node->lastHeadPosition != t || ParametersChanged(track, node->evaluatedSerial);
    if (changed) {
      // An apply-once kind may stay held only if the parent does not set it or holds it too. Were
      // it held while the parent sets it afresh, its own set bit would stay off and Inherit would
      // replace the child's value with the parent's. A node without a parent may hold any kind the
      // pass allows.
      const uint64_t inherit = parent == nullptr ? ~uint64_t{0} : parent->heldChannels | ~parent->setChannels;
      Sequence_EvaluateParameterTracks(track, node, inherit, t, length);
      node->lastHeadPosition = t;
      node->evaluatedSerial = g_SequenceChangeSerial - 1;
    }
    // These first passes come after the parameter pass and before RebuildMatrix: they add the
    // sprite, text or nested sequence origin, and the matrix begins by moving back by that origin.
    switch (track->m_type) {
      // The origin offsets go onto the origin the parameter pass just reset,
      // so a head standing still does not add them again.
      case TRACK_TYPE_GRAPHIC: EvaluateGraphicTrack(step, node, track, changed); break;
      case TRACK_TYPE_TEXT: Sequence_EvaluateTextTrack(node, track, t, length, changed); break;
      case TRACK_TYPE_SEQUENCE: SequenceTrackPass(step, node, matrix, track, false, changed); break;
      default: break;
    }
    if (changed) {
      node->RebuildMatrix();
      if (parent != nullptr) {
        // Elements 12 and 13 are the x and y translation. The parent's matrix starts by
        // subtracting its origin, so adding it here cancels that: with a parent origin of 16, a
        // child at x 0 gets 16 and ends up at the parent's position. Bit 0 of the parent track's
        // traits turns this off.
        if (parentTrack == nullptr || (parentTrack->m_traits & 1) == 0) {
          node->matrix[12] += parent->xorigin;
          node->matrix[13] += parent->yorigin;
        }
        Inherit(node, parent);
      }
    }
    float world[16];
    // Row vectors, so the node's own transform applies first and the outer one after it. This is
    // computed even for an unchanged node, because the matrix from outside may differ from the
    // last call.
    MatrixMultiply(world, node->matrix, matrix);
    // The second passes need the finished world matrix and the inherited values, so they cannot be
    // joined with the first switch.
    switch (track->m_type) {
      case TRACK_TYPE_AUDIO: Sequence_EvaluateAudioTrack(step, node, world, track); break;
      case TRACK_TYPE_SEQUENCE: SequenceTrackPass(step, node, world, track, true, changed); break;
      case TRACK_TYPE_INSTANCE: Sequence_EvaluateInstanceTrack(step, node, world, track); break;
      case TRACK_TYPE_PARTICLE: Sequence_EvaluateParticleTrack(step, node, world, track); break;
      default: break;
    }
    if (track->m_firstChild != nullptr)
      Level(t, tPrevious, direction, sequence, &node->firstChild, node, world, track, track->m_firstChild, changed);
    // The slot moves on only after a track that used a node; skipped tracks leave no gap in the
    // sibling list.
    slot = &node->nextSibling;
    slotOwner = node;
  }
}

void Walk::SequenceTrackPass(const SequenceEvalStep& step, SequenceEvalNode* node, const float* world,
                             SequenceTrack* track, bool secondPass, bool force) {
  // Both passes clear the nested sequence, and only the second sets it, so a head with no key
  // under it leaves -1 and null.
  node->kind.nested.sequenceID = -1;
  node->kind.nested.sequence = nullptr;
  SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(track);
  if (store == nullptr || store->count == 0) return;
  const CSequence* here = step.sequence;
  const float length = here->m_length;
  float speed = here->m_playbackSpeed;
  float direction = step.direction;
  // The key search gets a positive speed. Playing forwards at -2 is searched as playing backwards
  // at 2.
  if (speed < 0.0f) {
    speed = -speed;
    direction = -direction;
  }
  KeyframeRanges ranges;
  if (!store->FindKeyframesInRange(here->m_loopmode, &ranges, false, false, speed, length, step.tPrevious, step.t,
                                   direction))
    return;
  // The test for a key under the head uses the whole frame: a key at 10 lasting 5 covers a head at
  // 14.9 and no longer one at 15.
  const float whole = std::trunc(step.t);
  for (int32_t r = 0; r < 2; ++r) {
    if (ranges.start[r] == -1) continue;
    // A head running backwards gives its range downwards; the keys are the same.
    const int32_t from = std::min(ranges.start[r], ranges.end[r]);
    const int32_t to = std::max(ranges.start[r], ranges.end[r]);
    for (int32_t i = from; i <= to && i < store->count; ++i) {
      SequenceKeyframeBase* key = store->keys[i];
      const KeyframeChannelMap::Slot* first = key != nullptr ? Keyframe_GetFirstChannel(key) : nullptr;
      auto* data = first != nullptr ? dynamic_cast<SequenceSequenceKeyframeData*>(first->value) : nullptr;
      CSequence* nested = data != nullptr ? g_Sequences.Get(data->sequenceIndex) : nullptr;
      // A sequence holding itself, directly or through others, stops here.
      if (!Sequence_MayEnter(nested, depth_)) continue;
      SequenceEvalPathScope keyOnPath(key);
      SequenceEvalPathScope dataOnPath(data);
      SequenceEvalPathScope nestedOnPath(nested);
      // A scope that is not ok means the object may not be entered now, so the key is skipped
      // before anything below it is walked.
      if (!keyOnPath.ok() || !dataOnPath.ok() || !nestedOnPath.ok()) continue;
      const float start = key->frame;
      float span = key->length;
      // A stretched key lasts until the next key, the last one until the sequence ends. With keys
      // at 10 and 40 in a sequence of 60, the spans are 30 and 20.
      if (key->stretch) span = (i + 1 < store->count ? store->keys[i + 1]->frame : length) - start;
      if (!(start <= whole && whole < start + span)) continue;
      // The first pass only gathers origins, and only when the parameter pass has just reset them;
      // otherwise they would grow on every call.
      if (!secondPass) {
        if (force) AddOrigin(node, nested->m_xorigin, nested->m_yorigin);
        continue;
      }
      // If several keys cover the head, each is walked, and the node names the last one.
      node->kind.nested.sequenceID = nested->m_index;
      node->kind.nested.sequence = nested;
      GC_WriteBarrier(node, nested);
      const float local = std::fmin(std::fmax(step.t, start), start + span) - start;
      // The previous head is clamped like the current one. When the head goes from 8 to 12 over a
      // key starting at 10, the nested sequence moves from 0 to 2, without the time before the
      // key.
      const float localPrevious = std::fmin(std::fmax(step.tPrevious, start), start + span) - start;
      float ratio = 1.0f;
      // For speed type 0 the nested speed is taken relative to the outer one: 30 inside 60 gives
      // 0.5, so 10 frames into the key the nested head is at 5.
      if (here->m_playbackSpeed != 0.0f) {
        ratio = nested->m_playbackSpeed;
        if (here->m_playbackSpeedType == 0) ratio /= here->m_playbackSpeed;
      }
      float dir = step.tPrevious > step.t ? -1.0f : 1.0f;
      const float pos = Sequence_NestedPosition(nested->m_loopmode, nested->m_length, ratio * local, &dir);
      // The depth must be raised only around the recursion, since Sequence_MayEnter uses it to
      // decide how far nesting may go.
      ++depth_;
      Level(pos, ratio * localPrevious, dir, nested, &node->firstChild, node, world, track, nested->m_firstTrack,
            force);
      --depth_;
    }
  }
}

}  // namespace

float Sequence_NestedPosition(int32_t mode, float length, float pos, float* direction) {
  // A sequence of no length has one place to be.
  if (!(length > 0.0f)) return 0.0f;
  const double l = length;
  switch (mode) {
    // Mode 0 stops at the ends: with length 10, a position of 12 gives 10 and -3 gives 0.
    case 0: return pos <= 0.0f ? 0.0f : std::fmin(pos, length);
    case 1:
      if (pos >= 0.0f && pos < length) return pos;
      // The second fmod brings negative positions into range: for -3 and length 10 the steps are
      // -3, 7, 7.
      return static_cast<float>(std::fmod(std::fmod(static_cast<double>(pos), l) + l, l));
    case 2: {
      if (pos >= 0.0f && pos < length) return pos;
      double a = std::fabs(static_cast<double>(pos));
      // Mode 2 goes back and forth, and n counts the finished runs; an odd n is a run backwards.
      // With length 10, position 13 gives n = 1 and lands at 7 playing backwards, 23 gives n = 2
      // and lands at 3 playing forwards. Negative positions mirror at 0, so -3 gives 3.
      const auto n = static_cast<int64_t>(a / l);
      if (a >= l) a = std::fmod(std::fmod(a, l) + l, l);
      if ((n & 1) != 0) {
        *direction = -1.0f;
        return static_cast<float>(l - a);
      }
      *direction = 1.0f;
      return static_cast<float>(a);
    }
    default: return pos;
  }
}

bool SequenceTrack_EvaluateLinked(SequenceTrack* track, int32_t c, float* out, float t, float sequenceLength) {
  if (track == nullptr) return false;
  SequenceTrack* last = LastLinked(track);
  switch (last->m_type) {
    case TRACK_TYPE_REAL: return static_cast<SequenceRealTrack*>(last)->Evaluate(c, out, t, sequenceLength);
    // A colour track has a single packed value, so the channel c plays no part.
    case TRACK_TYPE_COLOUR: {
      uint32_t packed = 0;
      if (!static_cast<SequenceColourTrack*>(last)->Evaluate(&packed, t, sequenceLength)) return false;
      *out = static_cast<float>(packed);
      return true;
    }
    case TRACK_TYPE_AUDIO_EFFECT:
      return static_cast<SequenceAudioEffectTrack*>(last)->Evaluate(c, out, t, sequenceLength);
    default: return false;
  }
}

void Sequence_EvaluateParameterTracks(SequenceTrack* track, SequenceEvalNode* node, uint64_t inheritMask, float t,
                                      float sequenceLength) {
  // The origin is never held: it is reset to 0 just below, so an apply-once origin track has to be
  // read on every pass.
  const uint64_t mask = inheritMask & ~SequenceParameter_Bit(kOriginKind) & kHeldKinds;
  node->xorigin = node->yorigin = 0.0f;
  node->overrideFlags = 0;
  node->setChannels = 0;
  // Held bits the mask does not allow are dropped here, which makes their apply-once tracks count
  // as new and be read again.
  uint64_t held = mask & node->heldChannels;
  for (SequenceTrack* child = track->m_firstChild; child != nullptr; child = child->m_next) {
    if (!TrackType_IsParameter(child->m_type) || !Enabled(child)) continue;
    const int32_t k = child->m_subType;
    if (k < 0 || k >= kSequenceParameterKinds) continue;
    const uint64_t bit = SequenceParameter_Bit(k);
    if (child->m_appliesOnce) {
      // Skipping a held kind leaves the node's value as it is, also when a script has changed it
      // since. Its set bit stays off for this pass.
      if ((held & bit) != 0) continue;
      if ((node->setChannels & bit) == 0) held |= bit;
    } else {
      // A track that applies all the time frees the kind, so an apply-once track of the same kind
      // does not count as done in the next pass.
      held &= ~bit;
    }
    const SequenceParameterKind& kind = kSequenceParameterKindTable[k];
    // With several children of one kind, an ordinary track overwrites what earlier ones wrote,
    // while an apply-once track gives way once the kind is set.
    const bool evaluate =
        (!child->m_appliesOnce || (node->setChannels & bit) == 0) && TypeFits(kind.trackType, child->m_type);
    // Audio effects are passed on even when they are not to be evaluated, and they never reach
    // setChannels, so Inherit does not see them.
    if (k >= kFirstAudioEffectKind) {
      if (child->m_type == TRACK_TYPE_AUDIO_EFFECT)
        Sequence_EvaluateAudioEffectKind(child, k, evaluate, t, sequenceLength);
      continue;
    }
    if (!evaluate) continue;
    ReadKind(kind, child, node, t, sequenceLength);
    node->setChannels |= bit;
    if (k == kImageSpeedKind) {
      node->overrideFlags |= kEvalNodeImageSpeed;
      ImagePosition(child, node, t, sequenceLength);
    } else if (k == kImageIndexKind) {
      node->overrideFlags |= kEvalNodeImageIndex;
    }
  }
  node->heldChannels = mask & held;
}

void Sequence_EvaluateTextTrack(SequenceEvalNode* node, SequenceTrack* track, float t, float sequenceLength,
                                bool addOrigin) {
  auto* data = DatumAt<SequenceTextKeyframeData>(track, t, sequenceLength);
  if (data == nullptr) return;
  const int32_t anchor = data->origin;
  // The anchor counts through a 3 by 3 grid, the remainder being the column and the quotient the
  // row. For a 200 by 100 box, anchor 5 is column 2 and row 1, an origin of 200 and 50. Anchor 0
  // is the top left and needs no offset.
  if (anchor != 0 && addOrigin) {
    float width = node->kind.text.frameSizeX, height = node->kind.text.frameSizeY;
    // Wrapped text is anchored in its frame; unwrapped text by its measured size. Frame and
    // spacing come from the parameter pass, which must have run before.
    if (!data->wrap)
      Font_MeasureText(data->text != nullptr ? data->text : "", data->fontIndex, &width, &height,
                       node->kind.text.characterSpacing, node->kind.text.lineSpacing, node->kind.text.paragraphSpacing);
    AddOrigin(node, static_cast<float>(anchor % 3) * width * 0.5f, static_cast<float>(anchor / 3) * height * 0.5f);
  }
  TextEffects* fx = node->textEffects;
  if (fx == nullptr) return;
  fx->effectsEnabled = 0;
  const uint64_t set = node->setChannels;
  if ((set & kTextEffectKinds) == 0) return;
  auto has = [set](int32_t k) { return (set & SequenceParameter_Bit(k)) != 0; };
  // An effect counts only if its kind is set and its value does something. A core colour of plain
  // white with alpha 1 changes nothing, so it does not switch the effects on.
  bool on = (has(24) && fx->thickness != 0.0f) ||
            (has(25) && ((fx->coreColour & 0xFFFFFFu) != 0xFFFFFFu || fx->coreAlpha != 1.0f));
  fx->glowEnabled = ((has(26) && fx->glowStart != 0.0f) || (has(27) && fx->glowEnd != 0.0f)) ? 1 : 0;
  fx->outlineEnabled = (has(29) && fx->outlineDist != 0.0f) ? 1 : 0;
  fx->dropShadowEnabled =
      ((has(31) && fx->shadowSoftness != 0.0f) || (has(32) && (fx->shadowOffsetX != 0.0f || fx->shadowOffsetY != 0.0f)))
          ? 1
          : 0;
  // Kinds 28, 30 and 33 are not asked, so setting only one of those leaves the effects off.
  on = on || fx->glowEnabled || fx->outlineEnabled || fx->dropShadowEnabled;
  fx->effectsEnabled = on ? 1 : 0;
}

void Sequence_EvaluateTracks(SequenceInstance* instance, CLayerSequenceElement* element, const float* matrix) {
  if (instance == nullptr) return;
  CSequence* sequence = g_Sequences.Get(instance->m_sequenceIndex);
  if (sequence == nullptr) return;
  Walk walk(instance, element);
  // The walk starts without force, so each top-level node decides for itself whether it is out of
  // date. The nodes hang from the instance and outlive this call.
  walk.Level(instance->m_headPosition, instance->m_lastHeadPosition, instance->m_headDirection, sequence,
             &instance->m_activeTracks, instance, matrix, nullptr, sequence->m_firstTrack, false);
}
