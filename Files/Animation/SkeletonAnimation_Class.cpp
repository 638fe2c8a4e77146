#include "Files/Animation/SkeletonAnimation_Class.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Files/Animation/SkeletonAnimation_Draw.h"
#include "Files/Animation/SkeletonScramble.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Image/Image_Decode.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "skel/Atlas.h"
#include "skel/SkeletonClipping.h"
#include "skel/SkeletonJson.h"

SkeletonPageDescriptorTable SkeletonPageDescriptors = {};
bool SkeletonFreePageTextures = false;

namespace {

char g_LastError[1024] = "";
bool g_AstcReported = false;

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint32_t ReadU24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

// All four arrays to at least `count` entries; the table never shrinks.
bool ReserveDescriptors(uint32_t count) {
  SkeletonPageDescriptorTable& d = SkeletonPageDescriptors;
  if (d.capacity >= count) return true;
  auto grow = [count](auto*& array) {
    using T = std::remove_reference_t<decltype(*array)>;
    void* block = MemoryManager::Realloc(array, sizeof(T) * count, __FILE__, __LINE__, true);
    if (block == nullptr) return false;
    array = static_cast<T*>(block);
    return true;
  };
  if (!grow(d.entries) || !grow(d.widths) || !grow(d.heights) || !grow(d.values)) {
    SkeletonAnimation_Reset();
    return false;
  }
  d.capacity = count;
  return true;
}

void ClearFields(SkeletonSpriteData* data) {
  data->json = nullptr;
  data->skeletonData = nullptr;
  data->atlas = nullptr;
  data->clipper = nullptr;
}

// Reads the two texts of a block whose descriptors are in place. They are
// unscrambled into a copy: the package image may be read again (a second
// load of the sprite chunk), and unscrambling it in place would leave the
// next read with texts it cannot use.
void ReadTexts(SkeletonSpriteData* data, const uint8_t* block, int32_t jsonLength, int32_t atlasLength) {
  const size_t total = static_cast<size_t>(jsonLength) + static_cast<size_t>(atlasLength);
  auto* texts = static_cast<uint8_t*>(QV_ALLOC(total > 0 ? total : 1));
  if (texts == nullptr) return;
  if (total > 0) memcpy(texts, block, total);
  SkeletonText_Unscramble(texts, static_cast<size_t>(jsonLength));
  SkeletonText_Unscramble(texts + jsonLength, static_cast<size_t>(atlasLength));
  // A text refused after its first pages gives back what those pages took.
  SkeletonFreePageTextures = true;
  data->atlas = spAtlas_create(reinterpret_cast<const char*>(texts + jsonLength), atlasLength, "", nullptr);
  SkeletonFreePageTextures = false;
  data->json = spSkeletonJson_create(data->atlas);
  if (data->json != nullptr)
    data->skeletonData = spSkeletonJson_readSkeletonData(data->json, reinterpret_cast<const char*>(texts), jsonLength);
  QV_FREE(texts);
  if (data->atlas == nullptr)
    SkeletonSprite_SetLastError(spAtlas_lastError());
  else if (data->skeletonData == nullptr && data->json != nullptr)
    SkeletonSprite_SetLastError(data->json->error);
}

enum class PageImage { kNone, kRaw, kPng, kQoif, kGif, kJpeg, kAstc };

PageImage KindOf(const uint8_t* bytes, int32_t size) {
  if (size < 4) return PageImage::kNone;
  if (memcmp(bytes, "RAW ", 4) == 0) return PageImage::kRaw;
  if (memcmp(bytes, "\x89PNG", 4) == 0) return PageImage::kPng;
  if (memcmp(bytes, "fioq", 4) == 0 || memcmp(bytes, "2zoq", 4) == 0) return PageImage::kQoif;
  if (memcmp(bytes, "GIF8", 4) == 0) return PageImage::kGif;
  if (memcmp(bytes, "\xFF\xD8\xFF", 3) == 0) return PageImage::kJpeg;
  if (memcmp(bytes, "\x13\xAB\xA1\x5C", 4) == 0) return PageImage::kAstc;
  return PageImage::kNone;
}

// The saved file of that path, else the included one; null when neither exists.
uint8_t* ReadPageFile(const char* path, int32_t* size) {
  char resolved[kLoadSavePathSize];
  if (LoadSave_ResolveSavePath(resolved, path) == 0 && resolved[0] != '\0' && LoadSave_FileExists(resolved))
    return LoadSave_ReadFile(resolved, size);
  if (LoadSave_ResolveReadPath(resolved, path) == 0 && resolved[0] != '\0' && LoadSave_FileExists(resolved))
    return LoadSave_ReadFile(resolved, size);
  return nullptr;
}

// A page image file becomes the page's texture, at the image's own size.
void LoadFilePage(spAtlasPage* page, const char* path) {
  int32_t size = 0;
  uint8_t* bytes = ReadPageFile(path, &size);
  if (bytes == nullptr) return;
  const PageImage kind = KindOf(bytes, size);
  int32_t width = 0, height = 0;
  const uint8_t* pixels = nullptr;
  uint8_t* owned = nullptr;
  switch (kind) {
    case PageImage::kRaw:
      if (size >= 16) {
        width = static_cast<int32_t>(ReadU32(bytes + 4));
        height = static_cast<int32_t>(ReadU32(bytes + 8));
        const uint64_t need = 16 + 4ull * ReadU32(bytes + 4) * ReadU32(bytes + 8);
        if (width > 0 && height > 0 && need <= static_cast<uint64_t>(size)) pixels = bytes + 16;
      }
      break;
    case PageImage::kPng: pixels = PNG_Decode(bytes, static_cast<uint32_t>(size), &width, &height, false); break;
    case PageImage::kQoif: pixels = owned = QOIF_Decode(bytes, static_cast<uint32_t>(size), &width, &height); break;
    case PageImage::kGif: pixels = owned = ReadGIF(bytes, static_cast<uint32_t>(size), &width, &height, false); break;
    case PageImage::kJpeg: pixels = owned = ReadJPEG(bytes, static_cast<uint32_t>(size), &width, &height); break;
    case PageImage::kAstc:
      // Block-compressed pages are not drawn here: the page takes the
      // image's size and stays without a texture.
      if (size >= 13) {
        page->width = static_cast<int>(ReadU24(bytes + 7));
        page->height = static_cast<int>(ReadU24(bytes + 10));
        if (!g_AstcReported)
          ErrorConsole->Output("Skeleton page %s: ASTC images are not supported\n", page->name);
        g_AstcReported = true;
      }
      break;
    case PageImage::kNone: break;
  }
  if (pixels != nullptr && width > 0 && height > 0) {
    auto* record = static_cast<AtlasPageTexture*>(QV_CALLOC(sizeof(AtlasPageTexture)));
    if (record != nullptr) {
      record->texturePageEntry = nullptr;
      record->borrowed = 0;
      record->textureId = GR_Texture_CreateFromBitmap(width, height, reinterpret_cast<const uint32_t*>(pixels));
      page->rendererObject = record;
      page->width = width;
      page->height = height;
    }
  }
  if (kind == PageImage::kPng) PNG_FreeCachedReader();
  QV_FREE(owned);
  QV_FREE(bytes);
}

}  // namespace

void _spAtlasPage_createTexture(spAtlasPage* page, const char* path) {
  SkeletonPageDescriptorTable& d = SkeletonPageDescriptors;
  if (d.count == 0) {
    LoadFilePage(page, path);
    return;
  }
  auto* record = static_cast<AtlasPageTexture*>(QV_CALLOC(sizeof(AtlasPageTexture)));
  if (record == nullptr) return;
  const uint32_t at = d.next < d.count ? d.next : d.count - 1;
  record->texturePageEntry = d.entries[at];
  record->textureId = -1;
  record->borrowed = 0;
  page->rendererObject = record;
  // A page of no size could not place its regions: it keeps the size its text declares.
  if (d.widths[at] > 0 && d.heights[at] > 0 && d.widths[at] <= INT32_MAX && d.heights[at] <= INT32_MAX) {
    page->width = static_cast<int>(d.widths[at]);
    page->height = static_cast<int>(d.heights[at]);
  }
  if (d.next + 1 < d.count) ++d.next;
}

void _spAtlasPage_disposeTexture(spAtlasPage* page) {
  if (!SkeletonFreePageTextures || page->rendererObject == nullptr) return;
  auto* record = static_cast<AtlasPageTexture*>(page->rendererObject);
  if (record->textureId != -1 && record->borrowed == 0) GR_Texture_Free(record->textureId);
  QV_FREE(record);
  page->rendererObject = nullptr;
}

SkeletonSpriteData* SkeletonSprite_LoadFromPackage(SkeletonSpriteData* data, const uint8_t* block, int32_t jsonLength,
                                                   int32_t atlasLength, uint32_t pageValue, uint32_t width,
                                                   uint32_t height, TexturePageEntry* entry) {
  if (data == nullptr) return nullptr;
  ClearFields(data);
  if (block == nullptr || jsonLength < 0 || atlasLength < 0 || !ReserveDescriptors(1)) return data;
  SkeletonPageDescriptorTable& d = SkeletonPageDescriptors;
  d.count = 1;
  d.next = 0;
  d.entries[0] = entry;
  d.widths[0] = width;
  d.heights[0] = height;
  d.values[0] = pageValue;
  ReadTexts(data, block, jsonLength, atlasLength);
  return data;
}

SkeletonSpriteData* SkeletonSprite_LoadFromPackagePages(SkeletonSpriteData* data, const uint8_t* block,
                                                        int32_t jsonLength, int32_t atlasLength, uint32_t pageCount,
                                                        const CSprite* sprite) {
  if (data == nullptr) return nullptr;
  ClearFields(data);
  if (block == nullptr || jsonLength < 0 || atlasLength < 0 || !ReserveDescriptors(pageCount)) return data;
  SkeletonPageDescriptorTable& d = SkeletonPageDescriptors;
  d.count = pageCount;
  d.next = 0;
  const uint8_t* records = block + jsonLength + atlasLength;
  for (uint32_t i = 0; i < pageCount; ++i) {
    d.widths[i] = ReadU32(records + 12 * i);
    d.heights[i] = ReadU32(records + 12 * i + 4);
    d.values[i] = ReadU32(records + 12 * i + 8);
    const bool has = sprite != nullptr && i < static_cast<uint32_t>(sprite->m_entryCount) && sprite->m_entries;
    d.entries[i] = has ? sprite->m_entries[i] : nullptr;
  }
  ReadTexts(data, block, jsonLength, atlasLength);
  return data;
}

bool SkeletonSprite_IsComplete(const SkeletonSpriteData* data) {
  return data != nullptr && data->json != nullptr && data->skeletonData != nullptr && data->atlas != nullptr;
}

void SkeletonSprite_Free(SkeletonSpriteData* data) {
  if (data == nullptr) return;
  if (data->skeletonData != nullptr) spSkeletonData_dispose(data->skeletonData);
  if (data->json != nullptr) spSkeletonJson_dispose(data->json);
  if (data->clipper != nullptr) spSkeletonClipping_dispose(data->clipper);
  SkeletonFreePageTextures = true;
  if (data->atlas != nullptr) spAtlas_dispose(data->atlas);
  SkeletonFreePageTextures = false;
}

int32_t SkeletonSprite_GetAtlasPageCount(const SkeletonSpriteData* data) {
  if (data == nullptr || data->atlas == nullptr) return 0;
  int32_t count = 0;
  for (const spAtlasPage* page = data->atlas->pages; page != nullptr; page = page->next) ++count;
  return count;
}

int32_t SkeletonSprite_GetAtlasPageTexture(const SkeletonSpriteData* data, int32_t index) {
  if (data == nullptr || data->atlas == nullptr || data->atlas->pages == nullptr) return -1;
  const spAtlasPage* page = data->atlas->pages;
  if (index >= 1) {
    const spAtlasPage* at = page;
    for (int32_t i = 0; i < index && at != nullptr; ++i) at = at->next;
    if (at != nullptr) page = at;
  }
  return SkeletonPage_TextureId(page);
}

int32_t SkeletonPage_TextureId(const spAtlasPage* page) {
  if (page == nullptr || page->rendererObject == nullptr) return -1;
  const auto* record = static_cast<const AtlasPageTexture*>(page->rendererObject);
  return record->texturePageEntry != nullptr ? record->texturePageEntry->texturePage : record->textureId;
}

const char* SkeletonSprite_LastError() { return g_LastError; }

void SkeletonSprite_SetLastError(const char* text) {
  snprintf(g_LastError, sizeof g_LastError, "%s", text != nullptr ? text : "");
}

void SkeletonSprite_Draw(const SkeletonSpriteData*, uint32_t, CSprite*, float, float, float, float, float, float,
                         float) {}

void SkeletonAnimation_Reset() {
  SkeletonPageDescriptorTable& d = SkeletonPageDescriptors;
  QV_FREE(d.entries);
  QV_FREE(d.widths);
  QV_FREE(d.heights);
  QV_FREE(d.values);
  d = {};
  SkeletonFreePageTextures = false;
  g_AstcReported = false;
  SkeletonDraw_Reset();
  g_LastError[0] = '\0';
}
