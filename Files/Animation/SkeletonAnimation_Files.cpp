/*
 * Loads a skeleton sprite from an atlas text and a json text, either within one call or as a chain
 * of background steps on a sprite load. In the background, control goes from
 * SkeletonSprite_StartFileLoad through the two text callbacks to the parse job, then through the
 * page image callbacks and job to SkeletonSprite_FinishPages, each finding the load again by its
 * id. The load's state names the step that is due and its pending count the reads still out; a job
 * that finds reads pending submits itself again. Buffers change owner along the way, and a
 * callback that cannot store one frees it.
 */
#include "Files/Animation/SkeletonAnimation_Files.h"

#include <cstring>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_SpriteLoad.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureLoad.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"
#include "skel/Atlas.h"
#include "skel/SkeletonData.h"
#include "skel/SkeletonJson.h"

// Scans backwards, so the first dot met is the last one in the name, and stops at a separator, so
// dots in folder names do not count. "a.b/hero.v2.json" gives start 4 and dot 11, hence "a.b/" and
// "hero.v2".
SkeletonFileName SkeletonSprite_SplitFileName(const char* fileName) {
  SkeletonFileName out;
  if (fileName == nullptr) return out;
  const size_t length = std::strlen(fileName);
  // The length doubles as "no dot found yet", so a name without an extension keeps all its
  // characters.
  size_t dot = length;
  size_t start = 0;
  for (size_t i = length; i-- > 0;) {
    const char c = fileName[i];
    if (c == '\\' || c == '/') {
      start = i + 1;
      break;
    }
    if (c == '.' && dot == length) dot = i;
  }
  // A bare name reads from the working folder.
  out.directory.assign(fileName, start);
  // The dot is only looked for after the separator, so dot is never below start and the
  // subtraction cannot wrap.
  out.base.assign(fileName + start, dot - start);
  return out;
}

uint8_t* SkeletonSprite_ReadFile(const char* path, int32_t* size) {
  char resolved[kLoadSavePathSize];
  // Once a saved file exists its read result is final: a failed read does not fall back to the
  // included file.
  if (LoadSave_ResolveSavePath(resolved, path) == 0 && resolved[0] != '\0' && LoadSave_FileExists(resolved))
    return LoadSave_ReadFile(resolved, size);
  if (LoadSave_ResolveReadPath(resolved, path) == 0 && resolved[0] != '\0' && LoadSave_FileExists(resolved))
    return LoadSave_ReadFile(resolved, size);
  // size is not written on this path, so the caller has to give it a value beforehand.
  return nullptr;
}

// The fields of data are overwritten without being freed, and the result is read from
// skeletonData, so data must be empty on entry; SkeletonSprite_LoadFromFiles clears it first.
bool SkeletonSprite_LoadFilesNow(SkeletonSpriteData* data, const char* name, const char* directory) {
  if (data == nullptr || name == nullptr) return false;
  const std::string folder = directory != nullptr ? directory : "";
  const std::string stem = folder + name;
  int32_t atlasSize = 0, jsonSize = 0;
  uint8_t* atlasText = SkeletonSprite_ReadFile((stem + ".atlas").c_str(), &atlasSize);
  uint8_t* jsonText = SkeletonSprite_ReadFile((stem + ".json").c_str(), &jsonSize);
  // Both texts are needed. With one missing nothing is parsed or logged, and an empty data yields
  // false.
  if (atlasText != nullptr && jsonText != nullptr) {
    // A text refused after its first pages gives back what those pages took.
    SkeletonFreePageTextures = true;
    // The last argument becomes the atlas's rendererObject. Null means no load is attached, so
    // pages are not queued as they are for SkeletonSprite_ParseFilesJob.
    data->atlas = spAtlas_create(reinterpret_cast<const char*>(atlasText), atlasSize, folder.c_str(), nullptr);
    SkeletonFreePageTextures = false;
    if (data->atlas != nullptr && data->atlas->regions != nullptr) {
      const spAtlasRegion* r = data->atlas->regions;
      ErrorConsole->Output("First region name: %s, x: %d, y: %d\n", r->name, r->x, r->y);
    }
    if (data->atlas != nullptr && data->atlas->pages != nullptr) {
      const spAtlasPage* p = data->atlas->pages;
      ErrorConsole->Output("First page name: %s, size: %d, %d\n", p->name, p->width, p->height);
    }
    data->json = spSkeletonJson_create(data->atlas);
    if (data->json != nullptr)
      data->skeletonData =
          spSkeletonJson_readSkeletonData(data->json, reinterpret_cast<const char*>(jsonText), jsonSize);
    if (data->skeletonData != nullptr) {
      if (data->skeletonData->defaultSkin != nullptr)
        ErrorConsole->Output("Default skin name: %s\n", data->skeletonData->defaultSkin->name);
    } else {
      const char* error = data->json != nullptr ? data->json->error : nullptr;
      ErrorConsole->Output("Error: %s\n", error != nullptr ? error : spAtlas_lastError());
    }
  }
  // Freed here for both outcomes, since one text may have been read while the other was missing.
  MemoryManager::Free(atlasText);
  MemoryManager::Free(jsonText);
  return data->skeletonData != nullptr;
}

// The returned pointer says nothing about success. The direct path leaves skeletonData null on
// failure, and the background path reports through the load's state.
SkeletonSpriteData* SkeletonSprite_LoadFromFiles(SkeletonSpriteData* data, const char* fileName, int32_t requestId) {
  if (data == nullptr) return nullptr;
  *data = SkeletonSpriteData{};
  const SkeletonFileName name = SkeletonSprite_SplitFileName(fileName);
  // The pages come from the image files the atlas names.
  SkeletonPageDescriptors.count = 0;
  if (requestId < 0) {
    SkeletonSprite_LoadFilesNow(data, name.base.c_str(), name.directory.c_str());
  } else {
    SkeletonSprite_StartFileLoad(name.base.c_str(), name.directory.c_str(), requestId);
  }
  return data;
}

namespace {

// The id itself travels in the pointer value, so there is no block to free and nothing that
// dangles when the load goes away.
void* IdContext(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
int32_t ContextId(void* p) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(p)); }

// The release order makes everything written before the change, such as the parsed atlas, visible
// to a thread that reads the state with acquire.
void SetState(AsyncSpriteLoad* l, int32_t state) { l->state.store(state, std::memory_order_release); }

void AtlasRead(uint8_t* bytes, int32_t size, void* context) {
  SkeletonSprite_OnAtlasFileRead(bytes, size, ContextId(context));
}
void JsonRead(uint8_t* bytes, int32_t size, void* context) {
  SkeletonSprite_OnJsonFileRead(bytes, size, ContextId(context));
}

// A text read from the save area at once, else from the included files on
// a job; a file found nowhere, or a job that does not start, reads nothing.
void StartTextRead(const std::string& path, int32_t requestId, AsyncSpriteLoadRead done) {
  char resolved[kLoadSavePathSize];
  int32_t size = 0;
  if (LoadSave_ResolveSavePath(resolved, path.c_str()) == 0 && resolved[0] != '\0' && LoadSave_FileExists(resolved)) {
    uint8_t* bytes = LoadSave_ReadFile(resolved, &size);
    // Runs the callback on the calling thread, before this function returns.
    done(bytes, bytes != nullptr ? size : 0, IdContext(requestId));
    return;
  }
  if (LoadSave_ResolveReadPath(resolved, path.c_str()) == 0 && resolved[0] != '\0' && LoadSave_FileExists(resolved) &&
      AsyncSpriteLoad_ReadOnJob(resolved, done, IdContext(requestId)))
    return;
  // A failed read must still report, because the callback lowers pending; otherwise the parse job
  // would keep resubmitting itself.
  done(nullptr, 0, IdContext(requestId));
}

// The bytes become the load's; one read fewer to wait for either way.
void StoreText(AsyncSpriteLoad* l, std::atomic<uint8_t*>& field, std::atomic<int32_t>& fieldSize, uint8_t* bytes,
               int32_t size) {
  // The size is stored before the pointer is published, so a reader that sees the bytes also sees
  // their size. An empty file is dropped and leaves the field null, which the parse job treats as
  // a failed read.
  if (bytes != nullptr && size >= 1) {
    fieldSize.store(size, std::memory_order_release);
    MemoryManager::Free(field.exchange(bytes, std::memory_order_acq_rel));
  } else {
    MemoryManager::Free(bytes);
  }
  // Comes last, so that a job seeing 0 finds both texts in place: 2 at the start, 1 after one
  // read, 0 after the other.
  l->pending.fetch_sub(1, std::memory_order_acq_rel);
}

void ParseFilesJob(void* p) { SkeletonSprite_ParseFilesJob(ContextId(p)); }
void PageImagesJob(void* p) { SkeletonSprite_PageImagesJob(ContextId(p)); }

// Submits the job again with the same id; false when it could not be.
bool Resubmit(void (*job)(void*), int32_t requestId) {
  return g_pJobManager != nullptr && g_pJobManager->Submit(job, IdContext(requestId), -1, nullptr, 0, false) >= 0;
}

// n is the new total, not the number added. On null the old block is still valid and still belongs
// to the load.
template <class T>
T* Grown(T* block, int32_t n) {
  return static_cast<T*>(MemoryManager::Realloc(block, sizeof(T) * static_cast<size_t>(n), __FILE__, __LINE__, false));
}

}  // namespace

bool SkeletonSprite_StartFileLoad(const char* name, const char* directory, int32_t requestId) {
  std::string stem;
  {
    // This hold ends with the block, before the reads start, as their callbacks may run at once on
    // this thread and take their own.
    const AsyncSpriteLoadHold hold(requestId);
    AsyncSpriteLoad* l = hold.get();
    if (l == nullptr) return false;
    MemoryManager::Free(l->directory);
    l->directory = MemoryManager::StrDup(directory != nullptr ? directory : "");
    // Must be set before either read starts. A read that finishes at once lowers the count, and
    // storing 2 afterwards would lose that and leave the parse job waiting forever.
    l->pending.store(2, std::memory_order_release);
    stem = std::string(directory != nullptr ? directory : "") + (name != nullptr ? name : "");
  }
  StartTextRead(stem + ".atlas", requestId, &AtlasRead);
  StartTextRead(stem + ".json", requestId, &JsonRead);
  // A job that cannot be submitted shows up as a failed state; the result stays true because the
  // load was found.
  if (!Resubmit(ParseFilesJob, requestId)) {
    const AsyncSpriteLoadHold hold(requestId);
    if (hold.get() != nullptr) SetState(hold.get(), ASL_READ_FAILED);
  }
  return true;
}

// Has to be called once per started read, with null bytes on failure, since StoreText counts the
// read as done either way.
void SkeletonSprite_OnAtlasFileRead(uint8_t* bytes, int32_t size, int32_t requestId) {
  const AsyncSpriteLoadHold hold(requestId);
  if (hold.get() == nullptr) {
    MemoryManager::Free(bytes);
    return;
  }
  StoreText(hold.get(), hold.get()->atlasBytes, hold.get()->atlasSize, bytes, size);
}

// May overlap with the atlas callback: the two write different fields and share only the atomic
// pending count.
void SkeletonSprite_OnJsonFileRead(uint8_t* bytes, int32_t size, int32_t requestId) {
  const AsyncSpriteLoadHold hold(requestId);
  if (hold.get() == nullptr) {
    MemoryManager::Free(bytes);
    return;
  }
  StoreText(hold.get(), hold.get()->jsonBytes, hold.get()->jsonSize, bytes, size);
}

void SkeletonSprite_ParseFilesJob(int32_t requestId) {
  const AsyncSpriteLoadHold hold(requestId);
  AsyncSpriteLoad* l = hold.get();
  if (l == nullptr) return;
  if (l->pending.load(std::memory_order_acquire) > 0) {
    // Waits without blocking its worker.
    if (!Resubmit(ParseFilesJob, requestId)) SetState(l, ASL_READ_FAILED);
    return;
  }
  // The texts stay owned by the load and are not freed here.
  const uint8_t* atlasText = l->atlasBytes.load(std::memory_order_acquire);
  const uint8_t* jsonText = l->jsonBytes.load(std::memory_order_acquire);
  if (atlasText == nullptr || jsonText == nullptr) {
    SetState(l, ASL_READ_FAILED);
    return;
  }
  SkeletonSpriteData* target = l->target;
  if (target == nullptr) {
    SetState(l, ASL_NOTHING_TO_LOAD);
    return;
  }
  // Passing the load as rendererObject lets the page hook queue pages on it, and
  // SkeletonSprite_FinishPages later checks for it.
  target->atlas = spAtlas_create(reinterpret_cast<const char*>(atlasText), l->atlasSize.load(std::memory_order_acquire),
                                 l->directory != nullptr ? l->directory : "", l);
  target->json = spSkeletonJson_create(target->atlas);
  if (target->json != nullptr)
    target->skeletonData = spSkeletonJson_readSkeletonData(target->json, reinterpret_cast<const char*>(jsonText),
                                                           l->jsonSize.load(std::memory_order_acquire));
  // Without its atlas the queued pages went with the failed parse.
  if (target->atlas != nullptr && target->skeletonData != nullptr) {
    // Set only after the target's fields are written, as the state change is what publishes them.
    SetState(l, ASL_READ_IMAGES);
    return;
  }
  // The json error counts only when the atlas was parsed; otherwise the atlas's own last error is
  // the cause to print.
  const char* error = target->atlas != nullptr && target->json != nullptr ? target->json->error : nullptr;
  ErrorConsole->Output("Error: %s\n", error != nullptr ? error : spAtlas_lastError());
  SetState(l, ASL_READ_FAILED);
}

void SkeletonSprite_QueuePage(void* load, spAtlasPage* page, const char* path) {
  auto* l = static_cast<AsyncSpriteLoad*>(load);
  // Only the parsing job appends, so the count read here stays its own.
  const int32_t n = l->pageCount.load(std::memory_order_acquire) + 1;
  char** paths = Grown(l->pagePaths.load(std::memory_order_acquire), n);
  if (paths == nullptr) return;
  // Stored at once, because growing may have moved the block and released the old one, even if
  // growing pages fails next.
  l->pagePaths.store(paths, std::memory_order_release);
  spAtlasPage** pages = Grown(l->pages.load(std::memory_order_acquire), n);
  if (pages == nullptr) return;
  l->pages.store(pages, std::memory_order_release);
  paths[n - 1] = MemoryManager::StrDup(path != nullptr ? path : "");
  pages[n - 1] = page;
  // Raised last, so a counted page has both entries filled. With 2 pages queued, n is 3, index 2
  // is written, then the count becomes 3.
  l->pageCount.fetch_add(1, std::memory_order_acq_rel);
}

void SkeletonSprite_OnPageImageRead(uint8_t* bytes, int32_t size, void* context) {
  SkeletonPageContext where = {-1, -1};
  if (context != nullptr) where = *static_cast<SkeletonPageContext*>(context);
  MemoryManager::Free(context);
  const AsyncSpriteLoadHold hold(where.requestId);
  AsyncSpriteLoad* l = hold.get();
  // A missing context leaves pageIndex at -1 and fails here, as does a second image for a filled
  // slot; bytes then stays set and is freed below.
  if (l != nullptr && bytes != nullptr && size >= 1 && where.pageIndex >= 0 && where.pageIndex < l->pageSlots &&
      l->pageImages[where.pageIndex] == nullptr) {
    l->pageImageSizes[where.pageIndex] = size;
    l->pageImages[where.pageIndex] = bytes;
    bytes = nullptr;
  }
  MemoryManager::Free(bytes);
  // Lowered for failed reads too, or the page job would never stop waiting.
  if (l != nullptr) l->pending.fetch_sub(1, std::memory_order_acq_rel);
}

// Leaves pending alone: the move to the next state is made by SkeletonSprite_PagesDecoded. The
// file image is kept beside the pixels, as the texture still needs it.
void SkeletonSprite_OnPageDecoded(uint8_t* pixels, int32_t width, int32_t height, SkeletonPageContext* context) {
  SkeletonPageContext where = {-1, -1};
  if (context != nullptr) where = *context;
  MemoryManager::Free(context);
  const AsyncSpriteLoadHold hold(where.requestId);
  AsyncSpriteLoad* l = hold.get();
  if (l != nullptr && pixels != nullptr && where.pageIndex >= 0 && where.pageIndex < l->pageSlots &&
      l->pagePixels[where.pageIndex] == nullptr) {
    l->pageWidths[where.pageIndex] = width;
    l->pageHeights[where.pageIndex] = height;
    l->pagePixels[where.pageIndex] = pixels;
    pixels = nullptr;
  }
  MemoryManager::Free(pixels);
}

void SkeletonSprite_PageImagesJob(int32_t requestId) {
  const AsyncSpriteLoadHold hold(requestId);
  AsyncSpriteLoad* l = hold.get();
  if (l == nullptr) return;
  if (l->pending.load(std::memory_order_acquire) >= 1) {
    if (!Resubmit(PageImagesJob, requestId)) SetState(l, ASL_READ_FAILED);
    return;
  }
  // Only the count is checked, so an unread page does not fail the load; it merely ends up without
  // a texture.
  SetState(l, l->decodeOnJobs != 0 ? ASL_DECODE_IMAGES : ASL_BUILD);
}

void SkeletonSprite_PagesDecoded(int32_t requestId) {
  const AsyncSpriteLoadHold hold(requestId);
  if (hold.get() != nullptr) SetState(hold.get(), ASL_BUILD);
}

// The rendererObject test accepts only an atlas still tied to this load, so a second call after
// success returns false.
bool SkeletonSprite_FinishPages(int32_t requestId) {
  const AsyncSpriteLoadHold hold(requestId);
  AsyncSpriteLoad* l = hold.get();
  if (l == nullptr || l->target == nullptr || l->target->atlas == nullptr || l->target->atlas->rendererObject != l)
    return false;
  // pageSlots bounds the per-page arrays, so the loop must respect it as well as the number of
  // queued pages.
  for (int32_t i = 0; i < l->pageCount.load(std::memory_order_acquire) && i < l->pageSlots; ++i) {
    spAtlasPage* page = l->pages.load(std::memory_order_acquire)[i];
    uint8_t* image = l->pageImages[i];
    // A page whose image could not be read, or decoded on a job, stays without a texture.
    if (page == nullptr || image == nullptr) continue;
    // Missing pixels mean a failed decode only if a decoder exists for the image; other formats go
    // on to be created from the file bytes.
    if (l->decodeOnJobs != 0 && l->pagePixels[i] == nullptr &&
        TextureLoad_DecoderFor(image, l->pageImageSizes[i]) != nullptr)
      continue;
    // Allocated before the texture, so running out of memory here leaves no texture to undo.
    auto* record = static_cast<AtlasPageTexture*>(QV_CALLOC(sizeof(AtlasPageTexture)));
    if (record == nullptr) continue;
    const int32_t texture = GR_Texture_CreateFromImage(image, l->pageImageSizes[i]);
    DeviceTexture* device = texture >= 0 ? g_Textures.entries[static_cast<size_t>(texture)].gpuObject : nullptr;
    if (device == nullptr) {
      // Not an image the device reads.
      if (texture >= 0) GR_Texture_Free(texture);
      QV_FREE(record);
      continue;
    }
    // The texture keeps the file image from here on.
    device->sourceOwned = true;
    // Cleared so the load no longer owns what the texture now keeps. Pages that failed above leave
    // their image with the load.
    l->pageImages[i] = nullptr;
    if (l->decodeOnJobs != 0 && l->pagePixels[i] != nullptr)
      Graphics::SetupD3DTexture(device, TextureLoad_MipMode(), l->pagePixels[i], l->pageWidths[i], l->pageHeights[i]);
    *record = AtlasPageTexture{nullptr, texture, 0};
    page->rendererObject = record;
  }
  // Cuts the atlas's pointer to the load, which would dangle once the load is gone.
  l->target->atlas->rendererObject = nullptr;
  return true;
}
