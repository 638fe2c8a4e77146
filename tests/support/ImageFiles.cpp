/*
 * Builds complete PNG, JPEG, GIF and QOIF files in memory and hands each back as a byte vector, so
 * tests need no files on disk. PNG, JPEG and GIF go through their usual libraries, with small
 * callbacks or a memory destination collecting the output, while QOIF headers and chunks are laid
 * out by hand. Pixels are 32-bit words with red in the lowest byte. Some functions then bend a
 * finished file, patching header bytes in place so that the header and the data disagree. No state
 * is shared between calls.
 */
#include "ImageFiles.h"

#include <bzlib.h>
#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace test {

std::vector<uint8_t> PngFile(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed, which sizes the vector for the second
  // call. The row stride of 0 lets it work out tightly packed rows from the width.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  // The second call stores the number of bytes really written in size, so the vector is cut to
  // that.
  out.resize(size);
  return out;
}

namespace {
// One baseline JPEG at quality 100 from packed rows of 1 (grey) or 3 (RGB) components.
std::vector<uint8_t> JpegFromRows(const uint8_t* rows, int32_t width, int32_t height, int components) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // The library allocates the buffer and may replace it as it grows, so mem and size are final
  // only after jpeg_finish_compress, and the buffer is left for the caller to free.
  jpeg_mem_dest(&info, &mem, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the colour space and component count, so those are set first. They also
  // reset the quality, so jpeg_set_quality must follow.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(components);
  // jpeg_write_scanlines advances next_scanline itself, which is what ends the loop. For 5 RGB
  // pixels a row is 15 bytes, without padding.
  while (info.next_scanline < info.image_height) {
    JSAMPROW r = const_cast<JSAMPROW>(rows + static_cast<size_t>(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(mem, mem + size);
  free(mem);
  return out;
}
}  // namespace

// Drops alpha, since JPEG has none: 0x80030201 becomes the bytes 1, 2, 3.
std::vector<uint8_t> JpegFile(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
  std::vector<uint8_t> rgb(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    rgb[i * 3] = pixels[i] & 0xFF;
    rgb[i * 3 + 1] = (pixels[i] >> 8) & 0xFF;
    rgb[i * 3 + 2] = (pixels[i] >> 16) & 0xFF;
  }
  return JpegFromRows(rgb.data(), width, height, 3);
}

namespace {
// Receives giflib's output through UserData, the vector passed to EGifOpen. Returning n reports
// full success; giflib takes any other count as a write error.
int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}
}  // namespace

std::vector<uint8_t> GifFile(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
  std::vector<uint32_t> colours;
  std::vector<GifByteType> raster;
  for (uint32_t p : pixels) {
    // Linear search for the colour without its alpha, so pixels differing only in alpha share an
    // entry. Indices follow first appearance: red, blue, red gives 0, 1, 0.
    size_t i = 0;
    while (i < colours.size() && colours[i] != (p & 0xFFFFFF)) ++i;
    if (i == colours.size()) colours.push_back(p & 0xFFFFFF);
    raster.push_back(static_cast<GifByteType>(i));
  }
  GifColorType palette[256] = {};
  for (size_t i = 0; i < colours.size(); ++i) {
    palette[i] = {static_cast<GifByteType>(colours[i] & 0xFF), static_cast<GifByteType>((colours[i] >> 8) & 0xFF),
                  static_cast<GifByteType>((colours[i] >> 16) & 0xFF)};
  }
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  // giflib accepts only a power of two as the colour count, so the full 256 entries are used and
  // the unused ones stay black.
  ColorMapObject* map = GifMakeMapObject(256, palette);
  // The version is written out with the screen descriptor, so it has to be chosen before that
  // call.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  for (int32_t y = 0; y < height; ++y)
    EGifPutLine(gif, raster.data() + static_cast<size_t>(y) * static_cast<size_t>(width), width);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// Writes a 12-byte header and five bytes per pixel, so a 2 by 2 image takes 32 bytes. Sizes are
// 16-bit with the low byte first: a width of 300 is stored as 0x2C, 0x01.
std::vector<uint8_t> QoifFile(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
  std::vector<uint8_t> out = {'f',
                              'i',
                              'o',
                              'q',
                              static_cast<uint8_t>(width),
                              static_cast<uint8_t>(width >> 8),
                              static_cast<uint8_t>(height),
                              static_cast<uint8_t>(height >> 8),
                              0,
                              0,
                              0,
                              0};
  for (uint32_t p : pixels) {
    out.push_back(0xFF);
    for (int c = 0; c < 4; ++c) out.push_back(static_cast<uint8_t>(p >> (8 * c)));
  }
  return out;
}

namespace {
void PutBe32(std::vector<uint8_t>* f, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*f)[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (24 - 8 * k));
}
// Keeps only the low 16 bits: 70000 is stored as 4464.
void PutLe16(std::vector<uint8_t>* f, size_t at, uint32_t v) {
  (*f)[at] = static_cast<uint8_t>(v);
  (*f)[at + 1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

// Works on its own copy and picks the format from the leading bytes. A file that is too short or
// of no known format comes back unchanged.
std::vector<uint8_t> Redeclared(std::vector<uint8_t> f, uint32_t width, uint32_t height) {
  if (f.size() >= 33 && f[0] == 0x89 && memcmp(f.data() + 12, "IHDR", 4) == 0) {
    PutBe32(&f, 16, width);
    PutBe32(&f, 20, height);
    // The IHDR checksum covers the 4 type bytes and 13 data bytes from offset 12. It is recomputed
    // after both sizes are patched; otherwise a reader would reject the chunk for its checksum
    // before looking at the size.
    PutBe32(&f, 29, static_cast<uint32_t>(crc32(0, f.data() + 12, 17)));
  } else if (f.size() >= 10 && memcmp(f.data(), "GIF8", 4) == 0) {
    PutLe16(&f, 6, width);
    PutLe16(&f, 8, height);
  } else if (f.size() >= 12 && memcmp(f.data(), "fioq", 4) == 0) {
    PutLe16(&f, 4, width);
    PutLe16(&f, 6, height);
  } else if (f.size() >= 4 && f[0] == 0xFF && f[1] == 0xD8) {
    // The frame header: marker, length, precision, then height and width.
    for (size_t at = 2; at + 9 <= f.size(); ++at) {
      // Looks for the start-of-frame markers 0xC0 to 0xC2 (baseline, extended, progressive). The
      // upper bound keeps out 0xC4, which introduces Huffman tables.
      if (f[at] != 0xFF || f[at + 1] < 0xC0 || f[at + 1] > 0xC2) continue;
      f[at + 5] = static_cast<uint8_t>(height >> 8);
      f[at + 6] = static_cast<uint8_t>(height);
      f[at + 7] = static_cast<uint8_t>(width >> 8);
      f[at + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return f;
}

std::vector<uint8_t> PackedQoif(const std::vector<uint8_t>& plain, uint32_t declared) {
  // bzip2 asks for room for the input plus 1% and 600 bytes, which is enough even for data that
  // doesn't compress.
  std::vector<char> packed(plain.size() + plain.size() / 100 + 600);
  auto length = static_cast<unsigned int>(packed.size());
  BZ2_bzBuffToBuffCompress(packed.data(), &length, reinterpret_cast<char*>(const_cast<uint8_t*>(plain.data())),
                           static_cast<unsigned int>(plain.size()), 9, 0, 0);
  std::vector<uint8_t> out = {'2', 'z', 'o', 'q', 0, 0, 0, 0, 0, 0, 0, 0};
  // Both headers give the same size, as the engine's tools write them.
  if (plain.size() >= 8) std::copy(plain.begin() + 4, plain.begin() + 8, out.begin() + 4);
  // The declared size goes in low byte first and is not compared with plain.size(), so a test can
  // declare too much or too little.
  for (int k = 0; k < 4; ++k) out[8 + static_cast<size_t>(k)] = static_cast<uint8_t>(declared >> (8 * k));
  out.insert(out.end(), packed.begin(), packed.begin() + length);
  return out;
}

namespace {
void PngWriteMemory(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void PngFlushNothing(png_structp) {}
}  // namespace

std::vector<uint8_t> PngRawFile(const std::vector<uint8_t>& rows, int32_t width, int32_t height, int colourType,
                                int bitDepth, const std::vector<uint8_t>& palette,
                                const std::vector<uint8_t>& transparency) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a failure in the calls below ends in an empty
  // vector. It must be set before them.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWriteMemory, PngFlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours;
  // Takes whole R, G, B triples; one or two leftover bytes are ignored.
  for (size_t i = 0; i + 2 < palette.size(); i += 3) colours.push_back({palette[i], palette[i + 1], palette[i + 2]});
  if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  if (!transparency.empty())
    png_set_tRNS(png, info, transparency.data(), static_cast<int>(transparency.size()), nullptr);
  png_write_info(png, info);
  // The row length comes from the data, so height must not be 0 and rows must hold equal, packed
  // rows. Three rows of 10 one-bit pixels are 6 bytes, 2 per row.
  const size_t stride = rows.size() / static_cast<size_t>(height);
  for (int32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rows.data() + static_cast<size_t>(y) * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> JpegGreyFile(const std::vector<uint8_t>& grey, int32_t width, int32_t height) {
  return JpegFromRows(grey.data(), width, height, 1);
}

// The same map serves as global or local palette, passed to just one of the two descriptors. The
// indices must hold at least width * height entries.
std::vector<uint8_t> GifIndexedFile(const GifDesc& d) {
  std::vector<GifColorType> colours;
  for (size_t i = 0; i + 2 < d.palette.size(); i += 3)
    colours.push_back({d.palette[i], d.palette[i + 1], d.palette[i + 2]});
  ColorMapObject* map = colours.empty() ? nullptr : GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, d.screenWidth, d.screenHeight, 8, 0, d.localPalette ? nullptr : map);
  if (d.transparent >= 0) {
    // The flag byte 1 switches transparency on, the two zeros are the delay, and the last byte is
    // the transparent index. The block applies to the image that follows, so it precedes the image
    // descriptor.
    const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(d.transparent)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  }
  EGifPutImageDesc(gif, d.left, d.top, d.width, d.height, false, d.localPalette ? map : nullptr);
  // giflib takes a non-const line, so each row is copied out of the const description first.
  std::vector<GifByteType> line(static_cast<size_t>(d.width));
  for (int32_t y = 0; y < d.height; ++y) {
    for (int32_t x = 0; x < d.width; ++x)
      line[static_cast<size_t>(x)] =
          d.indices[static_cast<size_t>(y) * static_cast<size_t>(d.width) + static_cast<size_t>(x)];
    EGifPutLine(gif, line.data(), d.width);
  }
  EGifCloseFile(gif, &error);
  if (map != nullptr) GifFreeMapObject(map);
  return out;
}

// Starts from a valid 8 by 8 flat grey file and changes one byte, the table number of its only
// component. Searching from offset 2 skips the start-of-image marker.
std::vector<uint8_t> JpegWithAnUndefinedTable() {
  auto f = JpegGreyFile(std::vector<uint8_t>(64, 100), 8, 8);
  for (size_t at = 2; at + 12 < f.size(); ++at)
    if (f[at] == 0xFF && f[at + 1] == 0xC0) {
      f[at + 12] = 3;  // marker, length, precision, height, width, count, then id, sampling, table
      break;
    }
  return f;
}

}  // namespace test
