// The life of one sprite: clearing, the package record, frame textures and
// the sprite's own texture-page entries.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Base/Console.h"
#include "Files/Base/PackageView.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sprite/Sprite_Runtime.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sequence/Sequence_SpriteFrames.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Record.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint32_t kRawTextureFlags = 0x80;
// Added to the raw flag for DDS data, not used by itself.
constexpr uint32_t kDdsTextureFlag = 0x100;

// One pointer per listed offset (null for 0), into the package image.
TexturePageEntry** EntriesFrom(const PackageView& image, uint32_t at, uint32_t count) {
  // A null array is meaningful: CreateTextures and GetTexture take it to mean that the sprite has
  // no page entries.
  if (count == 0) return nullptr;
  auto** entries = static_cast<TexturePageEntry**>(QV_CALLOC(sizeof(TexturePageEntry*) * count));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = image.U32(at + 4 * i);
    entries[i] = offset != 0 ? reinterpret_cast<TexturePageEntry*>(image.base + offset) : nullptr;
  }
  return entries;
}

// m_ownsEntries is left false, as Clear set it, so the array is freed with the sprite but the
// entries inside the image are not.
void SetPackageEntries(CSprite* sprite, const PackageView& image, const SpriteRecordLayout& layout) {
  sprite->m_entries = EntriesFrom(image, layout.entries, layout.entryCount);
  sprite->m_entryCount = static_cast<int32_t>(layout.entryCount);
}

// Builds the message from the last error and stores it as the new last error, so the old text has
// to be read before it is replaced. Text beyond the buffer is cut off.
void SpineError(const char* name) {
  char message[1024];
  snprintf(message, sizeof message, "Spine Error Detected: %s - %s\n", name != nullptr ? name : "",
           SkeletonSprite_LastError());
  SkeletonSprite_SetLastError(message);
  static const char kLine[] = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
  static_assert(sizeof kLine == 78, "77 marks");
  ReleaseConsole->Output("%s\n%s\n", kLine, kLine);
  ReleaseConsole->Output("%s", message);
  ReleaseConsole->Output("%s\n%s\n", kLine, kLine);
}

void ReadSkeleton(CSprite* sprite, const PackageView& image, const SpriteRecordLayout& layout) {
  auto* data = static_cast<SkeletonSpriteData*>(QV_CALLOC(sizeof(SkeletonSpriteData)));
  // Attached before loading, so Clear releases the data even when the load fails.
  sprite->m_skeleton = data;
  SkeletonSprite_SetLastError("");
  const uint8_t* block = layout.skeletonData != 0 ? image.base + layout.skeletonData : nullptr;
  const int32_t jsonLength = layout.skeletonLengths[0], atlasLength = layout.skeletonLengths[1];
  // Versions 0 and 1 need just the first page entry, while 2 and 3 get the sprite itself. Both
  // rely on SetPackageEntries having run. A later version loads nothing and leaves an error text
  // for the report below.
  if (layout.skeletonVersion <= 1) {
    TexturePageEntry* first = sprite->m_entryCount > 0 ? sprite->m_entries[0] : nullptr;
    SkeletonSprite_LoadFromPackage(data, block, jsonLength, atlasLength, layout.skeletonWords[0],
                                   layout.skeletonWords[1], layout.skeletonWords[2], first);
  } else if (layout.skeletonVersion <= 3) {
    SkeletonSprite_LoadFromPackagePages(data, block, jsonLength, atlasLength, layout.skeletonWords[0], sprite);
  } else {
    char text[64];
    snprintf(text, sizeof text, "unknown skeleton data version %u", layout.skeletonVersion);
    SkeletonSprite_SetLastError(text);
  }
  // With this count the frame checks pass and the modulo in FrameTextureId leaves ordinary frame
  // numbers as they are; m_entryCount is then the real limit.
  sprite->m_frameCount = INT32_MAX;
  if (!SkeletonSprite_IsComplete(data)) SpineError(sprite->m_name);
}

// The block is 40 bytes: four borders at 0 to 12, the enabled word at 16 and five modes at 20 to
// 36.
void ReadNineSlice(CSprite* sprite, const PackageView& image, uint32_t at) {
  auto* settings = new NineSlice();
  settings->left = image.I32(at);
  settings->top = image.I32(at + 4);
  settings->right = image.I32(at + 8);
  settings->bottom = image.I32(at + 12);
  settings->enabled = image.U32(at + 16) != 0;
  for (int k = 0; k < 5; ++k) settings->tileModes[k] = image.I32(at + 20 + 4 * k);
  settings->geometryDirty = true;
  sprite->SetNineSlice(settings);
}

}  // namespace

namespace {
SpriteChangedSink s_SkeletonGoing = nullptr;
}  // namespace

void Sprite_SetSkeletonGoingSink(SpriteChangedSink sink) { s_SkeletonGoing = sink; }

CSprite::~CSprite() { Clear(); }

// Puts the sprite back to its blank state, both for the destructor and for ReadRecord, which fills
// the same object again. Pointers are nulled and counts zeroed after each release, so a second
// call finds nothing left to free.
void CSprite::Clear() {
  FreeSWFData();
  FreeVectorData();
  // The sink is told first, while the skeleton and the index are still valid.
  if (m_skeleton != nullptr && m_index >= 0 && s_SkeletonGoing != nullptr) s_SkeletonGoing(m_index);
  SkeletonSprite_Release(m_skeleton);
  m_skeleton = nullptr;
  // Counts by m_ownedEntryCount because m_entryCount may include slots that never got an entry.
  if (m_ownsEntries && m_entries != nullptr)
    for (int32_t i = 0; i < m_ownedEntryCount; ++i) QV_FREE(m_entries[i]);
  // The array is the sprite's even when the entries lie in the package.
  QV_FREE(m_entries);
  m_entries = nullptr;
  m_entryCount = 0;
  m_ownedEntryCount = 0;
  m_ownsEntries = false;
  for (int32_t i = 0; i < m_bitmapCount; ++i) delete m_bitmaps[i];
  QV_FREE(m_bitmaps);
  m_bitmaps = nullptr;
  m_bitmapCount = 0;
  // The sequence is not deleted here, just taken off the garbage collector's roots.
  if (m_sequence != nullptr) GC_RemoveRoot(m_sequence);
  m_sequence = nullptr;
  SetNineSlice(nullptr);
  // Needs both the id array and its count, so it runs before either is dropped.
  FreeTextures();
  QV_FREE(m_textures);
  m_textures = nullptr;
  m_textureCount = 0;
  m_frameCount = 0;
  for (float& edge : m_bbox) edge = 0.0f;
  m_transparent = true;
  m_smooth = false;
  m_preload = true;
  m_collisionKind = 1;
  m_width = m_height = 1;
  m_xorigin = m_yorigin = 0;
  m_bboxMode = 0;
  FreeMasks();
  m_masks = nullptr;
  m_maskCount = 0;
  m_maskSize = 0;
  // Loaded masks are a pointer into the package image, so they are forgotten and not freed.
  m_loadedMasks = nullptr;
  m_loadedMaskCount = 0;
  m_loadedMaskSize = 0;
  m_maskPerFrame = m_loadedMaskPerFrame = true;
  m_name = nullptr;
  m_index = 0;
  m_type = kSpriteBitmap;
}

// Fills the sprite from a package record; if the record does not parse, the sprite stays cleared.
// Name, page entries and loaded masks point into the image, which therefore has to outlive the
// sprite's use of them.
bool CSprite::ReadRecord(const PackageView& image, uint32_t record) {
  Clear();
  SpriteRecordLayout layout;
  if (!Sprite_ParseRecord(image, record, &layout)) return false;
  m_name = image.TextAt(image.U32(record));
  m_width = image.I32(record + 4);
  m_height = image.I32(record + 8);
  // The record's order is left, right, bottom, top, hence the indices 0, 2, 3, 1.
  m_bbox[0] = static_cast<float>(image.I32(record + 12));
  m_bbox[2] = static_cast<float>(image.I32(record + 16));
  m_bbox[3] = static_cast<float>(image.I32(record + 20));
  m_bbox[1] = static_cast<float>(image.I32(record + 24));
  m_transparent = image.U32(record + 28) != 0;
  m_smooth = image.U32(record + 32) != 0;
  m_preload = image.U32(record + 36) != 0;
  m_bboxMode = image.I32(record + 40);
  m_collisionKind = image.I32(record + 44);
  m_xorigin = image.I32(record + 48);
  m_yorigin = image.I32(record + 52);
  m_fromPackage = true;
  m_type = layout.kind;
  // Other records carry no playback speed and leave both fields alone.
  if (layout.versioned) {
    m_playbackSpeed = layout.frameSpeed;
    m_playbackSpeedType = layout.frameSpeedType;
  }
  switch (layout.kind) {
    case kSpriteVector:
    case kSpriteVector2:
      SetPackageEntries(this, image, layout);
      if (layout.kind == kSpriteVector)
        ReadSWFData(image.base + layout.vectorData, image.size - layout.vectorData, m_xorigin, m_yorigin);
      else
        ReadVectorData(image.base + layout.vectorData, image.size - layout.vectorData, m_xorigin, m_yorigin,
                       static_cast<int32_t>(layout.vectorFormat));
      break;
    case kSpriteSkeleton:
      SetPackageEntries(this, image, layout);
      ReadSkeleton(this, image, layout);
      break;
    case kSpriteBitmap:
      m_frameCount = layout.frameCount;
      SetPackageEntries(this, image, layout);
      m_maskCount = m_loadedMaskCount = layout.maskCount;
      if (layout.maskCount > 0) {
        // Equal counts mean one mask per frame. With 4 frames and 1 mask the flag is false and
        // GetFrameMask gives mask 0 to all four.
        m_maskPerFrame = m_loadedMaskPerFrame = layout.maskCount == layout.frameCount;
        m_loadedMasks = image.base + layout.masks;
        m_loadedMaskSize = layout.maskSize;
      }
      ComputeCullRadius();
      break;
    default: break;
  }
  // The sequence's origin replaces the one read from the record, so it is taken once the frames
  // are loaded. The root keeps the collector from freeing an object that the sprite holds by plain
  // pointer.
  if (layout.sequence != 0) {
    m_sequence = new CSequence();
    Sequence_LoadSpriteFrames(m_sequence, image, layout.sequence + 4);
    TakeSequenceOrigin();
    GC_AddRoot(m_sequence);
  }
  if (layout.nineSlice != 0) ReadNineSlice(this, image, layout.nineSlice);
  return true;
}

// Finds the distance from the origin to the farthest corner, rounded up. A 64 by 32 sprite with
// origin (32, 16) gives sqrt(1024 + 256) = 35.8, so 36.
void CSprite::ComputeCullRadius() {
  const int32_t corners[4][2] = {{0, 0}, {m_width, 0}, {0, m_height}, {m_width, m_height}};
  float radius = 0;
  for (const auto& c : corners) {
    // Squares of 32-bit integers (wrapping), summed and rooted in single
    // precision; a wrapped negative sum counts as nothing.
    const auto dx = static_cast<uint32_t>(c[0]) - static_cast<uint32_t>(m_xorigin);
    const auto dy = static_cast<uint32_t>(c[1]) - static_cast<uint32_t>(m_yorigin);
    const float sum =
        static_cast<float>(static_cast<int32_t>(dx * dx)) + static_cast<float>(static_cast<int32_t>(dy * dy));
    const float r = std::ceil(std::sqrt(sum));
    // The root of a negative sum is NaN, which fails this comparison and leaves the radius as it
    // was.
    if (r > radius) radius = r;
  }
  // The limit is 2^31, the first float too large for int32_t; converting it or anything above
  // would be undefined.
  m_cullRadius = radius < 2147483648.0f ? static_cast<int32_t>(radius) : INT32_MAX;
}

void CSprite::TakeSequenceOrigin() {
  if (m_sequence == nullptr) return;
  m_xorigin = Sprite_Trunc(m_sequence->m_xorigin);
  m_yorigin = Sprite_Trunc(m_sequence->m_yorigin);
}

// Frees the textures but keeps the array. Freed slots become -1, so a repeated call skips them.
void CSprite::FreeTextures() {
  for (int32_t i = 0; i < m_textureCount; ++i) {
    if (m_textures[i] < 0) continue;
    GR_Texture_Free(m_textures[i]);
    m_textures[i] = -1;
  }
}

namespace {
int32_t MakeFrameTexture(const CSprite& sprite, const CBitmap32* bitmap, bool fromRawData, bool ddsData) {
  if (bitmap == nullptr) return -1;
  int32_t id;
  if (fromRawData) {
    // Raw data goes to the texture layer as it is, with its byte length and the sprite's format.
    id = GR_Texture_CreateFromData(bitmap->width, bitmap->height, bitmap->pixels, bitmap->length,
                                   sprite.m_frameTextureFormat, kRawTextureFlags | (ddsData ? kDdsTextureFlag : 0));
  } else {
    // Frame bitmaps hold 0xAARRGGBB; the texture takes bytes R, G, B, A.
    const size_t n = static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height);
    // Works on a copy, so the frame bitmap keeps its own channel order.
    std::vector<uint32_t> rgba(bitmap->pixels, bitmap->pixels + n);
    // Swaps red and blue: 0xFF112233 becomes 0xFF332211, which lies in little-endian memory as 11
    // 22 33 FF.
    for (uint32_t& p : rgba) p = (p & 0xFF00FF00u) | (p & 0xFFu) << 16 | (p >> 16 & 0xFFu);
    id = GR_Texture_CreateFromBitmap(bitmap->width, bitmap->height, rgba.data());
  }
  // A preloaded sprite has its texture fetched now and not at first draw; the call's result is not
  // needed.
  if (id >= 0 && sprite.m_preload && GR_Texture_EnsureLoaded(id, false, false, false, true))
    GR_Texture_GetForDraw(id, false, true, false, true);
  return id;
}
}  // namespace

// Rebuilds the textures of all frames. Sprites whose entries lie in the package are left alone,
// since their pixels come from texture pages.
void CSprite::CreateTextures(bool fromRawData, bool ddsData) {
  if (m_entries != nullptr && !m_ownsEntries) return;
  FreeTextures();
  // A negative count is treated as 0, as it would otherwise turn into a huge allocation size.
  const int32_t frames = m_frameCount > 0 ? m_frameCount : 0;
  QV_FREE(m_textures);
  m_textures = frames > 0 ? static_cast<int32_t*>(QV_ALLOC(sizeof(int32_t) * frames)) : nullptr;
  m_textureCount = frames;
  // Frames without a bitmap get -1, so the array still covers each frame.
  for (int32_t i = 0; i < frames; ++i)
    m_textures[i] = MakeFrameTexture(*this, i < m_bitmapCount ? m_bitmaps[i] : nullptr, fromRawData, ddsData);
}

// Makes the texture of the last frame alone, so adding a frame does not rebuild the earlier ones.
// With 3 textures and 4 frames the array grows to 4 and slot 3 is filled.
void CSprite::CreateLastFrameTexture() {
  if (m_entries != nullptr && !m_ownsEntries) return;
  if (m_frameCount <= 0) return;
  const int32_t last = m_frameCount - 1;
  if (m_textureCount < m_frameCount) {
    m_textures = static_cast<int32_t*>(
        MemoryManager::Realloc(m_textures, sizeof(int32_t) * m_frameCount, __FILE__, __LINE__, false));
    // Grown memory holds garbage, and the test below would take a non-negative value for a texture
    // to free.
    for (int32_t i = m_textureCount; i < m_frameCount; ++i) m_textures[i] = -1;
    m_textureCount = m_frameCount;
  }
  if (m_textures[last] >= 0) GR_Texture_Free(m_textures[last]);
  m_textures[last] = MakeFrameTexture(*this, last < m_bitmapCount ? m_bitmaps[last] : nullptr, false, false);
}

// Builds one page entry per bitmap, covering the whole bitmap. The texture ids are copied from
// m_textures, so the textures have to be created first.
void CSprite::CreatePageEntries() {
  if (m_entries != nullptr && !m_ownsEntries) return;
  if (m_entries != nullptr)
    for (int32_t i = 0; i < m_ownedEntryCount; ++i) QV_FREE(m_entries[i]);
  QV_FREE(m_entries);
  m_entries = nullptr;
  m_ownedEntryCount = 0;
  // One slot per frame even when bitmaps are fewer, so every frame indexes the array.
  const int32_t slots = m_bitmapCount > m_frameCount ? m_bitmapCount : m_frameCount;
  if (slots > 0) m_entries = static_cast<TexturePageEntry**>(QV_CALLOC(sizeof(TexturePageEntry*) * slots));
  m_entryCount = slots;
  for (int32_t i = 0; i < m_bitmapCount; ++i) {
    auto* e = static_cast<TexturePageEntry*>(QV_CALLOC(sizeof(TexturePageEntry)));
    const CBitmap32* b = m_bitmaps[i];
    const auto w = static_cast<int16_t>(b != nullptr ? b->width : 0);
    const auto h = static_cast<int16_t>(b != nullptr ? b->height : 0);
    e->sourceWidth = e->targetWidth = e->frameWidth = w;
    e->sourceHeight = e->targetHeight = e->frameHeight = h;
    e->texturePage = static_cast<int16_t>(i < m_textureCount ? m_textures[i] : -1);
    m_entries[i] = e;
  }
  // With 2 bitmaps and 3 frames, m_entryCount is 3 but just 2 entries are owned; slot 2 stays
  // null.
  m_ownedEntryCount = m_bitmapCount;
  m_ownsEntries = true;
}

// The result is the address of a page entry when the sprite has entries, otherwise a texture id. A
// frame out of range gives -1 and is not wrapped; an empty entry slot gives 0.
intptr_t CSprite::GetTexture(int32_t frame) const {
  if (m_type == kSpriteVector || m_type == kSpriteVector2 || m_frameCount <= 0) return -1;
  if (m_entries != nullptr) {
    if (frame < 0 || frame >= m_entryCount) return -1;
    return reinterpret_cast<intptr_t>(m_entries[frame]);
  }
  if (frame < 0 || frame >= m_textureCount) return -1;
  return m_textures[frame];
}

int32_t CSprite::FrameTextureId(int32_t frame) const {
  if (m_type == kSpriteVector || m_type == kSpriteVector2 || m_frameCount <= 0) return -1;
  // Frames wrap both ways here: with 4 frames, 5 becomes 1 and -1 becomes 3.
  int32_t k = frame % m_frameCount;
  if (k < 0) k += m_frameCount;
  if (m_entries != nullptr) {
    const TexturePageEntry* entry = k < m_entryCount ? m_entries[k] : nullptr;
    return entry != nullptr ? entry->texturePage : -1;
  }
  return m_textures != nullptr && k < m_textureCount ? m_textures[k] : -1;
}
