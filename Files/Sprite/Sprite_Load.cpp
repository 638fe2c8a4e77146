// Sprites made or replaced while the game runs: from image files, "data:"
// URIs, images held in memory, decoded strips and bitmaps.
#include "Files/Sprite/Sprite_Main.h"

#include <cstring>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonAnimation_Files.h"
#include "Files/Animation/SkeletonAnimation_Size.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_SpriteLoad.h"
#include "Files/Graphics/Graphics_TBitmap.h"
#include "Files/Graphics/Graphics_TextureLoad.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Image/Image_Decode.h"
#include "Files/Sprite/Sprite_ImageFile.h"
#include "Platform/MemoryManager.h"

namespace {

// Textures, page entries, the box and the masks of frames just made.
void FinishFrames(CSprite* s, bool fromRawData, bool dds) {
  // The caller must have set size, frame count, bitmaps and box mode already. Old textures go
  // first, so the new ones do not leave them behind.
  s->FreeTextures();
  s->CreateTextures(fromRawData, dds);
  s->CreatePageEntries();
  s->ComputeBoundingBox();
  s->BuildMasks();
}

void DropBitmaps(CSprite* s) {
  for (int32_t i = 0; i < s->m_bitmapCount; ++i) delete s->m_bitmaps[i];
  MemoryManager::Free(s->m_bitmaps);
  s->m_bitmaps = nullptr;
  s->m_bitmapCount = 0;
}

CBitmap32** NewBitmaps(int32_t n) {
  return static_cast<CBitmap32**>(
      MemoryManager::Alloc(sizeof(CBitmap32*) * static_cast<size_t>(n > 0 ? n : 1), __FILE__, __LINE__, true));
}

// One frame of raw texture data or DDS pixels; the sprite is not cleared.
bool LoadBlock(CSprite* s, const uint8_t* data, int32_t size, const SpriteBlockImage& image, bool precise, int32_t xo,
               int32_t yo) {
  // A raw block is passed on whole, header included, straight from the caller's data. DDS pixels
  // are copied from behind their header, and copy stays null for a raw block.
  uint8_t* copy = nullptr;
  const uint8_t* pixels = data;
  int32_t length = size;
  if (image.dds) {
    length = size - static_cast<int32_t>(image.pixelsAt);
    copy = static_cast<uint8_t*>(
        MemoryManager::Alloc(static_cast<size_t>(length > 0 ? length : 1), __FILE__, __LINE__, false));
    // Nothing on the sprite has changed yet, so a failed allocation leaves it as it was.
    if (copy == nullptr) return false;
    if (length > 0) memcpy(copy, data + image.pixelsAt, static_cast<size_t>(length));
    pixels = copy;
  }
  s->m_frameTextureFormat = image.format;
  s->m_width = image.width;
  s->m_height = image.height;
  s->m_frameCount = 1;
  // No Clear runs on this path, so the old bitmaps are dropped by hand before the array pointer is
  // overwritten.
  DropBitmaps(s);
  s->m_bitmaps = NewBitmaps(1);
  auto* frame = new CBitmap32();
  frame->width = image.width;
  frame->height = image.height;
  frame->valid = 0;  // holds no readable pixels
  frame->pixels = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(pixels));
  frame->length = length;
  s->m_bitmaps[0] = frame;
  s->m_bitmapCount = 1;
  s->m_bboxMode = 0;
  s->m_preload = true;
  s->m_collisionKind = precise ? 1 : 0;
  s->m_xorigin = xo;
  s->m_yorigin = yo;
  FinishFrames(s, true, image.dds);
  // The block was lent for the texture.
  frame->pixels = nullptr;
  frame->length = 0;
  // Frees only the DDS copy, after the frame has let go of it; otherwise the frame would keep a
  // dangling pointer. The caller still owns data.
  MemoryManager::Free(copy);
  return true;
}

}  // namespace

bool CSprite::LoadFromFile(const char* path, int32_t frames, bool precise, bool removeBackground, bool smooth,
                           int32_t xo, int32_t yo, bool keepAlpha) {
  if (Sprite_IsSkeletonPath(path)) {
    auto* data = static_cast<SkeletonSpriteData*>(QV_CALLOC(sizeof(SkeletonSpriteData)));
    if (data != nullptr) {
      SkeletonSprite_LoadFromFiles(data, path, -1);
      if (SkeletonSprite_IsComplete(data)) {
        // Clear runs only once the skeleton is known to be complete, and the name and index are
        // carried across it. From TakeSkeleton on, the sprite holds data.
        const char* name = m_name;
        const int32_t index = m_index;
        Clear();
        m_name = name;
        m_index = index;
        TakeSkeleton(data);
        return true;
      }
      // Not a skeleton after all: the file is tried as an image.
      SkeletonSprite_Release(data);
    }
  }
  int32_t size = 0;
  // A JPEG the library gives up on raises a runtime error out of the decode.
  struct Bytes {
    uint8_t* p;
    ~Bytes() { MemoryManager::Free(p); }
  } bytes{Sprite_ReadImageSource(path, &size)};
  if (bytes.p == nullptr) return false;
  return LoadFromImageData(bytes.p, size, frames, precise, removeBackground, smooth, xo, yo, keepAlpha);
}

bool CSprite::LoadFromImageData(const uint8_t* data, int32_t size, int32_t frames, bool precise, bool removeBackground,
                                bool smooth, int32_t xo, int32_t yo, bool keepAlpha) {
  SpriteBlockImage block;
  // Block images always make one frame: frames, removeBackground, smooth and keepAlpha have no
  // effect on them.
  if (Sprite_ReadBlockImage(data, size, &block)) return LoadBlock(this, data, size, block, precise, xo, yo);
  const ImageDecoder decoder = TextureLoad_DecoderFor(data, size);
  // The engine's own compressed images are textures only.
  if (decoder == nullptr || decoder == QOIF_Decode) return false;
  int32_t w = 0, h = 0;
  uint8_t* rgba = decoder(data, static_cast<uint32_t>(size), &w, &h);
  if (rgba == nullptr) return false;
  // The decoders give bytes R, G, B, A; frame pixels are 0xAARRGGBB.
  auto* pixels = reinterpret_cast<uint32_t*>(rgba);
  for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) {
    const uint32_t p = pixels[i];
    // Green and alpha stay, red and blue swap. Bytes 11 22 33 FF read as 0xFF332211 on a
    // little-endian machine and become 0xFF112233.
    pixels[i] = (p & 0xFF00FF00u) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
  }
  const bool ok = LoadStrip(pixels, w, h, frames, precise, removeBackground, smooth, xo, yo, keepAlpha);
  // LoadStrip has deleted its bitmap source by the time it returns, so the decoded pixels are
  // freed here whether it succeeded or not.
  MemoryManager::Free(rgba);
  return ok;
}

bool CSprite::LoadStrip(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                        bool removeBackground, bool smooth, int32_t xo, int32_t yo, bool keepAlpha) {
  // Every frame takes at least one column: a larger count would only size
  // empty frames by the script's number.
  if (frames > width) return false;
  TBitmapSource* source = TBitmap::CreateMemoryBitmap(pixels, width, height);
  TBitmap* image = source != nullptr ? source->GetFrame(0) : nullptr;
  // A frame count above the width is refused with the sprite untouched; from here on a failure
  // leaves it emptied.
  Clear();
  if (image == nullptr) {
    delete source;
    ErrorConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return false;
  }
  m_frameCount = frames < 1 ? 1 : frames;
  // Whole division: a strip 100 wide with 3 frames gives frames of 33 starting at 0, 33 and 66,
  // and the last column is not used.
  m_width = width / m_frameCount;
  m_height = height;
  CBitmap32 whole;
  if (keepAlpha) {
    // With keepAlpha the pixels are copied without background removal or smoothing, though both
    // flags are still recorded on the sprite below.
    whole.InitFromTBitmapCopy(image, false, false, true);
  } else {
    whole.InitFromTBitmapCopy(image, removeBackground, smooth, false);
  }
  m_transparent = removeBackground;
  m_smooth = smooth;
  m_bitmaps = NewBitmaps(m_frameCount);
  for (int32_t i = 0; i < m_frameCount; ++i) {
    m_bitmaps[i] = new CBitmap32();
    m_bitmaps[i]->InitColumns(whole, i * m_width, m_width, m_height);
  }
  m_bitmapCount = m_frameCount;
  // The frame is a copy the source handed out.
  delete image;
  delete source;
  m_preload = true;
  m_bboxMode = 0;
  m_collisionKind = precise ? 1 : 0;
  m_xorigin = xo;
  m_yorigin = yo;
  FinishFrames(this, false, false);
  return true;
}

bool CSprite::CreateFromBitmap(TBitmap* image, bool removeBackground, bool smooth, int32_t xo, int32_t yo,
                               bool is32Bit) {
  const char* name = m_name;
  Clear();
  m_name = name;
  // A null image still leaves the sprite emptied, with only its name put back.
  if (image == nullptr) return false;
  m_frameCount = 1;
  m_width = image->GetWidth();
  m_height = image->GetHeight();
  m_bboxMode = 0;
  m_smooth = smooth;
  m_transparent = removeBackground;
  m_preload = false;
  m_collisionKind = 1;
  m_xorigin = xo;
  m_yorigin = yo;
  m_bitmaps = NewBitmaps(1);
  m_bitmaps[0] = new CBitmap32();
  if (is32Bit) {
    m_bitmaps[0]->InitFromTBitmap32(image, removeBackground, smooth);
  } else {
    m_bitmaps[0]->InitFromTBitmap(image, removeBackground, smooth);
  }
  m_bitmapCount = 1;
  FinishFrames(this, false, false);
  return true;
}

// Registers a load, then feeds it, and returns its request id, or -1 without a manager. An id does
// not mean success: a file that cannot be read still gets one.
int32_t CSprite::LoadFromFileAsync(const char* path, int32_t frames, int32_t xo, int32_t yo, bool prefetch,
                                   bool fromBundle, const char* fileName) {
  TextureLoadManager* manager = g_TextureLoadManager;
  if (manager == nullptr) return -1;
  auto* load = AsyncSpriteLoad_Init(new AsyncSpriteLoad(), fileName, m_index, frames, xo, yo, prefetch);
  const int32_t id = load->requestId;
  // The load must be with the manager before any bytes arrive, since the deliveries below name it
  // by id alone.
  AsyncSpriteLoad_Process(manager, load);
  if (Sprite_IsSkeletonPath(path)) {
    auto* data = static_cast<SkeletonSpriteData*>(QV_CALLOC(sizeof(SkeletonSpriteData)));
    {
      TextureLoadManager::Lock lock;
      load->target = data;
    }
    if (data != nullptr) {
      SkeletonSprite_LoadFromFiles(data, path, id);
    } else {
      TextureLoadManager::Lock lock;
      // Without memory for the skeleton there is nothing to deliver, so the load is marked through
      // its state. The release order makes earlier writes visible to a thread that reads the state
      // with acquire.
      load->state.store(ASL_NOTHING_TO_LOAD, std::memory_order_release);
    }
  } else if (!fromBundle) {
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadFile(path, &size);
    // The file is read on the calling thread. A failed read is delivered too, as null with size 0,
    // so the request hears of it.
    AsyncSpriteLoad_DeliverData(bytes, bytes != nullptr ? size : 0, id);
  } else if (!AsyncSpriteLoad_ReadFileOnJob(path, id)) {
    AsyncSpriteLoad_DeliverData(nullptr, 0, id);
  }
  return id;
}

// Makes the sprite the holder of data. The caller clears the sprite first, as an earlier
// m_skeleton is overwritten here without being freed.
void CSprite::TakeSkeleton(SkeletonSpriteData* data) {
  m_skeleton = data;
  m_frameCount = INT32_MAX;
  m_type = kSpriteSkeleton;
  int32_t width = 0, height = 0;
  SkeletonSprite_MeasureSize(data, &width, &height);
  m_width = width;
  m_height = height;
  m_collisionKind = 0;
  m_bboxMode = 1;
  ComputeBoundingBox();
}
