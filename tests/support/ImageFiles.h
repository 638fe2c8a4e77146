#pragma once
// Image files made in memory for the decoder and texture tests: PNG, JPEG,
// GIF and QOIF images of given pixels (bytes R, G, B, A, rows from the top).
#include <cstdint>
#include <vector>

namespace test {
std::vector<uint8_t> PngFile(const std::vector<uint32_t>& pixels, int32_t width, int32_t height);
std::vector<uint8_t> JpegFile(const std::vector<uint32_t>& pixels, int32_t width, int32_t height);
// A one-frame GIF whose palette holds the pixels' colours (at most 256).
std::vector<uint8_t> GifFile(const std::vector<uint32_t>& pixels, int32_t width, int32_t height);
// A plain QOIF image of "colour" chunks only, one per pixel.
std::vector<uint8_t> QoifFile(const std::vector<uint32_t>& pixels, int32_t width, int32_t height);
// The same file with another size in its header (PNG, GIF screen, JPEG
// frame, plain QOIF) and nothing else changed: a header that lies.
std::vector<uint8_t> Redeclared(std::vector<uint8_t> file, uint32_t width, uint32_t height);
// A PNG of raw rows (packed samples, rows from the top) of any colour type
// and bit depth, with a palette (R, G, B bytes) and a tRNS chunk of those
// bytes when given.
std::vector<uint8_t> PngRawFile(const std::vector<uint8_t>& rows, int32_t width, int32_t height, int colourType,
                                int bitDepth, const std::vector<uint8_t>& palette = {},
                                const std::vector<uint8_t>& transparency = {});
// A one-component (greyscale) JPEG of grey levels.
std::vector<uint8_t> JpegGreyFile(const std::vector<uint8_t>& grey, int32_t width, int32_t height);
// A greyscale JPEG whose frame header names quantisation table 3, which
// the file never defines: its header reads, its decode fails in the library.
std::vector<uint8_t> JpegWithAnUndefinedTable();
// A GIF of a screen and one image of palette indices at (left, top); the
// palette (R, G, B bytes, a power of two of colours) global or local, or
// none when empty; a graphics-control block with that transparent index
// when it is 0 or more.
struct GifDesc {
  int32_t screenWidth = 1, screenHeight = 1;
  int32_t left = 0, top = 0, width = 1, height = 1;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> palette;
  bool localPalette = false;
  int transparent = -1;
};
std::vector<uint8_t> GifIndexedFile(const GifDesc& desc);
// A plain QOIF image bzip2-packed as "2zoq", declaring `declared` bytes inside.
std::vector<uint8_t> PackedQoif(const std::vector<uint8_t>& plain, uint32_t declared);
}  // namespace test
