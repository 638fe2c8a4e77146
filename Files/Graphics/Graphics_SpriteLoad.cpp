/*
 * Loads a sprite's images in the background and swaps them into an existing sprite. A load moves
 * through states that AsyncSpriteLoad_Process advances, while downloads and jobs fill in its data
 * between steps. For a plain strip, the file bytes reach AsyncSpriteLoad_DeliverData, a decoder
 * picked by signature runs on them, CropFramesDone cuts the frames and BuildStrip gives them to
 * the sprite. For a skeleton, the atlas pages are read and decoded one by one, then BuildSkeleton
 * hands over the record. Callbacks carry a request id and look the load up again, because it may
 * be gone by the time they run.
 */
#include "Files/Graphics/Graphics_SpriteLoad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonAnimation_Files.h"
#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Graphics/Graphics_TextureLoad.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Image/Image_Decode.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Runtime.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

namespace {

// Source of the request ids. Jobs and downloads keep the id instead of a pointer, so a lookup that
// finds nothing tells them the load has ended.
std::atomic<int32_t> s_SpriteLoadIds{0};

// File bytes of loads destroyed while their decode job still read them:
// freed by that job's completion, never under its feet.
std::mutex s_OrphanLock;
std::vector<std::pair<int32_t, uint8_t*>> s_OrphanBytes;

// Frees the bytes parked for one request id and does nothing when none are parked. Called once no
// decoder will read them any more: from the decode's completion, or when the decode could not be
// started.
void FreeOrphanBytes(int32_t id) {
  const std::lock_guard<std::mutex> guard(s_OrphanLock);
  for (size_t k = 0; k < s_OrphanBytes.size(); ++k)
    if (s_OrphanBytes[k].first == id) {
      MemoryManager::Free(s_OrphanBytes[k].second);
      s_OrphanBytes.erase(s_OrphanBytes.begin() + static_cast<std::ptrdiff_t>(k));
      return;
    }
}

// The release store pairs with the acquire loads of the state: whoever sees the new state also
// sees the fields written before it. Set the state after the data it announces.
void SetState(AsyncSpriteLoad* l, int32_t state) { l->state.store(state, std::memory_order_release); }

// Queues the image-loaded event. The map's "id" is the sprite index, not the request id, and
// "status" is 0 for success, -2 for a cancelled load, -3 for nothing to load and -4 for a failure.
// When no map can be made, no event is posted.
void PostEvent(const AsyncSpriteLoad* l, int32_t status) {
  const int32_t map = CreateDsMap(
      4, "filename", 0.0, l->fileName != nullptr ? l->fileName : "", "id", static_cast<double>(l->spriteIndex), nullptr,
      "http_status", static_cast<double>(l->httpStatus), nullptr, "status", static_cast<double>(status), nullptr);
  if (map >= 0) PostAsyncEvent(map, ASYNC_EVENT_IMAGE_LOADED);
}

// Frees the frame entries while the load still owns them. BuildStrip clears both fields when the
// sprite takes the entries, so they are not freed twice.
void FreeEntries(AsyncSpriteLoad* l) {
  for (int32_t i = 0; i < l->pageEntryCount; ++i) MemoryManager::Free(l->pageEntries[i]);
  MemoryManager::Free(l->pageEntries);
  l->pageEntries = nullptr;
  l->pageEntryCount = 0;
}

// Cancellation, checked first by the states that do work; true when it moved the load.
bool Cancelled(AsyncSpriteLoad* l) {
  // Tested before the other flag, so a load with both set ends without an event.
  if (l->cancelSilently != 0) {
    SetState(l, ASL_CANCELLED);
    return true;
  }
  if (l->cancelWithEvent != 0) {
    SetState(l, ASL_CANCELLED_WITH_EVENT);
    return true;
  }
  return false;
}

// The build of a single image holding the frames side by side: one texture
// made from the file, one owned page entry per frame.
int32_t BuildStrip(CSprite* sprite, AsyncSpriteLoad* l) {
  // CropFramesDone cuts a count of 0 as one frame so that decoding can finish, but such a load
  // stops here and reports -3.
  if (l->frameCount == 0) return ASL_NOTHING_TO_LOAD;
  uint8_t* data = l->fileData.load();
  const int32_t size = l->fileSize.load();
  const int32_t w = l->width.load(), h = l->height.load();
  // The entry count must equal the frame count, since the sprite takes both numbers below and
  // indexes one by the other.
  if (data == nullptr || w <= 0 || h <= 0 || l->pageEntryCount != l->frameCount) return ASL_BUILD_FAILED;
  for (int32_t i = 0; i < l->pageEntryCount; ++i)
    if (l->pageEntries[i] == nullptr) return ASL_BUILD_FAILED;
  // Allocated before the texture is created and before the sprite is cleared, so running out of
  // memory here leaves the sprite as it was.
  auto* textures = static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t), __FILE__, __LINE__, false));
  if (textures == nullptr) return ASL_BUILD_FAILED;
  const int32_t texture = GR_Texture_CreateFromImage(data, size);
  CTexture& t = g_Textures.entries[static_cast<size_t>(texture)];
  // Ownership of the file bytes passes to the texture only after this test. On this path they stay
  // with the load, and AsyncSpriteLoad_Destroy frees them because done is still 0.
  if (t.gpuObject == nullptr) {
    GR_Texture_Free(texture);
    MemoryManager::Free(textures);
    return ASL_BUILD_FAILED;
  }
  // The texture keeps the file image from here on.
  t.gpuObject->sourceOwned = true;
  // Taken out of the load in one step, so that AsyncSpriteLoad_Destroy finds null there. The
  // buffer is freed below whether or not it was used for the device texture.
  uint8_t* pixels = l->pixels.exchange(nullptr);
  if (l->decodeOnJobs != 0 && pixels != nullptr)
    Graphics::SetupD3DTexture(t.gpuObject, TextureLoad_MipMode(), pixels, w, h);
  MemoryManager::Free(pixels);
  // Clear forgets the table's name and index, which the slot keeps.
  const char* name = sprite->m_name;
  const int32_t index = sprite->m_index;
  sprite->Clear();
  sprite->m_name = name;
  sprite->m_index = index;
  sprite->m_transparent = false;
  sprite->m_smooth = false;
  sprite->m_frameCount = l->frameCount;
  // Rounds down as the cropping does: a strip 130 wide with 4 frames gives frames of 32, and the
  // last 2 columns belong to no frame.
  sprite->m_width = w / l->frameCount;
  sprite->m_height = h;
  sprite->m_bboxMode = 0;
  sprite->m_collisionKind = 0;
  sprite->m_preload = true;
  sprite->m_xorigin = l->xOrigin;
  sprite->m_yorigin = l->yOrigin;
  textures[0] = texture;
  sprite->m_textures = textures;
  sprite->m_textureCount = 1;
  // The entries left the cropping with no texture page, because the texture did not exist yet. All
  // frames share the one texture.
  for (int32_t i = 0; i < l->pageEntryCount; ++i) l->pageEntries[i]->texturePage = static_cast<int16_t>(texture);
  MemoryManager::Free(sprite->m_entries);
  sprite->m_entries = l->pageEntries;
  sprite->m_entryCount = sprite->m_ownedEntryCount = l->pageEntryCount;
  sprite->m_ownsEntries = true;
  // The sprite owns the entries now. Dropping them here keeps FreeEntries away from them.
  l->pageEntries = nullptr;
  l->pageEntryCount = 0;
  sprite->ComputeCullRadius();
  // The two boxes differ in order: the load keeps left, right, top, bottom and the sprite left,
  // top, right, bottom. A load box of 1, 2, 5, 9 is stored as 1, 5, 2, 9.
  sprite->m_bbox[0] = l->bbox[0];
  sprite->m_bbox[1] = l->bbox[2];
  sprite->m_bbox[2] = l->bbox[1];
  sprite->m_bbox[3] = l->bbox[3];
  // Tells AsyncSpriteLoad_Destroy that the file bytes now belong to the texture and must not be
  // freed with the load.
  l->done = 1;
  return ASL_SUCCESS;
}

// The asynchronous decoder the file's first four bytes name, with the kind
// its failure report gives; null for an unknown signature.
using DecodeStart = bool (*)(const void*, uint32_t, ImageDecodedCallback, uint64_t, uint32_t);
// Reads up to four bytes, so the caller must have checked that the size is at least 4. Each return
// uses the comma operator to set the kind first and then yield the decoder; for an unknown
// signature the kind is left untouched.
DecodeStart DecoderBySignature(const uint8_t* d, const char** kind) {
  if (d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return *kind = "PNG", PNG_DecodeAsync;
  if (memcmp(d, "fioq", 4) == 0 || memcmp(d, "2zoq", 4) == 0) return *kind = "QIOF", QOIF_DecodeAsync;
  if (memcmp(d, "GIF8", 4) == 0) return *kind = "GIF", GIF_DecodeAsync;
  if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return *kind = "JPEG", JPEG_DecodeAsync;
  return nullptr;
}

// A decode job's completion on its worker: the strip cut into frames
// outside the lock, stored under it with the state last. A load that went
// meanwhile, or left waiting, takes nothing.
void CropFramesDone(uint8_t* pixels, int32_t w, int32_t h, uint64_t user) {
  const auto id = static_cast<int32_t>(user);
  int32_t frames = 1;
  {
    TextureLoadManager::Lock lock;
    AsyncSpriteLoad* l = g_TextureLoadManager != nullptr ? g_TextureLoadManager->FindSpriteLoad(id) : nullptr;
    // The decoder has finished with the file bytes, so from here AsyncSpriteLoad_Destroy may free
    // them itself instead of parking them.
    if (l != nullptr) l->decoding.store(0, std::memory_order_release);
    if (l == nullptr || l->state.load(std::memory_order_acquire) != ASL_WAITING) {
      // The load was destroyed during the decode and left its file bytes in the orphan list; this
      // is the point where nothing reads them any more.
      if (l == nullptr) FreeOrphanBytes(id);
      MemoryManager::Free(pixels);
      return;
    }
    if (pixels == nullptr) {
      SetState(l, ASL_DECODE_FAILED);
      return;
    }
    frames = l->frameCount > 0 ? l->frameCount : 1;
  }
  float bbox[4];
  // Works on the decoded pixels alone, which this function still owns, so the load may be
  // destroyed meanwhile without harm to the cropping.
  TexturePageEntry** entries = AsyncSpriteLoad_CropFrames(pixels, w, h, frames, bbox);
  TextureLoadManager::Lock lock;
  // Looked up again because the lock was released during the cropping: the earlier pointer may be
  // stale, and the load may have left the waiting state.
  AsyncSpriteLoad* l = g_TextureLoadManager != nullptr ? g_TextureLoadManager->FindSpriteLoad(id) : nullptr;
  const bool taken = l != nullptr && l->state.load(std::memory_order_acquire) == ASL_WAITING && entries != nullptr;
  if (!taken) {
    MemoryManager::Free(pixels);
    if (entries != nullptr) {
      for (int32_t i = 0; i < frames; ++i) MemoryManager::Free(entries[i]);
      MemoryManager::Free(entries);
    }
    // Still waiting here means the cropping itself gave nothing, for instance with more frames
    // than columns. The load must be moved on, or it would wait for ever.
    if (l != nullptr && l->state.load(std::memory_order_acquire) == ASL_WAITING) SetState(l, ASL_DECODE_FAILED);
    return;
  }
  l->pixels.store(pixels, std::memory_order_release);
  l->width.store(w, std::memory_order_release);
  l->height.store(h, std::memory_order_release);
  l->pageEntries = entries;
  l->pageEntryCount = frames;
  for (int32_t k = 0; k < 4; ++k) l->bbox[k] = bbox[k];
  std::atomic_thread_fence(std::memory_order_seq_cst);
  SetState(l, ASL_BUILD);  // last: the main thread reads the fields once it sees it
}

// One file read handed to a worker. The job owns its copy of the path; the context is only passed
// through to the callback.
struct ReadJob {
  char* path;
  AsyncSpriteLoadRead callback;
  void* context;
};

// Runs on a worker. The callback is given the bytes to keep or free, and it is called even when
// the read fails, with null and size 0, so that the waiting load hears of it.
void RunRead(void* p) {
  auto* job = static_cast<ReadJob*>(p);
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadFile(job->path, &size);
  job->callback(bytes, bytes != nullptr ? size : 0, job->context);
  MemoryManager::Free(job->path);
  delete job;
}

void DeliverRead(uint8_t* bytes, int32_t size, void* context) {
  AsyncSpriteLoad_DeliverData(bytes, size, static_cast<int32_t>(reinterpret_cast<intptr_t>(context)));
}

// Packs the id into the pointer value itself, so a job's context needs no allocation and no
// freeing. ContextId reverses it.
void* IdContext(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
int32_t ContextId(void* p) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(p)); }

// ---- skeleton sprites: the atlas page images ----

void FreePageArrays(AsyncSpriteLoad* l) {
  // Walks pageSlots entries, so the count must never exceed what both pointer arrays hold. It is
  // reset to 0 at the end, which makes a second call walk nothing.
  for (int32_t i = 0; i < l->pageSlots; ++i) {
    MemoryManager::Free(l->pageImages[i]);
    MemoryManager::Free(l->pagePixels[i]);
  }
  MemoryManager::Free(l->pageImages);
  MemoryManager::Free(l->pageImageSizes);
  MemoryManager::Free(l->pagePixels);
  MemoryManager::Free(l->pageWidths);
  MemoryManager::Free(l->pageHeights);
  l->pageImages = l->pagePixels = nullptr;
  l->pageImageSizes = l->pageWidths = l->pageHeights = nullptr;
  l->pageSlots = 0;
}

// Returns null after reporting the shortage; the caller must test each array.
template <class T>
T* Slots(int32_t n) {
  const size_t bytes = sizeof(T) * static_cast<size_t>(n);
  auto* p = static_cast<T*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
  if (p == nullptr) MemoryManager::ReportOutOfMemory(bytes);
  return p;
}

// Makes five parallel arrays indexed by page. They are all made or all dropped, so a nonzero
// pageSlots means that every array exists.
bool MakePageArrays(AsyncSpriteLoad* l, int32_t n) {
  FreePageArrays(l);
  l->pageImages = Slots<uint8_t*>(n);
  l->pageImageSizes = Slots<int32_t>(n);
  l->pagePixels = Slots<uint8_t*>(n);
  l->pageWidths = Slots<int32_t>(n);
  l->pageHeights = Slots<int32_t>(n);
  l->pageSlots = n;
  if (l->pageImages != nullptr && l->pageImageSizes != nullptr && l->pagePixels != nullptr &&
      l->pageWidths != nullptr && l->pageHeights != nullptr)
    return true;
  // Freed entry by entry: only the arrays that were made.
  l->pageSlots = 0;
  FreePageArrays(l);
  return false;
}

// One context per page, tying a callback to its load by id and to its page by index. Null when out
// of memory; the caller then has to count the page off itself.
SkeletonPageContext* NewPageContext(int32_t id, int32_t index) {
  auto* c =
      static_cast<SkeletonPageContext*>(MemoryManager::Alloc(sizeof(SkeletonPageContext), __FILE__, __LINE__, false));
  if (c != nullptr) *c = SkeletonPageContext{id, index};
  return c;
}

// One read per page: a saved copy at once, an included file on a job (at
// once when no job starts), a file found nowhere counted as read.
void StartPageReads(AsyncSpriteLoad* l, int32_t count) {
  char** paths = l->pagePaths.load(std::memory_order_acquire);
  for (int32_t i = 0; i < count; ++i) {
    SkeletonPageContext* context = NewPageContext(l->requestId, i);
    if (context == nullptr) {
      // No read will be started for this page, so nothing else would lower the count, and the job
      // waiting for the reads would not see it reach zero.
      l->pending.fetch_sub(1, std::memory_order_acq_rel);
      continue;
    }
    const char* path = paths != nullptr ? paths[i] : nullptr;
    char resolved[kLoadSavePathSize];
    int32_t size = 0;
    if (path != nullptr && LoadSave_ResolveSavePath(resolved, path) == 0 && resolved[0] != '\0' &&
        LoadSave_FileExists(resolved)) {
      uint8_t* bytes = LoadSave_ReadFile(resolved, &size);
      SkeletonSprite_OnPageImageRead(bytes, bytes != nullptr ? size : 0, context);
    } else if (path != nullptr && LoadSave_ResolveReadPath(resolved, path) == 0 && resolved[0] != '\0' &&
               LoadSave_FileExists(resolved)) {
      // Once the job is accepted the context belongs to its callback. When it is refused the
      // callback has not run, so the same context is used for the direct read below.
      if (AsyncSpriteLoad_ReadOnJob(resolved, &SkeletonSprite_OnPageImageRead, context)) continue;
      uint8_t* bytes = LoadSave_ReadFile(resolved, &size);
      SkeletonSprite_OnPageImageRead(bytes, bytes != nullptr ? size : 0, context);
    } else {
      SkeletonSprite_OnPageImageRead(nullptr, 0, context);
    }
  }
}

void PageImagesJob(void* p) { SkeletonSprite_PageImagesJob(ContextId(p)); }

// A page decode's completion: the page's pixels stored, then one fewer to wait for.
void PageDecoded(uint8_t* pixels, int32_t w, int32_t h, uint64_t user) {
  auto* context = reinterpret_cast<SkeletonPageContext*>(static_cast<uintptr_t>(user));
  // Copied out first, because the context is handed on in the next call and is not touched after
  // it.
  const int32_t id = context->requestId;
  SkeletonSprite_OnPageDecoded(pixels, w, h, context);
  const AsyncSpriteLoadHold hold(id);
  if (hold.get() != nullptr) {
    // Lowered only after the pixels are stored: PageDecodesJob goes on as soon as it sees zero and
    // expects the pages to be in place.
    hold.get()->pending.fetch_sub(1, std::memory_order_acq_rel);
    hold.get()->decodesRunning.fetch_sub(1, std::memory_order_acq_rel);
  }
}

// Waits without blocking its worker: while decodes are outstanding it
// submits itself again.
void PageDecodesJob(void* p) {
  const int32_t id = ContextId(p);
  {
    const AsyncSpriteLoadHold hold(id);
    if (hold.get() == nullptr) return;
    if (hold.get()->pending.load(std::memory_order_acquire) > 0) {
      // The load is looked up afresh on each run, so one that has gone ends the chain at the test
      // above. If the job cannot be submitted again, nobody would be left to watch the count, and
      // the load fails instead.
      if (g_pJobManager != nullptr && g_pJobManager->Submit(PageDecodesJob, p, -1, nullptr, 0, false) >= 0) return;
      hold.get()->state.store(ASL_DECODE_FAILED, std::memory_order_release);
      return;
    }
  }
  SkeletonSprite_PagesDecoded(id);
}

// Each page image with a known signature decoded on a job.
int32_t StartPageDecodes(AsyncSpriteLoad* l) {
  // The extra one keeps the count above zero while pages are still being submitted. With 3 pages,
  // one of them of unknown signature, it starts at 4, drops to 3 for the skipped page and to 2
  // after the loop, and the two completions bring it to 0.
  l->pending.store(l->pageSlots + 1, std::memory_order_release);  // +1 until all are submitted
  for (int32_t i = 0; i < l->pageSlots; ++i) {
    const uint8_t* bytes = l->pageImages[i];
    const int32_t size = l->pageImageSizes[i];
    const char* kind = nullptr;
    const DecodeStart decode = bytes != nullptr && size >= 4 ? DecoderBySignature(bytes, &kind) : nullptr;
    SkeletonPageContext* context = decode != nullptr ? NewPageContext(l->requestId, i) : nullptr;
    // Counted before the submit: the decode may finish before it returns.
    l->decodesRunning.fetch_add(1, std::memory_order_acq_rel);
    if (context != nullptr && decode(bytes, static_cast<uint32_t>(size), &PageDecoded,
                                     static_cast<uint64_t>(reinterpret_cast<uintptr_t>(context)), 0xFFFFFFFFu))
      continue;
    // Reached when the page has no image, no known signature, no context or no started decode.
    // Both counts are taken back here because PageDecoded will not run for this page.
    l->decodesRunning.fetch_sub(1, std::memory_order_acq_rel);
    MemoryManager::Free(context);
    l->pending.fetch_sub(1, std::memory_order_acq_rel);
  }
  l->pending.fetch_sub(1, std::memory_order_acq_rel);
  SetState(l, ASL_DECODING);
  if (g_pJobManager != nullptr &&
      g_pJobManager->Submit(PageDecodesJob, IdContext(l->requestId), -1, nullptr, 0, false) >= 0)
    return ASL_DECODING;
  return ASL_DECODE_FAILED;
}

// The skeleton's finish: page textures, then the sprite takes the record.
int32_t BuildSkeleton(CSprite* sprite, AsyncSpriteLoad* l) {
  SkeletonSprite_FinishPages(l->requestId);
  // An incomplete record leaves the sprite as it was.
  if (!SkeletonSprite_IsComplete(l->target)) return ASL_BUILD_FAILED;
  const char* name = sprite->m_name;
  const int32_t index = sprite->m_index;
  sprite->Clear();
  sprite->m_name = name;
  sprite->m_index = index;
  sprite->TakeSkeleton(l->target);
  // The sprite has the record now; clearing the pointer stops AsyncSpriteLoad_Destroy from
  // releasing it.
  l->target = nullptr;
  l->done = 1;
  return ASL_SUCCESS;
}

// The download's completion, on the main thread in the asynchronous pass:
// the load posts its own event.
int32_t OnHttpData(AsyncRequest* request, void* context, int32_t*) {
  // Copied out of the context, which the request owns and FreeContext deletes.
  const int32_t id = *static_cast<const int32_t*>(context);
  const bool complete = Download_Complete(request);
  {
    TextureLoadManager::Lock lock;
    AsyncSpriteLoad* l = g_TextureLoadManager != nullptr ? g_TextureLoadManager->FindSpriteLoad(id) : nullptr;
    if (l == nullptr) return 0;
    // Stored before the data is delivered, so that the event reports the real status on failure
    // too.
    l->httpStatus = request->httpStatus;
  }
  uint8_t* bytes = nullptr;
  int32_t size = 0;
  // Anything but a complete download with status 200 and a body leaves the bytes null, which
  // AsyncSpriteLoad_DeliverData turns into a read failure. The body is copied because the load
  // keeps its bytes, while the buffer belongs to the request.
  if (complete && request->httpStatus == 200 && request->resultBuffer != nullptr && request->bufferSize > 0) {
    size = request->bufferSize;
    bytes = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
    if (bytes != nullptr) memcpy(bytes, request->resultBuffer, static_cast<size_t>(size));
  }
  AsyncSpriteLoad_DeliverData(bytes, bytes != nullptr ? size : 0, id);
  return 0;
}

void FreeContext(AsyncRequest* request) {
  delete static_cast<int32_t*>(request->userData);
  request->userData = nullptr;
}

}  // namespace

// Texture index of the sprite's first frame. Page entries take precedence over the plain texture
// list, and -1 stands for no such sprite, one that is not a bitmap, or one without a first image.
int32_t AsyncSpriteLoad_FirstTexture(int32_t index) {
  const CSprite* sprite = Sprite_Get(index);
  if (sprite == nullptr || sprite->m_type != kSpriteBitmap) return -1;
  if (sprite->m_entries != nullptr)
    return sprite->m_entryCount > 0 && sprite->m_entries[0] != nullptr ? sprite->m_entries[0]->texturePage : -1;
  return sprite->m_textureCount > 0 ? sprite->m_textures[0] : -1;
}

bool AsyncSpriteLoad_StartDownload(const char* url, int32_t requestId) {
  // The id lives on the heap until the request ends. FreeContext deletes it for a started
  // download, and the line below does so when none started.
  auto* context = new int32_t(requestId);
  if (Download_Start(url, OnHttpData, FreeContext, context) >= 0) return true;
  delete context;
  return false;
}

int32_t AsyncSpriteLoad_Download(const char* url, int32_t sprite, int32_t frameCount, int32_t xOrigin, int32_t yOrigin,
                                 bool prefetch) {
  TextureLoadManager* manager = g_TextureLoadManager;
  if (manager == nullptr || url == nullptr) return -1;
  auto* load = AsyncSpriteLoad_Init(new AsyncSpriteLoad(), url, sprite, frameCount, xOrigin, yOrigin, prefetch);
  const int32_t id = load->requestId;
  // Moves the new load to the waiting state and registers it. This has to come before the download
  // starts, since data is accepted only for a registered load that is waiting.
  AsyncSpriteLoad_Process(manager, load);
  // A download that cannot start is delivered as empty data, so the caller still gets an id and
  // learns of the failure through the event.
  if (!AsyncSpriteLoad_StartDownload(url, id)) AsyncSpriteLoad_DeliverData(nullptr, 0, id);
  return id;
}

// Fills in a load the caller has allocated and returns the same pointer. The file name is copied,
// because the event needs it long after the call, and a negative frame count becomes 0.
AsyncSpriteLoad* AsyncSpriteLoad_Init(AsyncSpriteLoad* l, const char* fileName, int32_t sprite, int32_t frameCount,
                                      int32_t xOrigin, int32_t yOrigin, bool prefetch) {
  l->requestId = TextureLoad_NextId(s_SpriteLoadIds);
  l->spriteIndex = sprite;
  l->frameCount = frameCount > 0 ? frameCount : 0;
  l->xOrigin = xOrigin;
  l->yOrigin = yOrigin;
  l->decodeOnJobs = prefetch ? 1 : 0;
  l->fileName = fileName != nullptr ? MemoryManager::StrDup(fileName) : nullptr;
  // Stays 200 for loads that involve no download; OnHttpData replaces it with the real status.
  l->httpStatus = 200;
  l->taskToken.store(-1);
  SetState(l, ASL_NEW);
  return l;
}

// Does one step for the current state and returns at once, so it has to be called repeatedly.
// Waiting, reading and decoding are left by jobs and callbacks, not here. It returns true only for
// a load that has succeeded or been cancelled.
bool AsyncSpriteLoad_Process(TextureLoadManager* manager, AsyncSpriteLoad* l) {
  switch (l->state.load(std::memory_order_acquire)) {
    case ASL_NEW:
      SetState(l, ASL_WAITING);
      manager->AddSpriteLoad(l);
      return false;
    case ASL_READ_IMAGES: {
      if (Cancelled(l)) return false;
      const int32_t count = l->pageCount.load(std::memory_order_acquire);
      if (l->target == nullptr || count <= 0) {
        SetState(l, ASL_NOTHING_TO_LOAD);
        return false;
      }
      if (!MakePageArrays(l, count)) {
        SetState(l, ASL_READ_FAILED);
        return false;
      }
      // Set before the reads start, because some of them complete inside StartPageReads.
      l->pending.store(count, std::memory_order_release);
      StartPageReads(l, count);
      SetState(l, ASL_READING);
      if (g_pJobManager == nullptr ||
          g_pJobManager->Submit(PageImagesJob, IdContext(l->requestId), -1, nullptr, 0, false) < 0)
        SetState(l, ASL_READ_FAILED);
      return false;
    }
    case ASL_DECODE_IMAGES:
      if (Cancelled(l)) return false;
      if (l->target == nullptr || l->pageSlots <= 0) {
        SetState(l, ASL_NOTHING_TO_LOAD);
        return false;
      }
      SetState(l, StartPageDecodes(l));
      return false;
    case ASL_BUILD: {
      if (Cancelled(l)) return false;
      CSprite* sprite = Sprite_Get(l->spriteIndex);
      // The sprite was deleted while its images loaded. Unless the load is cancelled too, this is
      // reported as -3.
      if (sprite == nullptr) {
        SetState(l, ASL_NOTHING_TO_LOAD);
        return false;
      }
      // A target record marks a skeleton load; any other load is a strip.
      const int32_t next = l->target != nullptr ? BuildSkeleton(sprite, l) : BuildStrip(sprite, l);
      // The instances drawn or masked with it redo their shape.
      if (next == ASL_SUCCESS) Sprite_NotifyChanged(l->spriteIndex);
      SetState(l, next);
      return false;
    }
    case ASL_SUCCESS:
      PostEvent(l, 0);
      l->done = 1;
      SetState(l, ASL_FINISHED);
      return true;
    case ASL_CANCELLED_WITH_EVENT:
      PostEvent(l, -2);
      SetState(l, ASL_FINISHED);
      return true;
    case ASL_CANCELLED: SetState(l, ASL_FINISHED); return true;
    case ASL_NOTHING_TO_LOAD:
    case ASL_READ_FAILED:
    case ASL_DECODE_FAILED:
    case ASL_BUILD_FAILED:
      // A deleted sprite hears of no failure either.
      if (Cancelled(l)) return false;
      // Nothing to load is -3; a file that could not be read, decoded or
      // built is -4 ("could not be loaded"), whichever step failed.
      PostEvent(l, l->state.load() == ASL_NOTHING_TO_LOAD ? -3 : -4);
      SetState(l, ASL_FAILED);
      return false;
    case ASL_FAILED: SetState(l, ASL_FINISHED); return false;
    default: return false;  // waiting for job threads, or finished
  }
}

// Frees what the load still owns. Whatever the sprite or texture took was either cleared from the
// load or is covered by done. AsyncSpriteLoad_Busy must be false beforehand, because holders and
// page decodes use the load directly.
void AsyncSpriteLoad_Destroy(AsyncSpriteLoad* l) {
  MemoryManager::Free(l->fileName);
  l->fileName = nullptr;
  MemoryManager::Free(l->pixels.exchange(nullptr));
  if (l->done == 0) {
    uint8_t* bytes = l->fileData.exchange(nullptr);
    // A strip decode still reads these bytes, so they are parked under the request id and freed
    // when that decode reports.
    if (l->decoding.load(std::memory_order_acquire) != 0 && bytes != nullptr) {
      const std::lock_guard<std::mutex> guard(s_OrphanLock);
      s_OrphanBytes.emplace_back(l->requestId, bytes);
      bytes = nullptr;
    }
    MemoryManager::Free(bytes);
    FreeEntries(l);
  }
  MemoryManager::Free(l->directory);
  l->directory = nullptr;
  MemoryManager::Free(l->atlasBytes.exchange(nullptr));
  MemoryManager::Free(l->jsonBytes.exchange(nullptr));
  FreePageArrays(l);
  char** paths = l->pagePaths.exchange(nullptr);
  // The count is taken together with the paths, as it tells how many strings the array holds.
  const int32_t count = l->pageCount.exchange(0);
  for (int32_t i = 0; paths != nullptr && i < count; ++i) MemoryManager::Free(paths[i]);
  MemoryManager::Free(paths);
  MemoryManager::Free(l->pages.exchange(nullptr));
  if (l->target != nullptr) {
    SkeletonSprite_Release(l->target);
    l->target = nullptr;
  }
}

// Takes ownership of the bytes in every case: they are stored in the load, or freed when the load
// is gone, is no longer waiting, or got nothing. Null or an empty size is the way callers report a
// failed read.
void AsyncSpriteLoad_DeliverData(uint8_t* bytes, int32_t size, int32_t requestId) {
  const char* kind = nullptr;
  DecodeStart decode = nullptr;
  {
    TextureLoadManager::Lock lock;
    AsyncSpriteLoad* l = g_TextureLoadManager != nullptr ? g_TextureLoadManager->FindSpriteLoad(requestId) : nullptr;
    if (l == nullptr || l->state.load(std::memory_order_acquire) != ASL_WAITING) {
      MemoryManager::Free(bytes);
      return;
    }
    if (bytes == nullptr || size <= 0) {
      MemoryManager::Free(bytes);
      SetState(l, ASL_READ_FAILED);
      return;
    }
    // The bytes stay the load's: the job reads them, and the load is freed
    // only after the job has reported.
    l->fileData.store(bytes, std::memory_order_release);
    l->fileSize.store(size, std::memory_order_release);
    // Files too short for a signature, and unknown ones, never reach a decoder.
    decode = size >= 4 ? DecoderBySignature(bytes, &kind) : nullptr;
    if (decode == nullptr) {
      SetState(l, ASL_DECODE_FAILED);
      return;
    }
  }
  // Submitted without the lock: a job run at once takes it in its completion.
  {
    // The load may have been destroyed or moved on since the first block. The decoding flag is set
    // under the lock and before the submit, so that a later destroy parks the bytes instead of
    // freeing them under the decoder.
    TextureLoadManager::Lock lock;
    AsyncSpriteLoad* l = g_TextureLoadManager != nullptr ? g_TextureLoadManager->FindSpriteLoad(requestId) : nullptr;
    if (l == nullptr || l->state.load(std::memory_order_acquire) != ASL_WAITING) return;
    l->decoding.store(1, std::memory_order_release);
  }
  if (decode(bytes, static_cast<uint32_t>(size), &CropFramesDone, static_cast<uint64_t>(requestId), 0xFFFFFFFFu))
    return;
  ErrorConsole->Output("sprite_add_ext() - couldn't decompress %s\n", kind);
  TextureLoadManager::Lock lock;
  AsyncSpriteLoad* l = g_TextureLoadManager != nullptr ? g_TextureLoadManager->FindSpriteLoad(requestId) : nullptr;
  if (l == nullptr) {
    // Destroyed between the flag and this point, so its bytes were parked. No decode started,
    // hence no completion will free them.
    FreeOrphanBytes(requestId);
    return;
  }
  l->decoding.store(0, std::memory_order_release);
  if (l->state.load(std::memory_order_acquire) == ASL_WAITING) SetState(l, ASL_DECODE_FAILED);
}

// False means that no read was started and nothing will be delivered; the caller has to deal with
// the load itself.
bool AsyncSpriteLoad_ReadFileOnJob(const char* path, int32_t requestId) {
  return AsyncSpriteLoad_ReadOnJob(path, &DeliverRead, IdContext(requestId));
}

// The path is copied, so the caller may pass a local buffer, as StartPageReads does. On false the
// callback has not run and the context still belongs to the caller.
bool AsyncSpriteLoad_ReadOnJob(const char* path, AsyncSpriteLoadRead callback, void* context) {
  if (g_pJobManager == nullptr || path == nullptr || callback == nullptr) return false;
  auto* job = new ReadJob{MemoryManager::StrDup(path), callback, context};
  if (g_pJobManager->Submit(RunRead, job, -1, nullptr, 0, false) >= 0) return true;
  MemoryManager::Free(job->path);
  delete job;
  return false;
}

// Finds the load and counts the holder under one lock. Every non-null result needs one
// AsyncSpriteLoad_Release, or the load stays busy for ever.
AsyncSpriteLoad* AsyncSpriteLoad_Hold(int32_t requestId) {
  TextureLoadManager::Lock lock;
  AsyncSpriteLoad* l = g_TextureLoadManager != nullptr ? g_TextureLoadManager->FindSpriteLoad(requestId) : nullptr;
  if (l != nullptr) l->holders.fetch_add(1, std::memory_order_acq_rel);
  return l;
}

void AsyncSpriteLoad_Release(AsyncSpriteLoad* l) {
  if (l != nullptr) l->holders.fetch_sub(1, std::memory_order_acq_rel);
}

// True while the load must not be destroyed. The last test covers PageDecodesJob, which holds the
// load only during each run and lets go between them.
bool AsyncSpriteLoad_Busy(const AsyncSpriteLoad* l) {
  // A failed wait can end the load while its page decodes still read it.
  return l->holders.load(std::memory_order_acquire) > 0 || l->decodesRunning.load(std::memory_order_acquire) > 0 ||
         (l->target != nullptr && l->state.load(std::memory_order_acquire) == ASL_DECODING);
}

// Cuts a strip of RGBA pixels into equal frames and trims each to its visible pixels. The caller
// owns the array and each entry; null means bad sizes or no memory. The box receives left, right,
// top, bottom in frame coordinates, edges included, over all frames together.
TexturePageEntry** AsyncSpriteLoad_CropFrames(const uint8_t* rgba, int32_t width, int32_t height, int32_t frames,
                                              float* bbox) {
  bbox[0] = bbox[1] = bbox[2] = bbox[3] = 0.0f;
  // Entries hold 16-bit sizes; each frame at least one column wide.
  if (rgba == nullptr || frames <= 0 || frames > width || width > 32767 || height < 1 || height > 32767) return nullptr;
  auto** entries = static_cast<TexturePageEntry**>(
      MemoryManager::Alloc(sizeof(TexturePageEntry*) * static_cast<size_t>(frames), __FILE__, __LINE__, true));
  if (entries == nullptr) return nullptr;
  const int32_t fw = width / frames;
  // Starts inverted, so the first visible pixel sets every edge; right stays -1 when no frame
  // shows anything.
  int32_t left = fw, right = -1, top = height, bottom = -1;
  for (int32_t k = 0; k < frames; ++k) {
    int32_t minX = width, maxX = -1, minY = height, maxY = -1;
    for (int32_t y = 0; y < height; ++y) {
      // Start of this frame's part of row y, at 4 bytes a pixel. With a width of 8, two frames, y
      // = 1 and k = 1 it is (8 + 4) * 4 = byte 48.
      const uint8_t* row = rgba + (static_cast<size_t>(y) * static_cast<size_t>(width) + k * fw) * 4;
      for (int32_t x = 0; x < fw; ++x) {
        // The fourth byte is alpha; only fully transparent pixels are trimmed.
        if (row[x * 4 + 3] == 0) continue;
        minX = std::min(minX, k * fw + x), maxX = std::max(maxX, k * fw + x);
        // Rows are visited downwards, so the latest visible row is already the largest.
        minY = std::min(minY, y), maxY = y;
      }
    }
    auto* e = static_cast<TexturePageEntry*>(MemoryManager::Alloc(sizeof(TexturePageEntry), __FILE__, __LINE__, true));
    if (e == nullptr) {
      // Only the entries before k have been made at this point.
      for (int32_t i = 0; i < k; ++i) MemoryManager::Free(entries[i]);
      MemoryManager::Free(entries);
      return nullptr;
    }
    // The full frame size is kept beside the trimmed one, so trimming does not change where the
    // image is drawn.
    const auto w16 = static_cast<int16_t>(fw), h16 = static_cast<int16_t>(height);
    if (maxX < 0) {
      // Nothing visible: an empty image at the frame's corner, drawing nothing.
      *e = TexturePageEntry{static_cast<int16_t>(k * fw), 0, 0, 0, 0, 0, 0, 0, w16, h16, -1};
    } else {
      // Edges are inclusive, hence the + 1. In an 8 by 4 strip of two frames, visible columns 5 to
      // 6 and rows 1 to 2 of the second frame give position 5, 1, size 2 by 2 and offset 1, 1
      // within a frame of 4 by 4.
      const auto cw = static_cast<int16_t>(maxX - minX + 1), ch = static_cast<int16_t>(maxY - minY + 1);
      *e = TexturePageEntry{static_cast<int16_t>(minX),
                            static_cast<int16_t>(minY),
                            cw,
                            ch,
                            static_cast<int16_t>(minX - k * fw),
                            static_cast<int16_t>(minY),
                            cw,
                            ch,
                            w16,
                            h16,
                            -1};
      left = std::min(left, minX - k * fw), right = std::max(right, maxX - k * fw);
      top = std::min(top, minY), bottom = std::max(bottom, maxY);
    }
    entries[k] = e;
  }
  // With no visible pixel in the strip the box keeps the zeros set at the start.
  if (right >= 0) {
    bbox[0] = static_cast<float>(left);
    bbox[1] = static_cast<float>(right);
    bbox[2] = static_cast<float>(top);
    bbox[3] = static_cast<float>(bottom);
  }
  return entries;
}
