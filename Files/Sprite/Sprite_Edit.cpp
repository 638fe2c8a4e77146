/*
 * Run-time edits of a sprite's frames: copying a whole sprite, appending another sprite's frames
 * or one image, and capping alpha by brightness. A sprite's picture may be held as bitmaps, as
 * textures with page entries of its own, or as shared page entries, and the methods choose their
 * path by m_bitmapCount, m_entries and m_ownsEntries. With bitmaps the edit is made on pixels in
 * memory, and textures and entries are then derived from them. Without bitmaps, textures are read
 * back from the device and entries are copied with their page numbers translated. Sizes, counts
 * and pixels have to be settled before textures, entries and masks are made, so those steps come
 * last.
 */
#include "Files/Sprite/Sprite_Edit.h"

#include <algorithm>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_TBitmap.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Frames.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

void Sprite_CapAlphaByBrightness(CBitmap32* frame, const CBitmap32& source) {
  if (frame == nullptr || frame->pixels == nullptr || source.pixels == nullptr) return;
  const int32_t w = std::min(frame->width, source.width), h = std::min(frame->height, source.height);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t s = source.pixels[y * source.width + x];
      // The mean is at most 765 / 3 = 255, so it fits the alpha byte. Red 30, green 60 and blue 90
      // give 60: a frame alpha of 255 drops to 60, one of 40 stays 40. The source's own alpha
      // plays no part.
      const uint32_t v = ((s & 0xFF) + (s >> 8 & 0xFF) + (s >> 16 & 0xFF)) / 3;
      uint32_t& p = frame->pixels[y * frame->width + x];
      const uint32_t alpha = std::min(p >> 24, v);
      p = (p & 0x00FFFFFFu) | alpha << 24;
    }
  }
}

TexturePageEntry Sprite_ScaledEntry(const TexturePageEntry& e, float sx, float sy, int16_t texture) {
  TexturePageEntry out = e;
  // The cast drops the fraction towards zero: an offset of 5 at scale 0.5 becomes 2, and -5
  // becomes -2. The source rectangle and the frame size keep the values copied from e.
  out.targetX = static_cast<int16_t>(static_cast<float>(e.targetX) * sx);
  out.targetWidth = static_cast<int16_t>(static_cast<float>(e.targetWidth) * sx);
  out.targetY = static_cast<int16_t>(static_cast<float>(e.targetY) * sy);
  out.targetHeight = static_cast<int16_t>(static_cast<float>(e.targetHeight) * sy);
  out.texturePage = texture;
  return out;
}

int32_t Sprite_CopyBytesPerPixel(int32_t format) { return Graphics::BytesPerPixel(format); }

namespace {

template <class T>
T* Block(T* old, int32_t count) {
  // A count of zero or less still asks for one element, so an empty sprite never requests a block
  // of zero bytes. Passing null as old starts a new block.
  const size_t n = static_cast<size_t>(count > 0 ? count : 1);
  return static_cast<T*>(MemoryManager::Realloc(old, sizeof(*old) * n, __FILE__, __LINE__, true));
}

// A copy of a texture read back from the device; -1 when it cannot be read.
int32_t CopyTexture(int32_t id) {
  CTexture* t = GR_Texture_GetForDraw(id, false, true, true, false);
  // A borrowed texture or one without a device object gives -1, which the callers store as the
  // page number in place of a copy.
  if (t == nullptr || t->borrowed != 0 || t->gpuObject == nullptr) return -1;
  DeviceTexture* dt = t->gpuObject;
  uint32_t* pixels = Graphics::ReadTexturePixels(dt, 0, 0, dt->width, dt->height);
  if (pixels == nullptr) return -1;
  // The read-back holds 32-bit texels, so other formats are copied as RGBA8
  // rather than read past its end.
  const int32_t format = Sprite_CopyBytesPerPixel(dt->format) == 4 ? dt->format : kTextureFormatRGBA8;
  // The row length is given as width * 4 and the size as height rows of that, so a 64 by 32
  // texture passes 8192 bytes. The read-back buffer belongs to this function and is freed whether
  // or not the creation succeeds.
  const int32_t copy = GR_Texture_CreateFromData(dt->width, dt->height, pixels, dt->width * dt->height * 4, format, 0);
  MemoryManager::Free(pixels);
  return copy;
}

// Turns a texture id into its position in the source's list. The copies are stored in the same
// order, so that position also finds the copy.
int32_t IndexOf(const int32_t* ids, int32_t count, int32_t id) {
  for (int32_t i = 0; i < count; ++i)
    if (ids[i] == id) return i;
  return -1;
}

// Textures and page entries anew from the bitmaps.
void RemakeTextures(CSprite* s) {
  // The old textures go first, then new ones are made, and the page entries follow once the
  // textures they refer to exist.
  s->FreeTextures();
  s->CreateTextures(false, false);
  s->CreatePageEntries();
}

NineSlice* CopyNineSlice(const NineSlice& from) {
  auto* copy = new NineSlice();
  copy->left = from.left;
  copy->top = from.top;
  copy->right = from.right;
  copy->bottom = from.bottom;
  copy->enabled = from.enabled;
  memcpy(copy->tileModes, from.tileModes, sizeof copy->tileModes);
  // Only the settings are copied, so the geometry is marked as still to be computed for the new
  // owner.
  copy->geometryDirty = true;
  return copy;
}

}  // namespace

void CSprite::Assign(const CSprite* source) {
  // Copying a sprite onto itself has to stop here, because Clear() below would wipe the data about
  // to be read.
  if (source == nullptr || source == this || source->m_type != kSpriteBitmap) return;
  // Name and index identify this sprite rather than its picture, so they are kept across Clear()
  // and put back.
  const char* name = m_name;
  const int32_t index = m_index;
  Clear();
  m_name = name;
  m_index = index;
  m_width = source->m_width;
  m_height = source->m_height;
  memcpy(m_bbox, source->m_bbox, sizeof m_bbox);
  m_transparent = source->m_transparent;
  m_smooth = source->m_smooth;
  m_preload = source->m_preload;
  m_bboxMode = source->m_bboxMode;
  m_collisionKind = source->m_collisionKind;
  m_xorigin = source->m_xorigin;
  m_yorigin = source->m_yorigin;
  m_frameCount = source->m_frameCount;
  m_cullRadius = source->m_cullRadius;
  // Decides between three ways of copying: shared entries get only a new pointer array, a sprite
  // without bitmaps has its textures and entries duplicated, and one with bitmaps is copied from
  // those.
  const bool sharedEntries = source->m_entries != nullptr && !source->m_ownsEntries;
  if (sharedEntries) {
    // The package's entries are shared; the array is this sprite's own.
    m_entries = Block<TexturePageEntry*>(nullptr, source->m_entryCount);
    memcpy(m_entries, source->m_entries, sizeof(TexturePageEntry*) * static_cast<size_t>(source->m_entryCount));
    m_entryCount = source->m_entryCount;
  }
  if (!sharedEntries && source->m_bitmapCount == 0) {
    m_textures = Block<int32_t>(nullptr, source->m_textureCount);
    m_textureCount = source->m_textureCount;
    // A texture that can't be copied leaves -1 in its slot, which keeps the positions in both
    // lists equal for the lookup below.
    for (int32_t i = 0; i < m_textureCount; ++i) m_textures[i] = CopyTexture(source->m_textures[i]);
    const int32_t n = source->m_ownedEntryCount;
    m_entries = Block<TexturePageEntry*>(nullptr, n);
    for (int32_t i = 0; i < n; ++i) {
      const TexturePageEntry* e = source->m_entries[i];
      if (e == nullptr) continue;
      auto* copy = Block<TexturePageEntry>(nullptr, 1);
      *copy = *e;
      // The entry names its page by texture id, which has to become the id of the copy. With
      // source textures {7, 9} an entry on page 9 gives position 1, so the copy takes
      // m_textures[1].
      const int32_t at = IndexOf(source->m_textures, source->m_textureCount, e->texturePage);
      if (at < 0) ErrorConsole->Output("CSprite::Assign() Error duplicating TPE data for sprite %d\n", source->m_index);
      copy->texturePage = static_cast<int16_t>(at >= 0 ? m_textures[at] : -1);
      m_entries[i] = copy;
    }
    m_entryCount = m_ownedEntryCount = n;
    m_ownsEntries = true;
  } else {
    // Bitmaps are copied deeply, so later edits of either sprite leave the other's pixels alone. A
    // null slot stays null to keep the frame numbers.
    m_bitmaps = Block<CBitmap32*>(nullptr, source->m_bitmapCount);
    for (int32_t i = 0; i < source->m_bitmapCount; ++i)
      m_bitmaps[i] = source->m_bitmaps[i] != nullptr ? new CBitmap32(*source->m_bitmaps[i]) : nullptr;
    m_bitmapCount = source->m_bitmapCount;
    FreeTextures();
    // Shared entries already name the pages they draw from, so textures and entries are made only
    // when there are none of that kind.
    if (m_entries == nullptr || m_ownsEntries) CreateTextures(false, false);
    if (!sharedEntries) CreatePageEntries();
  }
  BuildMasks();
  if (source->m_nineSliceSettings != nullptr) SetNineSlice(CopyNineSlice(*source->m_nineSliceSettings));
}

void CSprite::AddFromSprite(const CSprite* source) {
  if (source == nullptr || source == this) return;
  // An empty destination takes over the source's size, so the frames are then appended at scale 1.
  if (m_frameCount <= 0) {
    m_width = source->m_width;
    m_height = source->m_height;
  }
  if (m_fromPackage) {
    QVError("sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
    return;
  }
  // Without bitmaps the new frames are appended as textures and entries, with the size difference
  // put into the entries; with bitmaps they are appended as resized pixels.
  if (m_bitmapCount == 0) {
    const float sx = static_cast<float>(m_width) / static_cast<float>(source->m_width);
    const float sy = static_cast<float>(m_height) / static_cast<float>(source->m_height);
    const int32_t firstTexture = m_textureCount;
    m_textures = Block(m_textures, m_textureCount + source->m_textureCount);
    for (int32_t i = 0; i < source->m_textureCount; ++i)
      m_textures[firstTexture + i] = CopyTexture(source->m_textures[i]);
    m_textureCount += source->m_textureCount;
    const int32_t firstEntry = m_ownedEntryCount;
    const int32_t added = source->m_ownedEntryCount;
    m_entries = Block(m_entries, firstEntry + added);
    for (int32_t i = 0; i < added; ++i) {
      const TexturePageEntry* e = source->m_entries[i];
      auto* copy = Block<TexturePageEntry>(nullptr, 1);
      // A null entry or an unlisted page is reported but still fills its slot with page -1, so the
      // frames after it keep their numbers.
      const int32_t at = e != nullptr ? IndexOf(source->m_textures, source->m_textureCount, e->texturePage) : -1;
      if (at < 0)
        ErrorConsole->Output("CSprite::AddFromSprite() Error duplicating TPE data for sprite %d\n", source->m_index);
      *copy = e != nullptr ? Sprite_ScaledEntry(*e, sx, sy, -1) : TexturePageEntry{};
      // The copies sit behind the textures already there: with two of those, source position 1 is
      // slot 3.
      copy->texturePage = static_cast<int16_t>(at >= 0 ? m_textures[firstTexture + at] : -1);
      m_entries[firstEntry + i] = copy;
    }
    m_entryCount = m_ownedEntryCount = firstEntry + added;
    m_ownsEntries = true;
    m_frameCount += source->m_frameCount;
    // The source's box is brought to this sprite's scale before the two are joined. Going from
    // width 32 to 64, a right edge of 30 becomes 60.
    const float box[4] = {source->m_bbox[0] * sx, source->m_bbox[1] * sy, source->m_bbox[2] * sx,
                          source->m_bbox[3] * sy};
    m_bbox[0] = std::min(m_bbox[0], box[0]);
    m_bbox[1] = std::min(m_bbox[1], box[1]);
    m_bbox[2] = std::max(m_bbox[2], box[2]);
    m_bbox[3] = std::max(m_bbox[3], box[3]);
  } else {
    const int32_t first = m_bitmapCount;
    m_bitmaps = Block(m_bitmaps, first + source->m_frameCount);
    for (int32_t j = 0; j < source->m_frameCount; ++j) {
      // A source frame without a bitmap is read back from its texture page instead. That may give
      // null, which is stored as an empty slot.
      CBitmap32* copy = j < source->m_bitmapCount && source->m_bitmaps[j] != nullptr
                            ? new CBitmap32(*source->m_bitmaps[j])
                            : GenerateBitmapDataForFrame(source, j);
      if (copy != nullptr && (copy->width != m_width || copy->height != m_height)) copy->Resize(m_width, m_height);
      m_bitmaps[first + j] = copy;
    }
    // Both counts must include the new frames before the textures are remade and the box is
    // computed from them.
    m_bitmapCount = first + source->m_frameCount;
    m_frameCount += source->m_frameCount;
    RemakeTextures(this);
    ComputeBoundingBox();
  }
  BuildMasks();
}

void CSprite::SetAlphaFromSprite(const CSprite* source) {
  if (source == nullptr || source->m_frameCount <= 0) return;
  if (m_entries != nullptr && !m_ownsEntries) {
    QVError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    return;
  }
  if (source->m_entries != nullptr && !source->m_ownsEntries) {
    QVError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    return;
  }
  for (int32_t i = 0; i < m_frameCount && i < m_bitmapCount; ++i) {
    // The source's frames repeat when it has fewer: with three of them, frame 7 uses frame 1. The
    // check for an empty source above also rules out a division by zero here.
    const int32_t j = i % source->m_frameCount;
    const CBitmap32* from = j < source->m_bitmapCount ? source->m_bitmaps[j] : nullptr;
    if (m_bitmaps[i] != nullptr && from != nullptr) Sprite_CapAlphaByBrightness(m_bitmaps[i], *from);
  }
  RemakeTextures(this);
}

void CSprite::AddFrameFromBitmap(TBitmap* image, bool removeBackground, bool is32Bit) {
  if (image == nullptr) return;
  if (m_frameCount <= 0) {
    m_width = image->GetWidth();
    m_height = image->GetHeight();
  }
  ++m_frameCount;
  m_bitmaps = Block(m_bitmaps, m_frameCount);
  // The new slots are cleared so that the delete further down meets either null or a real bitmap.
  for (int32_t i = m_bitmapCount; i < m_frameCount; ++i) m_bitmaps[i] = nullptr;
  auto* frame = new CBitmap32();
  if (is32Bit) {
    frame->InitFromTBitmap32(image, false, false);
  } else {
    frame->InitFromTBitmap(image, removeBackground, false);
  }
  frame->Resize(m_width, m_height);
  delete m_bitmaps[m_frameCount - 1];
  m_bitmaps[m_frameCount - 1] = frame;
  // Only entries owned by this sprite are freed one by one; the pointer array is its own in either
  // case. CreatePageEntries() then builds the set anew, the new frame included.
  if (m_entries != nullptr)
    for (int32_t i = 0; i < m_ownedEntryCount; ++i) MemoryManager::Free(m_entries[i]);
  MemoryManager::Free(m_entries);
  m_entries = nullptr;
  m_entryCount = m_ownedEntryCount = 0;
  m_bitmapCount = m_frameCount;
  CreateLastFrameTexture();
  CreatePageEntries();
  // In mode 0 the box only has to grow by the new frame; otherwise it is computed afresh.
  if (m_bboxMode == 0 && m_type == kSpriteBitmap) {
    ExtendBoundingBoxByLastFrame();
  } else {
    ComputeBoundingBox();
  }
  BuildMasks();
}
