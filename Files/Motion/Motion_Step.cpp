#include "Files/Motion/Motion_Step.h"

#include <algorithm>
#include <cmath>

#include "Files/Code/Code_Error.h"
#include "Files/Collision/Collision_Place.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Path/Path_Class.h"
#include "Platform/MathConstants.h"

PotentialSettings g_PotentialSettings;

namespace {

constexpr int32_t kMaxIdleSteps = 100;

float Distance(float x1, float y1, float x2, float y2) {
  return std::sqrt((y1 - y2) * (y1 - y2) + (x1 - x2) * (x1 - x2));
}

// False when not even the first point could be kept (out of memory).
bool StartRecording(CPath* path, const CInstance* self) {
  path->Clear();
  path->m_kind = 0;
  path->m_closed = false;
  path->AddPoint(self->i_x, self->i_y, 100.0f);
  return path->m_pointCount > 0;
}

void PutBack(CInstance* self, float x, float y, float direction) {
  self->SetPosition(x, y);
  self->SetDirection(direction);
}

bool IsFinite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

float IntoCircle(float a) {
  while (a < 0.0f) a += 360.0f;
  while (a >= 360.0f) a -= 360.0f;
  return a;
}

}  // namespace

bool Motion_PlaceFree(QVObjectBase* self, int32_t target, bool checkAll, float x, float y) {
  if (target == -3) return checkAll ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
  if (self == nullptr || self->m_kind != OBJECT_KIND_INSTANCE) {
    QVError("current self is not an instance");
    return true;
  }
  return Command_InstancePlace(self, target, nullptr, x, y) == nullptr;
}

float Motion_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  if (dx == 0.0f) return dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
  const float a = std::atan2(dy, dx) * 180.0f / kPiF;
  return a > 0.0f ? 360.0f - a : -a;
}

bool Motion_LinearStep(CInstance* self, int32_t target, bool checkAll, float xg, float yg, float step) {
  const float x = self->i_x, y = self->i_y;
  if (x == xg && y == yg) return true;
  // No step leads towards a goal that is no point: it would land on a NaN.
  if (!IsFinite(xg, yg)) return false;
  const float d = Distance(x, y, xg, yg);
  float nx = xg, ny = yg;
  const bool reached = d <= step;
  if (!reached) {
    nx = x + (xg - x) * step / d;
    ny = y + (yg - y) * step / d;
    // Far goals and long steps overflow single precision (inf / inf): the
    // step is formed again in double.
    if (!IsFinite(nx, ny)) {
      const double dx = static_cast<double>(xg) - x, dy = static_cast<double>(yg) - y;
      const double f = static_cast<double>(step) / std::sqrt(dx * dx + dy * dy);
      nx = static_cast<float>(x + dx * f);
      ny = static_cast<float>(y + dy * f);
    }
  }
  if (Motion_PlaceFree(self, target, checkAll, nx, ny)) {
    self->SetDirection(Motion_PointDirection(x, y, nx, ny));
    self->SetPosition(nx, ny);
  }
  return reached;
}

bool Motion_LinearPath(CInstance* self, CPath* path, int32_t target, bool checkAll, float xg, float yg, float step) {
  // A goal that is no point is never reached, nor is the walk ever seen to
  // stall on it: the equality tests below never hold for a NaN.
  if (path == nullptr || !(step > 0.0f) || !IsFinite(xg, yg)) return false;
  const float x0 = self->i_x, y0 = self->i_y, dir0 = self->i_direction;
  if (!StartRecording(path, self)) return false;
  bool ok = true;
  while (!Motion_LinearStep(self, target, checkAll, xg, yg, step)) {
    const PathPoint& last = path->m_points[path->m_pointCount - 1];
    if ((last.x == self->i_x && last.y == self->i_y) || !IsFinite(self->i_x, self->i_y) ||
        !path->AppendPointUnbuilt(self->i_x, self->i_y, 100.0f)) {
      ok = false;
      break;
    }
  }
  if (ok) path->AppendPointUnbuilt(xg, yg, 100.0f);
  path->Rebuild();
  PutBack(self, x0, y0, dir0);
  return ok;
}

bool Motion_PotentialTryDirection(CInstance* self, int32_t target, bool checkAll, float direction, float step) {
  float a = direction;
  while (a <= 0.0f) a += 360.0f;
  while (a >= 360.0f) a -= 360.0f;
  const float current = IntoCircle(self->i_direction);
  float turn = std::fabs(current - a);
  if (turn > 180.0f) turn = 360.0f - turn;
  if (turn > g_PotentialSettings.maxTurn) return false;
  const float r = direction * kPiF / 180.0f;
  const float co = std::cos(r), si = std::sin(r);
  const float ahead = g_PotentialSettings.lookAhead * step;
  float ax = self->i_x + co * ahead, ay = self->i_y - si * ahead;
  // A look-ahead past single precision (1e38 steps) tests the farthest point
  // there is in its direction, not an infinite or NaN one.
  if (!IsFinite(ax, ay)) {
    const double far = static_cast<double>(g_PotentialSettings.lookAhead) * step;
    ax = static_cast<float>(std::clamp(self->i_x + co * far, -3.0e38, 3.0e38));
    ay = static_cast<float>(std::clamp(self->i_y - si * far, -3.0e38, 3.0e38));
  }
  if (!Motion_PlaceFree(self, target, checkAll, ax, ay)) return false;
  const float nx = self->i_x + co * step, ny = self->i_y - si * step;
  if (!Motion_PlaceFree(self, target, checkAll, nx, ny)) return false;
  self->SetDirection(direction);
  self->SetPosition(nx, ny);
  return true;
}

bool Motion_PotentialStep(CInstance* self, int32_t target, bool checkAll, float xg, float yg, float step) {
  const float x = self->i_x, y = self->i_y;
  if (x == xg && y == yg) return true;
  if (!IsFinite(xg, yg)) return false;
  if (Distance(x, y, xg, yg) <= step) {
    if (Motion_PlaceFree(self, target, checkAll, xg, yg)) {
      self->SetDirection(Motion_PointDirection(x, y, xg, yg));
      self->SetPosition(xg, yg);
    }
    return true;
  }
  const float g = Motion_PointDirection(x, y, xg, yg);
  for (float k = 0.0f; k < 180.0f; k += g_PotentialSettings.angleStep) {
    if (Motion_PotentialTryDirection(self, target, checkAll, g - k, step)) return false;
    if (Motion_PotentialTryDirection(self, target, checkAll, g + k, step)) return false;
  }
  if (g_PotentialSettings.turnOnSpot) self->SetDirection(self->i_direction + g_PotentialSettings.maxTurn);
  return false;
}

bool Motion_PotentialPath(CInstance* self, CPath* path, int32_t target, bool checkAll, float xg, float yg, float step,
                          float factor) {
  // An infinite factor, like a NaN one, sets no limit the walk could pass.
  if (path == nullptr || !(factor >= 1.0f) || !std::isfinite(factor) || !(step > 0.0f) || !IsFinite(xg, yg))
    return false;
  const float x0 = self->i_x, y0 = self->i_y, dir0 = self->i_direction;
  // A goal farther than single precision measures gets its limit in double;
  // only a limit past even that is refused.
  // (A start that is no point has a NaN limit: its walk ends at its first step.)
  double limit = factor * Distance(x0, y0, xg, yg);
  if (std::isinf(limit)) {
    const double dx = static_cast<double>(xg) - x0, dy = static_cast<double>(yg) - y0;
    limit = static_cast<double>(factor) * std::sqrt(dx * dx + dy * dy);
  }
  if (std::isinf(limit)) return false;
  if (!StartRecording(path, self)) return false;
  bool ok = true;
  int32_t idle = 0;
  // The recorded length, summed as the rebuilt path sums it, so the samples
  // are made once when the walk ends rather than after every step.
  float length = path->m_length;
  float lastLength = length;
  while (!Motion_PotentialStep(self, target, checkAll, xg, yg, step)) {
    const PathPoint last = path->m_points[path->m_pointCount - 1];
    if (!path->AppendPointUnbuilt(self->i_x, self->i_y, 100.0f)) {
      ok = false;
      break;
    }
    const float dx = self->i_x - last.x, dy = self->i_y - last.y;
    length += std::sqrt(dx * dx + dy * dy);
    // A position that is no point has no length to compare with the limit.
    if (length > limit || !IsFinite(self->i_x, self->i_y)) {
      ok = false;
      break;
    }
    if (length == lastLength) {
      if (++idle > kMaxIdleSteps) {
        ok = false;
        break;
      }
    } else {
      idle = 0;
    }
    lastLength = length;
  }
  if (ok) path->AppendPointUnbuilt(xg, yg, 100.0f);
  path->Rebuild();
  PutBack(self, x0, y0, dir0);
  return ok;
}

void Motion_PotentialSettings(bool turnOnSpot, float maxTurn, float angleStep, float lookAhead) {
  g_PotentialSettings.maxTurn = std::max(1.0f, maxTurn);
  g_PotentialSettings.angleStep = std::max(1.0f, angleStep);
  g_PotentialSettings.lookAhead = std::max(1.0f, lookAhead);
  g_PotentialSettings.turnOnSpot = turnOnSpot;
}
