/*
 * Loads a skeleton from its JSON and atlas texts, gives atlas pages their textures, and creates,
 * poses, copies and deletes the instances that play it. Parsing an atlas calls back into
 * _spAtlasPage_createTexture, which reads the shared descriptor table, so a package load fills
 * that table before ReadTexts and empties it afterwards. A pose goes through
 * SkeletonInstance_Update: the frame becomes a time step for the animation state, the state is
 * applied to the bones, the owner's event runs, then transforms and bounds are rebuilt. Handlers
 * run during an update may delete skeletons or sprite data, so g_Updating tracks running updates
 * and such records wait for SkeletonInstance_FreeRetired.
 */
#include "Files/Animation/SkeletonAnimation_Class.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Attachments.h"
#include "Files/Animation/SkeletonAnimation_Draw.h"
#include "Files/Animation/SkeletonAnimation_Files.h"
#include "Files/Animation/SkeletonScramble.h"
#include "Files/Animation/SkeletonSkin.h"
#include "Files/Base/Common.h"
#include "Files/Base/EventNumbers.h"
#include "Files/Code/VM_State.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Image/Image_Decode.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/FrameClock.h"
#include "Platform/MathConstants.h"
#include "Platform/MemoryManager.h"
#include "skel/AnimationState.h"
#include "skel/Atlas.h"
#include "skel/SkeletonBounds.h"
#include "skel/SkeletonClipping.h"
#include "skel/SkeletonJson.h"

// A count above zero means a package load is under way, and new atlas pages take their size and
// texture entry from here. At zero they load an image file instead.
SkeletonPageDescriptorTable SkeletonPageDescriptors = {};
// While this is false, disposing an atlas page leaves its texture and its record alone. Code that
// wants them released raises it around the call and lowers it again.
bool SkeletonFreePageTextures = false;

namespace {

// SkeletonSprite_LastError hands out this buffer's address, so the text a caller holds changes
// with the next error or reset.
char g_LastError[1024] = "";
bool g_AstcReported = false;

// Little-endian and byte by byte, so p needs no alignment: the bytes 00 01 00 00 give 256.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The 24-bit form, as the ASTC header stores its sizes: 00 02 00 gives 512.
uint32_t ReadU24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

// All four arrays to at least `count` entries; the table never shrinks.
bool ReserveDescriptors(uint32_t count) {
  SkeletonPageDescriptorTable& d = SkeletonPageDescriptors;
  if (d.capacity >= count) return true;
  auto grow = [count](auto*& array) {
    using T = std::remove_reference_t<decltype(*array)>;
    // Each array's new address is stored as soon as it has grown. If a later one fails, the table
    // still points at live blocks and SkeletonAnimation_Reset can free them.
    void* block = MemoryManager::Realloc(array, sizeof(T) * count, __FILE__, __LINE__, true);
    if (block == nullptr) return false;
    array = static_cast<T*>(block);
    return true;
  };
  if (!grow(d.entries) || !grow(d.widths) || !grow(d.heights) || !grow(d.values)) {
    SkeletonAnimation_Reset();
    return false;
  }
  // Raised only after the four arrays have grown, so capacity holds for each of them.
  d.capacity = count;
  return true;
}

// The descriptors point into the package being loaded: an atlas parsed
// later (a file load, a custom attachment) must find none.
void ForgetDescriptors() {
  // The zero count is what sends later pages to the file path in _spAtlasPage_createTexture.
  // Clearing the entries as well leaves no pointers into sprite data behind.
  SkeletonPageDescriptorTable& d = SkeletonPageDescriptors;
  for (uint32_t i = 0; i < d.count; ++i) d.entries[i] = nullptr;
  d.count = 0;
  d.next = 0;
}

// Overwrites without disposing, since the record may hold anything when a load begins. A record
// that is already loaded must go through SkeletonSprite_Free first.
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
  // Widened before adding, so two large lengths cannot overflow a 32-bit sum. The JSON text comes
  // first and the atlas text follows it directly.
  const size_t total = static_cast<size_t>(jsonLength) + static_cast<size_t>(atlasLength);
  // At least one byte is asked for, so a null result means that memory ran out and not that both
  // texts were empty.
  auto* texts = static_cast<uint8_t*>(QV_ALLOC(total > 0 ? total : 1));
  if (texts == nullptr) return;
  if (total > 0) memcpy(texts, block, total);
  // Two separate calls, because each text is scrambled on its own over its own length.
  SkeletonText_Unscramble(texts, static_cast<size_t>(jsonLength));
  SkeletonText_Unscramble(texts + jsonLength, static_cast<size_t>(atlasLength));
  // A text refused after its first pages gives back what those pages took.
  SkeletonFreePageTextures = true;
  // The atlas has to exist before the JSON is read, because the skeleton's attachments look up
  // their regions in it. This call also runs _spAtlasPage_createTexture for the pages it meets.
  data->atlas = spAtlas_create(reinterpret_cast<const char*>(texts + jsonLength), atlasLength, "", nullptr);
  SkeletonFreePageTextures = false;
  data->json = spSkeletonJson_create(data->atlas);
  if (data->json != nullptr)
    data->skeletonData = spSkeletonJson_readSkeletonData(data->json, reinterpret_cast<const char*>(texts), jsonLength);
  QV_FREE(texts);
  // An atlas failure is reported ahead of a JSON one, since the second usually follows from the
  // first. Whatever was built stays in data, and SkeletonSprite_IsComplete tells whether it can be
  // used.
  if (data->atlas == nullptr)
    SkeletonSprite_SetLastError(spAtlas_lastError());
  else if (data->skeletonData == nullptr && data->json != nullptr)
    SkeletonSprite_SetLastError(data->json->error);
}

enum class PageImage { kNone, kRaw, kPng, kQoif, kGif, kJpeg, kAstc };

// Goes by the leading bytes and not by the file's extension. Under four bytes nothing is compared,
// which keeps each memcmp inside the buffer.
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

// A page image file becomes the page's texture, at the image's own size.
void LoadFilePage(spAtlasPage* page, const char* path) {
  int32_t size = 0;
  uint8_t* bytes = SkeletonSprite_ReadFile(path, &size);
  if (bytes == nullptr) return;
  const PageImage kind = KindOf(bytes, size);
  int32_t width = 0, height = 0;
  const uint8_t* pixels = nullptr;
  // Set only for decoders whose result must be freed here. It stays null for raw images, whose
  // pixels lie inside bytes, and for PNG, whose pixels are released through PNG_FreeCachedReader.
  uint8_t* owned = nullptr;
  switch (kind) {
    case PageImage::kRaw:
      if (size >= 16) {
        width = static_cast<int32_t>(ReadU32(bytes + 4));
        height = static_cast<int32_t>(ReadU32(bytes + 8));
        // The header takes 16 bytes and each pixel 4, so a 2 by 2 image needs 16 + 4 * 2 * 2 = 32
        // bytes. The product is 64-bit, so with both sides positive as int32 it cannot wrap round
        // and pass the size test.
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
        // One report until the next SkeletonAnimation_Reset, however many such pages are loaded.
        if (!g_AstcReported)
          ErrorConsole->Output("Skeleton page %s: ASTC images are not supported\n", page->name);
        g_AstcReported = true;
      }
      break;
    case PageImage::kNone: break;
  }
  // An image that could not be decoded leaves the page without a record, and
  // SkeletonPage_TextureId then answers -1 for it.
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
  // The pixels are released only now, after the texture has been made from them.
  if (kind == PageImage::kPng) PNG_FreeCachedReader();
  QV_FREE(owned);
  QV_FREE(bytes);
}

}  // namespace

// The atlas parser calls this once for each page. A background load queues the page, a package
// load takes the next descriptor, and anything else reads the image at path. The background test
// comes first because such a parse must not touch the shared table from another thread.
void _spAtlasPage_createTexture(spAtlasPage* page, const char* path) {
  // An atlas parsed for a background load (maybe on a job thread): the page waits for its image.
  if (page->atlas != nullptr && page->atlas->rendererObject != nullptr) {
    SkeletonSprite_QueuePage(page->atlas->rendererObject, page, path);
    return;
  }
  SkeletonPageDescriptorTable& d = SkeletonPageDescriptors;
  if (d.count == 0) {
    LoadFilePage(page, path);
    return;
  }
  auto* record = static_cast<AtlasPageTexture*>(QV_CALLOC(sizeof(AtlasPageTexture)));
  if (record == nullptr) return;
  // Pages take descriptors in the order the atlas lists them, and surplus pages share the last
  // one. With 2 descriptors and 3 pages the indices are 0, 1, 1.
  const uint32_t at = d.next < d.count ? d.next : d.count - 1;
  // The entry is kept instead of its texture number, so SkeletonPage_TextureId reads the number at
  // the time of asking. textureId stays -1, which keeps the dispose function from freeing a
  // texture that belongs to the sprite.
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

// Frees a texture only when this record made it: one held through an entry has textureId -1, and a
// borrowed one is marked. The record itself goes in either case.
void _spAtlasPage_disposeTexture(spAtlasPage* page) {
  if (!SkeletonFreePageTextures || page->rendererObject == nullptr) return;
  auto* record = static_cast<AtlasPageTexture*>(page->rendererObject);
  if (record->textureId != -1 && record->borrowed == 0) GR_Texture_Free(record->textureId);
  QV_FREE(record);
  page->rendererObject = nullptr;
}

// For a sprite with a single page. The returned pointer is data itself even when loading failed,
// so callers must ask SkeletonSprite_IsComplete.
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
  ForgetDescriptors();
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
  // The page records follow both texts, 12 bytes each: width, height, value. Record 1 therefore
  // has its width at offset 12, its height at 16 and its value at 20.
  const uint8_t* records = block + jsonLength + atlasLength;
  for (uint32_t i = 0; i < pageCount; ++i) {
    d.widths[i] = ReadU32(records + 12 * i);
    d.heights[i] = ReadU32(records + 12 * i + 4);
    d.values[i] = ReadU32(records + 12 * i + 8);
    // A page beyond the sprite's entries gets a null entry. It still takes its size from the
    // record, but it has no texture to draw with.
    const bool has = sprite != nullptr && i < static_cast<uint32_t>(sprite->m_entryCount) && sprite->m_entries;
    d.entries[i] = has ? sprite->m_entries[i] : nullptr;
  }
  ReadTexts(data, block, jsonLength, atlasLength);
  ForgetDescriptors();
  return data;
}

bool SkeletonSprite_IsComplete(const SkeletonSpriteData* data) {
  return data != nullptr && data->json != nullptr && data->skeletonData != nullptr && data->atlas != nullptr;
}

namespace {
// Records released while a skeleton updated (an event handler deleting or
// replacing a sprite): kept whole, since that update and the draw around it
// may read them, and released with the retired skeleton records.
std::vector<SkeletonSpriteData*> g_RetiredData;
}  // namespace

// Releases what the record holds but not the record. The skins forget the skeleton data while its
// pointer is still valid, and the atlas goes last, after the skeleton data whose attachments refer
// to its regions. The fields end up null, so a second call finds nothing to free.
void SkeletonSprite_Free(SkeletonSpriteData* data) {
  if (data == nullptr) return;
  SkeletonSkin_ForgetData(data->skeletonData);
  if (data->skeletonData != nullptr) spSkeletonData_dispose(data->skeletonData);
  if (data->json != nullptr) spSkeletonJson_dispose(data->json);
  if (data->clipper != nullptr) spSkeletonClipping_dispose(data->clipper);
  SkeletonFreePageTextures = true;
  if (data->atlas != nullptr) spAtlas_dispose(data->atlas);
  SkeletonFreePageTextures = false;
  *data = SkeletonSpriteData{};
}

// Takes ownership of the record too, which must come from the QV allocator. During an update both
// the record and its contents stay readable until SkeletonInstance_FreeRetired.
void SkeletonSprite_Release(SkeletonSpriteData* data) {
  if (data == nullptr) return;
  if (SkeletonInstance_AnyUpdating()) {
    // Skin objects of this data stop showing it now, as for a freed one.
    SkeletonSkin_ForgetData(data->skeletonData);
    g_RetiredData.push_back(data);
    return;
  }
  SkeletonSprite_Free(data);
  QV_FREE(data);
}

int32_t SkeletonSprite_GetAtlasPageCount(const SkeletonSpriteData* data) {
  if (data == nullptr || data->atlas == nullptr) return 0;
  int32_t count = 0;
  for (const spAtlasPage* page = data->atlas->pages; page != nullptr; page = page->next) ++count;
  return count;
}

// An index below 1 or past the last page gives the first page's texture. With two pages, index 5
// walks off the list and falls back to page 0, while -1 means that there is no atlas page or no
// texture.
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

// The sprite's own entry wins over textureId, which holds a texture only for pages loaded from a
// file.
int32_t SkeletonPage_TextureId(const spAtlasPage* page) {
  if (page == nullptr || page->rendererObject == nullptr) return -1;
  const auto* record = static_cast<const AtlasPageTexture*>(page->rendererObject);
  return record->texturePageEntry != nullptr ? record->texturePageEntry->texturePage : record->textureId;
}

const char* SkeletonSprite_LastError() { return g_LastError; }

// Text beyond 1023 characters is cut, and null clears the message.
void SkeletonSprite_SetLastError(const char* text) {
  snprintf(g_LastError, sizeof g_LastError, "%s", text != nullptr ? text : "");
}

// Also runs when the descriptor table cannot grow, so it has to cope with arrays of unequal
// length. Emptying the table sets capacity to 0, and the next load allocates afresh.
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

// ---- Skeleton instances ----------------------------------------------------

namespace {

// The single-precision pi, widened.
constexpr double kPiOfFloat = static_cast<double>(kPiF);

const CSprite* OwnerSprite(CInstance* owner) {
  return owner != nullptr && SkeletonOwner.sprite != nullptr ? SkeletonOwner.sprite(owner) : nullptr;
}

// Does nothing without an owner or a hook, or when the isObjectInstance hook turns the owner down.
// Without that hook, an owner is accepted unchecked.
void RunOwnerEvent(CInstance* owner, int32_t number) {
  if (owner == nullptr || SkeletonOwner.runOtherEvent == nullptr) return;
  if (SkeletonOwner.isObjectInstance != nullptr && !SkeletonOwner.isObjectInstance(owner)) return;
  SkeletonOwner.runOtherEvent(owner, number);
}

// Records inside SkeletonInstance_Update, innermost last, and those deleted
// meanwhile.
std::vector<SkeletonInstance*> g_Updating;
std::vector<SkeletonInstance*> g_Retired;

// Asks about this one record. SkeletonInstance_AnyUpdating is the wider test, for callers that
// cannot tell who else holds the record.
bool IsUpdating(const SkeletonInstance* instance) {
  return std::find(g_Updating.begin(), g_Updating.end(), instance) != g_Updating.end();
}

}  // namespace

bool SkeletonInstance_AnyUpdating() { return !g_Updating.empty(); }

namespace {

// Updates can nest when a handler poses another skeleton. The scopes end in reverse order, so
// popping the last element removes the right record on each way out of SkeletonInstance_Update.
// Copying is barred because a copy would pop a second time.
class UpdatingScope {
 public:
  explicit UpdatingScope(SkeletonInstance* instance) { g_Updating.push_back(instance); }
  ~UpdatingScope() { g_Updating.pop_back(); }
  UpdatingScope(const UpdatingScope&) = delete;
  UpdatingScope& operator=(const UpdatingScope&) = delete;
};

// Winds the chain an entry fades out back by delta, deepest entry first.
void StepMixingFrom(spTrackEntry* entry, float delta) {
  spTrackEntry* from = entry->mixingFrom;
  if (from->mixingFrom != nullptr) StepMixingFrom(from, delta);
  from->trackTime = std::fmax(0.0f, from->trackTime + from->timeScale * delta);
  entry->mixTime += std::fabs(delta);
}

void StepBack(spAnimationState* state, float delta) {
  for (int32_t i = 0; i < state->trackCount; ++i) {
    spTrackEntry* entry = state->tracks[i];
    if (entry == nullptr) continue;
    entry->trackTime += delta;
    if (entry->mixingFrom != nullptr) StepMixingFrom(entry, delta);
    if (entry->trackTime < 0.0f) {
      const float duration = entry->animation != nullptr ? entry->animation->duration : 0.0f;
      // A loop of no length has no end to wrap to.
      entry->trackTime = entry->loop && duration > 0.0f ? duration - std::fmod(-entry->trackTime, duration) : 0.0f;
    }
  }
}

}  // namespace

// Starts with no hooks. Until they are set, OwnerSprite answers null and RunOwnerEvent does
// nothing.
SkeletonOwnerHooks SkeletonOwner = {};

// Wipes the block without releasing anything, so it suits raw storage or a destroyed record, not
// one that still holds a skeleton. Without usable data the record stays zeroed, and
// SkeletonInstance_Update then refuses it.
SkeletonInstance* SkeletonInstance_Init(SkeletonInstance* instance, const SkeletonSpriteData* data) {
  std::memset(instance, 0, sizeof *instance);
  if (data != nullptr && data->skeletonData != nullptr) SkeletonInstance_Setup(instance, data->skeletonData);
  return instance;
}

// data must not be null and must outlive the instance, which only refers to it.
void SkeletonInstance_Setup(SkeletonInstance* instance, spSkeletonData* data) {
  instance->skeletonData = data;
  instance->skeleton = spSkeleton_create(data);
  instance->stateData = spAnimationStateData_create(data);
  instance->state = spAnimationState_create(instance->stateData);
  // The state keeps this record's address, so an instance cannot be moved or duplicated by copying
  // its bytes; SkeletonInstance_SetupCopy builds a new one instead.
  instance->state->rendererObject = instance;
  instance->state->listener = SkeletonInstance_EventListener;
  if (data->animationCount > 0) SkeletonInstance_SetAnimation(instance, data->animations[0]->name, 0, true, nullptr);
  SkeletonInstance_SetSkin(instance, nullptr);
  instance->bounds = spSkeletonBounds_create();
  instance->rotatedBounds = spSkeletonBounds_create();
}

// The state goes before the state data it refers to, and the skeleton goes before the custom
// attachments its slots may show. skeletonData is left alone because it belongs to the sprite and
// other instances may share it. The final wipe makes a second call harmless.
void SkeletonInstance_Destroy(SkeletonInstance* instance) {
  if (instance == nullptr) return;
  SkeletonInstance_DropSkinObject(instance);
  if (instance->state != nullptr) {
    spAnimationState_dispose(instance->state);
    spAnimationStateData_dispose(instance->stateData);
  }
  if (instance->skeleton != nullptr) {
    spSkeletonBounds_dispose(instance->rotatedBounds);
    spSkeletonBounds_dispose(instance->bounds);
    spSkeleton_dispose(instance->skeleton);
  }
  for (int32_t i = 0; i < instance->customAttachmentCount; ++i) {
    SkeletonCustomAtlas_Dispose(instance->customAttachmentAtlases[i]);
    spAttachment_release(instance->customAttachments[i]);
  }
  MemoryManager::Free(instance->customAttachments);
  MemoryManager::Free(instance->customAttachmentAtlases);
  std::memset(instance, 0, sizeof *instance);
}

// Builds a second skeleton on the same data and replays the source's settings by name. The order
// matters: the skin and the custom attachments must be in place before the slots ask for
// attachments by name.
void SkeletonInstance_SetupCopy(SkeletonInstance* block, const SkeletonInstance* source) {
  std::memset(block, 0, sizeof *block);
  if (source == nullptr || source->skeletonData == nullptr) return;
  SkeletonInstance_Setup(block, source->skeletonData);
  // Each track's animation, looping.
  const spAnimationState* state = source->state;
  for (int t = 0; state != nullptr && t < state->trackCount; ++t) {
    const spTrackEntry* entry = state->tracks[t];
    // The library's empty animation is not part of the skeleton data, so it could not be found by
    // name. Skipped tracks keep their number: a source using tracks 0 and 2 gives a copy using 0
    // and 2.
    if (entry == nullptr || entry->animation == nullptr || entry->animation == spAnimation_empty()) continue;
    SkeletonInstance_SetAnimation(block, entry->animation->name, t, true, nullptr);
  }
  if (source->customSkin != nullptr)
    SkeletonInstance_SetSkinObject(block, source->customSkin);
  else if (source->skeleton != nullptr && source->skeleton->skin != nullptr)
    SkeletonInstance_SetSkin(block, source->skeleton->skin->name);
  for (int32_t i = 0; i < source->customAttachmentCount; ++i)
    SkeletonInstance_CopyCustomAttachment(block, source->customAttachments[i], source->customAttachmentAtlases[i]);
  const spSkeleton* from = source->skeleton;
  for (int i = 0; from != nullptr && i < from->slotCount; ++i) {
    const spSlot* slot = from->slots[i];
    if (slot != nullptr && slot->attachment != nullptr)
      SkeletonInstance_SetAttachment(block, slot->data->name, slot->attachment->name, false);
  }
  // Mixes come after the tracks, so the animations set above start before the copy knows any of
  // the source's fade times.
  const spAnimationStateData* mixes = source->stateData;
  for (int m = 0; mixes != nullptr && m < mixes->mixCount; ++m)
    if (mixes->mixes[m].from != nullptr && mixes->mixes[m].to != nullptr)
      SkeletonInstance_SetMix(block, mixes->mixes[m].from->name, mixes->mixes[m].to->name, mixes->mixes[m].duration);
  block->drawCollision = source->drawCollision;
  const spBone* root = from != nullptr ? from->root : nullptr;
  // Catching up with the source's pose plays nothing: the keys it passes
  // were the source's to hand out, and a handler copying again would never end.
  SkeletonEventTargetScope muted(nullptr);
  SkeletonInstance_Update(block, nullptr, nullptr, source->frame, root != nullptr ? root->scaleX : 1.0f,
                          root != nullptr ? root->scaleY : 1.0f, source->rotation);
  // Catching up may have counted as a forward step. Left in place, it would make a first request
  // for an earlier frame look like a wrap past the end.
  block->direction = 0;
  block->dirty = 0;
}

SkeletonInstance* SkeletonInstance_New(const SkeletonSpriteData* data) {
  auto* instance = static_cast<SkeletonInstance*>(QV_CALLOC(sizeof(SkeletonInstance)));
  if (instance == nullptr) return nullptr;
  return SkeletonInstance_Init(instance, data);
}

SkeletonInstance* SkeletonInstance_Copy(const SkeletonInstance* source) {
  if (source == nullptr) return nullptr;
  auto* copy = static_cast<SkeletonInstance*>(QV_CALLOC(sizeof(SkeletonInstance)));
  if (copy == nullptr) return nullptr;
  SkeletonInstance_SetupCopy(copy, source);
  return copy;
}

namespace {
void FreeRecord(SkeletonInstance* instance) {
  SkeletonInstance_Destroy(instance);
  MemoryManager::Free(instance);
}
}  // namespace

// Outside an update the record is gone on return. During one, even another skeleton's, it stays
// readable and is only queued, once however often this is called.
void SkeletonInstance_Delete(SkeletonInstance* instance) {
  if (instance == nullptr) return;
  // Any update may be running a handler, and whatever called it (a collision
  // of two skeletons, a box, a draw, a builtin) may hold this record for a
  // pose still to come or for what the pose left.
  if (SkeletonInstance_AnyUpdating()) {
    // The skin object goes now: its sprite's data may go before the record.
    SkeletonInstance_DropSkinObject(instance);
    // The flag, not a search of the list: a handler may drop records many times a frame.
    if (instance->retired == 0) {
      instance->retired = 1;
      g_Retired.push_back(instance);
    }
    return;
  }
  FreeRecord(instance);
}

// For a record that nobody but the caller holds. Another skeleton's update does not delay it as in
// SkeletonInstance_Delete; only its own does.
void SkeletonInstance_DeleteTemporary(SkeletonInstance* instance) {
  if (instance == nullptr) return;
  if (IsUpdating(instance)) {
    SkeletonInstance_Delete(instance);
    return;
  }
  FreeRecord(instance);
}

// Call this with no update running: skeletons would just be queued again, but the sprite data
// below is freed without that test. Skeletons go first because they point into that data.
void SkeletonInstance_FreeRetired() {
  std::vector<SkeletonInstance*> retired;
  // Swapped out so that a delete which queues a record again does not change the list being
  // walked.
  retired.swap(g_Retired);
  for (SkeletonInstance* instance : retired) {
    instance->retired = 0;
    SkeletonInstance_Delete(instance);
  }
  Sprite_FreeRetired();
  std::vector<SkeletonSpriteData*> data;
  data.swap(g_RetiredData);
  for (SkeletonSpriteData* d : data) {
    SkeletonSprite_Free(d);
    QV_FREE(d);
  }
}

// Seconds per frame. A playback speed of 30 gives 1/30 unless the speed type is 1, which uses the
// game's speed.
float SkeletonInstance_GetFrameTime(const CSprite* sprite) {
  // A sprite speed of none plays at the game's speed rather than never.
  if (sprite != nullptr && sprite->m_playbackSpeedType != 1 && sprite->m_playbackSpeed > 0.0f &&
      std::isfinite(sprite->m_playbackSpeed))
    return 1.0f / sprite->m_playbackSpeed;
  return 1.0f / static_cast<float>(Timing_GetGameSpeed());
}

// Length of track 0 in frames, not rounded: 2 seconds at 30 frames per second give 60. Zero means
// no animation or one without length, and callers must not divide by it.
float SkeletonInstance_GetFrameCount(const SkeletonInstance* instance, const CSprite* sprite) {
  const spTrackEntry* entry = SkeletonInstance_GetTrack(instance, 0);
  if (entry == nullptr || entry->animation == nullptr) return 0.0f;
  return entry->animation->duration / SkeletonInstance_GetFrameTime(sprite);
}

// Returns true only when the skeleton was posed anew, so false can mean that there was nothing to
// do as well as that there is no skeleton.
bool SkeletonInstance_Update(SkeletonInstance* instance, CInstance* owner, const CSprite* sprite, float frame,
                             float xscale, float yscale, float rotation) {
  if (instance == nullptr || instance->skeleton == nullptr) return false;
  // Handlers run below may drop the record; it outlives this update.
  UpdatingScope updating(instance);
  spSkeleton* skeleton = instance->skeleton;
  const float difference = instance->frame - frame;
  const bool changed = std::fabs(static_cast<double>(difference)) > g_CompareEpsilon;
  if (instance->dirty == 0 && !changed && skeleton->scaleX == xscale && skeleton->scaleY == yscale &&
      instance->rotation == rotation) {
    // The pose still holds. With an owner, its event runs all the same and may move bones, so the
    // transforms and bounds are rebuilt; without one, the last results stand.
    if (owner == nullptr) return false;
    RunOwnerEvent(owner, EVENT_OTHER_ANIMATION_UPDATE);
    SkeletonInstance_UpdateTransform(instance);
    return false;
  }
  if (sprite == nullptr) sprite = OwnerSprite(owner);
  const float frames = SkeletonInstance_GetFrameCount(instance, sprite);
  if (SkeletonEventTarget != nullptr) {
    // A second pose of the same frame, say frame 4 again with only the scale changed, must not
    // hand out that frame's keys twice. A dirty instance counts as new even on the same frame.
    if (instance->dirty != 0 || instance->lastEventFrame != frame) {
      SkeletonEventsSuppressed = false;
      instance->lastEventFrame = frame;
    } else {
      SkeletonEventsSuppressed = true;
    }
  }
  const float old = instance->frame;
  spAnimationState* state = instance->state;
  // An animation without length has no frames to turn into time, so a dirty instance advances by a
  // fixed second.
  if (instance->dirty != 0 && frames == 0.0f) {
    spAnimationState_update(state, 1.0f);
  } else if (changed && frame != old && frames > 0.0f) {
    int32_t step = 0;
    // Only a move of less than half the animation tells a direction. A longer one may be a jump or
    // a wrap and leaves it at 0.
    if (std::fabs(frame - old) < frames * 0.5f) step = frame > old ? 1 : -1;
    float target = frame, start = old;
    // Tells a wrap from a jump by the previous direction. With 10 frames, going forward from 9 to
    // 1 gives target 11 and a step of +2 instead of -8; going backward from 1 to 9 gives start 11
    // and a step of -2. This keeps the keys near the loop point in the path of the step.
    if (instance->direction > 0 && frame < old) target = frame + frames;
    else if (instance->direction < 0 && frame > old) start = old + frames;
    const float delta = SkeletonInstance_GetFrameTime(sprite) * (target - start);
    if (delta >= 0.0f) {
      spAnimationState_update(state, delta);
    } else {
      // The state is wound back by hand, then updated by zero so that its own bookkeeping runs
      // without moving time again.
      StepBack(state, delta);
      spAnimationState_update(state, 0.0f);
    }
    // Brings the frame into 0 up to frames. fmod keeps the sign, hence the second one: with 10
    // frames, -3 becomes -3 + 10 = 7, and 12 becomes 2.
    instance->frame = frame < 0.0f || frame >= frames ? std::fmod(std::fmod(frame, frames) + frames, frames) : frame;
    instance->direction = step;
  } else if (instance->dirty != 0 && frame == old) {
    // The frame has not moved but the instance was changed, so the state gets an update of no
    // length before it is applied.
    spAnimationState_update(state, 0.0f);
  }
  spAnimationState_apply(state, skeleton);
  // The skeleton stays at the origin and unrotated. Callers add the position, and rotation is only
  // stored here for SkeletonInstance_UpdateTransform to turn the bounds.
  skeleton->x = 0.0f;
  skeleton->y = 0.0f;
  skeleton->scaleX = xscale;
  skeleton->scaleY = yscale;
  instance->rotation = rotation;
  // Cleared before the owner's event, so a change made there that marks the instance dirty is kept
  // for the next update.
  instance->dirty = 0;
  // Runs between applying the animation and computing the transforms, so bones moved by the
  // handler show up in this pose and its bounds.
  RunOwnerEvent(owner, EVENT_OTHER_ANIMATION_UPDATE);
  SkeletonInstance_UpdateTransform(instance);
  return true;
}

// Keeps two sets of polygons: bounds as the skeleton gives them, and rotatedBounds turned about
// the origin. The second is refilled from the skeleton each time, because its vertices are turned
// in place and would otherwise turn further with each call.
void SkeletonInstance_UpdateTransform(SkeletonInstance* instance) {
  if (instance == nullptr || instance->skeleton == nullptr) return;
  // Collisions and boxes may pose a skeleton before anything is drawn: y points down for them too.
  spBone_setYDown(true);
  spSkeleton_updateWorldTransform(instance->skeleton);
  spSkeletonBounds_update(instance->bounds, instance->skeleton, true);
  spSkeletonBounds* rotated = instance->rotatedBounds;
  spSkeletonBounds_update(rotated, instance->skeleton, true);
  // Negated because y points down: a rotation of 90 takes the vertex (10, 0) to (0, -10), which is
  // up on screen.
  const double angle = -static_cast<double>(instance->rotation) * kPiOfFloat / 180.0;
  const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
  bool seeded = false;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int32_t p = 0; p < rotated->count; ++p) {
    spBoundsPolygon* polygon = rotated->polygons[p];
    for (int32_t v = 0; v + 1 < polygon->count; v += 2) {
      const float x = polygon->vertices[v], y = polygon->vertices[v + 1];
      const float nx = x * c - y * s, ny = x * s + y * c;
      polygon->vertices[v] = nx;
      polygon->vertices[v + 1] = ny;
      // The box starts from the first vertex. Starting from zero would stretch it to the origin
      // for polygons that lie away from it.
      if (!seeded) {
        minX = maxX = nx;
        minY = maxY = ny;
        seeded = true;
      } else {
        minX = std::fmin(minX, nx), maxX = std::fmax(maxX, nx);
        minY = std::fmin(minY, ny), maxY = std::fmax(maxY, ny);
      }
    }
  }
  if (seeded) rotated->minX = minX, rotated->minY = minY, rotated->maxX = maxX, rotated->maxY = maxY;
}

bool SkeletonInstance_UpdateFromInstance(SkeletonInstance* instance, CInstance* object, const CSprite* sprite,
                                         float imageIndex, float* carry, float xscale, float yscale, float rotation) {
  // carry must not be null. It is added once and then cleared, whether or not the pose changes:
  // index 2.0 with carry 0.25 asks for frame 2.25.
  const float frame = imageIndex + *carry;
  *carry = 0.0f;
  SkeletonEventTargetScope target(object);
  return SkeletonInstance_Update(instance, nullptr, sprite, frame, xscale, yscale, rotation);
}

// Turns seconds into the nearest whole frame at the game's speed. At 30 frames per second, 0.5 of
// a 2 second animation is a quarter of 60 frames, so frame 15. A time past the end gives a frame
// past the end, which the update wraps.
bool SkeletonInstance_UpdateToTime(SkeletonInstance* instance, float time, float xscale, float yscale,
                                   float rotation) {
  if (instance == nullptr || instance->currentAnimation == nullptr) return false;
  const float duration = instance->currentAnimation->duration;
  const float portion = duration > 0.0f ? time / duration : 0.0f;
  const float frame = std::floor(portion * SkeletonInstance_GetFrameCount(instance, nullptr) + 0.5f);
  return SkeletonInstance_Update(instance, nullptr, nullptr, frame, xscale, yscale, rotation);
}

// The result tells whether there is a polygon to measure, not whether the pose changed. box is
// written as left, top, right, bottom, moved by (x, y), and is left untouched on false.
bool SkeletonInstance_ComputeBoundingBox(SkeletonInstance* instance, float* box, float frame, float x, float y,
                                         float xscale, float yscale, float rotation) {
  if (instance == nullptr || instance->skeleton == nullptr) return false;
  SkeletonInstance_Update(instance, nullptr, OwnerSprite(SkeletonEventTarget), frame, xscale, yscale, rotation);
  const spSkeletonBounds* rotated = instance->rotatedBounds;
  if (rotated->count < 1) return false;
  box[0] = rotated->minX + x;
  box[1] = rotated->minY + y;
  box[2] = rotated->maxX + x;
  box[3] = rotated->maxY + y;
  return true;
}

// Exact, case-sensitive match; the first slot of that name wins. The slot belongs to the skeleton,
// so the pointer is good only as long as the instance keeps it.
spSlot* SkeletonInstance_FindSlot(const SkeletonInstance* instance, const char* name) {
  const spSkeleton* skeleton = instance != nullptr ? instance->skeleton : nullptr;
  if (skeleton == nullptr || skeleton->slots == nullptr || name == nullptr) return nullptr;
  for (int i = 0; i < skeleton->slotCount; ++i) {
    spSlot* slot = skeleton->slots[i];
    if (slot != nullptr && slot->data != nullptr && slot->data->name != nullptr && std::strcmp(slot->data->name, name) == 0)
      return slot;
  }
  return nullptr;
}
