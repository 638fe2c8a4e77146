#include "Files/Function/Function_SpriteLoad.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Function/Function_Sprite.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Platform/MemoryManager.h"

int32_t SpriteLoad_NewSlot() {
  SpriteTableRecord& table = g_SpriteTable;
  const int32_t n = table.count;
  const size_t grownSize = sizeof(void*) * static_cast<size_t>(n + 1);
  auto** grown = static_cast<CSprite**>(MemoryManager::Realloc(table.sprites, grownSize, __FILE__, __LINE__, true));
  if (grown == nullptr) return -1;
  table.sprites = grown;
  table.sprites[n] = nullptr;
  auto** names = static_cast<char**>(MemoryManager::Realloc(table.names, grownSize, __FILE__, __LINE__, true));
  if (names == nullptr) return -1;
  // A table filled by hand gets its names array here (its own sprites keep
  // theirs) and a map without entries of an earlier table.
  if (table.names == nullptr) {
    memset(names, 0, grownSize);
    SpriteNameMap.Clear(false, true);
  }
  names[n] = nullptr;
  table.names = names;
  table.owned = true;
  auto* sprite = new CSprite();
  sprite->m_index = n;
  table.sprites[n] = sprite;
  table.count = n + 1;
  char name[32];
  snprintf(name, sizeof name, "__newsprite%d", n);
  Sprite_SetName(n, name);
  return n;
}

namespace {

// The last slot, given back: the next add takes its index again.
void WithdrawSlot(int32_t n) {
  Sprite_Delete(n);
  g_SpriteTable.count = n;
}

void PostMissing(const char* fileName, double status) {
  const int32_t map = CreateDsMap(4, "filename", 0.0, fileName, "id", -1.0, nullptr, "http_status", 0.0, nullptr,
                                  "status", status, nullptr);
  if (map >= 0) PostAsyncEvent(map, ASYNC_EVENT_IMAGE_LOADED);
}

bool IsWeb(const char* name) { return strncmp(name, "http://", 7) == 0 || strncmp(name, "https://", 8) == 0; }

// The save area's copy first, then the game's own; false when neither exists.
bool ResolveFile(const char* fileName, char* path, bool* fromBundle) {
  *fromBundle = false;
  if (LoadSave_ResolveSavePath(path, fileName) == 0 && path[0] != '\0' && LoadSave_FileExists(path)) return true;
  LoadSave_ResolveReadPath(path, fileName);
  *fromBundle = true;
  return path[0] != '\0' && LoadSave_FileExists(path);
}

// The extension of a UTF-8 name: from its last "." on, or empty.
bool HasVectorExtension(const char* name) {
  const char* dot = strrchr(name, '.');
  return dot != nullptr && strcasecmp(dot, ".qvs") == 0;
}

}  // namespace

namespace {

// A new slot whose image is downloaded; its index, or -1.
int32_t AddDownload(const char* url, int32_t frames, int32_t xo, int32_t yo, bool prefetch) {
  const int32_t n = SpriteLoad_NewSlot();
  if (n >= 0) g_SpriteTable.sprites[n]->LoadFromFileAsync(url, frames, xo, yo, prefetch, false, url);
  return n;
}

// What the loader reads: a "data:" URI as it is, a file at its resolved path
// (in path); null for a missing file.
const char* LoadSource(const char* fileName, char* path) {
  if (strncmp(fileName, "data:", 5) == 0) return fileName;
  bool fromBundle = false;
  return ResolveFile(fileName, path, &fromBundle) ? path : nullptr;
}

}  // namespace

void SpriteAddExt_FreeSlotNames() {
  SpriteNameMap.Clear(false, true);
  if (g_SpriteTable.names != nullptr)
    for (int32_t i = 0; i < g_SpriteTable.count; ++i) MemoryManager::Free(g_SpriteTable.names[i]);
  MemoryManager::Free(g_SpriteTable.names);
  g_SpriteTable.names = nullptr;
}

void F_SpriteAddExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueRef(result, REFID_SPRITE, -1);
  const bool prefetch = QVGB(args, 4);
  const int32_t yo = QVGI32(args, 3), xo = QVGI32(args, 2), imgnum = QVGI32(args, 1);
  const char* fileName = QVGS(args, 0);
  if (fileName == nullptr) return;
  const int32_t frames = imgnum == 0 ? 1 : imgnum;
  if (IsWeb(fileName)) {
    SetRValueRef(result, REFID_SPRITE, AddDownload(fileName, frames, xo, yo, prefetch));
    return;
  }
  char path[kLoadSavePathSize];
  bool fromBundle = false;
  if (!ResolveFile(fileName, path, &fromBundle)) {
    PostMissing(fileName, -3.0);
    return;
  }
  const size_t length = strlen(path);
  if (length >= 4 && strcasecmp(path + length - 4, ".qvs") == 0) {
    // Vector sprites are not drawn by this runner: their files load as nothing.
    PostMissing(fileName, -4.0);
    return;
  }
  const int32_t n = SpriteLoad_NewSlot();
  if (n < 0) return;
  if (g_SpriteTable.sprites[n]->LoadFromFileAsync(path, frames, xo, yo, prefetch, fromBundle, fileName) < 0) {
    WithdrawSlot(n);
    return;
  }
  SetRValueRef(result, REFID_SPRITE, n);
}

void F_SpriteAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueRef(result, REFID_SPRITE, -1);
  const bool smooth = QVGI32(args, 3) > 0, removeBack = QVGI32(args, 2) > 0;
  const int32_t yo = QVGI32(args, 5), xo = QVGI32(args, 4), frames = QVGI32(args, 1);
  const char* fileName = QVGS(args, 0);
  if (fileName == nullptr) return;
  if (IsWeb(fileName)) {
    // Downloads go through the asynchronous load, which reports by "Image Loaded".
    SetRValueRef(result, REFID_SPRITE, AddDownload(fileName, frames, xo, yo, false));
    return;
  }
  char path[kLoadSavePathSize];
  const char* source = LoadSource(fileName, path);
  if (source == nullptr) return;
  // Vector sprites are not drawn by this runner: their files load as nothing.
  if (HasVectorExtension(source)) return;
  const int32_t n = SpriteLoad_NewSlot();
  if (n < 0) return;
  CSprite* sprite = g_SpriteTable.sprites[n];
  const char* name = sprite->m_name;
  bool ok = false;
  try {
    ok = sprite->LoadFromFile(source, frames, false, removeBack, smooth, xo, yo, !removeBack);
  } catch (...) {
    // A runtime error raised by the decode leaves no half-made slot.
    WithdrawSlot(n);
    throw;
  }
  if (!ok) {
    WithdrawSlot(n);
    return;
  }
  // Loading clears the record, its index and name with it.
  sprite->m_index = n;
  sprite->m_name = name;
  SetRValueRef(result, REFID_SPRITE, n);
}

void F_SpriteReplace(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueRef(result, REFID_SPRITE, -1);
  const int32_t index =
      QVGRefChecked(args, 0, REFID_SPRITE, g_SpriteTable.count, reinterpret_cast<void* const*>(g_SpriteTable.sprites));
  CSprite* sprite = Sprite_Get(index);
  if (sprite == nullptr) return;
  const bool smooth = QVGI32(args, 4) > 0, removeBack = QVGI32(args, 3) > 0;
  const int32_t yo = QVGI32(args, 6), xo = QVGI32(args, 5), frames = QVGI32(args, 2);
  const char* fileName = QVGS(args, 1);
  SetRValueRef(result, REFID_SPRITE, 0);
  if (fileName == nullptr) return;
  if (IsWeb(fileName)) {
    sprite->LoadFromFileAsync(fileName, frames, xo, yo, false, false, fileName);
    return;
  }
  char path[kLoadSavePathSize];
  const char* source = LoadSource(fileName, path);
  if (source == nullptr) return;
  const char* name = sprite->m_name;
  const bool ok = sprite->LoadFromFile(source, frames, true, removeBack, smooth, xo, yo, !removeBack);
  sprite->m_index = index;
  sprite->m_name = name;
  Sprite_InvalidateInstanceBBoxes(index);
  SetRValueRef(result, REFID_SPRITE, ok ? 1 : 0);
}
