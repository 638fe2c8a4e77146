#pragma once
// Separating-axis tests on quads given as four corners (x, y pairs, in
// order); a quad's axes are the normals of its edges 0-1 and 1-2. Touching
// projections count as overlap.
bool OrientedBox_Intersects(const float* a, const float* b);
bool OrientedBox_ContainsPoint(const float* quad, float x, float y);
bool OrientedBox_IntersectsEllipse(const float* quad, float cx, float cy, float rx, float ry);
bool OrientedBox_IntersectsSegment(const float* quad, float x1, float y1, float x2, float y2);
// Inside the ellipse inscribed in the rectangle (double precision).
bool PointInEllipse(const float* rect, float x, float y);
