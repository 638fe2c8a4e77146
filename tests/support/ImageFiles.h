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
// A plain QOIF image bzip2-packed as "2zoq", declaring `declared` bytes inside.
std::vector<uint8_t> PackedQoif(const std::vector<uint8_t>& plain, uint32_t declared);
}  // namespace test
