#pragma once
// The two questions sequence playback asks of a store's ordered keys: which
// keys the playhead crossed during a step, in crossing order, and which key
// is active at a time. Both read only frame, length and stretch of keys
// ordered by strictly ascending frame, and never allocate.
//
// Key is any record with float frame, float length and bool stretch.
#include <cstdint>

// Keys from start to end inclusive, visited downwards when start > end.
struct KeyframeRanges {
  int32_t start[2] = {-1, -1};
  int32_t end[2] = {-1, -1};
};

namespace keyframe_search {

// The last key starting at or before pos (strictly before when !inclusive),
// index 0 when there is none.
template <typename Key>
int32_t LastStartingBefore(Key* const* keys, int32_t count, float pos, bool inclusive) {
  int32_t low = 0, high = count, middle = count / 2;
  while (middle != low) {
    const float f = keys[middle]->frame;
    if (inclusive ? f <= pos : f < pos) low = middle;
    else high = middle;
    middle = (low + high) / 2;
  }
  return middle;
}

}  // namespace keyframe_search

// One interval from a to b: the keys overlapping it. The near end (by the
// direction) is inclusive; the far end only with includeEnds at an end of
// the sequence.
template <typename Key>
bool FindKeyframesInSegment(Key* const* keys, int32_t count, int32_t* start, int32_t* end, bool includeEnds, float a,
                            float b, float direction, float length) {
  if (count <= 0) return false;
  const bool reversed = a > b;
  const float lo = reversed ? b : a;
  const float hi = reversed ? a : b;
  const bool loInclusive = direction > 0.0f ? true : includeEnds && lo == 0.0f;
  const bool hiInclusive = direction > 0.0f ? includeEnds && hi == length : true;
  const Key* first = keys[0];
  if (first->frame > hi || (first->frame == hi && !hiInclusive)) return false;
  const Key* last = keys[count - 1];
  if (!last->stretch) {
    const float lastEnd = last->frame + last->length;
    if (lastEnd < lo || (lastEnd == lo && !loInclusive)) return false;
  }
  int32_t from = keyframe_search::LastStartingBefore(keys, count, lo, true);
  const Key* p = keys[from];
  // Only the last key's stretch is read: a stretched last key never ends.
  const bool pReaches =
      (from == count - 1 && p->stretch) || p->frame + p->length > lo || (loInclusive && p->frame + p->length == lo);
  if (!pReaches) ++from;
  const int32_t to = keyframe_search::LastStartingBefore(keys, count, hi, hiInclusive);
  if (to < from) return false;
  *start = reversed ? to : from;
  *end = reversed ? from : to;
  return true;
}

// The keys crossed in one step from `from` to `to` under a playback mode (0
// once, 1 loop, 2 ping-pong; any other finds nothing). A wrapped step (or a
// ping-pong step shorter than 0.99 of the expected 1 / invStep) is searched
// as two segments, through the end it passed.
template <typename Key>
bool FindKeyframesInRange(Key* const* keys, int32_t count, int32_t mode, KeyframeRanges* out, bool includeEnds,
                          bool wrapped, float invStep, float length, float from, float to, float direction) {
  *out = KeyframeRanges{};
  auto segment = [&](int32_t r, float a, float b, bool ends, float dir, float len) {
    return FindKeyframesInSegment(keys, count, &out->start[r], &out->end[r], ends, a, b, dir, len);
  };
  bool found = false;
  switch (mode) {
    case 0: return segment(0, from, to, includeEnds, direction, length);
    case 1:
      if (direction > 0.0f) {
        if (!wrapped && to >= from) return segment(0, from, to, includeEnds, direction, length);
        if (!(includeEnds && from == length)) found = segment(0, from, length, includeEnds, direction, length);
        found = segment(1, 0.0f, to, includeEnds, direction, length) || found;
      } else {
        if (!wrapped && to <= from) return segment(0, from, to, includeEnds, direction, length);
        if (!(includeEnds && from == 0.0f)) found = segment(0, from, 0.0f, includeEnds, direction, length);
        found = segment(1, length, to, includeEnds, direction, length) || found;
      }
      return found;
    case 2: {
      const float step = invStep > 0.0f ? 1.0f / invStep : 0.0f;
      // Length -1 and no includeEnds: the far end of the first leg is exclusive.
      if (direction > 0.0f) {
        if (!wrapped && to >= from && to - from >= 0.99f * step) return segment(0, from, to, false, direction, -1.0f);
        if (!(includeEnds && from <= 0.0f)) found = segment(0, from, 0.0f, false, -direction, -1.0f);
        found = segment(1, 0.0f, to, includeEnds, direction, length) || found;
      } else {
        if (!wrapped && to <= from && from - to >= 0.99f * step) return segment(0, from, to, false, direction, -1.0f);
        if (!(includeEnds && from >= length)) found = segment(0, from, length, false, -direction, -1.0f);
        found = segment(1, length, to, includeEnds, direction, length) || found;
      }
      return found;
    }
    default: return false;
  }
}

namespace keyframe_search {

// Whether t lies in the span of key i: from its frame to its end, the next
// key's frame for a stretched key, never for a stretched last key.
template <typename Key>
bool InSpan(Key* const* keys, int32_t count, int32_t i, float t) {
  const Key* k = keys[i];
  if (k->frame > t) return false;
  if (!k->stretch) return k->frame + k->length > t;
  return i == count - 1 || keys[i + 1]->frame > t;
}

}  // namespace keyframe_search

// The index of the key active at t, or -1. A playhead resting on the end of
// the sequence still sees a last key that ends exactly there.
template <typename Key>
int32_t FindKeyframeIndexAtTime(Key* const* keys, int32_t count, float t, float sequenceEnd) {
  using keyframe_search::InSpan;
  if (count <= 0) return -1;
  int32_t low = 0, high = count, middle = count / 2;
  if (middle != 0) {
    do {
      if (InSpan(keys, count, middle, t)) return middle;
      if (keys[middle]->frame > t) high = middle;
      else low = middle;
      middle = (high + low) / 2;
    } while (middle != low);
  }
  if (InSpan(keys, count, middle, t)) return middle;
  const Key* k = keys[middle];
  if (middle == count - 1 && t == sequenceEnd && !k->stretch && k->frame + k->length == sequenceEnd) return middle;
  return -1;
}

template <typename Key>
Key* FindKeyframeAtTime(Key* const* keys, int32_t count, float t, float sequenceEnd) {
  const int32_t i = FindKeyframeIndexAtTime(keys, count, t, sequenceEnd);
  return i < 0 ? nullptr : keys[i];
}

// How long key i lasts in frames: a stretched key up to the frame before the
// next key (the last one, before the sequence end); 0 outside the keys.
template <typename Key>
float GetKeyframeLength(Key* const* keys, int32_t count, int32_t index, float sequenceEnd) {
  if (index < 0 || index >= count) return 0.0f;
  const Key* k = keys[index];
  if (!k->stretch) return k->length;
  const float next = index + 1 < count ? keys[index + 1]->frame : sequenceEnd;
  return next - k->frame - 1.0f;
}
