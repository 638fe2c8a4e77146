/*
 * Records surfaces as the frames of an animated GIF and encodes them with giflib when the
 * recording is saved. Gif_Open sets up a handle, a global palette and a buffer in the buffer
 * table; Gif_AddFrame maps pixels to palette indices and stores the result in the handle. Nothing
 * is encoded until Gif_SaveBuffer or Gif_Save takes the handle out of its slot and passes it to
 * Encode, whose output reaches the buffer through g_Write. A recording knows its buffer only by
 * index and serial, so the buffer is looked up again at the save.
 */
#include "Files/Image/Image_GifRecorder.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Image/Image_NeuQuant.h"
#include "Platform/MemoryManager.h"

GifRecorderTable g_GifRecorders;

namespace {

constexpr int32_t kGifBufferSize = 16384;
// The GIF format stores each side in 16 bits.
constexpr int32_t kMaxSide = 65535;
// 2^26 pixels: a frame is read back, copied and quantised whole, so its
// size bounds memory (256 MiB a copy) and time.
constexpr int64_t kMaxPixels = int64_t{1} << 26;

// What the output function writes to and met during one encoding (main
// thread only).
struct WriteState {
  IBuffer* target = nullptr;  // the recording's own buffer, found before the encoding
  int32_t badIndex = -1;  // a buffer index that named no buffer
  bool failed = false;
};
WriteState g_Write;

// The user pointer holds the index itself, put there by Gif_Open, and is not an address to follow.
int32_t BufferIndexOf(const GifFileType* gif) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(gif->UserData));
}

// Giflib's output: appends to the recording's buffer. A failed write
// answers 0 so that giflib stops and the save reports it.
int GIF_WriteToBuffer(GifFileType* gif, const GifByteType* bytes, int count) {
  IBuffer* buffer = g_Write.target;
  if (buffer == nullptr) {
    g_Write.badIndex = BufferIndexOf(gif);
    g_Write.failed = true;
    return 0;
  }
  if (buffer->WriteArray(BUFFER_U8, bytes, count) != BUFFER_OK) {
    g_Write.failed = true;
    return 0;
  }
  return count;
}

// Returns the first free slot, or doubles the table (0, 1, 2, 4 and so on) and returns the first
// new one; -1 when memory runs out. The slot is not claimed here: it stays null until the caller
// stores a handle in it.
int32_t FreeSlot() {
  for (int32_t i = 0; i < g_GifRecorders.count; ++i)
    if (g_GifRecorders.slots[i] == nullptr) return i;
  const int32_t old = g_GifRecorders.count;
  const int32_t grown = old == 0 ? 1 : old * 2;
  void* slots = MemoryManager::Realloc(g_GifRecorders.slots, static_cast<uint64_t>(grown) * sizeof(GifFileType*),
                                       __FILE__, __LINE__, true);
  if (slots == nullptr) return -1;
  g_GifRecorders.slots = static_cast<GifFileType**>(slots);
  for (int32_t i = old; i < grown; ++i) g_GifRecorders.slots[i] = nullptr;
  void* serials = MemoryManager::Realloc(g_GifRecorders.bufferSerials, static_cast<uint64_t>(grown) * sizeof(uint64_t),
                                         __FILE__, __LINE__, true);
  if (serials == nullptr) return -1;
  g_GifRecorders.bufferSerials = static_cast<uint64_t*>(serials);
  // The count is raised only after both arrays have grown. If the second one fails, the longer
  // slot array does no harm, because lookups still stop at the old count.
  g_GifRecorders.count = grown;
  return old;
}

// Builds the palette that Gif_FixedIndex points into, so the two must keep the same index layout.
// Each entry is the middle of its range: red 255, green 128, blue 0 has index 7 x 32 + 4 x 4 + 0 =
// 240, whose colour is 239, 143, 31.
ColorMapObject* FixedPalette() {
  GifColorType colours[256];
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t g = 0; g < 8; ++g)
      for (int32_t b = 0; b < 4; ++b) {
        GifColorType& c = colours[r * 32 + g * 4 + b];
        c.Red = static_cast<GifByteType>((r + 0.5) * 255 / 8);
        c.Green = static_cast<GifByteType>((g + 0.5) * 255 / 8);
        c.Blue = static_cast<GifByteType>((b + 0.5) * 255 / 4);
      }
  return GifMakeMapObject(256, colours);
}

// The frame being made; whatever it holds goes when it does.
struct FrameParts {
  SavedImage image{};
  // Null for a fixed-palette frame, whose descriptor points to the recording's global map instead;
  // that map must outlive the frame and is not freed here.
  ColorMapObject* ownMap = nullptr;
  GifByteType* raster = nullptr;
  ~FrameParts() {
    GifFreeExtensions(&image.ExtensionBlockCount, &image.ExtensionBlocks);
    GifFreeMapObject(ownMap);
    MemoryManager::Free(raster);
  }
};

// Adds the looping extension, where a count of zero means repeat for ever, and then the frame's
// graphic control block. The delay is stored low byte first: 300 becomes 0x2C, 0x01. The flags
// byte is zero, so no colour is transparent and the index 0xFF after the delay has no effect.
bool AddExtensions(FrameParts& f, int32_t delay) {
  static const char kApplication[] = "NETSCAPE2.0";
  GifByteType loop[3] = {0x01, 0x00, 0x00};
  GifByteType control[4] = {0x00, static_cast<GifByteType>(delay & 0xFF), static_cast<GifByteType>(delay >> 8 & 0xFF),
                            0xFF};
  GifByteType application[11];
  memcpy(application, kApplication, 11);
  return GifAddExtensionBlock(&f.image.ExtensionBlockCount, &f.image.ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                              application) == GIF_OK &&
         GifAddExtensionBlock(&f.image.ExtensionBlockCount, &f.image.ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                              loop) == GIF_OK &&
         GifAddExtensionBlock(&f.image.ExtensionBlockCount, &f.image.ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE, 4,
                              control) == GIF_OK;
}

// Copies the part of the source that falls on the canvas into block, trains a network on it, then
// fills the frame's own palette and raster from that network. The caller must have allocated
// ownMap and the raster, and block must hold cw x ch pixels.
void Quantise(FrameParts& f, const uint32_t* pixels, int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t cw,
              int32_t ch, int32_t sampleFactor, uint32_t* block) {
  for (int32_t py = 0; py < ch; ++py) {
    // Added in 64 bits, because the offset comes from the caller and could overflow 32 bits.
    const int64_t sy = static_cast<int64_t>(y) + py;
    if (sy < 0 || sy >= sh) continue;
    for (int32_t px = 0; px < cw; ++px) {
      const int64_t sx = static_cast<int64_t>(x) + px;
      if (sx >= 0 && sx < sw) block[static_cast<size_t>(py) * cw + px] = pixels[sy * sw + sx];
    }
  }
  NeuQuantNet* net = new NeuQuantNet(block, cw, ch);
  net->sampleFactor = sampleFactor;
  net->Init();
  for (int32_t k = 0; k < 256; ++k) {
    GifColorType& c = f.ownMap->Colors[k];
    // The network keeps blue first, so red is read from element 2, and Search below likewise takes
    // blue, green, red. Both orders must change together or the colours swap.
    c.Red = static_cast<GifByteType>(net->colourMap[k][2]);
    c.Green = static_cast<GifByteType>(net->colourMap[k][1]);
    c.Blue = static_cast<GifByteType>(net->colourMap[k][0]);
  }
  const size_t n = static_cast<size_t>(cw) * ch;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = block[i];
    f.raster[i] = static_cast<GifByteType>(net->Search(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF));
  }
  delete net;
}

// Encodes into the recording's buffer (null when the script deleted it) and
// closes the handle; false when anything failed. Closing frees neither the
// frames nor the global map the screen descriptor was written from (it keeps
// a copy of its own), so those go here.
bool Encode(GifFileType* gif, IBuffer* target, int32_t* badIndex) {
  g_Write = WriteState{};
  g_Write.target = target;
  ColorMapObject* palette = gif->SColorMap;
  // A successful EGifSpew frees the handle, so the frame list is noted in a stand-by record first
  // and can still be freed afterwards.
  GifFileType frames{};
  frames.SavedImages = gif->SavedImages;
  frames.ImageCount = gif->ImageCount;
  if (EGifSpew(gif) == GIF_ERROR) {
    // An encoding that stopped early leaves the handle open; the close frees
    // whichever global map it holds then.
    if (gif->SColorMap == palette) palette = nullptr;
    // The frames are detached from the handle before the close; they are freed once, through the
    // record above.
    gif->SavedImages = nullptr;
    gif->ImageCount = 0;
    int error = 0;
    EGifCloseFile(gif, &error);
    g_Write.failed = true;
  }
  GifFreeSavedImages(&frames);
  GifFreeMapObject(palette);
  *badIndex = g_Write.badIndex;
  // The flag is the result because it also catches a refused write that giflib itself did not turn
  // into an error.
  const bool written = !g_Write.failed;
  // The buffer may go as soon as this returns: a later close (a failed open
  // writes its trailer) must find no target.
  g_Write = WriteState{};
  return written;
}

// A recording taken out of its slot, with its buffer's index and serial.
struct Taken {
  GifFileType* handle = nullptr;
  int32_t index = -1;
  uint64_t serial = 0;
  // The buffer while it is still the recording's.
  IBuffer* Buffer() const { return Buffer_GetIfSame(index, serial); }
};

// Empties the slot before any encoding starts, so the gif number is invalid from here on whether
// the save works or not, and the caller must finish with the handle. An invalid number gives a
// null handle and changes nothing.
Taken TakeSlot(int32_t gif) {
  Taken taken;
  taken.handle = Gif_Get(gif);
  if (taken.handle == nullptr) return taken;
  g_GifRecorders.slots[gif] = nullptr;
  taken.index = BufferIndexOf(taken.handle);
  taken.serial = g_GifRecorders.bufferSerials[gif];
  return taken;
}

// The encoding's failure, said once everything is freed (a raise leaves the builtin).
int32_t Failed(const char* what, int32_t index, int32_t badIndex) {
  if (badIndex >= 0) QVError("Illegal Buffer Index %d", badIndex);
  else ErrorConsole->Output("%s - couldn't write the gif into buffer %d\n", what, index);
  return -1;
}

}  // namespace

// A larger factor makes the quantiser look at fewer pixels, which is faster but coarser. Quality 2
// and any value not listed get 10.
int32_t Gif_SampleFactor(int32_t quality) {
  switch (quality) {
    case 0: return 0;
    case 1: return 30;
    case 3: return 1;
    default: return 10;
  }
}

bool Gif_IsValid(int32_t gif) { return Gif_Get(gif) != nullptr; }

GifFileType* Gif_Get(int32_t gif) {
  if (gif < 0 || gif >= g_GifRecorders.count) return nullptr;
  return g_GifRecorders.slots[gif];
}

int32_t Gif_Open(int32_t width, int32_t height, bool hasBackground, int32_t colour) {
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
    ErrorConsole->Output("gif_open: a gif must be 1 to %d pixels wide and high, not %d x %d\n", kMaxSide, width,
                         height);
    return -1;
  }
  // The side limits alone would allow 65535 x 65535, over four thousand million pixels; 8192 x
  // 8192 is exactly the most accepted here.
  if (static_cast<int64_t>(width) * height > kMaxPixels) {
    ErrorConsole->Output("gif_open: a gif must be at most %lld pixels, not %d x %d\n",
                         static_cast<long long>(kMaxPixels), width, height);
    return -1;
  }
  const int32_t slot = FreeSlot();
  if (slot < 0) return -1;
  const int32_t index = Buffer_ReserveIndex();
  if (index < 0) return -1;
  auto* buffer = new CBuffer(kGifBufferSize, BUFFER_GROW, 1);
  Buffer_SetAtIndex(index, buffer);
  int error = 0;
  GifFileType* gif = EGifOpen(reinterpret_cast<void*>(static_cast<intptr_t>(index)), GIF_WriteToBuffer, &error);
  ColorMapObject* palette = gif != nullptr ? FixedPalette() : nullptr;
  // Covers a failed open as well as a failed palette. The slot has not been filled yet, so only
  // the handle and the buffer need undoing.
  if (palette == nullptr) {
    if (gif != nullptr) EGifCloseFile(gif, &error);
    Buffer_FreeIndex(index);
    return -1;
  }
  // From here the recording is visible to scripts. The screen fields are set directly in the
  // handle, which writes nothing; EGifSpew reads them at the save.
  g_GifRecorders.slots[slot] = gif;
  g_GifRecorders.bufferSerials[slot] = buffer->serial;
  gif->SWidth = width;
  gif->SHeight = height;
  gif->SColorResolution = 8;
  gif->SBackGroundColor = 0;
  gif->SColorMap = palette;
  // Needs the fixed palette's layout, since the background is an index into the global map. Pure
  // red, 0x0000FF, gives 224.
  if (hasBackground) gif->SBackGroundColor = Gif_FixedIndex(colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF);
  return slot;
}

int32_t Gif_AddFrame(int32_t gif, const uint32_t* pixels, int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t delay,
                     int32_t sampleFactor) {
  GifFileType* handle = Gif_Get(gif);
  if (handle == nullptr) return -1;
  const int32_t cw = handle->SWidth, ch = handle->SHeight;
  const size_t n = static_cast<size_t>(cw) * static_cast<size_t>(ch);
  FrameParts f;
  f.image.ImageDesc.Left = f.image.ImageDesc.Top = 0;
  f.image.ImageDesc.Width = cw;
  f.image.ImageDesc.Height = ch;
  f.image.ImageDesc.Interlace = false;
  if (sampleFactor != 0) f.ownMap = GifMakeMapObject(256, nullptr);
  // GifMakeSavedImage copies the map it finds here, so each saved frame ends up with a palette of
  // its own to free, even when it used the global one.
  f.image.ImageDesc.ColorMap = sampleFactor != 0 ? f.ownMap : handle->SColorMap;
  f.raster = static_cast<GifByteType*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  uint32_t* block =
      sampleFactor != 0 ? static_cast<uint32_t*>(MemoryManager::Alloc(n * 4, __FILE__, __LINE__, true)) : nullptr;
  if (f.image.ImageDesc.ColorMap == nullptr || f.raster == nullptr || (sampleFactor != 0 && block == nullptr) ||
      !AddExtensions(f, delay)) {
    MemoryManager::Free(block);
    ErrorConsole->Output("gif_add_surface - out of memory making a %d x %d frame\n", cw, ch);
    return -1;
  }
  // Canvas pixels the surface does not cover keep this index on the fixed-palette path. With x =
  // -5 the first five columns stay background, and with x = 10 the first column shows the
  // surface's column 10. The quantised path overwrites the whole raster.
  memset(f.raster, handle->SBackGroundColor, n);
  if (sampleFactor == 0) {
    for (int32_t py = 0; py < ch; ++py) {
      const int64_t sy = static_cast<int64_t>(y) + py;
      if (sy < 0 || sy >= sh) continue;
      for (int32_t px = 0; px < cw; ++px) {
        const int64_t sx = static_cast<int64_t>(x) + px;
        if (sx < 0 || sx >= sw) continue;
        const uint32_t p = pixels[sy * sw + sx];
        f.raster[static_cast<size_t>(py) * cw + px] =
            static_cast<GifByteType>(Gif_FixedIndex(p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF));
      }
    }
  } else {
    Quantise(f, pixels, sw, sh, x, y, cw, ch, sampleFactor, block);
  }
  MemoryManager::Free(block);
  f.image.RasterBits = f.raster;
  SavedImage* saved = GifMakeSavedImage(handle, &f.image);
  const bool added = saved != nullptr;
  if (added) {
    // The saved image copies the block records, not their count, and takes
    // their bytes over.
    saved->ExtensionBlockCount = f.image.ExtensionBlockCount;
    free(f.image.ExtensionBlocks);
    // Only the array of records was freed. Clearing the pointer and count keeps the destructor of
    // f from freeing the bytes that the saved image now uses.
    f.image.ExtensionBlocks = nullptr;
    f.image.ExtensionBlockCount = 0;
  } else {
    ErrorConsole->Output("gif_add_surface - out of memory adding a %d x %d frame\n", cw, ch);
    return -1;
  }
  // Raised last, after the working block is freed; the frame is already part of the recording by
  // then.
  if (sampleFactor != 0 && n < static_cast<size_t>(NeuQuantNet::kMinPixels)) QVError("Gif too small");
  return 0;
}

int32_t Gif_AddSurface(int32_t gif, int32_t surface, int32_t delay, int32_t x, int32_t y, int32_t sampleFactor) {
  if (!Gif_IsValid(gif) || !GR_Surface_Exists(surface)) return -1;
  const int32_t format = GR_Surface_GetFormat(surface);
  if (format != kSurfaceRGBA8Unorm) {
    ErrorConsole->Output("gif_add_surface - can't add surface with format %s, must be %s\n",
                         GR_Surface_FormatName(format), "surface_rgba8unorm");
    return -1;
  }
  const CSurface* s = GR_Surface_FindRecord(surface);
  uint32_t* pixels = nullptr;
  if (Graphics::HasDevice() && s != nullptr && s->width > 0 && s->height > 0) {
    // Drawing still waiting in the batch must reach the surface first, or the frame would miss it.
    Graphics::FlushBatch();
    CTexture* t = GR_Texture_GetForDraw(s->colourTexture, false, false, false, true);
    if (t != nullptr && t->borrowed == 0 && t->gpuObject != nullptr)
      pixels = Graphics::ReadPixels(t->gpuObject, 0, 0, s->width, s->height);
  }
  // One message serves a missing device, an empty surface, a texture that cannot be used and a
  // failed read.
  if (pixels == nullptr) {
    ErrorConsole->Output("gif_add_surface - couldn't read back surface %d\n", surface);
    return -1;
  }
  const int32_t result = Gif_AddFrame(gif, pixels, s->width, s->height, x, y, delay, sampleFactor);
  MemoryManager::Free(pixels);
  return result;
}

// On success the buffer stays in the table, and the caller gets its index and with it the duty to
// delete it.
int32_t Gif_SaveBuffer(int32_t gif) {
  const Taken taken = TakeSlot(gif);
  if (taken.handle == nullptr) return -1;
  int32_t badIndex = -1;
  if (!Encode(taken.handle, taken.Buffer(), &badIndex)) {
    // Checks the serial as well as the index, so a buffer that has since taken over the same index
    // is left alone.
    Buffer_FreeIfSame(taken.index, taken.serial);
    return Failed("gif_save_buffer", taken.index, badIndex);
  }
  return taken.index;
}

int32_t Gif_Save(int32_t gif, const char* fileName) {
  const Taken taken = TakeSlot(gif);
  if (taken.handle == nullptr) return -1;
  int32_t badIndex = -1;
  IBuffer* buffer = taken.Buffer();
  if (!Encode(taken.handle, buffer, &badIndex)) {
    Buffer_FreeIfSame(taken.index, taken.serial);
    return Failed("gif_save", taken.index, badIndex);
  }
  const bool saved = buffer != nullptr && buffer->Save(fileName, 0, -1);
  // The buffer was only a stop on the way to the file, so it goes whether or not the file was
  // written, and before the failure is reported.
  Buffer_FreeIfSame(taken.index, taken.serial);
  if (!saved) {
    ErrorConsole->Output("gif_save - couldn't save the gif as %s\n", fileName != nullptr ? fileName : "");
    return -1;
  }
  return 0;
}
