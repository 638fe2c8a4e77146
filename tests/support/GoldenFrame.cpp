/*
 * Turns one run of the runner into a pixel buffer in memory and judges that buffer in text.
 * RunAndReadFrame looks up the saved PNG by name and decodes it with ReadFramePng, which
 * CompareWithGolden uses again for the golden file. A failed load is passed on as an image of
 * width 0, not as an error. The checks return their findings as lines of text, so an empty string
 * means a match.
 */
#include "support/GoldenFrame.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Files/Image/Image_Decode.h"
#include "Platform/MemoryManager.h"
#include "support/ImageFiles.h"
#include "support/RunFolder.h"

namespace test {

FrameImage ReadFramePng(const std::string& path) {
  FrameImage image;
  std::ifstream in(path, std::ios::binary);
  if (!in) return image;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PngReader reader{};
  uint8_t* decoded = PNG_DecodeWithReader(&reader, bytes.data(), static_cast<uint32_t>(bytes.size()), &image.width,
                                          &image.height, false);
  PNG_ReleaseReader(&reader, false);
  // The decoder has been handed image's width and height to fill, so a failure returns a fresh
  // image.
  if (decoded == nullptr) return FrameImage{};
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  std::memcpy(image.pixels.data(), decoded, image.pixels.size() * 4);
  MemoryManager::Free(decoded);
  return image;
}

std::string FindFileUnder(const std::string& folder, const std::string& name) {
  std::error_code error;
  // With the error code, a folder that cannot be opened ends the loop instead of throwing.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file() && it->path().filename() == name) return it->path().string();
  return "";
}

SavedFrame RunAndReadFrame(const std::string& runner, const Package& package, const std::string& savedName) {
  SavedFrame saved;
  const RunFolder scratch;
  if (!scratch.made()) return saved;
  const std::string path = scratch.WritePackage(package);
  saved.run = RunProcess(runner, {"-noerrors", "-game", path}, scratch.OffscreenOptions());
  const std::string file = FindFileUnder(scratch.path(), savedName);
  if (!file.empty()) saved.image = ReadFramePng(file);
  return saved;
}

std::string CheckProbes(const FrameImage& image, const std::vector<FrameProbe>& probes) {
  std::string out;
  char line[128];
  for (const FrameProbe& p : probes) {
    // At does no bounds check, so this comes first; an empty image reports each probe as outside.
    if (p.x < 0 || p.y < 0 || p.x >= image.width || p.y >= image.height) {
      snprintf(line, sizeof line, "(%d, %d) outside the %d x %d frame\n", p.x, p.y, image.width, image.height);
      out += line;
      continue;
    }
    const uint32_t got = image.At(p.x, p.y);
    if (got == p.rgba) continue;
    // The value prints as a number: on a little-endian machine the bytes 10 20 30 FF show as
    // FF302010.
    snprintf(line, sizeof line, "(%d, %d) is %08X, not %08X\n", p.x, p.y, got, p.rgba);
    out += line;
  }
  return out;
}

std::string CompareWithGolden(const FrameImage& image, const std::string& goldenPath) {
  const FrameImage golden = ReadFramePng(goldenPath);
  char line[160];
  if (golden.width == 0) return "no golden image at " + goldenPath + "\n";
  // Sizes must agree before the loop, which indexes both images with the same x and y.
  if (golden.width != image.width || golden.height != image.height) {
    snprintf(line, sizeof line, "%d x %d, the golden image is %d x %d\n", image.width, image.height, golden.width,
             golden.height);
    return line;
  }
  std::string out;
  int32_t differing = 0;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      if (image.At(x, y) == golden.At(x, y)) continue;
      // The count goes on past the four listed pixels: ten mismatches give four lines and "10
      // pixels differ".
      if (++differing <= 4) {
        snprintf(line, sizeof line, "(%d, %d) is %08X, golden %08X\n", x, y, image.At(x, y), golden.At(x, y));
        out += line;
      }
    }
  if (differing > 0) out += std::to_string(differing) + " pixels differ\n";
  return out;
}

std::string MatchGolden(const FrameImage& image, const std::string& goldenPath) {
  // Only the variable's presence counts, so setting it to 0 also rewrites the golden image.
  if (std::getenv("KOVRA_UPDATE_GOLDEN") == nullptr) return CompareWithGolden(image, goldenPath);
  const std::vector<uint8_t> png = PngFile(image.pixels, image.width, image.height);
  std::ofstream out(goldenPath, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return out ? "" : "could not write " + goldenPath + "\n";
}

}  // namespace test
