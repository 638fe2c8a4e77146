/*
 * Builds a table of small images in memory and hands out its entries by index.
 * ImageBundle_MakeCurrent has BuildTable draw and pack them on its first call and publishes the
 * result in g_ImageBundle, which ImageBundle_Entry reads, so it has to run before any lookup
 * succeeds. The table starts with a count and a size and offset for each image, as little-endian
 * 32-bit words, and the images follow.
 */
#include "Files/Graphics/Graphics_ImageBundle.h"

#include <png.h>

#include <cmath>
#include <cstring>
#include <vector>

ImageBundle g_ImageBundle;

namespace {

constexpr int32_t kShapeSize = 64;
constexpr int32_t kTextWidth = 256;
constexpr int32_t kTextHeight = 128;
// The count and the size and offset pairs must fit below this offset: 4 bytes plus 8 for each
// image, which leaves room for 31.
constexpr uint32_t kFirstImage = 256;
constexpr uint32_t kAlign = 128;

using Shape = float (*)(float x, float y);  // x, y in -1..1; coverage 0..1

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
float Radius(float x, float y) { return std::sqrt(x * x + y * y); }

// A fully opaque square, then the particle shapes: pixel, disk, square,
// line, star, circle, ring, sphere, flare, spark, explosion, cloud, smoke, snow.
const Shape kShapes[15] = {
    [](float, float) { return 1.0f; },
    [](float x, float y) { return std::fabs(x) < 0.1f && std::fabs(y) < 0.1f ? 1.0f : 0.0f; },
    [](float x, float y) { return Radius(x, y) <= 0.9f ? 1.0f : 0.0f; },
    [](float x, float y) { return std::fabs(x) <= 0.9f && std::fabs(y) <= 0.9f ? 1.0f : 0.0f; },
    [](float x, float y) { return std::fabs(y) <= 0.08f && std::fabs(x) <= 0.95f ? 1.0f : 0.0f; },
    [](float x, float y) {
      // The absolute cosine peaks every 72 degrees, which gives five points reaching 0.9 with
      // notches at 0.35 between them.
      const float a = std::atan2(y, x);
      return Radius(x, y) <= 0.35f + 0.55f * std::fabs(std::cos(2.5f * a)) ? 1.0f : 0.0f;
    },
    [](float x, float y) { return std::fabs(Radius(x, y) - 0.85f) <= 0.06f ? 1.0f : 0.0f; },
    [](float x, float y) { return Clamp01(1.0f - std::fabs(Radius(x, y) - 0.7f) * 5.0f); },
    [](float x, float y) { return Clamp01(1.0f - Radius(x, y)); },
    [](float x, float y) { return Clamp01(1.0f - Radius(x, y) * 1.4f) + Clamp01(0.2f - std::fabs(x * y) * 4.0f); },
    [](float x, float y) { return Clamp01(1.0f - (std::fabs(x) + std::fabs(y)) * 1.2f); },
    [](float x, float y) { return Clamp01((1.0f - Radius(x, y)) * (0.6f + 0.4f * std::sin(9.0f * std::atan2(y, x)))); },
    [](float x, float y) { return Clamp01(0.8f - Radius(x * 0.8f, y * 1.2f)); },
    [](float x, float y) { return Clamp01(0.6f - Radius(x, y) * 0.6f); },
    [](float x, float y) {
      // Two bars along the axes and two along the diagonals, cut off by the radius test below.
      const bool arm =
          std::fabs(x) < 0.12f || std::fabs(y) < 0.12f || std::fabs(x - y) < 0.17f || std::fabs(x + y) < 0.17f;
      return arm && Radius(x, y) < 0.9f ? 1.0f : 0.0f;
    },
};

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// White pixels whose alpha is the shape's coverage.
std::vector<uint8_t> ShapePixels(Shape shape) {
  std::vector<uint8_t> px(static_cast<size_t>(kShapeSize * kShapeSize * 4));
  for (int32_t j = 0; j < kShapeSize; ++j) {
    for (int32_t i = 0; i < kShapeSize; ++i) {
      // Samples at pixel centres, so the shape sits evenly: column 0 gives -0.984375 and column 63
      // gives 0.984375.
      const float x = (static_cast<float>(i) + 0.5f) / (kShapeSize / 2.0f) - 1.0f;
      const float y = (static_cast<float>(j) + 0.5f) / (kShapeSize / 2.0f) - 1.0f;
      uint8_t* p = &px[static_cast<size_t>((j * kShapeSize + i) * 4)];
      p[0] = p[1] = p[2] = 255;
      // The clamp is needed as a shape can exceed 1: the flare sums to 1.2 in the middle. Adding
      // 0.5 rounds, so a coverage of 0.5 becomes 128.
      p[3] = static_cast<uint8_t>(Clamp01(shape(x, y)) * 255.0f + 0.5f);
    }
  }
  return px;
}

std::vector<uint8_t> Raw(int32_t w, int32_t h, const std::vector<uint8_t>& pixels) {
  // A 16-byte header of tag, width, height and a zero word, then the pixels as they are; a 64 by
  // 64 shape comes to 16400 bytes.
  std::vector<uint8_t> out(16 + pixels.size());
  memcpy(out.data(), "RAW ", 4);
  PutU32(out, 4, static_cast<uint32_t>(w));
  PutU32(out, 8, static_cast<uint32_t>(h));
  PutU32(out, 12, 0);
  memcpy(out.data() + 16, pixels.data(), pixels.size());
  return out;
}

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  // libpng hands back the pointer given to png_set_write_fn, here the vector that Png returns.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

std::vector<uint8_t> Png(int32_t w, int32_t h, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, so failures in the calls below also
  // end here. The caller then gets an empty vector, which becomes an entry of size 0.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, AppendPng, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t j = 0; j < h; ++j) png_write_row(png, const_cast<png_bytep>(&pixels[static_cast<size_t>(j * w * 4)]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> BuildTable() {
  std::vector<std::vector<uint8_t>> images;
  for (Shape s : kShapes) images.push_back(Raw(kShapeSize, kShapeSize, ShapePixels(s)));
  // The debug-text display starts blank; the device draws its glyphs.
  images.push_back(
      Raw(kTextWidth, kTextHeight, std::vector<uint8_t>(static_cast<size_t>(kTextWidth * kTextHeight * 4))));
  // The same pixels as entry 8, the sphere, but stored as a PNG. The order of these pushes is the
  // index callers use.
  images.push_back(Png(kShapeSize, kShapeSize, ShapePixels(kShapes[8])));

  std::vector<uint8_t> table(kFirstImage);
  // This count must agree with the images pushed above, since readers trust it and not the list.
  PutU32(table, 0, kImageBundleCount);
  for (size_t i = 0; i < images.size(); ++i) {
    // The offset is taken before the image is appended, while the table's end is still where it
    // will start.
    const uint32_t at = static_cast<uint32_t>(table.size());
    PutU32(table, 4 + 8 * i, static_cast<uint32_t>(images[i].size()));
    PutU32(table, 8 + 8 * i, at);
    table.insert(table.end(), images[i].begin(), images[i].end());
    // Pads with zeros to the next multiple of 128. The first image ends at 256 + 16400 = 16656, so
    // the second starts at 16768. The recorded size leaves the padding out.
    table.resize((table.size() + kAlign - 1) / kAlign * kAlign);
  }
  return table;
}

// Reads byte by byte, the reverse of PutU32, so neither alignment nor the machine's byte order
// matters.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void ImageBundle_MakeCurrent() {
  // Built once and kept for the rest of the run, so pointers handed out by ImageBundle_Entry stay
  // valid after later calls.
  static const std::vector<uint8_t> table = BuildTable();
  g_ImageBundle.table = table.data();
  uint64_t total = 0;
  const uint32_t count = ReadU32(table.data());
  // Adds up the images alone, without the header or the padding between them.
  for (uint32_t i = 0; i < count; ++i) total += ReadU32(table.data() + 4 + 8 * i);
  g_ImageBundle.size = total;
}

// Gives a pointer into the table, not a copy, with the image's own header included. Without a
// current table or with an index out of range it returns false and leaves both outputs untouched.
bool ImageBundle_Entry(int32_t index, const uint8_t** data, uint32_t* size) {
  const uint8_t* table = g_ImageBundle.table;
  if (table == nullptr || index < 0 || static_cast<uint32_t>(index) >= ReadU32(table)) return false;
  *size = ReadU32(table + 4 + 8 * index);
  *data = table + ReadU32(table + 8 + 8 * index);
  return true;
}
