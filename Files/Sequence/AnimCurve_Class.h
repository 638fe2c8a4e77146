#pragma once
// Animation curves: a curve holds channels, a channel an ordered list of
// points, a curve type and an iteration count, evaluated through a cached
// table of samples that is rebuilt only when the channel or one of its
// points changed. Curves that a game can name live in one table of slots,
// each slot's curve rooted while it is there. Main thread only.
#include <cstdint>
#include <vector>

#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sequence/Sequence_Class.h"

struct CurveSample {
  float x;
  float y;
};

class CurvePoint : public SequenceObjectBase {
 public:
  CurvePoint();
  float posx = 0.0f;
  float value = 0.0f;
  float inDx = 0.0f, inDy = 0.0f;  // the handle into the point, relative to it
  float outDx = 0.0f, outDy = 0.0f;  // the handle out of it
};

class AnimationCurveChannel : public SequenceObjectBase {
 public:
  static constexpr int32_t kCatmullRom = 1;
  static constexpr int32_t kBezier = 2;  // any other type is linear

  AnimationCurveChannel();
  ~AnimationCurveChannel() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  // Rebuilds the samples when a point changed after the channel.
  void Refresh() override;

  void BuildSamples();
  // Rebuilds when stale and raises the stamp to the counter, then reads.
  const std::vector<CurveSample>& GetSamples();
  float Evaluate(float x);
  // Stores the points (write barriers) and empties the table.
  void SetPoints(std::vector<CurvePoint*> points);
  void Invalidate();

  char* m_name = nullptr;  // owned
  int32_t m_type = 0;
  int32_t m_iterations = 16;
  std::vector<CurvePoint*> m_points;  // marked by the channel; one point may be in several channels
  std::vector<CurveSample> m_samples;  // in build order
};

class AnimationCurve : public SequenceObjectBase {
 public:
  AnimationCurve();
  ~AnimationCurve() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  // Both leave the table first when the curve is still in it.
  void Free(bool pooled) override;
  void FreeDeferred(bool pooled, GCFreeBatch* batch) override;
  void ReleaseWeakRefs() override;
  // Raises the stamp to that of every channel newer than the curve.
  void Refresh() override;
  void SetChannels(std::vector<AnimationCurveChannel*> channels);

  int32_t m_index = -1;  // slot in the table, -1 in none
  char* m_name = nullptr;  // owned
  uint8_t m_createdInIDE = 0;  // read from the package: animcurve_destroy refuses it
  std::vector<AnimationCurveChannel*> m_channels;  // marked by the curve
};

using AnimCurveTableRecord = AssetObjectTable<AnimationCurve>;
extern AnimCurveTableRecord g_AnimCurves;

// A run-time curve in the first free slot (the slot count doubles, 0 to 1,
// when every slot is live), rooted; null when none could be made.
AnimationCurve* AnimCurve_New();
// Leaves the table: the slot emptied and the curve unrooted. False when it
// is in no slot.
bool AnimCurve_Remove(AnimationCurve* curve);
// The first curve in slot order with that name, its index (-1: none).
AnimationCurve* AnimCurve_FindByName(const char* name);
int32_t AnimCurve_FindIndex(const char* name);
// Appends the index of every non-empty slot, in slot order.
void AnimCurve_GetIds(std::vector<int32_t>& out);
// Unroots and forgets every curve (the release of a package's assets).
void AnimCurve_FreeAll();

// Binds the script properties of the three classes (posx, value; name,
// type, iterations, points; name, channels).
void AnimCurve_AttachPrototype(CurvePoint* point);
void AnimCurve_AttachPrototype(AnimationCurveChannel* channel);
void AnimCurve_AttachPrototype(AnimationCurve* curve);
