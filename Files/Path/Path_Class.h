#pragma once
// A path: points with a speed factor each, straight or smooth, open or
// closed. Every query works on the sample table, the polyline that Rebuild
// derives from the points after each edit.
#include <cstdint>

struct PathPoint {
  float x, y, speed;  // speed in percent, 100 = normal
};
struct PathSample {
  float x, y, speed, distance;  // distance along the polyline from sample 0
};

class CPath {
 public:
  int32_t m_pointCapacity = 0;
  PathPoint* m_points = nullptr;
  int32_t m_sampleCapacity = 0;
  PathSample* m_samples = nullptr;
  int32_t m_pointCount = 0;
  int32_t m_kind = 0;  // 1 smooth, anything else straight
  bool m_closed = true;
  int32_t m_precision = 4;
  int32_t m_sampleCount = 0;
  float m_length = 0.0f;

  CPath() = default;
  ~CPath();
  CPath(const CPath&) = delete;
  CPath& operator=(const CPath&) = delete;

  void Rebuild();
  void Clear();
  int32_t AddPoint(float x, float y, float speed);
  // Adds a point without rebuilding the samples: a walk that records many
  // points calls Rebuild once when it ends. Returns false when no room was had.
  bool AppendPointUnbuilt(float x, float y, float speed);
  void InsertPoint(int32_t index, float x, float y, float speed);
  void Assign(const CPath* other);
  void Append(const CPath* other);
  void Reverse();
  void Mirror();
  void Flip();
  void Rotate(float degrees);
  void Rescale(float sx, float sy);
  // The position at t in [0, 1] (clamped); (0, 0, 100) without samples.
  PathPoint GetPosition(float t) const;
  float GetX(float t) const { return GetPosition(t).x; }
  float GetY(float t) const { return GetPosition(t).y; }
  float GetSpeed(float t) const { return GetPosition(t).speed; }
  // The positions of draw_path's line strip (x, y pairs into out, at most
  // capacity vertices); returns the vertex count the strip needs.
  int64_t DrawVertices(bool absolute, float x, float y, float* out, int64_t capacity) const;
  // Takes kind, closed, precision and the points of a PATH record body
  // (after its name offset); the caller checked its size.
  void Load(const uint8_t* record);

 private:
  void AddSample(float x, float y, float speed);
  void Subdivide(int32_t depth, const PathPoint& p1, const PathPoint& c, const PathPoint& p3);
  void SetPointCount(int32_t count);
  template <typename Transform>
  void TransformAboutCentre(Transform transform);
};
