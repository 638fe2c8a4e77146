/*
 * Checks a chunk of background records, builds the global table from it and answers lookups by
 * index. The check must pass before the load, which reads the same offsets without testing them
 * again. Loaded backgrounds point into the package image for page entries and tile frames, so the
 * image must outlive the table, while names are copied. A later pass makes textures and then page
 * entries.
 */
#include "Files/Background/Background_Main.h"

#include "Files/Background/Background_Class.h"
#include "Files/Base/PackageView.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

BackgroundTableRecord g_Backgrounds;

namespace {

constexpr uint32_t kPageEntrySize = 22;
constexpr uint32_t kShortRecord = 24;  // through the version word
constexpr uint32_t kTileRecord = 64;  // through the frame length

bool RecordFits(const PackageView& image, uint32_t record) {
  if (!image.Range(record, kShortRecord)) return false;
  const uint32_t name = image.U32(record);
  if (name == 0 || !image.Text(name)) return false;
  const uint32_t entry = image.U32(record + 16);
  // The entry is used in place through a pointer to 16-bit fields, so its address must be even as
  // well as inside the image.
  if (entry != 0 && (!image.Range(entry, kPageEntrySize) || (reinterpret_cast<uintptr_t>(image.base) + entry) % 2 != 0))
    return false;
  // Below version 2 the record ends at the version word, so nothing past byte 24 is tested here or
  // touched in Read.
  if (image.U32(record + 20) < 2) return true;
  if (!image.Range(record, kTileRecord)) return false;
  const uint64_t frames = image.U32(record + 44), tiles = image.U32(record + 48);
  // Read in place as 32-bit words.
  if (frames > INT32_MAX || tiles > INT32_MAX || (reinterpret_cast<uintptr_t>(image.base) + record) % 4 != 0)
    return false;
  // Two counts of at most INT32_MAX times 4 stay below 2^64, so the product cannot wrap; 3 tiles
  // of 4 frames need 48 bytes after the record's first 64.
  return image.Range(record + kTileRecord, frames * tiles * 4);
}

void Read(CBackground* b, const PackageView& image, uint32_t record) {
  const uint32_t entry = image.U32(record + 16);
  // ownsPageEntry stays false here, which keeps Background_Free from freeing memory inside the
  // image.
  b->pageEntry = entry != 0 ? reinterpret_cast<TexturePageEntry*>(image.base + entry) : nullptr;
  if (b->pageEntry != nullptr) {
    b->width = b->pageEntry->frameWidth;
    b->height = b->pageEntry->frameHeight;
  }
  b->transparent = image.U32(record + 4) != 0;
  b->smooth = image.U32(record + 8) != 0;
  b->preload = image.U32(record + 12) != 0;
  if (image.U32(record + 20) < 2) return;
  b->tileWidth = image.I32(record + 24);
  b->tileHeight = image.I32(record + 28);
  b->tileSeparatorX = image.I32(record + 32);
  b->tileSeparatorY = image.I32(record + 36);
  b->tileColumns = image.I32(record + 40);
  b->frameCount = image.I32(record + 44);
  b->tileCount = image.I32(record + 48);
  b->reserved = image.I32(record + 52);
  b->frameLength = static_cast<int64_t>(ReadLE64(image.base + record + 56));
  b->tileFrames = reinterpret_cast<const uint32_t*>(image.base + record + kTileRecord);
}

void FreeNames() {
  for (int32_t i = 0; i < g_Backgrounds.count; ++i) QV_FREE(g_Backgrounds.names[i]);
  QV_FREE(g_Backgrounds.names);
  g_Backgrounds.names = nullptr;
}

void FreeRecords() {
  for (int32_t i = 0; i < g_Backgrounds.count; ++i) delete g_Backgrounds.backgrounds[i];
  QV_FREE(g_Backgrounds.backgrounds);
  g_Backgrounds.backgrounds = nullptr;
}

}  // namespace

bool Background_CheckChunk(const PackageView& image, uint32_t body, uint32_t length) {
  const int64_t count = image.OffsetTableCount(body, length);
  if (count < 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * i);
    if (record != 0 && !RecordFits(image, record)) return false;
  }
  return true;
}

bool Background_LoadChunk(const PackageView& image, uint32_t body) {
  Background_FreeTable();
  const uint32_t count = image.U32(body);
  if (count > 0) {
    g_Backgrounds.backgrounds = static_cast<CBackground**>(QV_CALLOC(sizeof(CBackground*) * count));
    g_Backgrounds.names = static_cast<char**>(QV_CALLOC(sizeof(char*) * count));
  }
  g_Backgrounds.count = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * i);
    // An empty record still uses up its index, so later backgrounds keep the numbers the package
    // gave them.
    if (record == 0) continue;
    auto* b = new CBackground();
    Read(b, image, record);
    g_Backgrounds.backgrounds[i] = b;
    g_Backgrounds.names[i] = MemoryManager::StrDup(image.TextAt(image.U32(record)));
  }
  return true;
}

CBackground* Background_GetByIndex(int32_t index) {
  if (index < 0 || index >= g_Backgrounds.count) return nullptr;
  return g_Backgrounds.backgrounds[index];
}

bool Background_Exists(int32_t index) { return Background_GetByIndex(index) != nullptr; }

const char* Background_GetName(int32_t index) {
  // Existence is tested first because it also proves the index is in range for names.
  if (!Background_Exists(index) || g_Backgrounds.names[index] == nullptr) return "<undefined>";
  return g_Backgrounds.names[index];
}

void Background_FreeTable() {
  FreeRecords();
  FreeNames();
  // Cleared last, since the loops in both calls above take their bounds from it.
  g_Backgrounds.count = 0;
}

// Each record's reset frees its own texture.
void Background_Shutdown() { Background_FreeTable(); }

void Tileset_InitTextures() {
  for (int32_t i = 0; i < g_Backgrounds.count; ++i) {
    CBackground* b = g_Backgrounds.backgrounds[i];
    if (b == nullptr) continue;
    // Without this a second pass would leak the texture made by the first, as the id is
    // overwritten next.
    if (b->texture >= 0) GR_Texture_Free(b->texture);
    b->texture =
        b->pixels != nullptr ? GR_Texture_CreateFromBitmap(b->pixels->width, b->pixels->height, b->pixels->pixels) : -1;
    if (b->preload && b->texture >= 0 && GR_Texture_EnsureLoaded(b->texture, false, false, false, true))
      GR_Texture_GetForDraw(b->texture, false, true, false, true);
    // Comes after the texture is made because a new entry copies its id; package entries are kept
    // as they are.
    Background_GetOwnPageEntry(b);
  }
}
