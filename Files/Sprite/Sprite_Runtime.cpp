/*
 * Adds, replaces and copies sprites in g_SpriteTable while the game runs. The adding functions
 * append a slot with Sprite_AddEmpty, load into it and undo the slot with Sprite_GiveBack when a
 * load made on the spot fails. Web addresses take another path: the slot's index travels in a
 * download record, and the completion callback looks the sprite up again and fills it. A load
 * wipes the sprite's index and name, so the code around it saves the name first and puts both back
 * afterwards. Replacements and finished downloads then tell the installed sink.
 */
#include "Files/Sprite/Sprite_Runtime.h"

#include <vector>

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_SpriteLoad.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TBitmap.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Platform/MemoryManager.h"

namespace {

// Null until a sink is installed; changes made before that go unreported.
SpriteChangedSink s_Changed = nullptr;

void SpriteChanged(int32_t sprite) {
  if (s_Changed != nullptr) s_Changed(sprite);
}

void PostFailure(const char* fileName, double status) {
  // Each key is followed by a number and a string, with a null string for the numeric values. The
  // id is -1 because no sprite exists for the failed file.
  const int32_t map = CreateDsMap(4, "filename", 0.0, fileName, "id", -1.0, nullptr, "http_status", 0.0, nullptr,
                                  "status", status, nullptr);
  if (map >= 0) PostAsyncEvent(map, ASYNC_EVENT_IMAGE_LOADED);
}

// What the loader reads: a "data:" URI as it is, a file at its located path
// (in path); null for a missing file.
const char* LoadSource(const char* fileName, char* path) {
  // Returning the same pointer matters: Sprite_Add compares it with fileName to tell a URI from a
  // located file.
  if (strncmp(fileName, "data:", 5) == 0) return fileName;
  bool fromBundle = false;
  return Sprite_LocateFile(fileName, path, &fromBundle) ? path : nullptr;
}

// A new slot whose image is downloaded in the background; its index, or -1.
int32_t AddDownload(const char* url, int32_t frames, int32_t xo, int32_t yo, bool prefetch) {
  // The slot comes first because the download needs its index. The caller gets that index at once,
  // before the image is there.
  const int32_t n = Sprite_AddEmpty(nullptr);
  if (n >= 0) AsyncSpriteLoad_Download(url, n, frames, xo, yo, prefetch);
  return n;
}

SpriteDownload* NewDownload(int32_t index, int32_t frames, int32_t xo, int32_t yo, int32_t flags) {
  // Taken from MemoryManager because both StartDownload and SpriteDownload_Free release it there.
  // A null result may be passed on to StartDownload, which turns it away.
  auto* record = static_cast<SpriteDownload*>(MemoryManager::Alloc(sizeof(SpriteDownload), __FILE__, __LINE__, true));
  if (record != nullptr) *record = SpriteDownload{index, frames, xo, yo, flags};
  return record;
}

// The download of an address into the slot; false when it could not start.
bool StartDownload(const char* url, SpriteDownload* record) {
  if (record == nullptr) return false;
  // Once started, the record belongs to the request and is released through SpriteDownload_Free. A
  // refused start leaves it here, so it is freed on the spot.
  if (Download_Start(url, SpriteDownload_Done, SpriteDownload_Free, record) >= 0) return true;
  MemoryManager::Free(record);
  return false;
}

}  // namespace

void Sprite_SetChangedSink(SpriteChangedSink sink) { s_Changed = sink; }
void Sprite_NotifyChanged(int32_t sprite) { SpriteChanged(sprite); }

bool Sprite_DrawDefaultAvatar(int32_t index) {
  CSprite* sprite = Sprite_Get(index);
  if (sprite == nullptr) return false;
  constexpr int32_t kSide = 64;
  std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide, 0u);
  constexpr float kRadius = kSide / 2.0f;
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      // Distances are measured from pixel centres. Pixel (0, 32) gives 31.5² + 0.5² = 992.5,
      // within 32² = 1024, and turns white; the corner (0, 0) gives 1984.5 and stays clear.
      const float dx = x + 0.5f - kRadius, dy = y + 0.5f - kRadius;
      if (dx * dx + dy * dy <= kRadius * kRadius) pixels[static_cast<size_t>(y) * kSide + x] = 0xFFFFFFFFu;
    }
  return sprite->LoadStrip(pixels.data(), kSide, kSide, 1, false, false, false, 0, 0, true);
}

int32_t Sprite_AddEmpty(const char* name) {
  SpriteTableRecord& table = g_SpriteTable;
  const int32_t n = table.count;
  const size_t grownSize = sizeof(void*) * static_cast<size_t>(n + 1);
  auto** grown = static_cast<CSprite**>(MemoryManager::Realloc(table.sprites, grownSize, __FILE__, __LINE__, true));
  if (grown == nullptr) return -1;
  // Stored at once, since the realloc may have moved the array and the old pointer would dangle.
  // If the names array then fails to grow, the count is unchanged and the extra null element lies
  // beyond the table's end.
  table.sprites = grown;
  table.sprites[n] = nullptr;
  auto** names = static_cast<char**>(MemoryManager::Realloc(table.names, grownSize, __FILE__, __LINE__, true));
  if (names == nullptr) return -1;
  // A table filled by hand gets its names array here (its own sprites keep
  // theirs) and a map without entries of an earlier table.
  if (table.names == nullptr) {
    // The whole block is cleared, not just the new element, because the slots already in the table
    // have no entry in this array yet.
    memset(names, 0, grownSize);
    SpriteNameMap.Clear(false, true);
  }
  names[n] = nullptr;
  table.names = names;
  table.owned = true;
  auto* sprite = new CSprite();
  sprite->m_index = n;
  table.sprites[n] = sprite;
  // Raised only when both arrays and the sprite are in place, and before the new index is passed
  // to Sprite_SetName.
  table.count = n + 1;
  char made[256];
  if (name == nullptr) {
    // Slot 12 becomes "__newsprite12". The buffer ends with this function, so the name has to be
    // copied when it is set.
    snprintf(made, sizeof made, "__newsprite%d", n);
    name = made;
  }
  Sprite_SetName(n, name);
  return n;
}

void Sprite_GiveBack(int32_t index) {
  Sprite_Delete(index);
  // Only the last slot can leave the table, as removing another would shift the indexes after it.
  // With a count of 8, giving back 7 makes the count 7, while giving back 3 leaves it at 8. The
  // arrays keep their size until the next add.
  if (index == g_SpriteTable.count - 1) g_SpriteTable.count = index;
}

bool Sprite_IsAddress(const char* path) {
  return strncmp(path, "http://", 7) == 0 || strncmp(path, "https://", 8) == 0;
}

bool Sprite_HasVectorExtension(const char* path) {
  // A dot in a folder name does no harm: "a.b/c" yields ".b/c", which does not match.
  const char* dot = strrchr(path, '.');
  return dot != nullptr && strcasecmp(dot, ".qvs") == 0;
}

bool Sprite_LocateFile(const char* fileName, char* path, bool* fromBundle) {
  *fromBundle = false;
  // A result of 0 counts as resolved. If the save area has no such file, path is overwritten by
  // the second lookup, so after a false return it holds nothing useful.
  if (LoadSave_ResolveSavePath(path, fileName) == 0 && path[0] != '\0' && LoadSave_FileExists(path)) return true;
  LoadSave_ResolveReadPath(path, fileName);
  *fromBundle = true;
  return path[0] != '\0' && LoadSave_FileExists(path);
}

namespace {

// A new sprite from a ".qvs" file; -1, and no slot kept, when it does not load.
int32_t AddVectorFile(const char* fileName, int32_t xo, int32_t yo) {
  const int32_t n = Sprite_AddEmpty(nullptr);
  if (n < 0) return -1;
  CSprite* sprite = g_SpriteTable.sprites[n];
  // Given the name as the caller passed it, not the located path.
  if (!Sprite_LoadVectorFile(sprite, fileName, xo, yo)) {
    Sprite_GiveBack(n);
    return -1;
  }
  return n;
}

}  // namespace

int32_t Sprite_Add(const char* fileName, int32_t frames, bool removeBack, bool smooth, int32_t xo, int32_t yo) {
  if (fileName == nullptr) return -1;
  if (Sprite_IsAddress(fileName)) {
    // The slot stays empty until the download completes.
    const int32_t n = Sprite_AddEmpty(nullptr);
    // Smooth and removeBack together give 4 | 2 = 6. Bit 0 stays clear, matching the false passed
    // for precise masks in the direct load below.
    if (n >= 0) StartDownload(fileName, NewDownload(n, frames, xo, yo, (smooth ? 4 : 0) | (removeBack ? 2 : 0)));
    return n;
  }
  char path[kLoadSavePathSize];
  const char* source = LoadSource(fileName, path);
  if (source == nullptr) return -1;
  // The pointer comparison keeps a "data:" URI out of the vector branch even if its text ends in
  // ".qvs".
  if (source != fileName && Sprite_HasVectorExtension(source)) return AddVectorFile(fileName, xo, yo);
  const int32_t n = Sprite_AddEmpty(nullptr);
  if (n < 0) return -1;
  CSprite* sprite = g_SpriteTable.sprites[n];
  // Saved before the load, which clears it; only the pointer is kept, not a copy of the text.
  const char* name = sprite->m_name;
  bool ok = false;
  try {
    ok = sprite->LoadFromFile(source, frames, false, removeBack, smooth, xo, yo, !removeBack);
  } catch (...) {
    // A runtime error raised by the decode leaves no half-made slot.
    Sprite_GiveBack(n);
    throw;
  }
  if (!ok) {
    Sprite_GiveBack(n);
    return -1;
  }
  // Loading clears the record, its index and name with it.
  sprite->m_index = n;
  sprite->m_name = name;
  return n;
}

int32_t Sprite_AddExt(const char* fileName, int32_t frames, int32_t xo, int32_t yo, bool prefetch) {
  if (fileName == nullptr) return -1;
  // Only 0 is replaced; a negative count is passed on as it is.
  if (frames == 0) frames = 1;
  if (Sprite_IsAddress(fileName)) return AddDownload(fileName, frames, xo, yo, prefetch);
  char path[kLoadSavePathSize];
  bool fromBundle = false;
  if (!Sprite_LocateFile(fileName, path, &fromBundle)) {
    PostFailure(fileName, -3.0);
    return -1;
  }
  // Vector sprite files load at once, without an event.
  if (Sprite_HasVectorExtension(path)) {
    const int32_t n = AddVectorFile(fileName, xo, yo);
    if (n < 0) PostFailure(fileName, -4.0);
    return n;
  }
  const int32_t n = Sprite_AddEmpty(nullptr);
  if (n < 0) return -1;
  // A negative result means the load could not be started, so the slot goes back. Otherwise the
  // index is returned while the image may still be loading.
  if (g_SpriteTable.sprites[n]->LoadFromFileAsync(path, frames, xo, yo, prefetch, fromBundle, fileName) < 0) {
    Sprite_GiveBack(n);
    return -1;
  }
  return n;
}

bool Sprite_Replace(int32_t index, const char* fileName, int32_t frames, bool removeBack, bool smooth, int32_t xo,
                    int32_t yo) {
  CSprite* sprite = Sprite_Get(index);
  if (sprite == nullptr || fileName == nullptr) return false;
  if (Sprite_IsAddress(fileName)) {
    // Bit 0 is set here, unlike in Sprite_Add, so a replaced sprite gets precise masks on both the
    // download and the direct path. The sprite keeps its present image until the download
    // completes.
    StartDownload(fileName, NewDownload(index, frames, xo, yo, (smooth ? 4 : 0) | (removeBack ? 2 : 0) | 1));
    return false;
  }
  char path[kLoadSavePathSize];
  const char* source = LoadSource(fileName, path);
  if (source == nullptr) return false;
  const char* name = sprite->m_name;
  const bool ok = sprite->LoadFromFile(source, frames, true, removeBack, smooth, xo, yo, !removeBack);
  sprite->m_index = index;
  sprite->m_name = name;
  // Reported even when the load failed, because the old frames were cleared before decoding and
  // bounds based on them no longer hold.
  SpriteChanged(index);
  return ok;
}

namespace {

// Loading clears the record, its index and name with it.
void KeepIdentity(CSprite* sprite, int32_t index, const char* name) {
  sprite->m_index = index;
  // A null name leaves whatever the load put there.
  if (name != nullptr) sprite->m_name = name;
}

// The slot's sprite, a fresh one when the slot is empty.
CSprite* FilledSlot(int32_t index) {
  // A reference to the table element, so that assigning a new sprite below also stores it in the
  // table.
  CSprite*& slot = g_SpriteTable.sprites[index];
  if (slot == nullptr) {
    slot = new CSprite();
    slot->m_index = index;
    // A table filled by hand may have no names array; the fresh sprite then keeps its default
    // name.
    if (g_SpriteTable.names != nullptr) slot->m_name = g_SpriteTable.names[index];
  }
  return slot;
}

}  // namespace

int32_t Sprite_AddFile(const char* fileName, int32_t frames, bool precise, int32_t xo, int32_t yo) {
  if (fileName == nullptr) return -1;
  char path[kLoadSavePathSize];
  bool fromBundle = false;
  if (!Sprite_LocateFile(fileName, path, &fromBundle)) return -1;
  const int32_t n = Sprite_AddEmpty(nullptr);
  if (n < 0) return -1;
  CSprite* sprite = g_SpriteTable.sprites[n];
  const char* name = sprite->m_name;
  bool ok = false;
  try {
    // Background removal is fixed on and smoothing off; only precise comes from the caller.
    ok = sprite->LoadFromFile(path, frames, precise, true, false, xo, yo, true);
  } catch (...) {
    Sprite_GiveBack(n);
    throw;
  }
  if (!ok) {
    Sprite_GiveBack(n);
    return -1;
  }
  KeepIdentity(sprite, n, name);
  return n;
}

int32_t Sprite_AddFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                             bool smooth, int32_t xo, int32_t yo) {
  // The frame count is not tested here: LoadStrip judges whether the strip divides into frames,
  // and its refusal gives the slot back.
  if (pixels == nullptr || width < 1 || height < 1) return -1;
  const int32_t n = Sprite_AddEmpty(nullptr);
  if (n < 0) return -1;
  CSprite* sprite = g_SpriteTable.sprites[n];
  const char* name = sprite->m_name;
  if (!sprite->LoadStrip(pixels, width, height, frames, precise, false, smooth, xo, yo, true)) {
    Sprite_GiveBack(n);
    return -1;
  }
  KeepIdentity(sprite, n, name);
  return n;
}

bool Sprite_ReplaceFile(int32_t index, const char* fileName, int32_t frames, bool precise, int32_t xo, int32_t yo) {
  if (fileName == nullptr || index < 0 || index >= g_SpriteTable.count) return false;
  char path[kLoadSavePathSize];
  bool fromBundle = false;
  if (!Sprite_LocateFile(fileName, path, &fromBundle)) return false;
  // Done only after the file was found, so a missing file leaves an empty slot empty.
  CSprite* sprite = FilledSlot(index);
  const char* name = sprite->m_name;
  const bool ok = sprite->LoadFromFile(path, frames, precise, true, false, xo, yo, true);
  // Identity is restored after a failed load too, because the slot existed before the call and is
  // not given back.
  KeepIdentity(sprite, index, name);
  return ok;
}

int32_t Sprite_MakeCircleImage(int32_t index) {
  constexpr int32_t kSize = 64;
  const int32_t surface = GR_Surface_Create(kSize, kSize, -1, kSurfaceRGBA8Unorm);
  if (surface < 0) return -1;
  // Freed on every way out, a failed bind included.
  const auto release = [surface] {
    if (GR_Surface_Exists(surface)) GR_Surface_Free(surface, false);
  };
  // From here to GR_Surface_ResetTarget drawing goes to the surface. The target is reset before
  // the surface is freed, so a freed surface is never left bound.
  if (!GR_Surface_SetTarget(0, surface, -1)) {
    release();
    return -1;
  }
  GR_Draw_Ellipse(g_DrawColour, g_DrawColour, false, 0, 0, kSize, kSize);
  // The pixels are read back while the surface still exists. The bitmap stays owned here and is
  // deleted whether or not there is a sprite to fill.
  TBitmap* image = GR_Surface_Screenshot_Part(surface, 0, 0, kSize, kSize);
  if (image != nullptr) {
    CSprite* sprite = Sprite_Get(index);
    if (sprite != nullptr) {
      const char* name = sprite->m_name;
      sprite->CreateFromBitmap(image, true, true, 0, 0, false);
      KeepIdentity(sprite, index, name);
    }
    delete image;
  }
  GR_Surface_ResetTarget();
  release();
  // An index here says that the surface could be bound, not that a sprite received the disc.
  return index;
}

int32_t Sprite_Duplicate(int32_t index) {
  // This pointer survives Sprite_AddEmpty: growing the table moves the array of pointers, not the
  // sprites themselves.
  const CSprite* source = Sprite_Get(index);
  if (source == nullptr) return -1;
  const int32_t n = Sprite_AddEmpty(nullptr);
  if (n < 0) return -1;
  CSprite* copy = g_SpriteTable.sprites[n];
  copy->Assign(source);
  // When bitmaps already came with the copy, or none can be generated, it stays as Assign left it.
  if (copy->m_bitmapCount == 0 && copy->GenerateBitmaps()) {
    // Keep each frame's displayed size: per axis, the old entry's crop over its page size.
    struct Ratio {
      float x, y;
    };
    Ratio* ratios = nullptr;
    int32_t kept = 0;
    if (copy->m_entries != nullptr && copy->m_frameCount > 0 && copy->m_entryCount > 0) {
      kept = copy->m_entryCount;
      ratios = static_cast<Ratio*>(
          MemoryManager::Alloc(sizeof(Ratio) * static_cast<size_t>(kept), __FILE__, __LINE__, false));
      // The ratios are read before the old entries are dropped. If the allocation failed, both
      // loops are skipped and the copy keeps the sizes of its new entries.
      for (int32_t f = 0; ratios != nullptr && f < kept; ++f) {
        const TexturePageEntry* e = copy->m_entries[f];
        // An old entry 32 wide at the source and 64 at the target gives 2.0, so a new entry 32
        // wide ends up 64 wide. A missing entry or a zero width gives 1.0, which also avoids
        // dividing by zero.
        ratios[f].x = e != nullptr && e->sourceWidth != 0 ? static_cast<float>(e->targetWidth) / e->sourceWidth : 1.0f;
        ratios[f].y =
            e != nullptr && e->sourceHeight != 0 ? static_cast<float>(e->targetHeight) / e->sourceHeight : 1.0f;
      }
      // Let go before the textures are rebuilt, so that the copy no longer points at entries it
      // does not own.
      if (!copy->m_ownsEntries) {
        QV_FREE(copy->m_entries);  // the array only; the entries are the package's
        copy->m_entries = nullptr;
        copy->m_entryCount = 0;
      }
    }
    copy->FreeTextures();
    copy->CreateTextures(false, false);
    copy->CreatePageEntries();
    // Bounded by both counts, as the rebuilt list may differ in length from the old one.
    for (int32_t f = 0; ratios != nullptr && f < kept && f < copy->m_entryCount; ++f) {
      TexturePageEntry* e = copy->m_entries[f];
      if (e == nullptr) continue;
      // The cast drops the fraction: 33 at a ratio of 0.5 becomes 16.
      e->targetWidth = e->frameWidth = static_cast<int16_t>(e->targetWidth * ratios[f].x);
      e->targetHeight = e->frameHeight = static_cast<int16_t>(e->targetHeight * ratios[f].y);
    }
    MemoryManager::Free(ratios);
  }
  copy->m_index = n;
  return n;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
  const CSprite* from = Sprite_Get(source);
  if (from == nullptr || destination < 0 || destination >= g_SpriteTable.count) return false;
  CSprite* to = g_SpriteTable.sprites[destination];
  if (to == nullptr) {
    to = new CSprite();
    g_SpriteTable.sprites[destination] = to;
  }
  // The table's own name is preferred, and it is read before Assign can overwrite the sprite's.
  // The sprite's field serves only when the table has no names array.
  const char* name = g_SpriteTable.names != nullptr ? g_SpriteTable.names[destination] : to->m_name;
  to->Assign(from);
  to->m_index = destination;
  if (name != nullptr) to->m_name = name;
  return true;
}

SpriteDownload* Sprite_PrepareDownload(int32_t* outIndex, int32_t xo, int32_t yo, int32_t frames, int32_t flags) {
  *outIndex = Sprite_AddEmpty(nullptr);
  // After a null result, *outIndex tells the cases apart: negative when no slot was made,
  // otherwise the slot exists but its record could not be allocated.
  return *outIndex >= 0 ? NewDownload(*outIndex, frames, xo, yo, flags) : nullptr;
}

int32_t SpriteDownload_Done(AsyncRequest* request, void* data, int32_t* outMap) {
  const auto* record = static_cast<const SpriteDownload*>(data);
  const bool received = request->resultBuffer != nullptr && request->bufferSize > 0;
  bool loaded = false;
  // Looked up again by index because the sprite may have been deleted while the download ran.
  CSprite* sprite = Sprite_Get(record->index);
  // A 404 with a body is received but never decoded, so it reports status -4 with http_status 404.
  // A 200 without data reports -1.
  if (request->httpStatus == 200 && received && sprite != nullptr) {
    const char* name = sprite->m_name;
    const bool removeBack = (record->flags & 2) != 0;
    loaded =
        sprite->LoadFromImageData(request->resultBuffer, request->bufferSize, record->frames, (record->flags & 1) != 0,
                                  removeBack, (record->flags & 4) != 0, record->xo, record->yo, !removeBack);
    if (!loaded)
      ErrorConsole->Output("Failed to decode data in Sprite_Add %s\n", request->name != nullptr ? request->name : "");
    KeepIdentity(sprite, record->index, name);
    // Sent after a failed decode as well, since the load has already cleared the old frames.
    SpriteChanged(record->index);
  }
  // Only a decoded image is a success; "http_status" keeps the code.
  const double status = !received ? -1.0 : loaded ? 0.0 : -4.0;
  *outMap = CreateDsMap(4, "filename", 0.0, request->name != nullptr ? request->name : "", "id",
                        static_cast<double>(record->index), nullptr, "http_status",
                        static_cast<double>(request->httpStatus), nullptr, "status", status, nullptr);
  return ASYNC_EVENT_IMAGE_LOADED;
}

int32_t SpriteDownload_DoneOrCircle(AsyncRequest* request, void* data, int32_t* outMap) {
  // A 200 whose data does not decode still goes this way, so it reports -4 and gets no disc.
  if (request->httpStatus == 200) return SpriteDownload_Done(request, data, outMap);
  Sprite_MakeCircleImage(static_cast<const SpriteDownload*>(data)->index);
  return ASYNC_EVENT_IMAGE_LOADED;
}

void SpriteDownload_Free(AsyncRequest* request) {
  // The record is the userData handed over when the download started. Clearing the pointer keeps
  // the request from holding on to freed memory.
  MemoryManager::Free(request->userData);
  request->userData = nullptr;
}
