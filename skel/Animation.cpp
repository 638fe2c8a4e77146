/*
 * Poses a skeleton from keyed timelines and fires the events passed on the way. spAnimation_pose
 * wraps the times of a loop, then applies the timelines in stored order, so a later one can build
 * on or overwrite an earlier one. For most types KeyAt finds the key, ValuesAt interpolates
 * towards the next one along its curve, and Blend weighs the result against the setup or current
 * pose. Attachments and draw order switch whole instead, and deforms have a path of their own
 * because their length varies.
 */
#include "skel/Animation.h"

#include <algorithm>
#include <cmath>

#include "skel/Skeleton.h"
#include "skel/SkelMemory.h"

// Frees the animation with all it owns, contents before the arrays that hold them. Null timelines
// and missing arrays are skipped, as a timeline has only the arrays its type needs. The event data
// and the deform's attachment are not owned and stay.
void spAnimation_dispose(spAnimation* animation) {
  if (!animation) return;
  for (int t = 0; t < animation->timelineCount; t++) {
    spTimeline* timeline = animation->timelines[t];
    if (!timeline) continue;
    for (int k = 0; timeline->names && k < timeline->keyCount; k++) MemoryManager::Free(timeline->names[k]);
    for (int k = 0; timeline->events && k < timeline->keyCount; k++) {
      if (!timeline->events[k]) continue;
      MemoryManager::Free(timeline->events[k]->stringValue);
      MemoryManager::Free(timeline->events[k]);
    }
    for (int k = 0; timeline->drawOrders && k < timeline->keyCount; k++) MemoryManager::Free(timeline->drawOrders[k]);
    MemoryManager::Free(timeline->drawOrders);
    MemoryManager::Free(timeline->names);
    MemoryManager::Free(timeline->events);
    MemoryManager::Free(timeline->times);
    MemoryManager::Free(timeline->values);
    MemoryManager::Free(timeline->curves);
    MemoryManager::Free(timeline->bezier);
    MemoryManager::Free(timeline);
  }
  MemoryManager::Free(animation->timelines);
  MemoryManager::Free(animation->name);
  MemoryManager::Free(animation);
}

namespace {

constexpr int kMaxWholeLoops = 1000;

// One coordinate of a cubic bezier that runs from 0 to 1, which is why only the two inner controls
// are passed. With p1 = 0, p2 = 1 and s = 0.5 it gives 0 + 0.375 + 0.125 = 0.5.
float Cubic(float p1, float p2, float s) {
  float r = 1 - s;
  return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

// The last key at or before `time`; -1 before the first.
int KeyAt(const spTimeline* timeline, float time) {
  int lo = 0, hi = timeline->keyCount - 1;
  if (hi < 0 || time < timeline->times[0]) return -1;
  while (lo < hi) {
    // Rounding up matters: with lo = 0 and hi = 1, rounding down would give mid = 0 and lo would
    // never move. For keys at 0, 0.5 and 1 and time 0.7, mid = 1 raises lo to 1, then mid = 2
    // lowers hi to 1, and key 1 is returned.
    int mid = (lo + hi + 1) / 2;
    if (timeline->times[mid] <= time) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// The timeline's values at `time` into out; false before the first key.
bool ValuesAt(const spTimeline* timeline, float time, float* out) {
  int key = KeyAt(timeline, time);
  if (key < 0) return false;
  int n = timeline->valueCount;
  const float* a = timeline->values + key * n;
  // The last key has no successor, so its values hold from there on.
  if (key == timeline->keyCount - 1) {
    for (int i = 0; i < n; i++) out[i] = a[i];
    return true;
  }
  float t0 = timeline->times[key], t1 = timeline->times[key + 1];
  float percent = t1 > t0 ? (time - t0) / (t1 - t0) : 1;
  const float* b = a + n;
  // Each value follows its own curve, so the index also serves as the curve channel.
  for (int i = 0; i < n; i++) out[i] = a[i] + (b[i] - a[i]) * spTimeline_curvePercent(timeline, key, percent, i);
  return true;
}

// With setup 10, current 14, target 20 and alpha 0.5, FromSetup gives 15, FromCurrent gives 17 and
// AddFromSetup gives 14 + 5 = 19.
float Blend(float setup, float current, float target, float alpha, spPoseBlend blend) {
  if (blend == spPoseBlend::AddFromSetup) return current + (target - setup) * alpha;
  float from = blend == spPoseBlend::FromSetup ? setup : current;
  return from + (target - from) * alpha;
}

// PoseDeform casts to spVertexAttachment on the strength of this test, so a new attachment type
// without vertices has to be excluded here.
bool IsVertexAttachment(const spAttachment* a) {
  return a && a->type != spAttachmentType::Region && a->type != spAttachmentType::Point;
}

void PoseDeform(const spTimeline* timeline, spSkeleton* skeleton, float time, float alpha, spPoseBlend blend) {
  spSlot* slot = skeleton->slots[timeline->target];
  if (!slot->bone->active || !IsVertexAttachment(slot->attachment)) return;
  const auto* shown = reinterpret_cast<const spVertexAttachment*>(slot->attachment);
  const int n = timeline->valueCount;
  // Keys of another attachment, or of one of another length, do not fit.
  if (spVertexAttachment_deformKey(shown) != timeline->attachment || spVertexAttachment_deformLength(shown) != n) return;
  int key = KeyAt(timeline, time);
  if (key < 0) {
    // A count of 0 marks the slot as having no deform of its own.
    if (blend == spPoseBlend::FromSetup) slot->deformCount = 0;
    return;
  }
  if (slot->deformCapacity < n) {
    MemoryManager::Free(slot->deform);
    slot->deform = SkelNew<float>(size_t(n));
    slot->deformCapacity = n;
    // The old offsets are gone with the old block, so the count is cleared to force the refill
    // below.
    slot->deformCount = 0;
  }
  // The setup vertices: the attachment's own unweighted, no offsets weighted.
  const float* setup = shown->bones ? nullptr : shown->vertices;
  float* deform = slot->deform;
  // A count other than n means the array holds nothing usable for this attachment. It is filled
  // with the setup shape first, because blending from the current pose reads it.
  if (slot->deformCount != n)
    for (int i = 0; i < n; i++) deform[i] = setup ? setup[i] : 0;
  const float* a = timeline->values + size_t(key) * size_t(n);
  const float* b = key + 1 < timeline->keyCount ? a + n : a;
  float percent = 1;
  // On the last key b equals a, and there is no next time to read.
  if (b != a) {
    float t0 = timeline->times[key], t1 = timeline->times[key + 1];
    percent = spTimeline_curvePercent(timeline, key, t1 > t0 ? (time - t0) / (t1 - t0) : 1, 0);
  }
  for (int i = 0; i < n; i++) {
    float target = a[i] + (b[i] - a[i]) * percent;
    deform[i] = Blend(setup ? setup[i] : 0, deform[i], target, alpha, blend);
  }
  slot->deformCount = n;
}

void FireEvents(const spTimeline* timeline, float lastTime, float time, spEventSink sink, void* context) {
  for (int k = 0; k < timeline->keyCount; k++) {
    float t = timeline->times[k];
    // The start is excluded and the end included, so a key at 0.5 fires when going from 0.4 to 0.5
    // and not again from 0.5 to 0.6.
    if (t > lastTime && t <= time) sink(context, timeline->events[k]);
  }
}

}  // namespace

// Also the stride of the bezier array, and never less than 1.
int spTimeline_curveChannels(const spTimeline* timeline) {
  if (timeline->type == SP_TIMELINE_DEFORM) return 1;
  return timeline->valueCount > 0 ? timeline->valueCount : 1;
}

float spTimeline_curvePercent(const spTimeline* timeline, int key, float percent, int channel) {
  // Both ends are exact and need no curve lookup.
  if (percent <= 0) return 0;
  if (percent >= 1) return 1;
  switch (timeline->curves[key]) {
    case spCurve::Linear:
      return percent;
    case spCurve::Stepped:
      return 0;
    case spCurve::Bezier:
      break;
  }
  const int channels = spTimeline_curveChannels(timeline);
  if (channel < 0 || channel >= channels) channel = 0;
  // Four numbers per channel, channels within keys: with 2 channels, key 3 and channel 1 start at
  // (3 * 2 + 1) * 4 = 28.
  const float* c = timeline->bezier + (size_t(key) * size_t(channels) + size_t(channel)) * 4;
  // x of the curve grows with s while both x controls lie in 0..1 (the reader
  // clamps them), so halving finds the s whose x is `percent`.
  float lo = 0, hi = 1;
  // After 24 halvings the interval is 2^-24 wide, about the precision of a float. c[0] and c[2]
  // are the x controls searched here; c[1] and c[3] then give the y that is returned.
  for (int i = 0; i < 24; i++) {
    float mid = (lo + hi) / 2;
    if (Cubic(c[0], c[2], mid) < percent) lo = mid;
    else hi = mid;
  }
  return Cubic(c[1], c[3], (lo + hi) / 2);
}

void spAnimation_pose(const spAnimation* animation, spSkeleton* skeleton, float lastTime, float time, bool loop,
                      spEventSink sink, void* context, float alpha, spPoseBlend blend) {
  float duration = animation->duration;
  // Loops begun since lastTime: the event window runs to the end of the
  // first, over each whole loop between, then from the start of the last.
  double loops = 0;
  if (loop && duration > 0) {
    // A negative lastTime means there is no earlier time to count loops from. With duration 2,
    // going from 1.5 to 6.5 gives 3 - 0 = 3 loops and wrapped times 1.5 and 0.5: events fire in
    // (1.5, 2], over two whole loops, then up to 0.5.
    if (lastTime >= 0) loops = std::floor(time / duration) - std::floor(lastTime / duration);
    time = std::fmod(time, duration);
    if (lastTime >= 0) lastTime = std::fmod(lastTime, duration);
  }
  const bool wrapped = loops >= 1;
  // A jump of a huge number of loops is not played out key by key.
  const int wholeLoops = wrapped ? static_cast<int>(std::min(loops - 1, double(kMaxWholeLoops))) : 0;
  // ValuesAt writes valueCount floats here, so timelines that reach it must hold at most 8 values
  // a key; two-colour keys use 7.
  float v[8];
  for (int t = 0; t < animation->timelineCount; t++) {
    const spTimeline* timeline = animation->timelines[t];
    if (timeline->type == SP_TIMELINE_EVENT) {
      if (!sink) continue;
      if (wrapped) {
        FireEvents(timeline, lastTime, duration, sink, context);
        // Starting from -1 rather than 0 lets a key at time 0 fire.
        for (int k = 0; k < wholeLoops; k++) FireEvents(timeline, -1, duration, sink, context);
        FireEvents(timeline, -1, time, sink, context);
      } else {
        FireEvents(timeline, lastTime, time, sink, context);
      }
      continue;
    }
    if (timeline->type == SP_TIMELINE_SLOT_ATTACHMENT) {
      spSlot* slot = skeleton->slots[timeline->target];
      // What is not posed (a skin-only bone's) is not keyed either.
      if (!slot->bone->active) continue;
      // A weight below one half is treated like a time before the first key: the setup attachment
      // when posing from setup, otherwise no change.
      int key = alpha >= 0.5f ? KeyAt(timeline, time) : -1;
      const char* name = key >= 0 ? timeline->names[key] : slot->data->attachmentName;
      if (key < 0 && blend != spPoseBlend::FromSetup) continue;
      spSlot_setAttachment(slot, spSkeleton_lookupAttachment(skeleton, timeline->target, name));
      continue;
    }
    if (timeline->type == SP_TIMELINE_DEFORM) {
      PoseDeform(timeline, skeleton, time, alpha, blend);
      continue;
    }
    if (timeline->type == SP_TIMELINE_DRAW_ORDER) {
      int key = alpha >= 0.5f ? KeyAt(timeline, time) : -1;
      if (key < 0 && blend != spPoseBlend::FromSetup) continue;
      const int* order = key >= 0 ? timeline->drawOrders[key] : nullptr;
      // Without an order for this key the slots are drawn in their own order.
      for (int i = 0; i < skeleton->slotCount; i++) skeleton->drawOrder[i] = skeleton->slots[order ? order[i] : i];
      continue;
    }
    if (timeline->type == SP_TIMELINE_SLOT_COLOUR) {
      spSlot* slot = skeleton->slots[timeline->target];
      if (!slot->bone->active) continue;
      const spColor& setup = slot->data->color;
      if (!ValuesAt(timeline, time, v)) {
        // Only a pose from setup resets the colour before the first key; the other blends keep
        // what is there.
        if (blend == spPoseBlend::FromSetup) slot->color = setup;
        continue;
      }
      slot->color = {Blend(setup.r, slot->color.r, v[0], alpha, blend), Blend(setup.g, slot->color.g, v[1], alpha, blend),
                     Blend(setup.b, slot->color.b, v[2], alpha, blend), Blend(setup.a, slot->color.a, v[3], alpha, blend)};
      continue;
    }
    if (timeline->type == SP_TIMELINE_SLOT_TWO_COLOUR) {
      spSlot* slot = skeleton->slots[timeline->target];
      if (!slot->bone->active) continue;
      const spColor& setup = slot->data->color;
      // A slot without a dark colour takes the light one alone.
      const spColor* setupDark = slot->data->darkColor;
      spColor* dark = slot->darkColor;
      if (!ValuesAt(timeline, time, v)) {
        if (blend == spPoseBlend::FromSetup) {
          slot->color = setup;
          if (dark && setupDark) *dark = *setupDark;
        }
        continue;
      }
      slot->color = {Blend(setup.r, slot->color.r, v[0], alpha, blend), Blend(setup.g, slot->color.g, v[1], alpha, blend),
                     Blend(setup.b, slot->color.b, v[2], alpha, blend), Blend(setup.a, slot->color.a, v[3], alpha, blend)};
      // Needs both the slot's dark colour and its setup value. Keys hold no dark alpha, so it is
      // set to 1.
      if (dark && setupDark)
        *dark = {Blend(setupDark->r, dark->r, v[4], alpha, blend), Blend(setupDark->g, dark->g, v[5], alpha, blend),
                 Blend(setupDark->b, dark->b, v[6], alpha, blend), 1};
      continue;
    }
    // All remaining types target a bone, so the index now refers to bones instead of slots.
    spBone* bone = skeleton->bones[timeline->target];
    if (!bone->active) continue;
    const spBoneData* d = bone->data;
    bool keyed = ValuesAt(timeline, time, v);
    // Past this line an unkeyed timeline is always posing from setup. The cases below then use a
    // neutral key, 0 for offsets and 1 for scale, at full weight, which gives exactly the setup
    // value.
    if (!keyed && blend != spPoseBlend::FromSetup) continue;
    // Before the first key, from the setup pose: the setup value itself.
    switch (timeline->type) {
      case SP_TIMELINE_BONE_ROTATION: {
        // Rotation keys are offsets from the setup rotation.
        float target = d->rotation + (keyed ? v[0] : 0);
        float from = blend == spPoseBlend::FromSetup ? d->rotation : bone->rotation;
        // The shorter way round.
        float delta = target - (blend == spPoseBlend::AddFromSetup ? d->rotation : from);
        // Brings the turn into -180 up to but not including 180: 350 becomes -10, and -190 becomes
        // 170.
        delta -= 360 * std::floor(delta / 360 + 0.5f);
        bone->rotation = from + delta * (keyed ? alpha : 1);
        break;
      }
      case SP_TIMELINE_BONE_POSITION:
        bone->x = Blend(d->x, bone->x, d->x + (keyed ? v[0] : 0), keyed ? alpha : 1, blend);
        bone->y = Blend(d->y, bone->y, d->y + (keyed ? v[1] : 0), keyed ? alpha : 1, blend);
        break;
      case SP_TIMELINE_BONE_SCALE:
        // Scale keys multiply the setup scale where position and shear keys add: setup 2 with key
        // 1.5 aims at 3, and half weight from setup gives 2.5.
        bone->scaleX = Blend(d->scaleX, bone->scaleX, d->scaleX * (keyed ? v[0] : 1), keyed ? alpha : 1, blend);
        bone->scaleY = Blend(d->scaleY, bone->scaleY, d->scaleY * (keyed ? v[1] : 1), keyed ? alpha : 1, blend);
        break;
      case SP_TIMELINE_BONE_SHEAR:
        bone->shearX = Blend(d->shearX, bone->shearX, d->shearX + (keyed ? v[0] : 0), keyed ? alpha : 1, blend);
        bone->shearY = Blend(d->shearY, bone->shearY, d->shearY + (keyed ? v[1] : 0), keyed ? alpha : 1, blend);
        break;
      default:
        break;
    }
  }
}
