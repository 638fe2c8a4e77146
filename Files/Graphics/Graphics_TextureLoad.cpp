/*
 * Brings textures from file to device texture for single textures, whole groups and sprite loads.
 * A texture request is a state machine driven by ProcessTextureRequest: a synchronous one runs to
 * its end in one call, an asynchronous one waits in a list and takes one step per Update.
 * Asynchronous reads and decode jobs report to OnFileRead and OnImageDecoded, which find the
 * request by id under the manager's lock and move its state on. A group request starts requests
 * for its textures, then watches the group's flags, which finished texture requests refresh.
 */
#include "Files/Graphics/Graphics_TextureLoad.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_SpriteLoad.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Image/Image_Decode.h"
#include "Host/Clock/Clock.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

TextureLoadManager* g_TextureLoadManager = nullptr;
int32_t g_TextureDebugLevel = 0;

namespace {

std::atomic<int32_t> s_TextureRequestIds{0};
std::atomic<int32_t> s_GroupRequestIds{0};

// Texture request states.
enum : int32_t {
  // An asynchronous prefetch in a format with a decoder of its own goes 0, 1, 2, 3, 4, 6, 8, 10.
  // Without prefetch it goes 0, 1, 2, 5, 8, 10 and decodes on the main thread. State 2 is left out
  // when the bytes are at hand without an asynchronous read.
  TR_NEW = 0,
  TR_READ = 1,
  TR_READING = 2,
  TR_CHOOSE_DECODER = 3,
  TR_DECODING = 4,
  TR_DECODE_HERE = 5,
  TR_DECODED = 6,
  TR_PREFETCH = 7,
  TR_DONE = 8,
  TR_CANCELLED = 9,
  TR_FINISHED = 10,
  TR_NO_TEXTURE = 11,
  TR_READ_FAILED = 12,
  TR_DECODE_FAILED = 13,
  TR_FAILED = 14,
};

// Group request states.
enum : int32_t {
  // A group that loads goes 0, 1, 2, 4; states 3, 5 and 6 go on to 4 as well.
  GR_START = 0,
  GR_WAITING = 1,
  GR_LOADED = 2,
  GR_CANCELLED = 3,
  GR_FINISHED = 4,
  GR_INVALID = 5,
  GR_FAILED = 6,
};

constexpr int32_t kFileNameSize = 260;

// A borrowed device texture is lent while the texture's own loads, so it doesn't count as loaded.
bool OwnTexture(const CTexture* t) { return t->gpuObject != nullptr && t->borrowed == 0; }

// The release here pairs with the acquire in StateOf: data and sizes stored before the state are
// visible to a thread that sees the new state. So the state has to be written last.
void SetState(TextureLoadRequest* r, int32_t state) { r->state.store(state, std::memory_order_release); }
int32_t StateOf(const TextureLoadRequest* r) { return r->state.load(std::memory_order_acquire); }

// The exchange leaves nulls behind, so a cancelled request that comes here again through
// FreeRequest doesn't free the same block twice.
void FreeData(TextureLoadRequest* r) {
  MemoryManager::Free(r->fileData.exchange(nullptr));
  MemoryManager::Free(r->pixels.exchange(nullptr));
  r->fileSize.store(0);
}

// Not for a request in TR_DECODING, as its decode job still reads fileData.
void FreeRequest(TextureLoadRequest* r) {
  FreeData(r);
  MemoryManager::Free(r->fileName);
  delete r;
}

TextureLoadRequest* NewTextureRequest(int32_t textureId, bool prefetch) {
  auto* r = new TextureLoadRequest();
  r->id = TextureLoad_NextId(s_TextureRequestIds);
  r->textureId = textureId;
  r->prefetch = prefetch ? 1 : 0;
  return r;
}

GroupLoadRequest* NewGroupRequest(int32_t group, bool prefetch) {
  auto* r = new GroupLoadRequest();
  r->id = TextureLoad_NextId(s_GroupRequestIds);
  r->group = group;
  r->prefetch = prefetch ? 1 : 0;
  return r;
}

void UpdateGroupOf(const TextureLoadRequest* r) {
  if (r->texture != nullptr) TextureGroup_UpdateState(r->texture->textureGroup);
}

// Whatever a state checks before its own work; true when it moved the request on.
bool PreChecks(TextureLoadRequest* r, bool decoded) {
  // Cancelling just sets a flag. It takes effect here, at the next step, so a read or decode
  // already running is left to finish.
  if (r->cancelled != 0) {
    FreeData(r);
    SetState(r, TR_CANCELLED);
    return true;
  }
  if (r->texture == nullptr) {
    SetState(r, TR_NO_TEXTURE);
    return true;
  }
  // Another request may have loaded the texture meanwhile; the data is then dropped instead of
  // replacing it. After a job's decode the prefetch step is left out.
  if (OwnTexture(r->texture)) {
    FreeData(r);
    SetState(r, r->prefetch != 0 && !decoded ? TR_PREFETCH : TR_DONE);
    return true;
  }
  return false;
}

void MarkReadFailed(TextureLoadRequest* r) {
  if (r->texture != nullptr) r->texture->loadFailure = -1;
  SetState(r, TR_READ_FAILED);
}

// Takes over data in every case: it is stored in the request or freed. Just an asynchronous
// prefetch goes on to a decode job; a synchronous request has to end within its call and can't
// wait for one, so it decodes on the main thread.
void TakeImmediateData(TextureLoadRequest* r, uint8_t* data, int32_t size, bool asynchronous) {
  if (data == nullptr || size <= 0) {
    MemoryManager::Free(data);
    MarkReadFailed(r);
    return;
  }
  r->fileData.store(data);
  r->fileSize.store(size);
  SetState(r, asynchronous && r->prefetch != 0 ? TR_CHOOSE_DECODER : TR_DECODE_HERE);
}

// The file name of the request's texture; for a texture given as a buffer the
// buffer's bytes become the file data and the result is null.
char* FileNameOf(TextureLoadRequest* r, uint8_t** bufferData, int32_t* bufferSize) {
  char name[kFileNameSize];
  const CTexture* t = r->texture;
  const TextureGroup* g = TextureGroup_Get(t->textureGroup);
  if (g != nullptr && g->kind == kTextureGroupAdded) {
    for (size_t i = 0; i < g->textures.size(); ++i) {
      if (g->textures[i] != r->textureId) continue;
      if (g->fileNames != nullptr && g->fileNames[i] != nullptr) return MemoryManager::StrDup(g->fileNames[i]);
      const IBuffer* b = g->buffers != nullptr ? g->buffers[i] : nullptr;
      if (b != nullptr && b->size > 0) {
        // The request later frees its file data or gives it to the device texture, so it needs a
        // copy apart from the buffer's own bytes.
        auto* copy =
            static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(b->size), __FILE__, __LINE__, true));
        if (copy != nullptr) memcpy(copy, b->data, static_cast<size_t>(b->size));
        *bufferData = copy;
        *bufferSize = copy != nullptr ? b->size : 0;
      }
      return nullptr;
    }
    return nullptr;
  }
  if (g != nullptr) {
    const char* ext = g->extension != nullptr ? g->extension : "";
    if (g->directory != nullptr && g->directory[0] != '\0') {
      // A group "level" in folder "tex" with extension ".png" and file index 2 gives
      // "tex/level_2.png"; without a folder it is "level_2.png". Longer names are cut to 259
      // characters.
      snprintf(name, sizeof name, "%s/%s_%d%s", g->directory, g->name, t->fileIndex, ext);
    } else {
      snprintf(name, sizeof name, "%s_%d%s", g->name, t->fileIndex, ext);
    }
  } else {
    snprintf(name, sizeof name, "texture_%d.qvtex", t->pageNumber);
  }
  return MemoryManager::StrDup(name);
}

// The context carries the request's id instead of a pointer, so a request freed before the read
// ends is simply not found. The bytes are copied into a MemoryManager block, which the request can
// keep and later free.
void FileReadCallback(void* data, int32_t size, void* context) {
  const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(context));
  uint8_t* copy = nullptr;
  if (data != nullptr && size > 0) {
    copy = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
    if (copy != nullptr) memcpy(copy, data, static_cast<size_t>(size));
  }
  TextureLoadManager::OnFileRead(copy, copy != nullptr ? size : 0, id);
}

// A buffer of an added group comes first, then a file in the save location, then the normal read.
// A saved file therefore wins over one of the same name elsewhere, and it is read at once even for
// an asynchronous request.
void StartRead(TextureLoadRequest* r, bool asynchronous) {
  uint8_t* bufferData = nullptr;
  int32_t bufferSize = 0;
  r->fileName = FileNameOf(r, &bufferData, &bufferSize);
  if (r->fileName == nullptr) {
    TakeImmediateData(r, bufferData, bufferSize, asynchronous);
    return;
  }
  char path[kLoadSavePathSize];
  int32_t size = 0;
  if (LoadSave_ResolveSavePath(path, r->fileName) == 0 && path[0] != '\0' && LoadSave_FileExists(path)) {
    uint8_t* data = LoadSave_ReadFile(path, &size);
    TakeImmediateData(r, data, size, asynchronous);
    return;
  }
  if (asynchronous) {
    // The state goes first and under the lock: the read may finish before
    // the call returns, and its callback waits for the lock.
    TextureLoadManager::Lock lock;
    SetState(r, TR_READING);
    if (!LoadSave_ReadFileAsync(r->fileName, FileReadCallback, reinterpret_cast<void*>(static_cast<intptr_t>(r->id))))
      MarkReadFailed(r);
    return;
  }
  LoadSave_ResolveReadPath(path, r->fileName);
  uint8_t* data = path[0] != '\0' ? LoadSave_ReadFile(path, &size) : nullptr;
  TakeImmediateData(r, data, size, asynchronous);
}

// The data is borrowed from the request, which must outlive the job; requestId leads back to it.
struct DecodeJob {
  const uint8_t* data;
  uint32_t size;
  uint8_t flag;
  ImageDecoder decoder;
  void (*callback)(uint8_t* pixels, int32_t width, int32_t height, int32_t requestId);
  int32_t requestId;
};

void RunDecodeJob(void* p) {
  auto* job = static_cast<DecodeJob*>(p);
  int32_t w = 0, h = 0;
  uint8_t* pixels = job->decoder(job->data, job->size, &w, &h);
  // Called even when the decoder gave null: otherwise the request would stay in TR_DECODING and
  // Reset would wait for it without end.
  job->callback(pixels, w, h, job->requestId);
  delete job;
}

void ChooseDecoder(TextureLoadRequest* r) {
  const uint8_t* data = r->fileData.load();
  const int32_t size = r->fileSize.load();
  if (data == nullptr) {
    MarkReadFailed(r);
    return;
  }
  // An unknown format or a missing job manager isn't a failure: the main thread decodes the file
  // instead.
  const ImageDecoder decoder = TextureLoad_DecoderFor(data, size);
  if (decoder == nullptr || g_pJobManager == nullptr) {
    SetState(r, TR_DECODE_HERE);
    return;
  }
  auto* job = new DecodeJob{data, static_cast<uint32_t>(size), 1, decoder, &TextureLoadManager::OnImageDecoded, r->id};
  // Held across Submit, so a job that finishes at once waits in OnImageDecoded until this function
  // is done with the state.
  TextureLoadManager::Lock lock;
  SetState(r, TR_DECODING);
  if (g_pJobManager->Submit(RunDecodeJob, job, -1, nullptr, 0, false) < 0) {
    delete job;
    SetState(r, TR_DECODE_HERE);
  }
}

// The header decode on the main thread; the device texture keeps the file.
void DecodeHere(TextureLoadRequest* r, bool decoded) {
  uint8_t* data = r->fileData.load();
  const int32_t size = r->fileSize.load();
  if (data == nullptr) {
    MarkReadFailed(r);
    return;
  }
  if (g_TextureDebugLevel > 0) ErrorConsole->Output("Loaded texture - %s - %d(%08x)\n", r->fileName, size, size);
  TextureInfo info;
  DeviceTexture* dt = Graphics::DecodeTextureImage(data, size, &info, false);
  // From here the block belongs to the device texture (sourceOwned) or is freed below; left in the
  // request it would be freed a second time.
  r->fileData.store(nullptr);
  CTexture* t = r->texture;
  if (dt != nullptr) {
    dt->sourceOwned = true;
    dt->textureId = r->textureId;
    t->gpuObject = dt;
    t->borrowed = 0;
    t->width = static_cast<int16_t>(info.width);
    t->height = static_cast<int16_t>(info.height);
    t->textureWidth = static_cast<uint16_t>(info.width);
    t->textureHeight = static_cast<uint16_t>(info.height);
    // Pixels times the reciprocal give texture coordinates: a width of 512 gives 1/512, so pixel
    // 128 lies at 0.25. A size of 0 divides by 1 instead.
    t->reciprocalWidth = 1.0f / static_cast<float>(info.width > 0 ? info.width : 1);
    t->reciprocalHeight = 1.0f / static_cast<float>(info.height > 0 ? info.height : 1);
  } else {
    MemoryManager::Free(data);
  }
  // Pixels from a decode job go straight to SetupD3DTexture, so no TR_PREFETCH step follows them;
  // a file decoded without a job gets that step when the request prefetches.
  uint8_t* pixels = r->pixels.exchange(nullptr);
  if (decoded && dt != nullptr && pixels != nullptr) {
    Graphics::SetupD3DTexture(dt, TextureLoad_MipMode(), pixels, r->width.load(), r->height.load());
  }
  MemoryManager::Free(pixels);
  SetState(r, !decoded && r->prefetch != 0 ? TR_PREFETCH : TR_DONE);
}

bool RequestPendingHook(int32_t textureId, bool wholeGroup) {
  TextureLoadManager* m = g_TextureLoadManager;
  if (m == nullptr) return false;
  if (!wholeGroup) return m->FindPendingTextureRequest(textureId) != -1;
  if (textureId < 0 || textureId >= g_Textures.count()) return false;
  return m->FindPendingGroupRequest(g_Textures.entries[static_cast<size_t>(textureId)].textureGroup, false) != -1;
}

void RequestLoadHook(int32_t textureId, bool wholeGroup, bool synchronous) {
  TextureLoadManager* m = g_TextureLoadManager;
  if (m == nullptr || textureId < 0 || textureId >= g_Textures.count()) return;
  if (!wholeGroup) {
    m->RequestTexture(textureId, true, !synchronous);
    return;
  }
  // Made directly, without the checks and console messages of LoadGroup. A synchronous request
  // never enters the list, so it is deleted here.
  GroupLoadRequest* r = NewGroupRequest(g_Textures.entries[static_cast<size_t>(textureId)].textureGroup, true);
  m->ProcessGroupRequest(r, !synchronous);
  if (synchronous) delete r;
}

// Leaves loaded untouched when it returns false, so the caller sets a default first, as
// GR_Texture_GetPageForDraw does.
bool DynamicGroupHook(int32_t group, bool* loaded) {
  const TextureGroup* g = TextureGroup_Get(group);
  if (g == nullptr || g->kind != kTextureGroupDynamic) return false;
  *loaded = g->loaded != 0;
  return true;
}

// The function may change a node but not remove or delete it, because next is read after the call.
template <class Node, class Fn>
void ForEach(RequestList<Node>& list, Fn fn) {
  for (Node* n = list.head; n != nullptr; n = n->next) fn(n);
}

bool GroupLists(const TextureGroup* g, int32_t textureId) {
  if (g == nullptr) return false;
  for (int32_t t : g->textures)
    if (t == textureId) return true;
  return false;
}

int32_t GroupOfTexture(int32_t textureId) {
  if (textureId < 0 || textureId >= g_Textures.count()) return -1;
  return g_Textures.entries[static_cast<size_t>(textureId)].textureGroup;
}

// Callers hold the manager's lock.
void CancelRequestsOfGroup(RequestList<GroupLoadRequest>& requests, int32_t group) {
  if (group == -1) return;
  ForEach(requests, [&](GroupLoadRequest* r) {
    if (r->group == group) r->cancelled = 1;
  });
}

void CancelTexturesOfGroup(RequestList<TextureLoadRequest>& requests, const TextureGroup* g) {
  ForEach(requests, [&](TextureLoadRequest* r) {
    if (GroupLists(g, r->textureId)) r->cancelled = 1;
  });
}

}  // namespace

// Returns the counter's value and stores the next one, wrapping from INT32_MAX to 0, so ids are
// never negative and -1 can mean none. A failed exchange reloads id, and next is worked out again.
int32_t TextureLoad_NextId(std::atomic<int32_t>& counter) {
  int32_t id = counter.load();
  int32_t next;
  do {
    next = id == INT32_MAX ? 0 : id + 1;
  } while (!counter.compare_exchange_weak(id, next));
  return id;
}

namespace {

// With a reader of its own (decodes run on job threads too); the pixels
// become the caller's.
uint8_t* DecodePng(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  PngReader reader{};
  uint8_t* pixels = PNG_DecodeWithReader(&reader, data, size, width, height, false);
  PNG_ReleaseReader(&reader, false);
  return pixels;
}

uint8_t* DecodeGif(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  return ReadGIF(data, size, width, height, false);
}

}  // namespace

// Goes by the leading bytes, never by the file name. Bytes 89 50 4E 47 pick DecodePng, and "GIF8"
// covers both GIF87a and GIF89a. A null result sends the request to the main-thread decode.
ImageDecoder TextureLoad_DecoderFor(const uint8_t* d, int32_t size) {
  if (d == nullptr || size < 4) return nullptr;
  if (d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return DecodePng;
  if (memcmp(d, "fioq", 4) == 0 || memcmp(d, "2zoq", 4) == 0) return QOIF_Decode;
  if (memcmp(d, "GIF8", 4) == 0) return DecodeGif;
  if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return ReadJPEG;
  return nullptr;
}

int32_t TextureLoad_MipMode() { return static_cast<int32_t>(RenderStateManager::GetAppliedMipEnable(0)); }

// Does nothing without a manager or when its mutex couldn't be made. The mutex is kept in m_pLock
// so the destructor unlocks the one that was locked. Locks nest, as OnFileRead calls
// FindTextureRequest while holding one, so the mutex has to let its owner in again.
TextureLoadManager::Lock::Lock() : m_pLock(g_TextureLoadManager != nullptr ? g_TextureLoadManager->lock : nullptr) {
  if (m_pLock != nullptr) m_pLock->Lock();
}
TextureLoadManager::Lock::~Lock() {
  if (m_pLock != nullptr) m_pLock->Unlock();
}

TextureLoadManager* TextureLoadManager_Create() {
  if (g_TextureLoadManager == nullptr) g_TextureLoadManager = new TextureLoadManager();
  return g_TextureLoadManager->Init();
}

TextureLoadManager* TextureLoadManager::Init() {
  if (initialised == 0) {
    lock = new Mutex();
    // Without a mutex the hooks aren't installed and initialised stays 0, so a later call tries
    // again.
    if (!lock->Init()) {
      delete lock;
      lock = nullptr;
      return this;
    }
    initialised = 1;
  }
  TextureLoaderHooks& hooks = g_TextureLoader;
  hooks.implicitMode = implicit != 0;
  hooks.asynchronous = asynchronous != 0;
  hooks.requestPending = RequestPendingHook;
  hooks.requestLoad = RequestLoadHook;
  hooks.dynamicGroup = DynamicGroupHook;
  hooks.defaultSpriteTexture = [] {
    return g_TextureLoadManager != nullptr ? AsyncSpriteLoad_FirstTexture(g_TextureLoadManager->defaultSprite) : -1;
  };
  return this;
}

// Also copied to g_TextureLoader, where GR_Texture_GetPageForDraw reads it without going through
// the manager.
void TextureLoadManager::SetImplicit(bool on) {
  implicit = on ? 1 : 0;
  g_TextureLoader.implicitMode = on;
}
void TextureLoadManager::SetAsynchronous(bool on) {
  asynchronous = on ? 1 : 0;
  g_TextureLoader.asynchronous = on;
}
void TextureLoadManager::SetDebug(bool on) {
  debug = on ? 1 : 0;
  if (on) {
    g_DebugOverlayMask |= 0x80u | 0x40000000u;
  } else {
    g_DebugOverlayMask &= ~0x80u;
  }
}
void TextureLoadManager::SetDefaultSprite(int32_t sprite) { defaultSprite = sprite; }

// An asynchronous call always returns false: the list then owns the request and Update frees it. A
// synchronous request never enters the list and is freed here.
bool TextureLoadManager::RequestTexture(int32_t textureId, bool prefetch, bool async) {
  TextureLoadRequest* r = NewTextureRequest(textureId, prefetch);
  const bool loaded = ProcessTextureRequest(r, async);
  if (!async) FreeRequest(r);
  return loaded;
}

// True means that a request with a texture record ended by way of TR_DONE or TR_CANCELLED; whether
// a device texture is there has to be read from the record. An asynchronous call returns after one
// step, so callers look at the state instead.
bool TextureLoadManager::ProcessTextureRequest(TextureLoadRequest* r, bool async) {
  for (;;) {
    switch (StateOf(r)) {
      case TR_NEW: {
        const bool valid = r->textureId >= 0 && r->textureId < g_Textures.count();
        r->texture = valid ? &g_Textures.entries[static_cast<size_t>(r->textureId)] : nullptr;
        SetState(r, valid ? TR_READ : TR_NO_TEXTURE);
        if (async) {
          Lock lock;
          textureRequests.Append(r);
          return false;
        }
        break;
      }
      case TR_READ:
        if (!PreChecks(r, false)) StartRead(r, async);
        break;
      case TR_READING:
      case TR_DECODING: return false;  // a job thread moves it on
      case TR_CHOOSE_DECODER:
        if (!PreChecks(r, false)) ChooseDecoder(r);
        break;
      case TR_DECODE_HERE:
        if (!PreChecks(r, false)) DecodeHere(r, false);
        break;
      case TR_DECODED:
        if (!PreChecks(r, true)) DecodeHere(r, true);
        break;
      case TR_PREFETCH:
        if (r->cancelled != 0) {
          SetState(r, TR_CANCELLED);
          break;
        }
        if (r->texture != nullptr && OwnTexture(r->texture))
          Graphics::PrefetchTexture(r->texture->gpuObject, true, TextureLoad_MipMode());
        SetState(r, TR_DONE);
        break;
      case TR_DONE:
      case TR_CANCELLED:
        // Refreshed before the request ends, so a waiting group request sees the new flags in the
        // same Update.
        UpdateGroupOf(r);
        SetState(r, TR_FINISHED);
        return r->texture != nullptr;
      case TR_NO_TEXTURE:
      case TR_READ_FAILED:
      case TR_DECODE_FAILED:
      case TR_FAILED:
        // A reader thread may not touch the record, so a failed read is marked here.
        if (StateOf(r) == TR_READ_FAILED && r->texture != nullptr) r->texture->loadFailure = -1;
        UpdateGroupOf(r);
        SetState(r, TR_FINISHED);
        return false;
      default: return false;  // finished
    }
    if (async) return false;
  }
}

bool TextureLoadManager::ProcessGroupRequest(GroupLoadRequest* r, bool async) {
  for (;;) {
    switch (r->state) {
      case GR_START: {
        const TextureGroup* g = TextureGroup_Get(r->group);
        if (g == nullptr) {
          r->state = GR_INVALID;
          break;
        }
        const std::vector<int32_t> textures = g->textures;
        for (int32_t id : textures) {
          if (id < 0 || id >= g_Textures.count()) continue;
          RequestTexture(id, r->prefetch != 0, async);
        }
        r->state = GR_WAITING;
        if (async) {
          Lock lock;
          groupRequests.Append(r);
          return true;
        }
        break;
      }
      case GR_WAITING: {
        const TextureGroup* g = TextureGroup_Get(r->group);
        // The order matters: a failed group ends the wait before loaded is looked at, since with a
        // failed texture it may never become loaded.
        if (r->cancelled != 0) {
          r->state = GR_CANCELLED;
        } else if (g == nullptr) {
          r->state = GR_INVALID;
        } else if (g->failed != 0) {
          r->state = GR_FAILED;
        } else if (g->loaded != 0 && (r->prefetch == 0 || g->fetched != 0)) {
          r->state = GR_LOADED;
        } else if (!async) {
          // A synchronous request has already run its texture loads to the end, so waiting longer
          // would not change the flags.
          r->state = GR_FAILED;
        } else {
          return false;
        }
        break;
      }
      case GR_LOADED:
      case GR_CANCELLED: r->state = GR_FINISHED; return true;
      case GR_INVALID:
      case GR_FAILED: r->state = GR_FINISHED; return false;
      default: return false;
    }
    if (async) return r->state != GR_INVALID && r->state != GR_FAILED;
  }
}

// Textures go first, then sprite loads, then groups, so group requests see what the texture
// requests finished in this pass. The lock is held while a list is walked, and callbacks from
// other threads wait meanwhile.
void TextureLoadManager::Update() {
  {
    Lock lock;
    for (TextureLoadRequest* r = textureRequests.head; r != nullptr;) {
      TextureLoadRequest* next = r->next;
      ProcessTextureRequest(r, true);
      if (StateOf(r) == TR_FINISHED) {
        textureRequests.Remove(r);
        FreeRequest(r);
      }
      r = next;
    }
  }
  {
    Lock lock;
    for (AsyncSpriteLoad* l = spriteLoads.head; l != nullptr;) {
      AsyncSpriteLoad* next = l->next;
      AsyncSpriteLoad_Process(this, l);
      // A load a job thread still holds goes at a later frame.
      if (l->state.load(std::memory_order_acquire) == ASL_FINISHED && !AsyncSpriteLoad_Busy(l)) {
        spriteLoads.Remove(l);
        AsyncSpriteLoad_Destroy(l);
        delete l;
      }
      l = next;
    }
  }
  Lock lock;
  for (GroupLoadRequest* r = groupRequests.head; r != nullptr;) {
    GroupLoadRequest* next = r->next;
    ProcessGroupRequest(r, true);
    if (r->state == GR_FINISHED) {
      groupRequests.Remove(r);
      delete r;
    }
    r = next;
  }
}

// True when nothing is left to do, or when an asynchronous request got under way. If a matching
// load is already pending it returns false and starts no second one.
bool TextureLoadManager::LoadGroup(int32_t group, bool prefetch, bool async) {
  const TextureGroup* g = TextureGroup_Get(group);
  if (g == nullptr) {
    ErrorConsole->Output("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", group);
    return false;
  }
  if (g->kind == kTextureGroupDefault) {
    ErrorConsole->Output(
        "TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with texturegroup_load() - \"%s\" is of "
        "type Default\n",
        g->name);
    return true;
  }
  if (g->loaded != 0 && (!prefetch || g->fetched != 0)) return true;
  if (FindPendingGroupRequest(group, prefetch) != -1) return false;
  GroupLoadRequest* r = NewGroupRequest(group, prefetch);
  const bool first = ProcessGroupRequest(r, async);
  if (async) return first;
  delete r;
  g = TextureGroup_Get(group);
  return g != nullptr && g->loaded != 0 && (!prefetch || g->fetched != 0);
}

bool TextureLoadManager::LoadGroupByName(const char* name, bool prefetch, bool async) {
  int32_t index = -1;
  if (TextureGroup_FindByName(name, &index) == nullptr) {
    ErrorConsole->Output("TextureLoadManager::LoadGroup(): Texture group %s not found\n", name != nullptr ? name : "");
    return false;
  }
  return LoadGroup(index, prefetch, async);
}

bool TextureLoadManager::UnloadGroup(int32_t group) {
  const TextureGroup* g = TextureGroup_Get(group);
  if (g == nullptr) {
    ErrorConsole->Output("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", group);
    return false;
  }
  if (g->kind == kTextureGroupDefault) {
    ErrorConsole->Output("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
                         g->name);
    return false;
  }
  // Cancelled first, or queued requests could load the textures again after they are freed.
  CancelGroupRequests(group);
  Graphics::FlushBatch();
  const std::vector<int32_t> textures = g->textures;
  for (int32_t id : textures) {
    if (id >= 0 && id < g_Textures.count() && g_Textures.entries[static_cast<size_t>(id)].inUse != 0)
      GR_Texture_Free(id);
  }
  TextureGroup_UpdateState(group);
  return true;
}

bool TextureLoadManager::UnloadGroupByName(const char* name) {
  int32_t index = -1;
  if (TextureGroup_FindByName(name, &index) == nullptr) {
    ErrorConsole->Output("TextureLoadManager::UnloadGroup(): Texture group %s not found\n",
                         name != nullptr ? name : "");
    return false;
  }
  return UnloadGroup(index);
}

// Gives -1 for no such group, 0 for not loaded, 1 while a request is in the list, 2 for loaded and
// 3 for loaded and resident. A loaded group whose prefetch is still pending gives 2.
int32_t TextureLoadManager::GetGroupStatus(int32_t group) {
  const TextureGroup* g = TextureGroup_Get(group);
  if (g == nullptr) return -1;
  if (g->fetched != 0) return 3;
  const int32_t idle = g->loaded != 0 ? 2 : 0;
  Lock lock;
  int32_t id = -1;
  bool found = false;
  for (GroupLoadRequest* r = groupRequests.head; r != nullptr && !found; r = r->next) {
    if (r->group != group) continue;
    id = r->id;
    found = true;
  }
  if (!found || id == -1) return idle;
  if (FindGroupRequest(id) == nullptr) return 0;
  return g->loaded != 0 ? 2 : 1;
}

// Marks the requests and frees nothing; that is left to their next step. Group requests are
// cancelled just when a request for the texture was found, and the group's other textures go on
// loading.
void TextureLoadManager::CancelTextureRequests(int32_t textureId) {
  Lock lock;
  bool any = false;
  ForEach(textureRequests, [&](TextureLoadRequest* r) {
    if (r->textureId != textureId) return;
    r->cancelled = 1;
    any = true;
  });
  if (any) CancelRequestsOfGroup(groupRequests, GroupOfTexture(textureId));
}

// Group requests and the requests for their textures live in separate lists, so both have to be
// marked.
void TextureLoadManager::CancelGroupRequests(int32_t group) {
  Lock lock;
  CancelRequestsOfGroup(groupRequests, group);
  CancelTexturesOfGroup(textureRequests, TextureGroup_Get(group));
}

void TextureLoadManager::CancelAll() {
  Lock lock;
  ForEach(textureRequests, [](TextureLoadRequest* r) { r->cancelled = 1; });
  ForEach(groupRequests, [](GroupLoadRequest* r) { r->cancelled = 1; });
}

void TextureLoadManager::CancelTextureRequest(TextureLoadRequest* request) {
  Lock lock;
  request->cancelled = 1;
  CancelRequestsOfGroup(groupRequests, GroupOfTexture(request->textureId));
}

void TextureLoadManager::CancelGroupRequest(GroupLoadRequest* request) {
  Lock lock;
  request->cancelled = 1;
  CancelTexturesOfGroup(textureRequests, TextureGroup_Get(request->group));
}

// Marks every queued load of the sprite, as there may be several; Update carries them on from
// there.
void TextureLoadManager::CancelSpriteLoad(int32_t sprite) {
  Lock lock;
  ForEach(spriteLoads, [&](AsyncSpriteLoad* l) {
    if (l->spriteIndex == sprite) l->cancelSilently = 1;
  });
}

void TextureLoadManager::CancelSpriteLoadWithEvent(int32_t sprite) {
  Lock lock;
  ForEach(spriteLoads, [&](AsyncSpriteLoad* l) {
    if (l->spriteIndex == sprite) l->cancelWithEvent = 1;
  });
}

// The pointer is returned after the lock is released. Callers on other threads hold a Lock around
// both the call and the use, as OnFileRead does, or Update could free the request in between.
TextureLoadRequest* TextureLoadManager::FindTextureRequest(int32_t id) {
  Lock lock;
  for (TextureLoadRequest* r = textureRequests.head; r != nullptr; r = r->next)
    if (r->id == id) return r;
  return nullptr;
}

GroupLoadRequest* TextureLoadManager::FindGroupRequest(int32_t id) {
  Lock lock;
  for (GroupLoadRequest* r = groupRequests.head; r != nullptr; r = r->next)
    if (r->id == id) return r;
  return nullptr;
}

AsyncSpriteLoad* TextureLoadManager::FindSpriteLoad(int32_t id) {
  Lock lock;
  for (AsyncSpriteLoad* l = spriteLoads.head; l != nullptr; l = l->next)
    if (l->requestId == id) return l;
  return nullptr;
}

int32_t TextureLoadManager::FindPendingTextureRequest(int32_t textureId) {
  Lock lock;
  for (TextureLoadRequest* r = textureRequests.head; r != nullptr; r = r->next)
    if (r->textureId == textureId && r->prefetch != 0) return r->id;
  return -1;
}

// With prefetch true just prefetching requests match; with false each request of the group does.
// So LoadGroup can queue a prefetch behind a plain load, but not a plain load behind a prefetch.
int32_t TextureLoadManager::FindPendingGroupRequest(int32_t group, bool prefetch) {
  Lock lock;
  for (GroupLoadRequest* r = groupRequests.head; r != nullptr; r = r->next)
    if (r->group == group && (!prefetch || r->prefetch != 0)) return r->id;
  return -1;
}

int32_t TextureLoadManager::FindSpriteLoadBySprite(int32_t sprite) {
  Lock lock;
  for (AsyncSpriteLoad* l = spriteLoads.head; l != nullptr; l = l->next)
    if (l->spriteIndex == sprite) return l->requestId;
  return -1;
}

void TextureLoadManager::AddSpriteLoad(AsyncSpriteLoad* load) {
  Lock lock;
  spriteLoads.Append(load);
}

// Takes over data. A result that comes late, for a request gone or no longer in TR_READING, is
// freed and dropped.
void TextureLoadManager::OnFileRead(uint8_t* data, int32_t size, int32_t requestId) {
  TextureLoadManager* m = g_TextureLoadManager;
  Lock lock;
  TextureLoadRequest* r = m != nullptr ? m->FindTextureRequest(requestId) : nullptr;
  if (r == nullptr || StateOf(r) != TR_READING) {
    MemoryManager::Free(data);
    return;
  }
  if (data == nullptr || size <= 0) {
    MemoryManager::Free(data);
    SetState(r, TR_READ_FAILED);
    return;
  }
  r->fileData.store(data);
  r->fileSize.store(size);
  SetState(r, r->prefetch != 0 ? TR_CHOOSE_DECODER : TR_DECODE_HERE);
}

// Takes over pixels. The file data stays in the request, because DecodeHere still decodes it for
// the size and gives it to the device texture.
void TextureLoadManager::OnImageDecoded(uint8_t* pixels, int32_t width, int32_t height, int32_t requestId) {
  TextureLoadManager* m = g_TextureLoadManager;
  Lock lock;
  TextureLoadRequest* r = m != nullptr ? m->FindTextureRequest(requestId) : nullptr;
  if (r == nullptr || StateOf(r) != TR_DECODING) {
    MemoryManager::Free(pixels);
    return;
  }
  if (pixels == nullptr) {
    SetState(r, TR_DECODE_FAILED);
    return;
  }
  r->pixels.store(pixels);
  r->width.store(width);
  r->height.store(height);
  SetState(r, TR_DECODED);
}

// Ends all loads once no decode is running. Requests in TR_READING aren't waited for: their
// callback finds no request by its id and frees the bytes.
void TextureLoadManager::Reset() {
  // A decode job reads its request's file data until its callback has run.
  for (;;) {
    {
      Lock lock;
      bool busy = false;
      ForEach(textureRequests, [&](TextureLoadRequest* r) { busy = busy || StateOf(r) == TR_DECODING; });
      // Skeleton page decodes read their load's images; held loads are in use.
      ForEach(spriteLoads, [&](AsyncSpriteLoad* l) { busy = busy || AsyncSpriteLoad_Busy(l); });
      if (!busy) {
        // Freed under the lock that saw them idle, so no job takes one in between.
        while (TextureLoadRequest* r = textureRequests.head) {
          textureRequests.Remove(r);
          FreeRequest(r);
        }
        while (AsyncSpriteLoad* l = spriteLoads.head) {
          spriteLoads.Remove(l);
          AsyncSpriteLoad_Destroy(l);
          delete l;
        }
        while (GroupLoadRequest* r = groupRequests.head) {
          groupRequests.Remove(r);
          delete r;
        }
        break;
      }
    }
    // Done outside the lock, which the job callbacks need to finish. Running jobs here too moves
    // queued decodes on when no worker thread takes them.
    if (g_pJobManager != nullptr) g_pJobManager->RunJobsOnMainThread(1000);
    host::clock::SleepFor(200000);
  }
  implicit = 1;
  debug = 0;
  asynchronous = 1;
  defaultSprite = -1;
}
