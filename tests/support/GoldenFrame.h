#pragma once
// Whole frames of a written game: the runner started offscreen (llvmpipe,
// bit-identical run to run) in a scratch folder, the game saving its frame
// with screen_save and ending itself; the PNG decoded again and compared
// with probes (points and the colours expected there) or a committed image.
#include <cstdint>
#include <string>
#include <vector>

#include "support/PackageWriter.h"
#include "support/RunnerProcess.h"

namespace test {

struct FrameImage {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // bytes R, G, B, A; top row first
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The decoded PNG file; an empty image when it is missing or unreadable.
FrameImage ReadFramePng(const std::string& path);
// A file of that name anywhere under the folder, "" when none.
std::string FindFileUnder(const std::string& folder, const std::string& name);

struct SavedFrame {
  ProcessResult run;
  FrameImage image;  // empty when the game saved no file of the name
};
// Runs the runner on the package offscreen (no audio) with a scratch
// folder as its temporary folder and save area, and reads back the frame it
// saved.
SavedFrame RunAndReadFrame(const std::string& runner, const Package& package, const std::string& savedName);
#ifdef KOVRA_EXE
inline SavedFrame RunAndReadFrame(const Package& package, const std::string& savedName) {
  return RunAndReadFrame(KOVRA_EXE, package, savedName);
}
#endif

struct FrameProbe {
  int32_t x, y;
  uint32_t rgba;  // bytes R, G, B, A
};
// "" when every probe holds, else one line per probe that does not.
std::string CheckProbes(const FrameImage& image, const std::vector<FrameProbe>& probes);

// "" when the image equals the committed PNG pixel for pixel, else what
// differs (the size, or the first few pixels and how many differ).
std::string CompareWithGolden(const FrameImage& image, const std::string& goldenPath);
// The same, except that with KOVRA_UPDATE_GOLDEN set the image is written
// to goldenPath as a PNG instead (and "" returned).
std::string MatchGolden(const FrameImage& image, const std::string& goldenPath);

}  // namespace test
