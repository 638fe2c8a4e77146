#include "Files/Image/Image_Decode.h"

#include <bzlib.h>
#include <gif_lib.h>
#include <png.h>
#include <setjmp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib wants stdio declared first.
#include <jpeglib.h>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Platform/JobManager.h"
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

std::atomic<int32_t> g_TextureGlobalScale{1};
// The main thread's reader: PNG_Decode's pixels until PNG_FreeCachedReader.
PngReader* g_CachedReader = nullptr;

struct PngSource {
  PngReader* reader;
  size_t at;
};

void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->reader->size - src->at) png_error(png, "read past the end");
  memcpy(out, src->reader->data + src->at, n);
  src->at += n;
}

void PngQuiet(png_structp, png_const_charp) {}
// A damaged file is a failed decode, not a line on the process's stderr.
[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Every chunk the file names must lie inside it: the library sizes a
// chunk's buffer from its length word before it reads a byte of it.
bool PngChunksFit(const PngReader* r) {
  size_t at = 8;
  while (at + 12 <= r->size) {
    const uint8_t* c = r->data + at;
    const size_t length = static_cast<size_t>(c[0]) << 24 | static_cast<size_t>(c[1]) << 16 |
                          static_cast<size_t>(c[2]) << 8 | c[3];
    if (length > r->size - at - 12) return false;
    if (memcmp(c + 4, "IEND", 4) == 0) return true;
    at += 12 + length;
  }
  return true;
}

// The frame that arms the library's error jump holds nothing with a
// destructor; what changes after setjmp lives in the reader.
bool PngRun(PngReader* r, bool full) {
  PngSource src{r, 8};
  if (!PngChunksFit(r)) return false;
  if (setjmp(png_jmpbuf(r->png)) != 0) return false;
  png_structp png = r->png;
  png_infop info = r->info;
  png_set_user_limits(png, kMaxTextureDimension, kMaxTextureDimension);
  png_set_read_fn(png, &src, PngRead);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const auto w = static_cast<int32_t>(png_get_image_width(png, info));
  const auto h = static_cast<int32_t>(png_get_image_height(png, info));
  const uint64_t bits = static_cast<uint64_t>(png_get_bit_depth(png, info)) * png_get_channels(png, info);
  if (full && !Describable(w, h, r->size, bits, kPngBitsPerByte)) png_error(png, "more pixels than the file can hold");
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  r->width = w;
  r->height = h;
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  if (rowBytes != static_cast<size_t>(w) * 4) png_error(png, "unexpected row size");
  if (!full) return true;
  if (r->pixels == nullptr) r->pixels = NewPixels(w, h);
  r->rows = static_cast<uint8_t**>(
      MemoryManager::Alloc(sizeof(uint8_t*) * static_cast<size_t>(h), __FILE__, __LINE__, false));
  for (int32_t y = 0; y < h; ++y) r->rows[y] = r->pixels + static_cast<size_t>(y) * rowBytes;
  // Each pass reads into the rows the passes before it left.
  for (int pass = 0; pass < passes; ++pass)
    for (int32_t y = 0; y < h; ++y) png_read_row(png, r->rows[y], nullptr);
  return true;
}

void PngDestroy(PngReader* r) {
  if (r->png != nullptr) {
    png_structp png = r->png;
    png_infop info = r->info, endInfo = r->endInfo;
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, endInfo != nullptr ? &endInfo : nullptr);
  }
  r->png = nullptr;
  r->info = r->endInfo = nullptr;
  MemoryManager::Free(r->rows);
  r->rows = nullptr;
}

// The header (full: and the pixels) of the reader's data; failures say so
// on the error console unless quiet.
bool ReadPNG(PngReader* r, bool full, bool quiet) {
  bool ok = false;
  if (r->data == nullptr || r->size < 8 || png_sig_cmp(r->data, 0, 8) != 0) {
    if (!quiet) ErrorConsole->Output("Not a PNG\n");
  } else {
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    if (r->png != nullptr) {
      r->info = png_create_info_struct(r->png);
      r->endInfo = png_create_info_struct(r->png);
    }
    ok = r->info != nullptr && r->endInfo != nullptr && PngRun(r, full);
  }
  if (!ok) {
    PngDestroy(r);
    r->failed = 1;
    if (!quiet) ErrorConsole->Output("ReadPNG :: a PNG error occured\n");
  }
  return ok;
}

// Halves in place while the factor is 2 or more and the image 2 x 2 or more.
void PngScale(PngReader* r, bool scale) {
  int32_t factor = scale ? Image_TextureGlobalScale() : 1;
  while (factor >= 2 && r->width >= 2 && r->height >= 2) {
    HalfTextureRGBA(r->width / 2, r->height / 2, r->pixels, r->width, r->height, r->pixels);
    r->width /= 2;
    r->height /= 2;
    factor >>= 1;
  }
}

// A full decode into the reader (its pixels given or made); false, the
// pixels it made freed, on failure.
bool PngDecode(PngReader* r, const void* data, uint32_t size, bool scale, bool quiet) {
  r->data = static_cast<const uint8_t*>(data);
  r->size = size;
  uint8_t* given = r->pixels;
  if (!ReadPNG(r, true, quiet)) {
    if (r->pixels != given) MemoryManager::Free(r->pixels);
    r->pixels = given;
    return false;
  }
  PngScale(r, scale);
  return true;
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
  bool pastHeader;  // a failure from here on is the library's fatal error, not an unreadable file
  char message[JMSG_LENGTH_MAX];
};
void JpegExit(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  longjmp(err->jump, 1);
}
void JpegQuiet(j_common_ptr) {}

// What changes between setjmp and an error exit is volatile, so the error
// path frees what was made.
// A fatal error after the header leaves its text in err->message.
bool JpegRun(const void* data, uint32_t size, int32_t* width, int32_t* height, uint8_t** out, JpegError* err) {
  Fail(width, height);
  err->pastHeader = false;
  err->message[0] = 0;
  if (data == nullptr || size < 3) return false;
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = JpegExit;
  err->mgr.output_message = JpegQuiet;
  uint8_t* volatile pixels = nullptr;
  uint8_t* volatile row = nullptr;
  if (setjmp(err->jump) != 0) {
    jpeg_destroy_decompress(&info);
    MemoryManager::Free(pixels);
    MemoryManager::Free(row);
    Fail(width, height);
    if (!err->pastHeader) err->message[0] = 0;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, static_cast<const unsigned char*>(data), size);
  // Abbreviated streams of tables only come before the image itself.
  while (jpeg_read_header(&info, TRUE) == JPEG_HEADER_TABLES_ONLY) {}
  err->pastHeader = true;
  jpeg_calc_output_dimensions(&info);
  const auto w = static_cast<int32_t>(info.output_width);
  const auto h = static_cast<int32_t>(info.output_height);
  if (out != nullptr) {
    // Checked before the decompressor sizes its buffers by the header.
    if (!Describable(w, h, size, 1, kJpegPixelsPerByte)) {
      jpeg_destroy_decompress(&info);
      return false;
    }
    // The file's own output form: one component for grey, three for colour,
    // four for four-component files; each row becomes RGBA here.
    jpeg_start_decompress(&info);
    const auto components = static_cast<size_t>(info.output_components);
    row =
        static_cast<uint8_t*>(MemoryManager::Alloc(components * static_cast<size_t>(w) + 1, __FILE__, __LINE__, true));
    pixels = NewPixels(w, h);
    while (info.output_scanline < info.output_height) {
      uint8_t* p = pixels + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(w) * 4;
      JSAMPROW r = row;
      jpeg_read_scanlines(&info, &r, 1);
      for (int32_t x = 0; x < w; ++x, p += 4) {
        const uint8_t* c = row + static_cast<size_t>(x) * components;
        if (components == 1) {
          p[0] = p[1] = p[2] = c[0];
          p[3] = 0xFF;
        } else if (components == 3) {
          p[0] = c[0];
          p[1] = c[1];
          p[2] = c[2];
          p[3] = 0xFF;
        } else if (components == 4) {
          memcpy(p, c, 4);
        }
      }
    }
    jpeg_finish_decompress(&info);
    *out = pixels;
  }
  MemoryManager::Free(row);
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
      bool cut = false;
      for (int c = 0; c < 4 && !cut; ++c) {
        if ((b1 & (8 >> c)) == 0) continue;
        const int32_t v = next();
        cut = v < 0;
        if (!cut) px[c] = static_cast<uint8_t>(v);
      }
      // A chunk the input ends inside refuses the image, as any other does.
      if (cut) break;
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

void Image_SetTextureGlobalScale(int32_t scale) { g_TextureGlobalScale.store(scale); }
int32_t Image_TextureGlobalScale() { return g_TextureGlobalScale.load(); }

namespace {

bool PngSize(const void* data, uint32_t size, int32_t* width, int32_t* height, bool quiet) {
  PngReader r{};
  r.data = static_cast<const uint8_t*>(data);
  r.size = size;
  const bool ok = ReadPNG(&r, false, quiet);
  PngDestroy(&r);
  *width = ok ? r.width : -1;
  *height = ok ? r.height : -1;
  return ok;
}

uint8_t* DecodeCached(const void* data, uint32_t size, int32_t* width, int32_t* height, uint8_t* pixels, bool scale) {
  // A reader still held would hand back the previous image: it goes first.
  PNG_FreeCachedReader();
  auto* r = static_cast<PngReader*>(MemoryManager::Alloc(sizeof(PngReader), __FILE__, __LINE__, true));
  if (r == nullptr) return nullptr;
  r->pixels = pixels;
  if (!PngDecode(r, data, size, scale, false)) {
    MemoryManager::Free(r);
    Fail(width, height);
    return nullptr;
  }
  g_CachedReader = r;
  *width = r->width;
  *height = r->height;
  return r->pixels;
}

}  // namespace

bool PNG_GetSize(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  return PngSize(data, size, width, height, false);
}

uint8_t* PNG_Decode(const void* data, uint32_t size, int32_t* width, int32_t* height, bool scale) {
  return DecodeCached(data, size, width, height, nullptr, scale);
}

uint8_t* PNG_DecodeInto(const void* data, uint32_t size, int32_t* width, int32_t* height, uint8_t* pixels,
                        uint32_t pixelBytes, bool scale) {
  int32_t w = 0, h = 0;
  if (pixels == nullptr || !PngSize(data, size, &w, &h, false) ||
      static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4 > pixelBytes) {
    Fail(width, height);
    return nullptr;
  }
  uint8_t* out = DecodeCached(data, size, width, height, pixels, scale);
  // The block stays the caller's when the reader goes.
  if (out != nullptr) g_CachedReader->pixels = nullptr;
  return out;
}

void PNG_FreeCachedReader() {
  if (g_CachedReader == nullptr) return;
  PNG_ReleaseReader(g_CachedReader, true);
  MemoryManager::Free(g_CachedReader);
  g_CachedReader = nullptr;
}

uint8_t* PNG_DecodeWithReader(PngReader* reader, const void* data, uint32_t size, int32_t* width, int32_t* height,
                              bool scale) {
  if (reader == nullptr || data == nullptr) return nullptr;
  if (!PngDecode(reader, data, size, scale, false)) {
    Fail(width, height);
    return nullptr;
  }
  *width = reader->width;
  *height = reader->height;
  return reader->pixels;
}

void PNG_ReleaseReader(PngReader* reader, bool freePixels) {
  if (reader == nullptr) return;
  PngDestroy(reader);
  if (freePixels) MemoryManager::Free(reader->pixels);
  reader->pixels = nullptr;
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
// screen; its transparent index and indices past the palette stay clear.
bool GifFrame(GifFileType* gif, uint32_t size, int transparent, uint8_t* out, int32_t w, int32_t h) {
  const GifImageDesc& d = gif->Image;
  const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
  if (map == nullptr || !Describable(d.Width, d.Height, size, 1, kGifPixelsPerByte)) return false;
  std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
  // Interlaced rows arrive in four passes.
  static const int32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  const int32_t passes = d.Interlace ? 4 : 1;
  for (int32_t pass = 0; pass < passes; ++pass) {
    const int32_t first = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
    for (int32_t y = first; y < d.Height; y += step) {
      if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) return false;
      const int32_t ty = d.Top + y;
      if (ty < 0 || ty >= h) continue;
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

// Each transparent pixel takes the mean colour of the opaque ones around
// it; only transparent pixels change and only opaque ones are read.
void GifBleed(uint8_t* out, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = out + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
      if (p[3] != 0) continue;
      uint32_t sum[3] = {0, 0, 0}, n = 0;
      for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
        for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
          const uint8_t* q = out + (static_cast<size_t>(ny) * static_cast<size_t>(w) + static_cast<size_t>(nx)) * 4;
          if (q[3] == 0) continue;
          for (int c = 0; c < 3; ++c) sum[c] += q[c];
          ++n;
        }
      }
      if (n == 0) continue;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(sum[c] / n);
    }
  }
}

uint8_t* DecodeGif(const void* data, uint32_t size, int32_t* width, int32_t* height, bool bleed, bool quiet) {
  Fail(width, height);
  GifSource src;
  GifFileType* gif = GifOpen(data, size, &src);
  if (gif == nullptr) return nullptr;
  const int32_t w = gif->SWidth, h = gif->SHeight;
  uint8_t* out = nullptr;
  int transparent = NO_TRANSPARENT_COLOR;
  bool done = !Describable(w, h, size, 1, kGifPixelsPerByte);
  // Records up to the first frame: the last control block before it with
  // its transparency flag set gives the transparent index.
  while (!done) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == 4 && (block[1] & 1) != 0)
        transparent = block[4];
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
    if (bleed) GifBleed(out, w, h);
    *width = w;
    *height = h;
  } else if (!quiet) {
    ErrorConsole->Output("ReadGIF :: a GIF error occured\n");
  }
  int error = 0;
  DGifCloseFile(gif, &error);
  return out;
}

}  // namespace

uint8_t* ReadGIF(const void* data, uint32_t size, int32_t* width, int32_t* height, bool bleed) {
  return DecodeGif(data, size, width, height, bleed, false);
}

bool JPEG_GetSize(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  JpegError err;
  return JpegRun(data, size, width, height, nullptr, &err);
}

namespace {

// quiet: the job bodies, which report nothing.
uint8_t* DecodeJpeg(const void* data, uint32_t size, int32_t* width, int32_t* height, bool quiet) {
  uint8_t* out = nullptr;
  JpegError err;
  if (JpegRun(data, size, width, height, &out, &err)) return out;
  // The library's fatal error, reported once the decode's frame is gone: a
  // runtime error on the main thread, a line on the error console elsewhere.
  if (err.message[0] != 0 && !quiet) {
    fprintf(stderr, "%s\n", err.message);
    QVError("%s", err.message);
  }
  return nullptr;
}

}  // namespace

uint8_t* ReadJPEG(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  return DecodeJpeg(data, size, width, height, false);
}

namespace {

// The plain image inside a "2zoq" block, as long as the block declares (no
// longer) and cut where its pixels cannot need more: five bytes each at
// worst after the header. The buffer grows as the stream really gives bytes.
bool QoifUnpack(const uint8_t* p, uint32_t size, std::vector<char>* inner) {
  const uint64_t declared = U32(p + 8);
  if (declared < 12) return false;
  bz_stream bz{};
  if (BZ2_bzDecompressInit(&bz, 0, 1) != BZ_OK) return false;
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
  // The outer header sizes the block the inner image may fill.
  const uint64_t outer = static_cast<uint64_t>(U16(p + 4)) * U16(p + 6);
  const auto* plain = reinterpret_cast<const uint8_t*>(inner.data());
  if (inner.size() < 12 || static_cast<uint64_t>(U16(plain + 4)) * U16(plain + 6) > outer) return nullptr;
  return QoifPlain(plain, static_cast<uint32_t>(inner.size()), width, height);
}

// --- Asynchronous decodes ---------------------------------------------------

namespace {

void Deliver(ImageDecodeJob* job, uint8_t* pixels, int32_t w, int32_t h) {
  if (pixels == nullptr) w = h = -1;
  job->callback(pixels, w, h, job->user);
  MemoryManager::Free(job);
}

void PNG_DecodeJob(void* p) {
  auto* job = static_cast<ImageDecodeJob*>(p);
  int32_t w = -1, h = -1;
  uint8_t* pixels = nullptr;
  if (PngSize(job->data, job->size, &w, &h, true)) {
    PngReader reader{};
    reader.pixels = NewPixels(w, h);
    if (PngDecode(&reader, job->data, job->size, job->halve != 0, true)) {
      pixels = reader.pixels;
      w = reader.width;
      h = reader.height;
      reader.pixels = nullptr;
    }
    PNG_ReleaseReader(&reader, true);
  }
  Deliver(job, pixels, w, h);
}

void JPEG_DecodeJob(void* p) {
  auto* job = static_cast<ImageDecodeJob*>(p);
  int32_t w = -1, h = -1;
  uint8_t* pixels = DecodeJpeg(job->data, job->size, &w, &h, true);
  Deliver(job, pixels, w, h);
}

void GIF_DecodeJob(void* p) {
  auto* job = static_cast<ImageDecodeJob*>(p);
  int32_t w = -1, h = -1;
  uint8_t* pixels = DecodeGif(job->data, job->size, &w, &h, true, true);
  Deliver(job, pixels, w, h);
}

void QOIF_DecodeJob(void* p) {
  auto* job = static_cast<ImageDecodeJob*>(p);
  int32_t w = -1, h = -1;
  uint8_t* pixels = QOIF_Decode(job->data, job->size, &w, &h);
  Deliver(job, pixels, w, h);
}

bool Submit(JobFunction body, const void* data, uint32_t size, ImageDecodedCallback callback, uint64_t user,
            uint32_t jobTag) {
  if (data == nullptr || size == 0 || callback == nullptr || g_pJobManager == nullptr) return false;
  auto* job = static_cast<ImageDecodeJob*>(MemoryManager::Alloc(sizeof(ImageDecodeJob), __FILE__, __LINE__, true));
  if (job == nullptr) return false;
  *job = {static_cast<const uint8_t*>(data), size, 1, callback, user};
  if (g_pJobManager->Submit(body, job, static_cast<TaskToken>(jobTag), nullptr, 0, false) < 0) {
    // Refused: the body never runs, so the record is ours to free.
    MemoryManager::Free(job);
    return false;
  }
  return true;
}

}  // namespace

bool PNG_DecodeAsync(const void* data, uint32_t size, ImageDecodedCallback callback, uint64_t user, uint32_t jobTag) {
  return Submit(PNG_DecodeJob, data, size, callback, user, jobTag);
}
bool JPEG_DecodeAsync(const void* data, uint32_t size, ImageDecodedCallback callback, uint64_t user, uint32_t jobTag) {
  return Submit(JPEG_DecodeJob, data, size, callback, user, jobTag);
}
bool GIF_DecodeAsync(const void* data, uint32_t size, ImageDecodedCallback callback, uint64_t user, uint32_t jobTag) {
  return Submit(GIF_DecodeJob, data, size, callback, user, jobTag);
}
bool QOIF_DecodeAsync(const void* data, uint32_t size, ImageDecodedCallback callback, uint64_t user, uint32_t jobTag) {
  return Submit(QOIF_DecodeJob, data, size, callback, user, jobTag);
}

// --- Down-scaling, DDS payloads, texture sizes --------------------------------

namespace {

// Destination pixel (x, y) averages the 2 x 2 source pixels at the 16.16
// stepped position; the second column and row stay inside the source.
template <int kBytes>
void Half(int32_t dw, int32_t dh, uint8_t* dest, int32_t sw, int32_t sh, const uint8_t* source) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || dest == nullptr || source == nullptr) return;
  const uint64_t xstep = (static_cast<uint64_t>(sw) << 16) / static_cast<uint64_t>(dw);
  const uint64_t ystep = (static_cast<uint64_t>(sh) << 16) / static_cast<uint64_t>(dh);
  const auto row = static_cast<size_t>(sw) * kBytes;
  uint64_t fy = 0;
  for (int32_t y = 0; y < dh; ++y, fy += ystep) {
    const auto sy = static_cast<size_t>(fy >> 16);
    const size_t sy1 = std::min(sy + 1, static_cast<size_t>(sh - 1));
    uint8_t* out = dest + static_cast<size_t>(y) * static_cast<size_t>(dw) * kBytes;
    uint64_t fx = 0;
    for (int32_t x = 0; x < dw; ++x, fx += xstep) {
      const auto sx = static_cast<size_t>(fx >> 16);
      const size_t sx1 = std::min(sx + 1, static_cast<size_t>(sw - 1));
      const uint8_t* a = source + sy * row + sx * kBytes;
      const uint8_t* b = source + sy * row + sx1 * kBytes;
      const uint8_t* c = source + sy1 * row + sx * kBytes;
      const uint8_t* d = source + sy1 * row + sx1 * kBytes;
      for (int k = 0; k < kBytes; ++k) out[x * kBytes + k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k]) >> 2);
    }
  }
}

}  // namespace

void HalfTextureRGBA(int32_t dw, int32_t dh, uint8_t* dest, int32_t sw, int32_t sh, const uint8_t* source) {
  Half<4>(dw, dh, dest, sw, sh, source);
}

void HalfTextureRGB(int32_t dw, int32_t dh, uint8_t* dest, int32_t sw, int32_t sh, const uint8_t* source) {
  ErrorConsole->Output("HalfTextureRGB( %d, %d, 0x%X, %d,%d, 0x%X\n", dw, dh,
                       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dest)), sw, sh,
                       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(source)));
  Half<3>(dw, dh, dest, sw, sh, source);
}

uint8_t* DDS_ExtractPayload(const void* file, uint32_t size, uint32_t* payloadSize) {
  if (payloadSize != nullptr) *payloadSize = 0;
  const auto* p = static_cast<const uint8_t*>(file);
  if (p == nullptr) return nullptr;
  const uint32_t header = size >= 88 && memcmp(p + 84, "DX10", 4) == 0 ? 148 : 128;
  if (size <= header) return nullptr;
  auto* out = static_cast<uint8_t*>(MemoryManager::Alloc(size - header, __FILE__, __LINE__, false));
  if (out == nullptr) return nullptr;
  memcpy(out, p + header, size - header);
  if (payloadSize != nullptr) *payloadSize = size - header;
  return out;
}

namespace {

bool TextureSize(PngTextureRecord* texture, bool full, const char* failure) {
  if (texture == nullptr) return false;
  PngReader reader{};
  reader.data = texture->data;
  reader.size = texture->size;
  const bool png = reader.data != nullptr && reader.size >= 8 && png_sig_cmp(reader.data, 0, 8) == 0;
  const bool ok = png && ReadPNG(&reader, full, true);
  if (!ok) ErrorConsole->Output("%s", png ? failure : "Not a PNG\n");
  PNG_ReleaseReader(&reader, true);
  if (!ok) return false;
  texture->width = reader.width;
  texture->height = reader.height;
  texture->state = 6;
  return true;
}

}  // namespace

bool PNG_LoadTextureSize(PngTextureRecord* texture) { return TextureSize(texture, true, "a PNG error occured\n"); }

bool getTextureInfo(PngTextureRecord* texture) {
  return TextureSize(texture, false, "getTextureInfo :: a PNG error occured\n");
}
