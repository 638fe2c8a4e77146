#include "Files/Sequence/AnimCurve_Class.h"

#include <algorithm>
#include <cmath>

#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_State.h"
#include "Platform/MemoryManager.h"

AnimCurveTableRecord g_AnimCurves;
int32_t g_AnimCurveChangeStamp = 0;

CurvePoint::CurvePoint() : SequenceObjectBase(OBJECT_KIND_ANIMCURVE_POINT, "AnimCurvePoint") {}

AnimationCurveChannel::AnimationCurveChannel()
    : SequenceObjectBase(OBJECT_KIND_ANIMCURVE_CHANNEL, "AnimCurveChannel") {}
AnimationCurveChannel::~AnimationCurveChannel() { MemoryManager::Free(m_name); }

AnimationCurve::AnimationCurve() : SequenceObjectBase(OBJECT_KIND_ANIMCURVE, "AnimCurve") {}
AnimationCurve::~AnimationCurve() { MemoryManager::Free(m_name); }
bool AnimationCurve::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  for (AnimationCurveChannel* channel : m_channels)
    if (channel != nullptr) GC_AddToMarkList(channel, false);
  return true;
}

AnimationCurve* AnimCurve_New() {
  auto* curve = new AnimationCurve();
  if (curve == nullptr) return nullptr;
  auto& slots = g_AnimCurves.slots;
  auto slot = std::find(slots.begin(), slots.end(), nullptr);
  if (slot == slots.end()) {
    const size_t old = slots.size();
    slots.resize(old == 0 ? 1 : old * 2, nullptr);
    slot = slots.begin() + static_cast<std::ptrdiff_t>(old);
  }
  *slot = curve;
  curve->m_index = static_cast<int32_t>(slot - slots.begin());
  ++g_AnimCurves.live;
  GC_AddRoot(curve);
  return curve;
}

bool AnimCurve_Remove(AnimationCurve* curve) {
  auto& slots = g_AnimCurves.slots;
  auto slot = std::find(slots.begin(), slots.end(), curve);
  if (curve == nullptr || slot == slots.end()) return false;
  *slot = nullptr;
  --g_AnimCurves.live;
  GC_RemoveRoot(curve);
  return true;
}

void AnimCurve_ListIds(std::vector<int32_t>& out) {
  for (const AnimationCurve* c : g_AnimCurves.slots)
    if (c != nullptr && c->m_index >= 0) out.push_back(c->m_index);
}

void AnimCurve_FreeAll() {
  for (AnimationCurve* c : g_AnimCurves.slots)
    if (c != nullptr) GC_RemoveRoot(c);
  g_AnimCurves = AnimCurveTableRecord{};
}

bool AnimCurveChannel_IsStale(const AnimationCurveChannel* channel) {
  return !channel->m_baked || channel->m_bakeStamp < channel->m_changeStamp;
}

void AnimCurveChannel_Bake(AnimationCurveChannel* channel) {
  std::vector<CurveSample> samples = channel->m_points;
  std::stable_sort(samples.begin(), samples.end(),
                   [](const CurveSample& a, const CurveSample& b) { return a.x < b.x; });
  for (CurveSample& s : samples) s.x = std::min(std::max(s.x, 0.0f), 1.0f);
  channel->m_samples = std::move(samples);
  channel->m_baked = true;
}

float AnimCurveChannel_Evaluate(const AnimationCurveChannel* channel, float x) {
  const std::vector<CurveSample>& s = channel->m_samples;
  const int32_t n = static_cast<int32_t>(s.size());
  // Fewer than two samples have no pair to interpolate between.
  if (n == 0) return 0.0f;
  if (n == 1) return s[0].value;
  const float t = std::isnan(x) ? x : std::min(std::max(x, 0.0f), 1.0f);
  int32_t lo = 0, hi = n - 1, mid = (n - 1) / 2;
  if (mid > 0) {
    do {
      if (s[static_cast<size_t>(mid)].x <= t) lo = mid;
      else hi = mid;
      mid = (lo + hi) / 2;
    } while (mid != lo);
  }
  const CurveSample& a = s[static_cast<size_t>(mid)];
  const CurveSample& b = s[static_cast<size_t>(mid) + 1];
  if (a.x == b.x) return a.value;
  return a.value + (t - a.x) / (b.x - a.x) * (b.value - a.value);
}
