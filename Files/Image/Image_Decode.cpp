#include "Files/Image/Image_Decode.h"

#include <bzlib.h>
#include <gif_lib.h>
#include <png.h>
#include <setjmp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib wants stdio declared first.
#include <jpeglib.h>

#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Platform/MemoryManager.h"

namespace {

// The most pixels one byte of each format can stand for, so that a header
// cannot ask for more memory than its file could fill: deflate makes at
// most 1032 bytes of a byte (PNG, in bits of the rows); an LZW code of w
// bits gives at most 2^w pixels, w at most 12 (GIF); each 8 x 8 block of a
// JPEG takes at least one bit (arithmetic coding can take less: such files
// are held to the same measure); a QOIF run of 8,224 pixels takes two bytes.
constexpr uint64_t kPngBitsPerByte = 8 * 1032;
constexpr uint64_t kGifPixelsPerByte = 8 * 4096 / 12 + 1;
constexpr uint64_t kJpegPixelsPerByte = 64 * 8;
constexpr uint64_t kQoifPixelsPerByte = 8224 / 2;

// A declared size a texture can hold and `bytes` of data can describe: a
// pixel takes `perPixel` units, a byte stands for at most `perByte`.
bool Describable(int64_t w, int64_t h, uint64_t bytes, uint64_t perPixel, uint64_t perByte) {
  if (w <= 0 || h <= 0 || w > kMaxTextureDimension || h > kMaxTextureDimension) return false;
  return static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * perPixel <= bytes * perByte;
}

uint8_t* NewPixels(int32_t w, int32_t h) {
  return static_cast<uint8_t*>(
      MemoryManager::Alloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, __FILE__, __LINE__, true));
}

void Fail(int32_t* width, int32_t* height) {
  *width = -1;
  *height = -1;
}

// --- PNG ---------------------------------------------------------------

struct PngSource {
  const uint8_t* data;
  size_t size, at;
};

void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (src->at + n > src->size) png_error(png, "read past the end");
  memcpy(out, src->data + src->at, n);
  src->at += n;
}

void PngQuiet(png_structp, png_const_charp) {}
// A damaged file is a failed decode, not a line on the process's stderr.
[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Reads the header, and the pixels when out is given. What changes between
// setjmp and a png_error is volatile, so the error path frees what was made.
bool PngRun(const void* data, uint32_t size, int32_t* width, int32_t* height, uint8_t** out) {
  Fail(width, height);
  if (data == nullptr || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  PngSource src{static_cast<const uint8_t*>(data), size, 0};
  uint8_t* volatile pixels = nullptr;
  bool ok = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_user_limits(png, kMaxTextureDimension, kMaxTextureDimension);
    png_set_read_fn(png, &src, PngRead);
    png_read_info(png, info);
    const auto w = static_cast<int32_t>(png_get_image_width(png, info));
    const auto h = static_cast<int32_t>(png_get_image_height(png, info));
    if (out != nullptr) {
      const uint64_t bits = static_cast<uint64_t>(png_get_bit_depth(png, info)) * png_get_channels(png, info);
      if (!Describable(w, h, size, bits, kPngBitsPerByte)) png_error(png, "more pixels than the file can hold");
      png_set_expand(png);
      png_set_strip_16(png);
      png_set_gray_to_rgb(png);
      png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
      const int passes = png_set_interlace_handling(png);
      png_read_update_info(png, info);
      if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected row size");
      pixels = NewPixels(w, h);
      // Each pass reads into the rows the passes before it left.
      for (int pass = 0; pass < passes; ++pass)
        for (int32_t y = 0; y < h; ++y)
          png_read_row(png, pixels + static_cast<size_t>(y) * static_cast<size_t>(w) * 4, nullptr);
      *out = pixels;
      pixels = nullptr;
    }
    *width = w;
    *height = h;
    ok = true;
  }
  if (!ok) Fail(width, height);
  MemoryManager::Free(pixels);
  png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  return ok;
}

// --- GIF ---------------------------------------------------------------

struct GifSource {
  const uint8_t* data;
  size_t size, at;
};

int GifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  const size_t left = src->size - src->at;
  const size_t take = std::min(left, static_cast<size_t>(n));
  memcpy(out, src->data + src->at, take);
  src->at += take;
  return static_cast<int>(take);
}

GifFileType* GifOpen(const void* data, uint32_t size, GifSource* src) {
  if (data == nullptr || size < 6) return nullptr;
  *src = {static_cast<const uint8_t*>(data), size, 0};
  int error = 0;
  return DGifOpen(src, GifRead, &error);
}

// --- JPEG --------------------------------------------------------------

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
void JpegExit(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}

// What changes between setjmp and an error exit is volatile, so the error
// path frees what was made.
bool JpegRun(const void* data, uint32_t size, int32_t* width, int32_t* height, uint8_t** out) {
  Fail(width, height);
  if (data == nullptr || size < 3) return false;
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegExit;
  err.mgr.output_message = JpegQuiet;
  uint8_t* volatile pixels = nullptr;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&info);
    MemoryManager::Free(pixels);
    Fail(width, height);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, static_cast<const unsigned char*>(data), size);
  // Abbreviated streams of tables only come before the image itself.
  while (jpeg_read_header(&info, TRUE) == JPEG_HEADER_TABLES_ONLY) {}
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_calc_output_dimensions(&info);
  const auto w = static_cast<int32_t>(info.output_width);
  const auto h = static_cast<int32_t>(info.output_height);
  if (out != nullptr) {
    // Checked before the decompressor sizes its buffers by the header.
    if (!Describable(w, h, size, 1, kJpegPixelsPerByte)) {
      jpeg_destroy_decompress(&info);
      return false;
    }
    jpeg_start_decompress(&info);
    pixels = NewPixels(w, h);
    while (info.output_scanline < info.output_height) {
      JSAMPROW r = pixels + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(w) * 4;
      jpeg_read_scanlines(&info, &r, 1);
    }
    jpeg_finish_decompress(&info);
    *out = pixels;
  }
  jpeg_destroy_decompress(&info);
  *width = w;
  *height = h;
  return true;
}

// --- QOIF --------------------------------------------------------------

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
int32_t Signed(uint32_t v, int bits) {
  const int32_t m = 1 << (bits - 1);
  return static_cast<int32_t>(v & ((1u << bits) - 1)) - ((v & static_cast<uint32_t>(m)) != 0 ? 2 * m : 0);
}

uint8_t* QoifPlain(const uint8_t* p, uint32_t size, int32_t* width, int32_t* height) {
  if (size < 12 || memcmp(p, "fioq", 4) != 0) return nullptr;
  const int32_t w = U16(p + 4), h = U16(p + 6);
  if (!Describable(w, h, size - 12, 1, kQoifPixelsPerByte)) return nullptr;
  uint8_t* out = NewPixels(w, h);
  uint8_t px[4] = {0, 0, 0, 255};
  uint8_t index[64][4] = {};
  const size_t total = static_cast<size_t>(w) * static_cast<size_t>(h);
  size_t at = 12, n = 0;
  auto write = [&](size_t count) {
    for (; count > 0 && n < total; --count, ++n) memcpy(out + n * 4, px, 4);
  };
  while (n < total) {
    if (at >= size) {
      MemoryManager::Free(out);
      return nullptr;
    }
    const uint8_t b1 = p[at++];
    auto next = [&]() -> int32_t { return at < size ? p[at++] : -1; };
    if ((b1 & 0xC0) == 0x00) {
      memcpy(px, index[b1 & 63], 4);
      write(1);
      continue;
    }
    if ((b1 & 0xE0) == 0x40) {
      write((b1 & 31) + 1u);
      continue;
    }
    if ((b1 & 0xE0) == 0x60) {
      const int32_t b2 = next();
      if (b2 < 0) break;
      write(static_cast<size_t>(((b1 & 31) * 256 + b2) + 32 + 1));
      continue;
    }
    if ((b1 & 0xC0) == 0x80) {
      px[0] = static_cast<uint8_t>(px[0] + Signed(b1 >> 4, 2));
      px[1] = static_cast<uint8_t>(px[1] + Signed(b1 >> 2, 2));
      px[2] = static_cast<uint8_t>(px[2] + Signed(b1, 2));
    } else if ((b1 & 0xE0) == 0xC0) {
      const int32_t b2 = next();
      if (b2 < 0) break;
      px[0] = static_cast<uint8_t>(px[0] + Signed(b1, 5));
      px[1] = static_cast<uint8_t>(px[1] + Signed(static_cast<uint32_t>(b2) >> 4, 4));
      px[2] = static_cast<uint8_t>(px[2] + Signed(static_cast<uint32_t>(b2), 4));
    } else if ((b1 & 0xF0) == 0xE0) {
      const int32_t b2 = next(), b3 = next();
      if (b3 < 0) break;
      const uint32_t v = (b1 * 65536u) + static_cast<uint32_t>(b2) * 256u + static_cast<uint32_t>(b3);
      px[0] = static_cast<uint8_t>(px[0] + Signed(v >> 15, 5));
      px[1] = static_cast<uint8_t>(px[1] + Signed(v >> 10, 5));
      px[2] = static_cast<uint8_t>(px[2] + Signed(v >> 5, 5));
      px[3] = static_cast<uint8_t>(px[3] + Signed(v, 5));
    } else {
      for (int c = 0; c < 4; ++c) {
        if ((b1 & (8 >> c)) == 0) continue;
        const int32_t v = next();
        if (v < 0) break;
        px[c] = static_cast<uint8_t>(v);
      }
    }
    memcpy(index[(px[0] ^ px[1] ^ px[2] ^ px[3]) & 63], px, 4);
    write(1);
  }
  if (n < total) {
    MemoryManager::Free(out);
    return nullptr;
  }
  *width = w;
  *height = h;
  return out;
}

}  // namespace

bool PNG_GetSize(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  return PngRun(data, size, width, height, nullptr);
}

uint8_t* PNG_Decode(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  uint8_t* out = nullptr;
  return PngRun(data, size, width, height, &out) ? out : nullptr;
}

bool GIF_GetSize(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  Fail(width, height);
  GifSource src;
  GifFileType* gif = GifOpen(data, size, &src);
  if (gif == nullptr) return false;
  *width = gif->SWidth;
  *height = gif->SHeight;
  int error = 0;
  DGifCloseFile(gif, &error);
  return *width > 0 && *height > 0;
}

namespace {

// The first frame's pixels into out (w x h, zeroed): only what lies on the
// screen, its transparent index and indices past the palette left clear.
bool GifFrame(GifFileType* gif, uint32_t size, int transparent, uint8_t* out, int32_t w, int32_t h) {
  const GifImageDesc& d = gif->Image;
  const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
  if (!Describable(d.Width, d.Height, size, 1, kGifPixelsPerByte)) return false;
  std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
  // Interlaced rows arrive in four passes.
  static const int32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  const int32_t passes = d.Interlace ? 4 : 1;
  for (int32_t pass = 0; pass < passes; ++pass) {
    const int32_t first = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
    for (int32_t y = first; y < d.Height; y += step) {
      if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) return false;
      const int32_t ty = d.Top + y;
      if (map == nullptr || ty < 0 || ty >= h) continue;
      for (int32_t x = 0; x < d.Width; ++x) {
        const int32_t tx = d.Left + x;
        const int c = line[static_cast<size_t>(x)];
        if (tx < 0 || tx >= w || c == transparent || c >= map->ColorCount) continue;
        uint8_t* p = out + (static_cast<size_t>(ty) * static_cast<size_t>(w) + static_cast<size_t>(tx)) * 4;
        p[0] = map->Colors[c].Red;
        p[1] = map->Colors[c].Green;
        p[2] = map->Colors[c].Blue;
        p[3] = 0xFF;
      }
    }
  }
  return true;
}

}  // namespace

uint8_t* ReadGIF(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  Fail(width, height);
  GifSource src;
  GifFileType* gif = GifOpen(data, size, &src);
  if (gif == nullptr) return nullptr;
  const int32_t w = gif->SWidth, h = gif->SHeight;
  uint8_t* out = nullptr;
  int transparent = NO_TRANSPARENT_COLOR;
  bool done = !Describable(w, h, size, 1, kGifPixelsPerByte);
  // Records up to the first frame: only the control block before it counts.
  while (!done) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
      GraphicsControlBlock gcb;
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
        transparent = gcb.TransparentColor;
      while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) {
          done = true;
          break;
        }
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) break;
      out = NewPixels(w, h);
      if (!GifFrame(gif, size, transparent, out, w, h)) {
        MemoryManager::Free(out);
        out = nullptr;
      }
      done = true;
    } else {
      done = true;
    }
  }
  if (out != nullptr) {
    *width = w;
    *height = h;
  }
  int error = 0;
  DGifCloseFile(gif, &error);
  return out;
}

bool JPEG_GetSize(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  return JpegRun(data, size, width, height, nullptr);
}

uint8_t* ReadJPEG(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  uint8_t* out = nullptr;
  return JpegRun(data, size, width, height, &out) ? out : nullptr;
}

namespace {

// The plain image inside a "2zoq" block, as long as the block declares (no
// longer) and cut where its pixels cannot need more: five bytes each at
// worst after the header. The buffer grows as the stream really gives bytes.
bool QoifUnpack(const uint8_t* p, uint32_t size, std::vector<char>* inner) {
  const uint64_t declared = U32(p + 8);
  if (declared < 12) return false;
  bz_stream bz{};
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return false;
  bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(p + 12));
  bz.avail_in = size - 12;
  uint64_t limit = declared;
  size_t made = 0;
  bool ok = false;
  for (;;) {
    if (made >= 12) {
      const auto* header = reinterpret_cast<const uint8_t*>(inner->data());
      limit = std::min<uint64_t>(declared, 12 + 5ull * U16(header + 4) * U16(header + 6));
    }
    if (made > limit) {
      ok = limit < declared;
      break;
    }
    const uint64_t grown = std::max<uint64_t>(2ull * made, 1u << 16);
    inner->resize(static_cast<size_t>(std::min<uint64_t>(limit + 1, grown)));
    bz.next_out = inner->data() + made;
    bz.avail_out = static_cast<unsigned int>(inner->size() - made);
    const int status = BZ2_bzDecompress(&bz);
    made = inner->size() - bz.avail_out;
    if (status == BZ_STREAM_END) {
      ok = made <= limit || limit < declared;
      break;
    }
    if (status != BZ_OK || (bz.avail_in == 0 && bz.avail_out > 0)) break;
  }
  BZ2_bzDecompressEnd(&bz);
  inner->resize(std::min<size_t>(made, static_cast<size_t>(limit)));
  return ok;
}

}  // namespace

uint8_t* QOIF_Decode(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  Fail(width, height);
  const auto* p = static_cast<const uint8_t*>(data);
  if (p == nullptr || size < 12) return nullptr;
  if (memcmp(p, "2zoq", 4) != 0) return QoifPlain(p, size, width, height);
  std::vector<char> inner;
  if (!QoifUnpack(p, size, &inner)) return nullptr;
  return QoifPlain(reinterpret_cast<const uint8_t*>(inner.data()), static_cast<uint32_t>(inner.size()), width, height);
}
