/*
 * Turns a device's sample format into the tables used to spread sound over its speakers.
 * InitPanning looks up the speaker order and angles for the format, folds absent speakers into
 * present ones in the channel matrix, then fills a 512-row table of gains by direction. The order
 * matters: the folds are written over an identity matrix, and the table rows are indexed through
 * the speaker map stored just before. Everything is written straight into the device, without
 * taking a lock here.
 */
#include <cmath>
#include <cstring>

#include "QVAL/src/QVOpenAL/ALdevice.h"
#include "Platform/MathConstants.h"

namespace {

// The square root of one half: a channel split over two speakers at this gain keeps its power, as
// the two squares add up to 1.
constexpr float kHalf = 0.7071068f;

// The configuration source answers with the defaults given.
const char* GetConfigValue(const char*, const char*, const char* fallback) { return fallback; }
bool GetConfigValueBool(const char*, const char*, bool fallback) { return fallback; }

// The first count entries of map give the output order. The first panned entries must have
// ascending degrees, since the gain search walks neighbouring pairs; LFE therefore sits last,
// outside panned, and its angle of 0 is never used.
struct Layout {
  uint32_t count;
  uint32_t map[kMaxChannels];
  float degrees[kMaxChannels];
  uint32_t panned;
};

// Answers false for an unlisted format and leaves out untouched.
bool LayoutOf(uint32_t format, Layout* out) {
  switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_MONO_FLOAT32: *out = {1, {FRONT_CENTER}, {0}, 1}; return true;
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_STEREO_FLOAT32: *out = {2, {FRONT_LEFT, FRONT_RIGHT}, {-90, 90}, 2}; return true;
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_QUAD32:
      *out = {4, {BACK_LEFT, FRONT_LEFT, FRONT_RIGHT, BACK_RIGHT}, {-135, -45, 45, 135}, 4};
      return true;
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_51CHN32:
      *out = {6, {BACK_LEFT, FRONT_LEFT, FRONT_CENTER, FRONT_RIGHT, BACK_RIGHT, LFE}, {-110, -30, 0, 30, 110, 0}, 5};
      return true;
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_61CHN32:
      *out = {7,
              {SIDE_LEFT, FRONT_LEFT, FRONT_CENTER, FRONT_RIGHT, SIDE_RIGHT, BACK_CENTER, LFE},
              {-90, -30, 0, 30, 90, 180, 0},
              6};
      return true;
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_71CHN32:
      *out = {8,
              {BACK_LEFT, SIDE_LEFT, FRONT_LEFT, FRONT_CENTER, FRONT_RIGHT, SIDE_RIGHT, BACK_RIGHT, LFE},
              {-150, -90, -30, 0, 30, 90, 150, 0},
              7};
      return true;
    default: return false;
  }
}

// Folds of the speakers a layout lacks into the ones it has.
void FillMatrix(float m[kMaxChannels][kMaxChannels], uint32_t channels) {
  // The row is the channel that is lacking, the column the speaker that takes it over. Rows not
  // set here keep just their diagonal 1, LFE among them.
  auto set = [&](uint32_t row, uint32_t column, float v) { m[row][column] = v; };
  switch (channels) {
    case 1:
      for (uint32_t r : {FRONT_LEFT, FRONT_RIGHT, SIDE_LEFT, SIDE_RIGHT, BACK_LEFT, BACK_RIGHT})
        set(r, FRONT_CENTER, kHalf);
      set(BACK_CENTER, FRONT_CENTER, 1.0f);
      break;
    case 2:
      set(FRONT_CENTER, FRONT_LEFT, kHalf);
      set(FRONT_CENTER, FRONT_RIGHT, kHalf);
      set(BACK_CENTER, FRONT_LEFT, kHalf);
      set(BACK_CENTER, FRONT_RIGHT, kHalf);
      set(SIDE_LEFT, FRONT_LEFT, 1.0f);
      set(SIDE_RIGHT, FRONT_RIGHT, 1.0f);
      set(BACK_LEFT, FRONT_LEFT, 1.0f);
      set(BACK_RIGHT, FRONT_RIGHT, 1.0f);
      break;
    case 4:
      set(FRONT_CENTER, FRONT_LEFT, kHalf);
      set(FRONT_CENTER, FRONT_RIGHT, kHalf);
      set(BACK_CENTER, BACK_LEFT, kHalf);
      set(BACK_CENTER, BACK_RIGHT, kHalf);
      set(SIDE_LEFT, FRONT_LEFT, kHalf);
      set(SIDE_LEFT, BACK_LEFT, kHalf);
      set(SIDE_RIGHT, FRONT_RIGHT, kHalf);
      set(SIDE_RIGHT, BACK_RIGHT, kHalf);
      break;
    case 6:
      set(BACK_CENTER, BACK_LEFT, kHalf);
      set(BACK_CENTER, BACK_RIGHT, kHalf);
      set(SIDE_LEFT, FRONT_LEFT, kHalf);
      set(SIDE_LEFT, BACK_LEFT, kHalf);
      set(SIDE_RIGHT, FRONT_RIGHT, kHalf);
      set(SIDE_RIGHT, BACK_RIGHT, kHalf);
      break;
    // This layout has side speakers and a back centre but no back pair, so each back corner is
    // split between its two neighbours.
    case 7:
      set(BACK_LEFT, BACK_CENTER, kHalf);
      set(BACK_LEFT, SIDE_LEFT, kHalf);
      set(BACK_RIGHT, BACK_CENTER, kHalf);
      set(BACK_RIGHT, SIDE_RIGHT, kHalf);
      break;
    case 8:
      set(BACK_CENTER, BACK_LEFT, kHalf);
      set(BACK_CENTER, BACK_RIGHT, kHalf);
      break;
    default: break;
  }
}

// Maps a row to an angle in radians, 128 rows per quadrant: 0 is ahead, 128 is 90 degrees, 256 is
// -180 and 384 is -90. Steps are even in the ratio r / (128 - r), not in angle: row 64 gives 45
// degrees, but row 32 gives about 18.4. Code that picks a row must use the same spacing. The
// divisors never fall below 1.
float RowAngle(int r) {
  double theta;
  if (r < 128) theta = std::atan(static_cast<double>(r) / (128 - r));
  else if (r < 256) theta = kPi / 2 + std::atan(static_cast<double>(r - 128) / (256 - r));
  else if (r < 384) theta = std::atan(static_cast<double>(r - 256) / (384 - r)) - kPi;
  else theta = std::atan(static_cast<double>(r - 384) / (512 - r)) - kPi / 2;
  return static_cast<float>(theta);
}

}  // namespace

// For an unlisted format the matrix stays identity, the table is all zeros, and the device's
// speaker map and channel count are not touched.
void InitPanning(ALCdevice_struct* device) {
  for (uint32_t r = 0; r < kMaxChannels; ++r)
    for (uint32_t c = 0; c < kMaxChannels; ++c) device->channelMatrix[r][c] = r == c ? 1.0f : 0.0f;

  Layout layout{};
  const bool known = LayoutOf(device->format, &layout);
  float angles[kMaxChannels] = {};
  uint32_t panned = 0;
  if (known) {
    device->duplicateStereo = layout.count >= 4 ? GetConfigValueBool(nullptr, "stereodup", false) : false;
    device->channelCount = layout.count;
    // Copies the whole array, so entries past count become 0.
    memcpy(device->speakerMap, layout.map, sizeof layout.map);
    for (uint32_t i = 0; i < kMaxChannels; ++i) angles[i] = static_cast<float>(layout.degrees[i] * kPi / 180.0);
    panned = layout.panned;
    FillMatrix(device->channelMatrix, layout.count);
    // A speaker arrangement from the configuration would move the angles;
    // the configuration answers with none.
    if (layout.count > 1) (void)GetConfigValue(nullptr, "layout", "");
  }
  if (GetConfigValueBool(nullptr, "scalemix", false)) {
    float largest = 1.0f;
    for (uint32_t c = 0; c < kMaxChannels; ++c) {
      float sum = 0.0f;
      for (uint32_t r = 0; r < kMaxChannels; ++r) sum += device->channelMatrix[r][c];
      largest = std::fmax(largest, sum);
    }
    for (auto& row : device->channelMatrix)
      for (float& v : row) v /= largest;
  }

  const float twoPi = static_cast<float>(2 * kPi);
  const float quarter = static_cast<float>(kPi / 2);
  for (int r = 0; r < 512; ++r) {
    float* row = device->panningTable[r];
    for (uint32_t c = 0; c < kMaxChannels; ++c) row[c] = 0.0f;
    if (panned == 0) continue;
    // With a single speaker there is no pair to fade between, so it gets full gain in every
    // direction.
    if (panned == 1) {
      row[device->speakerMap[0]] = 1.0f;
      continue;
    }
    float theta = RowAngle(r);
    bool placed = false;
    for (uint32_t s = 0; s + 1 < panned && !placed; ++s) {
      // The half-open range gives a direction exactly on a speaker to the pair that starts there,
      // so alpha is 0 and that speaker alone plays.
      if (angles[s] <= theta && theta < angles[s + 1]) {
        // Scales the position between the two speakers to 0..90 degrees, so the squared gains
        // always add up to 1. With six channels, row 64 (45 degrees) lies between 30 and 110:
        // alpha is 15 * 90 / 80 = 16.9 degrees, giving gains of about 0.957 and 0.290.
        const float alpha = (theta - angles[s]) * quarter / (angles[s + 1] - angles[s]);
        row[device->speakerMap[s]] = std::cos(alpha);
        row[device->speakerMap[s + 1]] = std::sin(alpha);
        placed = true;
      }
    }
    if (!placed) {
      // What remains is the arc behind the listener, from the last panned speaker round to the
      // first. Angles below the first get a full turn added so they continue past the last: in
      // stereo, -180 becomes 180, alpha is 90 * 90 / 180 = 45 degrees, and both sides get 0.707.
      if (theta < angles[0]) theta += twoPi;
      const float alpha = (theta - angles[panned - 1]) * quarter / (angles[0] + twoPi - angles[panned - 1]);
      row[device->speakerMap[panned - 1]] = std::cos(alpha);
      row[device->speakerMap[0]] = std::sin(alpha);
    }
  }
}
