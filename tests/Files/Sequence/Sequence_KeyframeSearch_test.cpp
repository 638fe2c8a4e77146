// The keyframe searches over ordered keys: which keys a step crossed under
// each playback mode, and which key is active at a time.
#include "Files/Sequence/Sequence_KeyframeSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The three fields the searches read. The search functions work on pointers to any key type that
// has them, so no keyframe objects or collector are needed here.
struct Key {
  float frame;
  float length;
  bool stretch;
};

// Keys written "frame/length", an "s" suffix for a stretched key.
struct Keys {
  // Words are split at spaces. "10/1s" loses its "s" first, then parts at the slash into frame 10
  // and length 1, with stretch set.
  explicit Keys(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
      Key k{};
      k.stretch = word.back() == 's';
      if (k.stretch) word.pop_back();
      const size_t slash = word.find('/');
      k.frame = std::stof(word.substr(0, slash));
      k.length = std::stof(word.substr(slash + 1));
      keys.push_back(k);
    }
    // Addresses are taken once all keys are in, since a growing vector moves its elements. They
    // point into this object's own vector, so a Keys is handed on by reference.
    for (Key& k : keys) ptrs.push_back(&k);
  }
  std::vector<Key> keys;
  std::vector<Key*> ptrs;
  Key* const* data() const { return ptrs.data(); }
  int32_t count() const { return static_cast<int32_t>(ptrs.size()); }
};

// A start of -1 marks an absent range, and its end is not looked at. Key 2 down to key 1 is shown
// as "2..1".
std::string Show(const KeyframeRanges& r) {
  std::string s;
  for (int i = 0; i < 2; ++i) {
    if (i > 0) s += " ";
    s += r.start[i] == -1 ? std::string("-") : std::to_string(r.start[i]) + ".." + std::to_string(r.end[i]);
  }
  return s;
}

// Playback mode 0 runs once, 1 loops and 2 goes back and forth. The sign of direction tells which
// way the step moved, and wrapped tells a loop that it passed an end.
struct RangeCase {
  const char* what;
  const char* keys;
  int32_t mode;
  bool includeEnds, wrapped;
  float invStep, length, from, to, direction;
  const char* expected;  // range 0 and range 1, "-" for absent
};

// A wrapped loop from 27 to 2 in a length of 30 has two legs: 27 to 30 finds key 2 at 28, and 0 to
// 2 finds key 0. In mode 2 the distance times invStep decides: 10 to 11.9 gives 1.9 * 0.5 = 0.95,
// under 0.99, so it is read as 10 down to 0 and up to 11.9. A distance of 2 gives 1 and stays one
// segment.
const RangeCase kRangeCases[] = {
    {"the far end is exclusive", "0/1 10/1 20/1", 0, true, false, 1, 30, 5, 10, 1, "- -"},
    {"the near end is inclusive", "0/1 10/1 20/1", 0, true, false, 1, 30, 10, 15, 1, "1..1 -"},
    {"a key inside the step", "0/1 10/1 20/1", 0, true, false, 1, 30, 9.5f, 10.5f, 1, "1..1 -"},
    {"no key up to the end", "0/1 10/1 20/1", 0, true, false, 1, 30, 25, 30, 1, "- -"},
    {"includeEnds at the sequence length", "0/1 10/1 20/1 30/1", 0, true, false, 1, 30, 25, 30, 1, "3..3 -"},
    {"without includeEnds the length is exclusive", "0/1 10/1 20/1 30/1", 0, false, false, 1, 30, 25, 30, 1, "- -"},
    {"backwards the range is written downwards", "0/1 10/1 20/1", 0, true, false, 1, 30, 25, 5, -1, "2..1 -"},
    {"backwards into a key's span", "0/1 10/1 20/1", 0, true, false, 1, 30, 10.5f, 10, -1, "1..1 -"},
    {"backwards includeEnds at 0", "0/1 10/1 20/1", 0, true, false, 1, 30, 0.5f, 0, -1, "0..0 -"},
    {"a stretched last key never ends", "0/1 10/1s", 0, true, false, 1, 30, 25, 26, 1, "1..1 -"},
    {"loop wraps past the end", "0/1 10/1 28/1", 1, true, true, 1, 30, 27, 2, 1, "2..2 0..0"},
    {"loop from the length skips the first leg", "0/1 10/1 28/1", 1, true, true, 1, 30, 30, 2, 1, "- 0..0"},
    {"loop not wrapped is one segment", "0/1 10/1 28/1", 1, true, false, 1, 30, 9, 12, 1, "1..1 -"},
    {"loop backwards wraps past 0", "0/1 10/1 28/1", 1, true, true, 1, 30, 2, 27, -1, "0..0 2..2"},
    {"ping-pong turn at the end finds key 1 twice", "27/1 29/1", 2, true, true, 1, 30, 28.5f, 29.5f, -1, "1..1 1..1"},
    {"ping-pong near end inclusive takes key 0 from 28", "27/1 29/1", 2, true, true, 1, 30, 28, 29.5f, -1, "0..1 1..1"},
    {"ping-pong step under 0.99 of the step is a turn at 0", "0/1 11/1", 2, true, false, 0.5f, 30, 10, 11.9f, 1,
     "0..0 0..1"},
    {"ping-pong full step is one segment, far end exclusive", "0/1 12/1", 2, true, false, 0.5f, 30, 10, 12, 1, "- -"},
    {"ping-pong full step finds a key inside", "0/1 11/1", 2, true, false, 0.5f, 30, 10, 12, 1, "1..1 -"},
    {"mode 3 finds nothing", "0/1 10/1", 3, true, false, 1, 30, 0, 20, 1, "- -"},
    {"an empty store finds nothing", "", 0, true, false, 1, 30, 0, 20, 1, "- -"},
    {"an empty store loops to nothing", "", 1, true, true, 1, 30, 27, 2, 1, "- -"},
};

TEST(KeyframeRangeSearch, EveryCaseOfTheThreeModes) {
  for (const RangeCase& c : kRangeCases) {
    Keys k(c.keys);
    KeyframeRanges r;
    // A stale start, so that a search which finds nothing must write -1 itself; otherwise Show
    // would print 99.
    r.start[0] = 99;
    const bool found = FindKeyframesInRange(k.data(), k.count(), c.mode, &r, c.includeEnds, c.wrapped, c.invStep,
                                            c.length, c.from, c.to, c.direction);
    EXPECT_EQ(Show(r), c.expected) << c.what;
    // The return value has to be true exactly when at least one of the two ranges is present.
    EXPECT_EQ(found, std::string(c.expected) != "- -") << c.what;
  }
}

// The bisection against a walk over every key.
bool LinearSegment(const Keys& k, int32_t* start, int32_t* end, bool includeEnds, float a, float b, float direction,
                   float length) {
  // The walk works on an ordered pair of ends and puts the order back when it writes the result.
  const bool reversed = a > b;
  const float lo = reversed ? b : a, hi = reversed ? a : b;
  // The end the step leaves is inclusive. The end it reaches counts only with includeEnds and at
  // the sequence's own limit: the length going forwards, 0 going backwards. This follows the
  // direction and not the order of a and b.
  const bool loIn = direction > 0 ? true : includeEnds && lo == 0;
  const bool hiIn = direction > 0 ? includeEnds && hi == length : true;
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < k.count(); ++i) {
    const Key& key = k.keys[static_cast<size_t>(i)];
    // Stretch matters here only for the last key, which has no successor to end it.
    const bool endless = key.stretch && i == k.count() - 1;
    const float e = key.frame + key.length;
    // A key ending exactly at an inclusive lo counts only when no later key
    // starts there.
    const bool nextAtLo = i + 1 < k.count() && k.keys[static_cast<size_t>(i) + 1].frame <= lo;
    // With a key 27/1 and the next at 29, a forward step from 28 still takes the first key,
    // because it ends exactly there and no other has begun. Had the next one started at 28, the
    // first would be left out.
    const bool endsAfterLo = endless || e > lo || (loIn && e == lo && !nextAtLo);
    const bool startsBeforeHi = key.frame < hi || (hiIn && key.frame == hi);
    if (endsAfterLo && startsBeforeHi) {
      if (first < 0) first = i;
      last = i;
    }
  }
  // The outputs stay untouched when nothing is found, so callers must look at the result first.
  if (first < 0) return false;
  *start = reversed ? last : first;
  *end = reversed ? first : last;
  return true;
}

TEST(KeyframeRangeSearch, BisectionAgreesWithALinearWalkOnRandomStores) {
  // A fixed seed gives the same stores in every run, so a failure can be repeated.
  std::mt19937 rng(69);
  std::uniform_int_distribution<int> n(0, 12), gap(1, 6), len(0, 5), coin(0, 3), pos(-2, 60);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    float f = static_cast<float>(n(rng) % 4);
    const int count = n(rng);
    for (int i = 0; i < count; ++i) {
      // Frames rise strictly; a key ends at or before the next one starts.
      const int g = gap(rng);
      text += std::to_string(static_cast<int>(f)) + "/" + std::to_string(std::min(len(rng), g)) +
              (coin(rng) == 0 ? "s " : " ");
      // The next frame is a whole gap further on, while the length was cut to that gap. Keys may
      // touch but not overlap, which the bisection relies on.
      f += static_cast<float>(g);
    }
    Keys k(text);
    // Ends fall on halves from -1 to 30, which a float holds exactly, so the ends of steps and
    // keys often coincide and the edge rules get tested.
    const float a = static_cast<float>(pos(rng)) / 2, b = static_cast<float>(pos(rng)) / 2;
    const float direction = coin(rng) < 2 ? 1.0f : -1.0f;
    const bool ends = coin(rng) != 0;
    // In a quarter of the rounds the sequence ends at a, so that the inclusive far end is reached
    // more often than by a chance draw of 30.
    const float length = coin(rng) == 0 ? a : 30.0f;
    int32_t s1 = -1, e1 = -1, s2 = -1, e2 = -1;
    const bool got = FindKeyframesInSegment(k.data(), k.count(), &s1, &e1, ends, a, b, direction, length);
    const bool want = LinearSegment(k, &s2, &e2, ends, a, b, direction, length);
    ASSERT_EQ(got, want) << text << " from " << a << " to " << b << " dir " << direction;
    if (got) {
      ASSERT_EQ(s1, s2) << text << " from " << a << " to " << b;
      ASSERT_EQ(e1, e2) << text << " from " << a << " to " << b;
    }
  }
}

// An expected index of -1 means that no key is active at t.
struct TimeCase {
  const char* what;
  const char* keys;
  float t, sequenceEnd;
  int32_t expected;
};

// A key covers its frame up to but not including its end, so 0/5 is over at 5. The exception is a
// key ending where the sequence ends: 0/10 is still active at 10 if the sequence ends at 10, but
// not if it ends at 20. A stretched key ignores its own length.
const TimeCase kTimeCases[] = {
    {"inside a key", "0/5 10/5", 2, 20, 0},
    {"between keys", "0/5 10/5", 7, 20, -1},
    {"the end of a key is outside it", "0/5 10/5", 5, 20, -1},
    {"a stretched key lasts until the next frame", "0/1s 10/5", 9.9f, 20, 0},
    {"at the next key's frame the next key", "0/1s 10/5", 10, 20, 1},
    {"a stretched last key is active for ever", "0/1 10/1s", 1000, 20, 1},
    {"before the first key", "5/1 10/1", 2, 20, -1},
    {"a single key ending at the sequence end", "0/10", 10, 10, 0},
    {"the end rule needs the sequence end", "0/10", 10, 20, -1},
    {"many keys, the last one", "0/1 1/1 2/1 3/1 4/1 5/1 6/1", 6.5f, 20, 6},
    {"many keys, the first one", "0/1 1/1 2/1 3/1 4/1 5/1 6/1", 0, 20, 0},
    {"an empty store", "", 0, 10, -1},
};

TEST(KeyframeTimeSearch, TheActiveKeyAtATime) {
  for (const TimeCase& c : kTimeCases) {
    Keys k(c.keys);
    EXPECT_EQ(FindKeyframeIndexAtTime(k.data(), k.count(), c.t, c.sequenceEnd), c.expected) << c.what;
    // The pointer form must name the same key as the index form, with null in place of -1.
    Key* key = FindKeyframeAtTime(k.data(), k.count(), c.t, c.sequenceEnd);
    EXPECT_EQ(key, c.expected < 0 ? nullptr : k.ptrs[static_cast<size_t>(c.expected)]) << c.what;
  }
}

TEST(KeyframeTimeSearch, BisectionAgreesWithALinearWalkOnRandomStores) {
  std::mt19937 rng(1969);
  std::uniform_int_distribution<int> n(1, 12), gap(1, 6), len(1, 5), coin(0, 3), pos(-2, 80);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    float f = 0;
    const int count = n(rng);
    for (int i = 0; i < count; ++i) {
      // Keys that do not overlap, so at most one holds a time.
      const int g = gap(rng);
      const int l = std::min(len(rng), g);
      text += std::to_string(static_cast<int>(f)) + "/" + std::to_string(l) + (coin(rng) == 0 ? "s " : " ");
      f += static_cast<float>(g);
    }
    Keys k(text);
    const float t = static_cast<float>(pos(rng)) / 2;
    int32_t want = -1;
    for (int32_t i = 0; i < k.count(); ++i) {
      const Key& key = k.keys[static_cast<size_t>(i)];
      // A stretched key ends where the next begins, whatever its length; 1e30 stands for no end on
      // the last one.
      const float end = !key.stretch        ? key.frame + key.length
                        : i + 1 < k.count() ? k.keys[static_cast<size_t>(i) + 1].frame
                                            : 1e30f;
      if (key.frame <= t && end > t) want = i;
    }
    // Twelve keys with gaps of at most 6 end by 72, so a sequence end of 1000 keeps the rule for a
    // key ending there out of this comparison.
    ASSERT_EQ(FindKeyframeIndexAtTime(k.data(), k.count(), t, 1000.0f), want) << text << " at " << t;
  }
}

// Key 1 is stretched from 5 with the next at 12, so its length is 12 - 5 - 1 = 6. The last one is
// stretched from 20 in a sequence of 30 and gets 30 - 20 - 1 = 9. Their written lengths of 1 and 4
// play no part, and an index outside the store gives 0.
TEST(KeyframeTimeSearch, KeyLengths) {
  Keys k("0/3 5/1s 12/2 20/4s");
  EXPECT_EQ(GetKeyframeLength(k.data(), k.count(), 4, 30), 0.0f) << "the count";
  EXPECT_EQ(GetKeyframeLength(k.data(), k.count(), -1, 30), 0.0f);
  EXPECT_EQ(GetKeyframeLength(k.data(), k.count(), 0, 30), 3.0f);
  EXPECT_EQ(GetKeyframeLength(k.data(), k.count(), 1, 30), 6.0f) << "up to the frame before the next key";
  EXPECT_EQ(GetKeyframeLength(k.data(), k.count(), 3, 30), 9.0f) << "the last up to the frame before the end";
}

}  // namespace
