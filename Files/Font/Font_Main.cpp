/*
 * Keeps fonts in a table of two parallel arrays, pointers and names, which share one index. The
 * package path goes through Font_CheckChunk and then Font_LoadChunk, which does not repeat the
 * check; it keeps chunk positions, so a zero record leaves a hole. The run-time path builds a font
 * first, then appends it or swaps it into a slot if it is valid, and deletes it otherwise. An
 * index stays put for the life of the table: deleting a font empties its slot without moving the
 * others.
 */
#include "Files/Font/Font_Main.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Utf8.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_FreeType.h"
#include "Files/Font/Font_Text.h"
#include "Files/Base/PackageView.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

FontTableRecord g_Fonts;

namespace {

constexpr uint32_t kPageEntryBytes = 22;
constexpr uint32_t kGlyphBytes = 18;

// Offset of the glyph count within a font record; the glyph offsets start 4 bytes later. For
// version 17 the count is at 0x38 and the first glyph offset at 0x3C.
uint32_t GlyphTable(int32_t version) { return version >= 17 ? 0x38 : 0x28; }

bool Even(uint32_t offset) { return offset % 2 == 0; }

bool CheckRecord(const PackageView& image, uint32_t record, int32_t version) {
  const uint32_t table = GlyphTable(version);
  if (!image.Range(record, table + 4)) return false;
  if (!image.Text(image.U32(record)) || !image.Text(image.U32(record + 4))) return false;
  const uint32_t entry = image.U32(record + 0x1C);
  if (entry != 0 && (!image.Range(entry, kPageEntryBytes) || !Even(entry))) return false;
  const int32_t count = image.I32(record + table);
  // A negative count must go first, as the cast would make it huge. The 64-bit product keeps a
  // count of 0x40000000 at 4294967296 bytes, where 32 bits would wrap to 0 and pass.
  if (count < 0 || !image.Range(record + table + 4, 4ull * static_cast<uint32_t>(count))) return false;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t glyph = image.U32(record + table + 4 + 4 * static_cast<uint32_t>(i));
    // Records are read in place as 16-bit fields.
    if (glyph == 0 || !Even(glyph) || !image.Range(glyph, kGlyphBytes)) return false;
    // The last field of the 18-byte glyph counts the 4-byte pairs that follow it, so a glyph with
    // 3 pairs must have 18 + 12 = 30 bytes in the image.
    const int16_t pairs = static_cast<int16_t>(ReadLE16(image.base + glyph + 16));
    if (pairs < 0 || !image.Range(glyph + kGlyphBytes, 4ull * static_cast<uint32_t>(pairs))) return false;
  }
  return true;
}

// Empties a slot but leaves the count alone, so the indices of other fonts still hold. Readers of
// the table must expect null fonts and names below the count.
void FreeSlot(int32_t i) {
  delete g_Fonts.fonts[i];
  g_Fonts.fonts[i] = nullptr;
  MemoryManager::Free(g_Fonts.names[i]);
  g_Fonts.names[i] = nullptr;
}

void FreeTable() {
  for (int32_t i = 0; i < g_Fonts.count; ++i) FreeSlot(i);
  MemoryManager::Free(g_Fonts.fonts);
  MemoryManager::Free(g_Fonts.names);
  g_Fonts = FontTableRecord{};
}

void Resize(int32_t capacity) {
  g_Fonts.fonts =
      static_cast<CFont**>(MemoryManager::Realloc(g_Fonts.fonts, sizeof(CFont*) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
  g_Fonts.names =
      static_cast<char**>(MemoryManager::Realloc(g_Fonts.names, sizeof(char*) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
  // Starts at the old capacity, which is why the capacity is updated last. Holes in the table
  // depend on new slots being null.
  for (int32_t i = g_Fonts.capacity; i < capacity; ++i) {
    g_Fonts.fonts[i] = nullptr;
    g_Fonts.names[i] = nullptr;
  }
  g_Fonts.capacity = capacity;
}

// Appends a font that is valid, naming it "__newfont<index>"; -1 (and the
// font deleted) otherwise.
int32_t Append(CFont* font) {
  if (!font->valid) {
    delete font;
    return -1;
  }
  // After a chunk load the capacity equals the count, so the first font added grows the table: 10
  // fonts give a capacity of 15, enough for five additions.
  if (g_Fonts.count == g_Fonts.capacity) Resize(g_Fonts.capacity + 5);
  const int32_t index = g_Fonts.count++;
  g_Fonts.fonts[index] = font;
  char name[32];
  snprintf(name, sizeof name, "__newfont%d", index);
  g_Fonts.names[index] = MemoryManager::StrDup(name);
  return index;
}

// Takes ownership of the font whether it succeeds or not. The slot keeps its name, and an emptied
// slot below the count is accepted too.
bool Replace(int32_t index, CFont* font) {
  if (index < 0 || index >= g_Fonts.count || !font->valid) {
    delete font;
    return false;
  }
  // Quads already batched may belong to the old font, so they are drawn before it is deleted.
  Graphics::FlushBatch();
  delete g_Fonts.fonts[index];
  g_Fonts.fonts[index] = font;
  return true;
}

// Hands back a font even on failure, with the result in its valid flag; Append and Replace read
// the flag and do the deleting.
CFont* SpriteFont(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
  auto* font = new CFont();
  if (!font->InitFromSprite(sprite, characters, proportional, separation)) font->valid = false;
  return font;
}

// The frame count of consecutive characters from the first, as UTF-8.
std::string Consecutive(int32_t sprite, int32_t firstChar) {
  // With firstChar 65 and three frames the result is "ABC". A missing sprite gives an empty
  // string, and InitFromSprite then fails on the same sprite.
  const CSprite* s = Sprite_Get(sprite);
  std::string out;
  if (s == nullptr) return out;
  char buffer[8];
  for (int32_t i = 0; i < s->m_frameCount; ++i) {
    char* p = buffer;
    // Wraps as the 32-bit code it is stored in.
    Utf8PutChar(&p, static_cast<uint32_t>(firstChar) + static_cast<uint32_t>(i));
    out.append(buffer, static_cast<size_t>(p - buffer));
  }
  return out;
}

}  // namespace

bool Font_CheckChunk(const PackageView& image, uint32_t body, uint32_t length, int32_t version) {
  const int64_t count = image.OffsetTableCount(body, length);
  if (count < 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * i);
    if (record != 0 && !CheckRecord(image, record, version)) return false;
  }
  return true;
}

bool Font_LoadChunk(const PackageView& image, uint32_t body, int32_t version) {
  const auto count = static_cast<int32_t>(image.U32(body));
  // The old fonts go before the new count is set, since FreeTable walks the old one. An empty
  // chunk skips Resize and leaves both arrays null.
  FreeTable();
  if (count > 0) Resize(count);
  g_Fonts.count = count;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * static_cast<uint32_t>(i));
    if (record == 0) continue;
    auto* font = new CFont();
    font->LoadFromChunk(image.base, record, version);
    g_Fonts.fonts[i] = font;
    const char* name = image.TextAt(image.U32(record));
    g_Fonts.names[i] = MemoryManager::StrDup(name != nullptr ? name : "");
  }
  return true;
}

CFont* Font_Get(int32_t index) {
  if (index < 0 || index >= g_Fonts.count) return nullptr;
  return g_Fonts.fonts[index];
}

bool Font_Exists(int32_t index) { return Font_Get(index) != nullptr; }

const char* Font_GetName(int32_t index) {
  if (!Font_Exists(index) || g_Fonts.names[index] == nullptr) return "<undefined>";
  return g_Fonts.names[index];
}

// Exact, case-sensitive search from index 0, so the lowest index wins when names repeat. Emptied
// slots have no name and are passed over.
int32_t Font_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < g_Fonts.count; ++i)
    if (g_Fonts.names[i] != nullptr && strcmp(g_Fonts.names[i], name) == 0) return i;
  return -1;
}

void Font_CollectIndices(std::vector<int32_t>* list) {
  for (int32_t i = 0; i < g_Fonts.count; ++i)
    if (g_Fonts.fonts[i] != nullptr) list->push_back(i);
}

void Font_FreeAllTextures() {
  for (int32_t i = 0; i < g_Fonts.count; ++i)
    if (g_Fonts.fonts[i] != nullptr) g_Fonts.fonts[i]->FreeTexture();
}

void Font_FreeAll() { FreeTable(); }

void Font_InitFreeType() {
  // The faces of the fonts belong to the library about to go.
  FreeTable();
  FreeType_Start();
}

void Font_ReinitAll() {
  // Must come first: once Font_InitFreeType has emptied the table there are no fonts left to reach
  // the textures through.
  Font_FreeAllTextures();
  Font_InitFreeType();
}

void Font_Shutdown() {
  FreeTable();
  // The default font lives outside the table, so FreeTable does not reach it.
  Font_FreeDefault();
  FreeType_Stop();
}

int32_t Font_AddFreeType(const char* fileName, bool bold, bool italic, int32_t first, int32_t last, float size) {
  // The library is started on demand, before the constructor of the new font runs.
  if (g_FreeType.library == nullptr) FreeType_Start();
  return Append(new CFont(fileName, bold, italic, first, last, size));
}

int32_t Font_AddSprite(int32_t sprite, int32_t firstChar, bool proportional, int32_t separation) {
  return Append(SpriteFont(sprite, Consecutive(sprite, firstChar).c_str(), proportional, separation));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
  return Append(SpriteFont(sprite, characters, proportional, separation));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t firstChar, bool proportional, int32_t separation) {
  return Replace(index, SpriteFont(sprite, Consecutive(sprite, firstChar).c_str(), proportional, separation));
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
  return Replace(index, SpriteFont(sprite, characters, proportional, separation));
}

bool Font_Delete(int32_t index) {
  if (!Font_Exists(index)) return false;
  // Quads of the font may still wait in the batch.
  Graphics::FlushBatch();
  FreeSlot(index);
  return true;
}

void Font_EnableSDF(CFont* font, bool enable) {
  if (font == nullptr || !font->IsFreeType()) return;
  // The flag is held twice, in the font and in its cache. Nothing is cleared when both already
  // agree, so repeated calls keep the cached glyphs.
  if (font->sdfEnabled == enable && font->cache.sdf == enable) return;
  font->sdfEnabled = enable;
  font->cache.sdf = enable;
  GlyphCache_Clear(&font->cache);
}

void Font_SetSDFSpread(CFont* font, int32_t spread) {
  if (font == nullptr || !font->IsFreeType() || spread == font->sdfSpread) return;
  font->sdfSpread = spread;
  font->cache.spread = spread;
  GlyphCache_Clear(&font->cache);
}
