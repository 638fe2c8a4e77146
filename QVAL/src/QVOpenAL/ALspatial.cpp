/*
 * Works out how loud a source is in each output channel and how far its pitch is shifted, for the
 * mixer. ComputeSourceMixParams turns position, direction and velocity into the listener's frame,
 * multiplies distance gain, cone gain and listener gain into one value, and spreads it over the
 * speakers through the device's panning table. Nothing here changes the source or the context; the
 * results go to out. Degenerate input such as zero vectors or equal distances mostly falls back to
 * neutral values.
 */
#include <algorithm>
#include <cmath>

#include "QVAL/src/QVOpenAL/ALdevice.h"
#include "Platform/MathConstants.h"

namespace {

struct Vec {
  float x = 0, y = 0, z = 0;
};

Vec Of(const float* v) { return {v[0], v[1], v[2]}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// Summed in single precision, the root taken in double.
float Length(Vec v) { return static_cast<float>(std::sqrt(static_cast<double>(v.x * v.x + v.y * v.y + v.z * v.z))); }
// A zero vector comes back unchanged, which avoids a division by 0 and the NaNs that would spread
// into the gains.
Vec Normalise(Vec v) {
  const float len = Length(v);
  if (len == 0.0f) return v;
  return {v.x / len, v.y / len, v.z / len};
}

float Pow(float base, float exponent) {
  return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

// With r 1 and f 1, a distance of 4 gives 1 / (1 + 3) = 0.25. A reference distance or denominator
// that is not positive gives no attenuation.
float Inverse(float d, float r, float f) {
  const float denominator = r + f * (d - r);
  return r > 0.0f && denominator > 0.0f ? r / denominator : 1.0f;
}

// Falls in a straight line from 1 at r: with r 1, m 11 and f 1, a distance of 6 gives 1 - 5/10 =
// 0.5. Equal r and m would divide by 0 and give 1.
float Linear(float d, float r, float m, float f) {
  d = std::min(d, m);
  return m == r ? 1.0f : 1.0f - f * (d - r) / (m - r);
}

// With r 2 and f 1, a distance of 8 gives 4 to the power -1, or 0.25.
float Exponent(float d, float r, float f) { return d > 0.0f && r > 0.0f ? Pow(d / r, -f) : 1.0f; }

// If m is below r the result is m, so the clamped models test for that first.
float Clamp(float d, float r, float m) { return std::min(m, std::max(r, d)); }

float Attenuation(uint32_t model, float d, float r, float m, float f) {
  switch (model) {
    case AL_INVERSE_DISTANCE: return Inverse(d, r, f);
    case AL_INVERSE_DISTANCE_CLAMPED: return m < r ? 1.0f : Inverse(Clamp(d, r, m), r, f);
    case AL_LINEAR_DISTANCE: return Linear(d, r, m, f);
    case AL_LINEAR_DISTANCE_CLAMPED: return m < r ? 1.0f : Linear(Clamp(d, r, m), r, m, f);
    case AL_EXPONENT_DISTANCE: return Exponent(d, r, f);
    case AL_EXPONENT_DISTANCE_CLAMPED: return m < r ? 1.0f : Exponent(Clamp(d, r, m), r, f);
    case AL_INVERSE_DISTANCE_SCALED: {
      // The two early returns come before the divisions: past them m is above r and r is above 0.
      if (m <= r) return 1.0f;
      d = Clamp(d, r, m);
      const float denominator = r + f * (d - r);
      if (r <= 0.0f || denominator <= 0.0f) return 1.0f;
      // The first factor is 1 at the reference distance and 0 at the maximum, so the sound fades
      // out fully instead of stopping at a remainder.
      return Pow((m - d) / (m - r), d / m) * (r / denominator);
    }
    case AL_EXPONENT_DISTANCE_SCALED: {
      if (m <= r) return 1.0f;
      d = Clamp(d, r, m);
      if (r <= 0.0f) return 1.0f;
      return Pow((m - d) / (m - r), d / m) * Pow(d / r, -f);
    }
    default: return 1.0f;
  }
}

}  // namespace

// Maps a direction to 0..511 without trigonometry, by the share of im in |re| + |im|, then mirrors
// it into the right quadrant. (1, 0) gives 0, (0, 1) 128, (-1, 0) 256 and (0, -1) 384. A tiny
// negative im rounds to 512, which the final modulo turns into 0; a zero vector also gives 0.
int PanPositionIndex(float re, float im) {
  const float n = std::fabs(re) + std::fabs(im);
  int pos = 0;
  if (n > 0.0f) pos = static_cast<int>(static_cast<double>(std::fabs(im) * 128.0f / n) + 0.5);
  if (re < 0.0f) pos = 256 - pos;
  if (im < 0.0f) pos = 512 - pos;
  return pos % 512;
}

void ComputeSourceMixParams(const ALsource* s, const ALCcontext* c, const ALCdevice_struct* device, ALMixParams* out,
                            bool ramp, float gain) {
  Vec p = Of(s->position), dir = Of(s->direction), vel = Of(s->velocity), listenerVel;
  // A relative source is already given in the listener's frame and the listener's velocity stays 0
  // for it.
  if (!s->relative) {
    const Vec at = Normalise(Of(c->listenerAt)), up = Normalise(Of(c->listenerUp));
    const Vec right = Normalise(Cross(at, up));
    // Axes are right, up and backwards, so a point straight ahead has a negative z. Velocities and
    // directions are turned but not shifted.
    auto frame = [&](Vec v) { return Vec{Dot(right, v), Dot(up, v), -Dot(at, v)}; };
    p = frame(Sub(p, Of(c->listenerPosition)));
    dir = frame(dir);
    vel = frame(vel);
    listenerVel = frame(Of(c->listenerVelocity));
  }
  // Points from the source to the listener; zero if they are in the same place.
  const Vec u = Normalise(Vec{-p.x, -p.y, -p.z});
  const bool hasDirection = Length(dir) != 0.0f;
  dir = Normalise(dir);
  const float d = Length(p);
  const float r = s->referenceDistance, m = s->maxDistance;

  float g = Attenuation(s->distanceModel, d, r, m, s->rolloffFactor) * gain;

  // The angle between the source's direction and the listener, 0 when it faces the listener.
  // Rounding can push the dot product just past 1, where acos gives NaN, hence the clamp.
  const float angle =
      hasDirection ? static_cast<float>(std::acos(std::clamp(Dot(dir, u), -1.0f, 1.0f)) * 180.0 / kPi8Digits) : 90.0f;
  const float inner = s->coneInnerAngle, outer = s->coneOuterAngle;
  float cone = 1.0f;
  if (inner <= angle && angle <= outer) {
    // Between the cones the gain moves in a line: inner 60, outer 120, outer gain 0 and an angle
    // of 90 give 0.5.
    if (outer > inner) cone = 1.0f + (s->coneOuterGain - 1.0f) * (angle - inner) / (outer - inner);
  } else if (angle > outer) {
    cone = s->coneOuterGain;
  }
  // The floor applies before the listener gain, so a quiet listener can still bring the result
  // below minGain.
  g = std::max(s->minGain, cone * g) * c->listenerGain;

  // Entries past the device's channel count must read as silence.
  for (float& v : out->gains) v = 0.0f;
  const uint32_t channels = std::min(device->channelCount, kMaxChannels);
  // Direct output skips panning and pitch shift, but distance and cone are already in g.
  if (s->direct) {
    out->pitchFactor = 1.0f;
    for (uint32_t i = 0; i < channels; ++i) out->gains[i] = g;
    return;
  }

  const float df = s->dopplerFactor * c->dopplerFactor;
  out->pitchFactor = 1.0f;
  if (df != 0.0f) {
    const float sound = c->speedOfSound * c->dopplerVelocity;
    const float vmax = sound / df;
    // Keeps speeds below that of sound so the divisor stays above 0: at the upper limit it is
    // sound - df * (vmax - 1), which equals df. Approaching at 34.3 with sound at 343 gives 343 /
    // 308.7, about 1.11.
    auto clampSpeed = [&](float v) { return v >= vmax ? vmax - 1.0f : v <= -vmax ? 1.0f - vmax : v; };
    const float vs = clampSpeed(Dot(vel, u)), vl = clampSpeed(Dot(listenerVel, u));
    out->pitchFactor = (sound - df * vl) / (sound - df * vs);
  }

  float px = p.x, pz = p.z;
  // Inside the reference distance the vector becomes shorter than 1, and the mix below leans to
  // the even spread: r 4 and d 1 to the side give a direction share of 0.25.
  const float scale = std::max(r, d);
  if (scale > 0.0f) {
    px /= scale;
    pz /= scale;
  }
  // Ahead is row 0, right 128, behind 256 and left 384.
  const int row = PanPositionIndex(-pz, px);
  const float direction = std::sqrt(px * px + pz * pz);
  // The squares of this level add up to 1 over the channels; 4 channels get 0.5 each.
  const float ambient = 1.0f / std::sqrt(static_cast<float>(channels));
  for (uint32_t i = 0; i < channels; ++i) {
    // The table is indexed by speaker, the output by channel, and speakerMap links them.
    const uint32_t k = device->speakerMap[i];
    if (k == LFE || !ramp) {
      out->gains[i] = g;
    } else {
      out->gains[i] = (device->panningTable[row][k] * direction + ambient * (1.0f - direction)) * g;
    }
  }
}
