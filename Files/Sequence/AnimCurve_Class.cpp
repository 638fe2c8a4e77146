/*
 * Samples animation curves from their control points, evaluates them, and keeps the global table
 * of curves. A channel turns its points into a list of samples according to its type, and Evaluate
 * searches that list and interpolates. Change serials pass from points to channel to curve, so an
 * edited point leads to a rebuild. AnimCurve_New and AnimCurve_Remove keep a curve's table slot,
 * the live count and its collector root in step, and the freeing paths of a curve go through the
 * same removal.
 */
#include "Files/Sequence/AnimCurve_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Platform/MemoryManager.h"

// A curve's m_index is its position in slots. Removal leaves a null that AnimCurve_New can reuse,
// so the other curves' indices do not move.
AnimCurveTableRecord g_AnimCurves;

namespace {

// The catmull-rom build's working pairs: grown on demand, never shrunk.
std::vector<CurveSample> g_CurveScratch;

// The most samples one build makes; the iteration count comes unchecked from
// scripts and packages, and a table past this would only exhaust memory.
constexpr int64_t kMostSamples = int64_t{1} << 24;

// Room for `perSegment` samples in each of the segments and the last point,
// or false after the allocator's report when that is past the ceiling.
bool ReserveSamples(AnimationCurveChannel* c, int64_t perSegment) {
  // Callers have checked for at least two points. Three points at 16 samples per segment need 16 *
  // 2 + 1 = 33; a zero or negative rate leaves room for the last point alone.
  const auto segments = static_cast<int64_t>(c->m_points.size()) - 1;
  const int64_t count = (perSegment > 0 ? perSegment * segments : 0) + 1;
  if (count > kMostSamples) {
    MemoryManager::ReportOutOfMemory(static_cast<uint64_t>(count) * sizeof(CurveSample));
    return false;
  }
  c->m_samples.reserve(static_cast<size_t>(count));
  return true;
}

// Knot distance of the centripetal spline (alpha 0.5).
double Knot(const CurveSample& a, const CurveSample& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  float d2 = dx * dx + dy * dy;
  // Coincident points would give equal knots and a division by zero in Blend. The doubled end
  // points cause this in every build; the substitute makes their knot gap 0.1.
  if (d2 == 0.0f) d2 = 0.0001f;
  return std::pow(std::sqrt(static_cast<double>(d2)), 0.5);
}

// (a (tb - t) + b (t - ta)) / (tb - ta) per coordinate, in double, rounded.
CurveSample Blend(const CurveSample& a, const CurveSample& b, double ta, double tb, double t) {
  // Gives a at t = ta and b at t = tb, and extrapolates outside that span, which the spline's
  // outer pairs rely on.
  const double d = tb - ta;
  const double wa = (tb - t) / d, wb = (t - ta) / d;
  return {static_cast<float>(a.x * wa + b.x * wb), static_cast<float>(a.y * wa + b.y * wb)};
}

void BuildCatmullRom(AnimationCurveChannel* c) {
  const size_t n = c->m_points.size();
  // Returning here leaves the sample list empty, which Evaluate reads as 0.
  if (n < 2) {
    ErrorConsole->Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required");
    return;
  }
  const int32_t iterations = c->m_iterations;
  if (!ReserveSamples(c, iterations)) return;
  // Two extra entries hold copies of the first and last points, so the end segments also have four
  // control points. Point i sits at index i + 1, and the buffer may be longer than this build
  // needs.
  if (g_CurveScratch.size() < n + 2) g_CurveScratch.resize(n + 2);
  float lo = c->m_points[0]->value, hi = lo;
  for (const CurvePoint* p : c->m_points) {
    lo = std::min(lo, p->value);
    hi = std::max(hi, p->value);
  }
  // Values are scaled by their range so that large ones do not dominate the knot distances. With
  // values from 10 to 30, 20 becomes 0.5 and returns as 0.5 * 20 + 10. The minimum of 1 keeps a
  // flat curve from dividing by zero.
  float range = hi - lo;
  if (range < 1.0f) range = 1.0f;
  const float inverse = 1.0f / range;
  for (size_t i = 0; i < n; ++i) g_CurveScratch[i + 1] = {c->m_points[i]->posx, (c->m_points[i]->value - lo) * inverse};
  g_CurveScratch[0] = g_CurveScratch[1];
  g_CurveScratch[n + 1] = g_CurveScratch[n];
  for (size_t s = 0; s + 1 < n && iterations > 0; ++s) {
    const CurveSample &p0 = g_CurveScratch[s], &p1 = g_CurveScratch[s + 1], &p2 = g_CurveScratch[s + 2],
                      &p3 = g_CurveScratch[s + 3];
    const double t0 = 0.0, t1 = t0 + Knot(p0, p1), t2 = t1 + Knot(p1, p2), t3 = t2 + Knot(p2, p3);
    // Steps run from t1 up to but not including t2; the end point comes from the next segment's
    // first sample, or from the final push_back.
    const double step = (t2 - t1) / iterations;
    float previous = p1.x;
    for (int32_t j = 0; j < iterations; ++j) {
      const double t = t1 + j * step;
      const CurveSample a1 = Blend(p0, p1, t0, t1, t), a2 = Blend(p1, p2, t1, t2, t), a3 = Blend(p2, p3, t2, t3, t);
      const CurveSample b1 = Blend(a1, a2, t0, t2, t), b2 = Blend(a2, a3, t1, t3, t);
      const CurveSample point = Blend(b1, b2, t1, t2, t);
      // The spline can overshoot sideways. Clamping between the previous sample and the segment's
      // end keeps x from running backwards, which the search in Evaluate needs.
      const float x = std::min(std::max(point.x, previous), p2.x);
      c->m_samples.push_back({x, point.y * range + lo});
      previous = x;
    }
  }
  c->m_samples.push_back({c->m_points[n - 1]->posx, c->m_points[n - 1]->value});
}

void BuildBezier(AnimationCurveChannel* c) {
  const size_t n = c->m_points.size();
  if (n < 2) {
    ErrorConsole->Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required");
    return;
  }
  // Widened before doubling so that a large iteration count cannot overflow. 16 iterations give 32
  // steps per segment, with dt = 0.03125.
  const int64_t steps = 2 * int64_t{c->m_iterations};
  if (!ReserveSamples(c, steps)) return;
  const float dt = steps > 0 ? 1.0f / static_cast<float>(steps) : 0.0f;
  for (size_t i = 0; i + 1 < n; ++i) {
    const CurvePoint& a = *c->m_points[i];
    const CurvePoint& b = *c->m_points[i + 1];
    // Handles are offsets from their own point: the segment leaves a by its out handle and reaches
    // b by its in handle.
    const float c1x = a.posx + a.outDx, c1y = a.value + a.outDy;
    const float c2x = b.posx + b.inDx, c2y = b.value + b.inDy;
    for (int64_t j = 0; j < steps; ++j) {
      const float t = static_cast<float>(j) * dt, u = 1.0f - t;
      const float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
      c->m_samples.push_back(
          {w0 * a.posx + w1 * c1x + w2 * c2x + w3 * b.posx, w0 * a.value + w1 * c1y + w2 * c2y + w3 * b.value});
    }
  }
  c->m_samples.push_back({c->m_points[n - 1]->posx, c->m_points[n - 1]->value});
}

// Several freeing paths call this for the same curve. Comparing the slot with the curve makes
// repeats harmless and protects another curve that has since taken the index.
void LeaveTable(AnimationCurve* curve) {
  if (curve->m_index >= 0 && g_AnimCurves.Get(curve->m_index) == curve) AnimCurve_Remove(curve);
}

}  // namespace

CurvePoint::CurvePoint() : SequenceObjectBase(OBJECT_KIND_ANIMCURVE_POINT, nullptr) { AnimCurve_AttachPrototype(this); }

AnimationCurveChannel::AnimationCurveChannel() : SequenceObjectBase(OBJECT_KIND_ANIMCURVE_CHANNEL, nullptr) {
  AnimCurve_AttachPrototype(this);
}
// The channel owns its name, so m_name must hold memory that MemoryManager can free.
AnimationCurveChannel::~AnimationCurveChannel() { MemoryManager::Free(m_name); }

// Points are held in a vector, not in the member map, so they have to be queued here to stay
// alive.
bool AnimationCurveChannel::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  for (CurvePoint* p : m_points)
    if (p != nullptr) GC_AddToMarkList(p, false);
  return true;
}

// One changed point is enough to rebuild everything. The return must follow at once, because
// BuildSamples may erase entries from the vector being walked.
void AnimationCurveChannel::Refresh() {
  const int64_t reference = changeSerial;
  for (CurvePoint* p : m_points) {
    if (p != nullptr && p->HasChangedSince(reference)) {
      BuildSamples();
      MarkChanged();
      return;
    }
  }
}

// Points are taken in their stored order and not sorted, so they must already ascend in posx for
// Evaluate to work.
void AnimationCurveChannel::BuildSamples() {
  m_samples.clear();
  // A null entry (a point array not yet filled) holds no point.
  m_points.erase(std::remove(m_points.begin(), m_points.end(), nullptr), m_points.end());
  if (m_type == kCatmullRom) BuildCatmullRom(this);
  else if (m_type == kBezier) BuildBezier(this);
  else
    for (const CurvePoint* p : m_points) m_samples.push_back({p->posx, p->value});
  for (const CurvePoint* p : m_points) changeSerial = std::max(changeSerial, p->changeSerial);
}

const std::vector<CurveSample>& AnimationCurveChannel::GetSamples() {
  if (m_samples.empty()) {
    BuildSamples();
    // A fresh stamp: the rebuild is newer than every change it took in, and
    // a point changed after it is newer than the rebuild.
    MarkChanged();
  } else {
    // Rebuilds the table, once per counter value, when a point changed.
    HasChangedSince(changeSerial);
  }
  return m_samples;
}

float AnimationCurveChannel::Evaluate(float x) {
  const std::vector<CurveSample>& s = GetSamples();
  const auto n = static_cast<int32_t>(s.size());
  // Fewer than two samples have no pair to interpolate along.
  if (n == 0) return 0.0f;
  if (n == 1) return s[0].y;
  // Keeps the lookup within 0 to 1, while a NaN is passed on unclamped.
  const float t = std::isnan(x) ? x : std::min(std::max(x, 0.0f), 1.0f);
  // Halves the range until mid meets lo, always below hi, so mid + 1 is a valid index. With x at
  // 0, 0.25, 0.5, 0.75, 1 and t = 0.6, mid goes 2, 3, 2 and the pair is samples 2 and 3.
  int32_t lo = 0, hi = n - 1, mid = (n - 1) >> 1;
  if (mid != 0) {
    do {
      if (s[static_cast<size_t>(mid)].x <= t) lo = mid;
      else hi = mid;
      mid = (lo + hi) / 2;
    } while (mid != lo);
  }
  const CurveSample& a = s[static_cast<size_t>(mid)];
  const CurveSample& b = s[static_cast<size_t>(mid) + 1];
  // Two samples at the same x would divide by zero below.
  if (a.x == b.x) return a.y;
  return a.y + (t - a.x) / (b.x - a.x) * (b.y - a.y);
}

void AnimationCurveChannel::SetPoints(std::vector<CurvePoint*> points) {
  m_points = std::move(points);
  for (CurvePoint* p : m_points)
    if (p != nullptr) GC_WriteBarrier(this, p);
  // Emptying the samples is what makes the next GetSamples rebuild from the new points.
  Invalidate();
}

void AnimationCurveChannel::Invalidate() {
  m_samples.clear();
  MarkChanged();
}

AnimationCurve::AnimationCurve() : SequenceObjectBase(OBJECT_KIND_ANIMCURVE, nullptr) {
  AnimCurve_AttachPrototype(this);
}
AnimationCurve::~AnimationCurve() { MemoryManager::Free(m_name); }

bool AnimationCurve::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  for (AnimationCurveChannel* channel : m_channels)
    if (channel != nullptr) GC_AddToMarkList(channel, false);
  return true;
}

// The curve leaves the table before the base class frees it, so no slot is left pointing at a dead
// record.
void AnimationCurve::Free(bool pooled) {
  LeaveTable(this);
  SequenceObjectBase::Free(pooled);
}
void AnimationCurve::FreeDeferred(bool pooled, GCFreeBatch* batch) {
  LeaveTable(this);
  SequenceObjectBase::FreeDeferred(pooled, batch);
}
void AnimationCurve::ReleaseWeakRefs() {
  LeaveTable(this);
  SequenceObjectBase::ReleaseWeakRefs();
}

// The reference is fixed before the loop because changeSerial rises during it. From 5, channels at
// 9 and 7 are both compared with 5, and the curve ends at 9.
void AnimationCurve::Refresh() {
  const int64_t reference = changeSerial;
  for (AnimationCurveChannel* channel : m_channels)
    if (channel != nullptr && channel->HasChangedSince(reference))
      changeSerial = std::max(changeSerial, channel->changeSerial);
}

void AnimationCurve::SetChannels(std::vector<AnimationCurveChannel*> channels) {
  m_channels = std::move(channels);
  for (AnimationCurveChannel* c : m_channels)
    if (c != nullptr) GC_WriteBarrier(this, c);
  HasChangedSince(changeSerial);
  MarkChanged();
}

AnimationCurve* AnimCurve_New() {
  auto* curve = new AnimationCurve();
  // The class's operator new returns null on failure instead of throwing, so this test is needed.
  if (curve == nullptr) return nullptr;
  auto& slots = g_AnimCurves.slots;
  // Grows only when no slot is free, from 0 to 1, 2, 4 and so on; the search below then takes the
  // lowest free index.
  if (g_AnimCurves.live == g_AnimCurves.count()) slots.resize(slots.empty() ? 1 : slots.size() * 2, nullptr);
  auto slot = std::find(slots.begin(), slots.end(), nullptr);
  if (slot == slots.end()) {
    delete curve;
    return nullptr;
  }
  *slot = curve;
  curve->m_index = static_cast<int32_t>(slot - slots.begin());
  ++g_AnimCurves.live;
  // The root keeps the curve alive without any script reference until AnimCurve_Remove or
  // AnimCurve_FreeAll drops it.
  GC_AddRoot(curve);
  return curve;
}

bool AnimCurve_Remove(AnimationCurve* curve) {
  auto& slots = g_AnimCurves.slots;
  auto slot = std::find(slots.begin(), slots.end(), curve);
  // The null test matters because searching for null would match an empty slot. The curve is only
  // unrooted here, not deleted.
  if (curve == nullptr || slot == slots.end()) return false;
  *slot = nullptr;
  --g_AnimCurves.live;
  GC_RemoveRoot(curve);
  return true;
}

// Unnamed curves are skipped, and of several with the same name the one with the lowest index
// wins.
AnimationCurve* AnimCurve_FindByName(const char* name) {
  if (name == nullptr) return nullptr;
  for (AnimationCurve* c : g_AnimCurves.slots)
    if (c != nullptr && c->m_name != nullptr && std::strcmp(c->m_name, name) == 0) return c;
  return nullptr;
}

int32_t AnimCurve_FindIndex(const char* name) {
  const AnimationCurve* c = AnimCurve_FindByName(name);
  return c != nullptr ? c->m_index : -1;
}

// Appends to `out` without clearing it first.
void AnimCurve_GetIds(std::vector<int32_t>& out) {
  for (int32_t i = 0; i < g_AnimCurves.count(); ++i)
    if (g_AnimCurves.slots[static_cast<size_t>(i)] != nullptr) out.push_back(i);
}

// Deletes no curve itself: it drops the roots while the slots can still be walked, then resets the
// table.
void AnimCurve_FreeAll() {
  for (AnimationCurve* c : g_AnimCurves.slots)
    if (c != nullptr) GC_RemoveRoot(c);
  g_AnimCurves = AnimCurveTableRecord{};
}
