#pragma once
// What sprite drawing shares with the rest of the engine: the sphere test
// against the view frustum. Main thread only.
#include <cstdint>

// Whether a sphere may be visible: outside one frustum plane by more than
// the radius is invisible. With the world transform the point is moved by
// the world matrix and the radius scaled by its largest axis.
bool IsSphereVisible(const float* point, bool applyWorld, float radius);
