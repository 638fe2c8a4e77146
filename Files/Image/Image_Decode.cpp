#include "Files/Image/Image_Decode.h"

#include <bzlib.h>
#include <gif_lib.h>
#include <png.h>
#include <setjmp.h>

#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib wants stdio declared first.
#include <jpeglib.h>

#include "Platform/MemoryManager.h"

namespace {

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

// Reads the header, and the pixels when out is given.
bool PngRun(const void* data, uint32_t size, int32_t* width, int32_t* height, uint8_t** out) {
  Fail(width, height);
  if (data == nullptr || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngQuiet);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  PngSource src{static_cast<const uint8_t*>(data), size, 0};
  uint8_t* pixels = nullptr;
  std::vector<png_bytep> rows;
  bool ok = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &src, PngRead);
    png_read_info(png, info);
    const auto w = static_cast<int32_t>(png_get_image_width(png, info));
    const auto h = static_cast<int32_t>(png_get_image_height(png, info));
    if (out != nullptr) {
      png_set_expand(png);
      png_set_strip_16(png);
      png_set_gray_to_rgb(png);
      png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
      png_set_interlace_handling(png);
      png_read_update_info(png, info);
      pixels = NewPixels(w, h);
      rows.resize(static_cast<size_t>(h));
      for (int32_t y = 0; y < h; ++y)
        rows[static_cast<size_t>(y)] = pixels + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
      png_read_image(png, rows.data());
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

bool JpegRun(const void* data, uint32_t size, int32_t* width, int32_t* height, uint8_t** out) {
  Fail(width, height);
  if (data == nullptr || size < 3) return false;
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegExit;
  err.mgr.output_message = JpegQuiet;
  uint8_t* volatile pixels = nullptr;
  std::vector<uint8_t> row;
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
  info.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  const auto w = static_cast<int32_t>(info.output_width);
  const auto h = static_cast<int32_t>(info.output_height);
  if (out != nullptr) {
    jpeg_start_decompress(&info);
    pixels = NewPixels(w, h);
    row.resize(static_cast<size_t>(w) * static_cast<size_t>(info.output_components));
    while (info.output_scanline < info.output_height) {
      const auto y = info.output_scanline;
      JSAMPROW r = row.data();
      jpeg_read_scanlines(&info, &r, 1);
      uint8_t* d = pixels + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* s = row.data() + static_cast<size_t>(x) * static_cast<size_t>(info.output_components);
        d[x * 4 + 0] = s[0];
        d[x * 4 + 1] = info.output_components >= 3 ? s[1] : s[0];
        d[x * 4 + 2] = info.output_components >= 3 ? s[2] : s[0];
        d[x * 4 + 3] = 0xFF;
      }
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
  if (w == 0 || h == 0) return nullptr;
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

uint8_t* ReadGIF(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  Fail(width, height);
  GifSource src;
  GifFileType* gif = GifOpen(data, size, &src);
  if (gif == nullptr) return nullptr;
  uint8_t* out = nullptr;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0 && gif->SWidth > 0 && gif->SHeight > 0) {
    const SavedImage& frame = gif->SavedImages[0];
    const ColorMapObject* map = frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
    GraphicsControlBlock gcb;
    int transparent = NO_TRANSPARENT_COLOR;
    if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
    const int32_t w = gif->SWidth, h = gif->SHeight;
    out = NewPixels(w, h);
    const GifImageDesc& d = frame.ImageDesc;
    for (int32_t y = 0; y < d.Height && map != nullptr; ++y) {
      for (int32_t x = 0; x < d.Width; ++x) {
        const int32_t tx = d.Left + x, ty = d.Top + y;
        if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
        const int c = frame.RasterBits[static_cast<size_t>(y) * static_cast<size_t>(d.Width) + static_cast<size_t>(x)];
        if (c == transparent || c >= map->ColorCount) continue;
        uint8_t* p = out + (static_cast<size_t>(ty) * static_cast<size_t>(w) + static_cast<size_t>(tx)) * 4;
        p[0] = map->Colors[c].Red;
        p[1] = map->Colors[c].Green;
        p[2] = map->Colors[c].Blue;
        p[3] = 0xFF;
      }
    }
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

uint8_t* QOIF_Decode(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  Fail(width, height);
  const auto* p = static_cast<const uint8_t*>(data);
  if (p == nullptr || size < 12) return nullptr;
  if (memcmp(p, "2zoq", 4) != 0) return QoifPlain(p, size, width, height);
  unsigned int unpacked = U32(p + 8);
  if (unpacked == 0) return nullptr;
  std::vector<char> inner(unpacked);
  if (BZ2_bzBuffToBuffDecompress(inner.data(), &unpacked, const_cast<char*>(reinterpret_cast<const char*>(p + 12)),
                                 size - 12, 0, 0) != BZ_OK) {
    return nullptr;
  }
  return QoifPlain(reinterpret_cast<const uint8_t*>(inner.data()), unpacked, width, height);
}
