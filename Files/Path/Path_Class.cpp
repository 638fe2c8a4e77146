/*
 * Stores a path's control points and turns them into a polyline of samples with running distances.
 * Edits change m_points and then call Rebuild, which regenerates m_samples and m_length;
 * GetPosition and DrawVertices read only those results, so they are stale until Rebuild has run.
 * AppendPointUnbuilt is the edit that leaves this to its caller. Both arrays are owned by the path
 * and grow through MemoryManager, and a failed growth keeps the old array and count.
 */
#include "Files/Path/Path_Class.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Files/Base/PackageView.h"
#include "Platform/MathConstants.h"
#include "Platform/MemoryManager.h"

namespace {

PathPoint Mid(const PathPoint& a, const PathPoint& b) {
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.speed + b.speed) * 0.5f};
}

float SquaredDistance(const PathPoint& a, const PathPoint& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Callers store the result only after testing it for null, so a failed growth does not lose the
// array they already hold.
template <typename T>
T* Grow(T* array, int32_t count) {
  return static_cast<T*>(
      MemoryManager::Realloc(array, sizeof(T) * static_cast<uint64_t>(count), __FILE__, __LINE__, false));
}

// Room for one more grows by half again, so n adds copy O(n) in all.
int32_t GrownCapacity(int32_t count, int32_t minimumExtra) {
  // Computed in 64 bits so the sum cannot overflow before the clamp. With an extra of 11, a count
  // of 0 gives 11, while a count of 40 gives 60 because half again exceeds 51.
  const int64_t wanted = std::max<int64_t>(int64_t{count} + minimumExtra, int64_t{count} + count / 2);
  return static_cast<int32_t>(std::min<int64_t>(wanted, INT32_MAX));
}

}  // namespace

CPath::~CPath() {
  MemoryManager::Free(m_points);
  MemoryManager::Free(m_samples);
}

void CPath::AddSample(float x, float y, float speed) {
  if (m_sampleCount + 1 > m_sampleCapacity) {
    const int32_t capacity = GrownCapacity(m_sampleCount, 11);
    PathSample* grown = Grow(m_samples, capacity);
    // Without memory the sample is dropped and the table stays usable with those it has.
    if (grown == nullptr) return;
    m_samples = grown;
    m_sampleCapacity = capacity;
  }
  m_samples[m_sampleCount++] = {x, y, speed, 0.0f};
}

// Samples a quadratic curve from p1 to p3 with control point c by halving it. The end points are
// not emitted, and each level adds at most one sample per piece, so depth 4 yields at most 15.
// Order matters: first half, middle, second half, which keeps the samples in sequence along the
// curve.
void CPath::Subdivide(int32_t depth, const PathPoint& p1, const PathPoint& c, const PathPoint& p3) {
  if (depth == 0) return;
  // The curve's middle is (p1 + 2c + p3) / 4. For (0, 0), (8, 0), (8, 8) it is (6, 2).
  const PathPoint m = {((p1.x + c.x) + c.x + p3.x) * 0.25f, ((p1.y + c.y) + c.y + p3.y) * 0.25f,
                       ((p1.speed + c.speed) + c.speed + p3.speed) * 0.25f};
  // A half is split further only while its control leg is longer than 4 units; comparing squares
  // (16) avoids a square root. In the example above both legs are 8 long, so both halves recurse.
  if (SquaredDistance(c, p1) > 16.0f) Subdivide(depth - 1, p1, Mid(p1, c), m);
  AddSample(m.x, m.y, m.speed);
  if (SquaredDistance(c, p3) > 16.0f) Subdivide(depth - 1, m, Mid(c, p3), p3);
}

void CPath::Rebuild() {
  m_sampleCount = 0;
  const int32_t n = m_pointCount;
  if (n > 0 && m_kind != 1) {
    for (int32_t i = 0; i < n; ++i) AddSample(m_points[i].x, m_points[i].y, m_points[i].speed);
    // Repeating the first point makes the closing edge part of the polyline and of its length.
    if (m_closed) AddSample(m_points[0].x, m_points[0].y, m_points[0].speed);
  } else if (n > 0) {
    if (!m_closed) AddSample(m_points[0].x, m_points[0].y, m_points[0].speed);
    // A closed path wraps round, giving one curve per point. An open path of 4 points has last =
    // 1, for the triples 0-1-2 and 1-2-3; with fewer than 3 points the loop does not run and only
    // the end points are sampled.
    const int32_t last = m_closed ? n - 1 : n - 3;
    for (int32_t i = 0; i <= last; ++i) {
      const PathPoint& a = m_points[i % n];
      const PathPoint& b = m_points[(i + 1) % n];
      const PathPoint& c = m_points[(i + 2) % n];
      // Each curve runs between the midpoints of neighbouring edges, so successive curves meet at
      // a shared midpoint, and the middle point b pulls the curve without being passed through.
      if (m_precision != 0) Subdivide(m_precision, Mid(a, b), b, Mid(b, c));
    }
    // A closed curve of precision 0 emits nothing to close on: it stays empty.
    if (m_closed && m_sampleCount > 0) {
      // Taken as a copy, because AddSample may move the sample array.
      const PathSample first = m_samples[0];
      AddSample(first.x, first.y, first.speed);
    } else if (!m_closed) {
      AddSample(m_points[n - 1].x, m_points[n - 1].y, m_points[n - 1].speed);
    }
  }
  // Distances accumulate from sample 0, so they never decrease along the table; the search in
  // GetPosition depends on that.
  m_length = 0.0f;
  if (m_sampleCount > 0) m_samples[0].distance = 0.0f;
  for (int32_t i = 1; i < m_sampleCount; ++i) {
    const float dx = m_samples[i].x - m_samples[i - 1].x, dy = m_samples[i].y - m_samples[i - 1].y;
    m_length += std::sqrt(dx * dx + dy * dy);
    m_samples[i].distance = m_length;
  }
}

void CPath::Clear() {
  MemoryManager::Free(m_points);
  MemoryManager::Free(m_samples);
  m_points = nullptr;
  m_samples = nullptr;
  m_pointCount = m_pointCapacity = m_sampleCount = m_sampleCapacity = 0;
  // With no points left this only resets m_length. Kind, closed and precision keep their values.
  Rebuild();
}

int32_t CPath::AddPoint(float x, float y, float speed) {
  const int32_t index = m_pointCount;
  InsertPoint(index, x, y, speed);
  return index;
}

bool CPath::AppendPointUnbuilt(float x, float y, float speed) {
  const int32_t old = m_pointCount;
  SetPointCount(old + 1);
  if (m_pointCount == old) return false;
  m_points[old] = {x, y, speed};
  return true;
}

// Failure shows only as an unchanged m_pointCount, which callers compare with the old count. Added
// slots are uninitialised, so the caller has to fill them before Rebuild reads them.
void CPath::SetPointCount(int32_t count) {
  if (count > m_pointCapacity) {
    const int32_t capacity = std::max(count, GrownCapacity(m_pointCapacity, 5));
    PathPoint* grown = Grow(m_points, capacity);
    if (grown == nullptr) return;
    m_points = grown;
    m_pointCapacity = capacity;
  }
  m_pointCount = count;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
  // An index equal to the count is allowed and appends; anything outside that range is ignored.
  if (index < 0 || index > m_pointCount) return;
  const int32_t old = m_pointCount;
  SetPointCount(old + 1);
  if (m_pointCount == old) return;
  memmove(m_points + index + 1, m_points + index, sizeof(PathPoint) * static_cast<size_t>(old - index));
  m_points[index] = {x, y, speed};
  Rebuild();
}

void CPath::Assign(const CPath* other) {
  if (other == nullptr || other == this) return;
  m_kind = other->m_kind;
  m_closed = other->m_closed;
  m_precision = other->m_precision;
  MemoryManager::Free(m_points);
  m_points = nullptr;
  m_pointCount = m_pointCapacity = 0;
  if (other->m_pointCount > 0) {
    m_points = Grow<PathPoint>(nullptr, other->m_pointCount);
    if (m_points != nullptr) {
      memcpy(m_points, other->m_points, sizeof(PathPoint) * static_cast<size_t>(other->m_pointCount));
      m_pointCount = m_pointCapacity = other->m_pointCount;
    }
  }
  Rebuild();
}

void CPath::Append(const CPath* other) {
  if (other == nullptr || other->m_pointCount <= 0) return;
  const int32_t add = other->m_pointCount;  // read first: other may be this path
  const int32_t old = m_pointCount;
  SetPointCount(old + add);
  if (m_pointCount == old) return;
  // other->m_points is read after the growth, so when a path is appended to itself this is the new
  // array and not the freed one.
  memmove(m_points + old, other->m_points, sizeof(PathPoint) * static_cast<size_t>(add));
  Rebuild();
}

void CPath::Reverse() {
  if (m_pointCount < 2) return;
  // With 5 points i runs from 0 to 2 and the middle one swaps with itself; with 4 points it stops
  // at 1, before any pair would be swapped back.
  for (int32_t i = 0; i <= (m_pointCount - 1) / 2; ++i) {
    const PathPoint t = m_points[i];
    m_points[i] = m_points[m_pointCount - 1 - i];
    m_points[m_pointCount - 1 - i] = t;
  }
  Rebuild();
}

template <typename Transform>
void CPath::TransformAboutCentre(Transform transform) {
  // The centre is that of the points' bounding box, not their average: x values 0, 1 and 10 give
  // cx = 5, so Mirror turns them into 10, 9 and 0.
  float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
  for (int32_t i = 0; i < m_pointCount; ++i) {
    minX = std::fmin(minX, m_points[i].x);
    maxX = std::fmax(maxX, m_points[i].x);
    minY = std::fmin(minY, m_points[i].y);
    maxY = std::fmax(maxY, m_points[i].y);
  }
  const float cx = m_pointCount > 0 ? (minX + maxX) * 0.5f : 0.0f;
  const float cy = m_pointCount > 0 ? (minY + maxY) * 0.5f : 0.0f;
  for (int32_t i = 0; i < m_pointCount; ++i) {
    float dx = m_points[i].x - cx, dy = m_points[i].y - cy;
    transform(dx, dy);
    m_points[i].x = dx + cx;
    m_points[i].y = dy + cy;
  }
  Rebuild();
}

void CPath::Mirror() {
  TransformAboutCentre([](float& dx, float&) { dx = -dx; });
}
void CPath::Flip() {
  TransformAboutCentre([](float&, float& dy) { dy = -dy; });
}
void CPath::Rotate(float degrees) {
  const float r = degrees * kPiF / 180.0f;
  const float c = std::cos(r), s = std::sin(r);
  TransformAboutCentre([c, s](float& dx, float& dy) {
    // Both results need the old offsets, so dx is overwritten last. At 90 degrees (10, 0) becomes
    // about (0, -10), counterclockwise where y points down.
    const float nx = c * dx + s * dy;
    dy = c * dy - s * dx;
    dx = nx;
  });
}
void CPath::Rescale(float sx, float sy) {
  TransformAboutCentre([sx, sy](float& dx, float& dy) {
    dx *= sx;
    dy *= sy;
  });
}

PathPoint CPath::GetPosition(float t) const {
  if (m_sampleCount == 0) return {0.0f, 0.0f, 100.0f};
  const PathSample& first = m_samples[0];
  if (m_sampleCount == 1 || m_length == 0.0f) return {first.x, first.y, first.speed};
  if (!(t > 0.0f)) return {first.x, first.y, first.speed};  // NaN takes the start too
  const PathSample& last = m_samples[m_sampleCount - 1];
  if (t >= 1.0f) return {last.x, last.y, last.speed};
  // With distances 0, 10, 30 and t = 0.5, d is 15: the search stops at i = 1, s is 20 and f is
  // 0.25, a quarter of the way along the second segment. Stopping at m_sampleCount - 2 keeps
  // sample i + 1 valid.
  const float d = m_length * t;
  int32_t i = 0;
  while (i < m_sampleCount - 2 && d >= m_samples[i + 1].distance) ++i;
  const PathSample& a = m_samples[i];
  const PathSample& b = m_samples[i + 1];
  const float s = b.distance - a.distance;
  // Coinciding samples give a segment of no length, which would divide by zero below.
  if (s == 0.0f) return {a.x, a.y, a.speed};
  const float f = (d - a.distance) / s;
  return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.speed + (b.speed - a.speed) * f};
}

int64_t CPath::DrawVertices(bool absolute, float x, float y, float* out, int64_t capacity) const {
  const PathPoint start = GetPosition(0.0f);
  // A relative drawing is shifted so that the path's start lands on (x, y).
  const float ox = absolute ? x : x - start.x;
  const float oy = absolute ? y : y - start.y;
  // Counted in 64 bits: a path of any finite length has a count; the caller
  // decides how many it draws.
  const float quarter = std::nearbyint(m_length * 0.25f);
  // About one vertex is used per 4 units of length: 100 units give 25, or 26 when closed. The
  // negated test also sends a NaN length here.
  if (!(quarter >= 1.0f)) return 0;
  // The bound keeps the cast in range, since converting an oversized or infinite float to int64_t
  // is undefined.
  const int64_t n = quarter < 4.0e18f ? static_cast<int64_t>(quarter) : int64_t{4000000000000000000};
  const int64_t v = m_closed ? n + 1 : n;
  const float step = 1.0f / static_cast<float>(v);
  float t = 0.0f;
  for (int64_t k = 0; k < v && k < capacity; ++k) {
    const PathPoint p = GetPosition(t);
    out[2 * k] = p.x + ox;
    out[2 * k + 1] = p.y + oy;
    t += step;
  }
  return v;
}

void CPath::Load(const uint8_t* record) {
  m_kind = ReadLEI32(record);
  m_closed = ReadLEI32(record + 4) != 0;
  m_precision = ReadLEI32(record + 8);
  const int32_t count = ReadLEI32(record + 12);
  MemoryManager::Free(m_points);
  m_points = nullptr;
  m_pointCount = m_pointCapacity = 0;
  if (count > 0) {
    m_points = Grow<PathPoint>(nullptr, count);
    if (m_points != nullptr) {
      // Points are copied raw, so PathPoint has to stay three packed 4-byte floats, matching the
      // 12 bytes per point that Path_CheckChunk verifies.
      memcpy(m_points, record + 16, sizeof(PathPoint) * static_cast<size_t>(count));
      m_pointCount = m_pointCapacity = count;
    }
  }
  Rebuild();
}
