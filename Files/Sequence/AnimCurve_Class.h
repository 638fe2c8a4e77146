#pragma once
// Animation curves: channels of points, baked into samples over [0, 1] that
// the evaluate builtin interpolates. Curves live in a table of slots like
// sequences; channels and points are free script objects. Main thread only.
#include <cstdint>
#include <vector>

#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sequence/Sequence_Class.h"

struct CurveSample {
  float x;
  float value;
};

class CurvePoint : public SequenceObjectBase {
 public:
  CurvePoint();
  float m_x = 0.0f;
  float m_value = 0.0f;
  int32_t m_changeStamp = 0;
};

class AnimationCurveChannel : public SequenceObjectBase {
 public:
  AnimationCurveChannel();
  ~AnimationCurveChannel() override;

  char* m_name = nullptr;  // owned
  int32_t m_type = 0;  // 0 linear
  std::vector<CurveSample> m_points;
  std::vector<CurveSample> m_samples;  // baked, increasing x
  bool m_baked = false;
  int32_t m_bakeStamp = -1;
  int32_t m_changeStamp = 0;  // raised by every edit of the points
};

class AnimationCurve : public SequenceObjectBase {
 public:
  AnimationCurve();
  ~AnimationCurve() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;

  char* m_name = nullptr;  // owned
  int32_t m_index = -1;
  uint8_t m_createdInIDE = 0;
  std::vector<AnimationCurveChannel*> m_channels;  // entries may be null; kept alive by the curve's marking
};

using AnimCurveTableRecord = AssetObjectTable<AnimationCurve>;
extern AnimCurveTableRecord g_AnimCurves;
extern int32_t g_AnimCurveChangeStamp;

AnimationCurve* AnimCurve_New();
bool AnimCurve_Remove(AnimationCurve* curve);
void AnimCurve_ListIds(std::vector<int32_t>& out);
void AnimCurve_FreeAll();
// True when the channel was never baked or changed since its bake.
bool AnimCurveChannel_IsStale(const AnimationCurveChannel* channel);
// Linear samples through the points in x order, clamped to [0, 1].
void AnimCurveChannel_Bake(AnimationCurveChannel* channel);
// The channel's value at x: clamped to [0, 1], the pair of samples around it
// found by binary search, interpolated in single precision. 0 without
// samples; the one sample's value with one.
float AnimCurveChannel_Evaluate(const AnimationCurveChannel* channel, float x);
