/*
 * Keeps the table of texture groups: reads them from the package's group chunk, gives out and
 * takes back slots for groups made at run time, and works out from the texture table whether a
 * group is loaded. TextureGroup_CheckChunk has to pass a chunk before TextureGroup_LoadChunk reads
 * it, since the reader follows the offsets as they stand. TextureGroup_RemapTextures then turns
 * page numbers into texture ids, which TextureGroup_StampTextures needs to write the group into
 * the listed textures.
 */
#include "Files/Graphics/Graphics_TextureGroup.h"

#include <cstring>
#include <utility>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Base/PackageView.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureLoad.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Platform/MemoryManager.h"

TextureGroupTable g_TextureGroups;
TextureGroupAssetHooks g_TextureGroupAssets;

namespace {

// A record is 32 bytes: three text offsets at 0, 4 and 8, the kind at 12, and the four list
// offsets below.
constexpr uint32_t kGroupRecord = 32;
constexpr uint32_t kListOffsets[] = {16, 20, 24, 28};

// Offset 0 means an absent list and passes. The sum and product are done in 64 bits so a huge
// offset or count can't wrap into range: a list at 100 with count 3 needs 4 bytes at 100 and 12
// bytes at 104.
bool CheckList(const PackageView& image, uint32_t at) {
  if (at == 0) return true;
  if (!image.Range(at, 4)) return false;
  return image.Range(static_cast<uint64_t>(at) + 4, static_cast<uint64_t>(image.U32(at)) * 4);
}

// Needs a list that CheckList has passed: the count read here sizes the vector as it stands.
std::vector<int32_t> ReadList(const PackageView& image, uint32_t at) {
  std::vector<int32_t> ids;
  if (at == 0) return ids;
  const uint32_t n = image.U32(at);
  ids.resize(n);
  for (uint32_t i = 0; i < n; ++i) ids[i] = image.I32(at + 4 + 4 * i);
  return ids;
}

// Folds just A to Z, so other bytes, UTF-8 included, must match exactly. A shorter name meets the
// other's next letter with its terminator and differs there.
bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == 0) return true;
  }
}

bool Listed(const TextureGroup& g, int32_t id) {
  for (int32_t t : g.textures)
    if (t == id) return true;
  return false;
}

// What an added group owns: its name, extension, file names and buffer holds.
void FreeOwned(TextureGroup& g) {
  if (!g.owned) return;
  // Both arrays run parallel to textures, so that list must still be whole when this runs.
  const auto n = g.textures.size();
  for (size_t i = 0; i < n; ++i) {
    if (g.fileNames != nullptr) MemoryManager::Free(g.fileNames[i]);
    if (g.buffers != nullptr && g.buffers[i] != nullptr) {
      Buffer_DropRef(g.buffers[i]);
      g.buffers[i] = nullptr;
    }
  }
  MemoryManager::Free(g.fileNames);
  MemoryManager::Free(g.buffers);
  MemoryManager::Free(const_cast<char*>(g.name));
  MemoryManager::Free(const_cast<char*>(g.extension));
  g.fileNames = nullptr;
  g.buffers = nullptr;
  g.name = g.extension = nullptr;
}

}  // namespace

bool TextureGroup_CheckChunk(const PackageView& image, uint32_t body, uint32_t length) {
  if (length < 8 || image.U32(body) > 1) return false;
  const uint64_t count = image.U32(body + 4);
  // The first test keeps length - 8 from wrapping, and 64 bits keep count * 4 from overflowing.
  // With length 20, at most 3 record offsets fit.
  if (count > INT32_MAX || count * 4 > length - 8) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 8 + 4 * i);
    if (!image.Range(record, kGroupRecord) || record == 0) return false;
    for (uint32_t text : {0u, 4u, 8u})
      if (!image.Text(image.U32(record + text))) return false;
    for (uint32_t list : kListOffsets)
      if (!CheckList(image, image.U32(record + list))) return false;
  }
  return true;
}

bool TextureGroup_LoadChunk(const PackageView& image, uint32_t body) {
  if (image.U32(body) > 1) return false;
  const uint32_t count = image.U32(body + 4);
  TextureGroup_FreeAll();
  g_TextureGroups.groups.resize(count);
  g_TextureGroups.usedCount = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 8 + 4 * i);
    TextureGroup& g = g_TextureGroups.groups[i];
    g.name = image.TextAt(image.U32(record));
    g.directory = image.TextAt(image.U32(record + 4));
    g.extension = image.TextAt(image.U32(record + 8));
    g.kind = image.I32(record + 12);
    g.inUse = 1;
    g.loaded = g.kind == kTextureGroupDefault ? 1 : 0;
    g.textures = ReadList(image, image.U32(record + 16));
    g.sprites = ReadList(image, image.U32(record + 20));
    g.fonts = ReadList(image, image.U32(record + 24));
    g.tilesets = ReadList(image, image.U32(record + 28));
  }
  return true;
}

// Rewrites the lists in place, so it may run just once per load: a second run would take ids for
// page numbers. With pageIds {7, 9}, page 1 becomes 9 and page 2 stays 2.
void TextureGroup_RemapTextures(const int32_t* pageIds, int32_t pageCount) {
  for (TextureGroup& g : g_TextureGroups.groups) {
    if (g.inUse == 0) continue;
    for (int32_t& p : g.textures)
      if (p >= 0 && p < pageCount) p = pageIds[p];
  }
}

void TextureGroup_StampTextures() {
  for (int32_t i = 0; i < g_TextureGroups.count(); ++i) {
    const TextureGroup& g = g_TextureGroups.groups[static_cast<size_t>(i)];
    if (g.inUse == 0) continue;
    // Groups whose name has this prefix load on demand: GR_Texture_GetPageForDraw looks at
    // internalGroup before it asks whether the group is loaded.
    const bool onDemand = g.name != nullptr && strncmp(g.name, "__QV__", 6) == 0;
    for (int32_t t : g.textures) {
      if (t < 0 || t >= g_Textures.count()) continue;
      g_Textures.entries[static_cast<size_t>(t)].textureGroup = i;
      g_Textures.entries[static_cast<size_t>(t)].internalGroup = onDemand;
    }
  }
}

TextureGroup* TextureGroup_Get(int32_t index) {
  if (index < 0 || index >= g_TextureGroups.count()) return nullptr;
  TextureGroup& g = g_TextureGroups.groups[static_cast<size_t>(index)];
  return g.inUse != 0 ? &g : nullptr;
}

TextureGroup* TextureGroup_FindByName(const char* name, int32_t* index) {
  if (index != nullptr) *index = -1;
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < g_TextureGroups.count(); ++i) {
    TextureGroup& g = g_TextureGroups.groups[static_cast<size_t>(i)];
    if (g.inUse == 0 || g.name == nullptr || !SameName(g.name, name)) continue;
    if (index != nullptr) *index = i;
    return &g;
  }
  return nullptr;
}

TextureGroup* TextureGroup_FindByTexture(int32_t textureId, int32_t* index) {
  if (index != nullptr) *index = -1;
  for (int32_t i = 0; i < g_TextureGroups.count(); ++i) {
    TextureGroup& g = g_TextureGroups.groups[static_cast<size_t>(i)];
    if (g.inUse == 0 || !Listed(g, textureId)) continue;
    if (index != nullptr) *index = i;
    return &g;
  }
  return nullptr;
}

// Starts from fully loaded and lets the textures take that away, so a group without textures
// counts as loaded and fetched. The flags don't follow device textures by themselves: call this
// after some were made or freed.
void TextureGroup_UpdateState(int32_t index) {
  TextureGroup* g = TextureGroup_Get(index);
  if (g == nullptr) return;
  g->loaded = g->fetched = 1;
  g->failed = 0;
  for (int32_t id : g->textures) {
    if (id < 0 || id >= g_Textures.count() || g_Textures.entries[static_cast<size_t>(id)].inUse == 0) {
      g->loaded = g->fetched = 0;
      return;
    }
    const CTexture& t = g_Textures.entries[static_cast<size_t>(id)];
    // Looked at before the device texture, because a texture that failed to load may have none and
    // the return below would skip it.
    if (t.loadFailure != 0) g->failed = 1;
    if (t.gpuObject == nullptr || t.borrowed != 0) {
      g->loaded = g->fetched = 0;
      return;
    }
    if ((t.gpuObject->flags & TEX_RESIDENT) == 0) g->fetched = 0;
  }
}

// The result points into the groups vector, so a later call that grows the table makes it invalid;
// the index stays good. A freshly read table is full: with 3 package groups the first call grows
// it to 8 slots and gives slot 3, the next gives 4.
TextureGroup* TextureGroup_Alloc(int32_t* index) {
  TextureGroupTable& table = g_TextureGroups;
  auto grow = [&table] {
    const int32_t grown = table.count() + 5;
    table.groups.resize(static_cast<size_t>(grown));
    const auto old = static_cast<int32_t>(table.freeSlots.size());
    table.freeSlots.resize(static_cast<size_t>(grown));
    for (int32_t i = old; i < grown; ++i) table.freeSlots[static_cast<size_t>(i)] = i;
  };
  if (table.usedCount == table.count()) grow();
  auto at = [&table](int32_t position) -> int32_t& { return table.freeSlots[static_cast<size_t>(position)]; };
  if (table.groups[static_cast<size_t>(at(table.usedCount))].inUse != 0) {
    ErrorConsole->Output("Trying to reuse texture group ID %d which is still in use!\n", at(table.usedCount));
    // Another free id takes its place; the live record stays as it is.
    int32_t other = -1;
    for (int32_t p = table.usedCount + 1; p < table.count() && other < 0; ++p)
      if (table.groups[static_cast<size_t>(at(p))].inUse == 0) other = p;
    if (other < 0) {
      other = table.count();
      grow();
    }
    std::swap(at(table.usedCount), at(other));
  }
  const int32_t slot = at(table.usedCount);
  TextureGroup& g = table.groups[static_cast<size_t>(slot)];
  g = TextureGroup{};
  g.inUse = 1;
  g.owned = true;
  ++table.usedCount;
  if (index != nullptr) *index = slot;
  return &g;
}

bool TextureGroup_Delete(int32_t index) {
  TextureGroup* g = TextureGroup_Get(index);
  if (g == nullptr || g->kind != kTextureGroupAdded || !g->owned) return false;
  // Done while the list still names the textures, since the cancel finds their requests through
  // it.
  if (g_TextureLoadManager != nullptr) g_TextureLoadManager->CancelGroupRequests(index);
  // Draws still in the batch may use these textures, so they go out before the textures are freed.
  Graphics::FlushBatch();
  for (int32_t id : g->textures) {
    GR_Texture_Free(id);
    // The placeholder's slot is the group's own: it goes with the group.
    if (id >= 0 && id < g_Textures.count()) {
      CTexture& t = g_Textures.entries[static_cast<size_t>(id)];
      if (t.pageNumber == kAddedGroupTexture && t.textureGroup == index && t.gpuObject == nullptr) t.inUse = 0;
    }
  }
  TextureGroup_UpdateState(index);
  std::vector<int32_t> sprites, fonts, tilesets;
  {
    TextureLoadManager::Lock lock;
    TextureGroupTable& table = g_TextureGroups;
    --table.usedCount;
    table.freeSlots[static_cast<size_t>(table.usedCount)] = index;
    // Taken out before the record is wiped; textures stays behind because FreeOwned needs its
    // size.
    sprites.swap(g->sprites);
    fonts.swap(g->fonts);
    tilesets.swap(g->tilesets);
    FreeOwned(*g);
    *g = TextureGroup{};
  }
  // Outside the loader's lock: deleting a sprite takes that lock itself.
  const TextureGroupAssetHooks& assets = g_TextureGroupAssets;
  for (int32_t s : sprites)
    if (assets.deleteSprite != nullptr) assets.deleteSprite(s);
  for (int32_t f : fonts)
    if (assets.deleteFont != nullptr) assets.deleteFont(f);
  for (int32_t t : tilesets)
    if (assets.deleteTileset != nullptr) assets.deleteTileset(t);
  return true;
}

void TextureGroup_FreeAll() {
  // Has to come first: replacing the table drops the owned pointers without freeing what they
  // point to.
  for (TextureGroup& g : g_TextureGroups.groups) FreeOwned(g);
  g_TextureGroups = TextureGroupTable{};
}
