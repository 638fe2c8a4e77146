/*
 * Runs the one FreeType library, finds font files and turns a file into a CFont with metrics,
 * kerning and a glyph cache still to be filled. The CFont constructor calls LoadFile, which reads
 * the file, opens and sizes a face, maps its characters, collects kerning, builds the records and
 * sets up the cache last. GetGlyph later places glyphs in that cache on demand. The library, the
 * spread and the antialias switch are shared through g_FreeType, and a new font takes the values
 * it finds there.
 */
#include "Files/Font/Font_FreeType.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Font/Font_Class.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

FreeTypeState g_FreeType;

namespace {

// Rounds a 26.6 fixed-point value up to whole pixels: 64 gives 1 and 65 gives 2.
int32_t Ceil64(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

const std::vector<std::string>& SystemFontFolders() {
  static std::vector<std::string> folders;
  static bool made = false;
  if (made) return folders;
  // Set before the attempt, so a failed fontconfig load leaves the list empty and isn't repeated
  // at each search.
  made = true;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return folders;
  if (FcStrList* list = FcConfigGetFontDirs(config)) {
    while (FcChar8* dir = FcStrListNext(list)) folders.emplace_back(reinterpret_cast<const char*>(dir));
    FcStrListDone(list);
  }
  FcConfigDestroy(config);
  return folders;
}

// The save area, the read path, then the system fonts.
bool FindFontFile(const char* name, std::string* path) {
  if (std::string found = LoadSave_FindFile(name); !found.empty()) {
    *path = std::move(found);
    return true;
  }
  return FreeType_FindSystemFont(name, path);
}

// Kerning pairs straight from the font's "kern" table (format 0 subtables,
// the only kind FT_Get_Kerning reads): one pass over the pairs instead of a
// query for every pair of characters. Each pair goes to its right glyph as
// (left character, amount), the order the drawing code looks them up in.
struct Pair {
  uint16_t right, left;
  int16_t amount;
};
// The face must already have its character size, because the amounts are scaled to it, and byGlyph
// must be sorted by glyph for equal_range.
void CollectKerning(FT_Face face, int32_t first, int32_t last, const std::vector<std::pair<FT_UInt, uint16_t>>& byGlyph,
                    std::vector<Pair>* out) {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4) return;
  std::vector<uint8_t> table(length);
  if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0) return;
  auto u16 = [&](size_t at) -> uint32_t { return at + 2 <= length ? (table[at] << 8) | table[at + 1] : 0; };
  if (u16(0) != 0) return;
  const uint32_t tables = u16(2);
  size_t at = 4;
  // Several characters can share a glyph: a pair whose left glyph has two characters and whose
  // right glyph has three gives six entries, less those outside first to last.
  auto charsOf = [&](FT_UInt glyph) {
    return std::equal_range(byGlyph.begin(), byGlyph.end(), std::make_pair(glyph, uint16_t{0}),
                            [](const auto& a, const auto& b) { return a.first < b.first; });
  };
  for (uint32_t t = 0; t < tables && at + 6 <= length; ++t) {
    const uint32_t subLength = u16(at + 2), coverage = u16(at + 4);
    // Moves on by at least the 6 header bytes, so a subtable length of 0 can't stall the loop.
    const size_t next = at + std::max<uint32_t>(subLength, 6);
    // Takes format 0 subtables with the horizontal bit set and the cross-stream bit clear.
    if ((coverage >> 8) == 0 && (coverage & 1) != 0 && (coverage & 4) == 0) {
      const uint32_t n = u16(at + 6);
      for (uint32_t i = 0; i < n; ++i) {
        // Pairs of 6 bytes start 14 bytes into the subtable, so pair 2 lies at + 26. The loop ends
        // at the table's end even when n promises more.
        const size_t p = at + 14 + 6 * static_cast<size_t>(i);
        if (p + 6 > length) break;
        const FT_UInt left = u16(p), right = u16(p + 2);
        FT_Vector k{};
        if (FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &k) != 0 || k.x == 0) continue;
        const auto amount = static_cast<int16_t>((k.x + 63) >> 6);
        const auto ls = charsOf(left), rs = charsOf(right);
        for (auto l = ls.first; l != ls.second; ++l) {
          if (l->second < first || l->second > last) continue;
          for (auto r = rs.first; r != rs.second; ++r)
            if (r->second >= first && r->second <= last) out->push_back({r->second, l->second, amount});
        }
      }
    }
    at = next;
  }
  // Three steps rely on this order: unique needs duplicates side by side, LoadFile walks the pairs
  // by right character, and FindKerning searches them by left character.
  std::sort(out->begin(), out->end(), [](const Pair& a, const Pair& b) {
    return a.right != b.right ? a.right < b.right : a.left < b.left;
  });
  // A pair given twice keeps its first amount.
  out->erase(std::unique(out->begin(), out->end(),
                         [](const Pair& a, const Pair& b) { return a.right == b.right && a.left == b.left; }),
             out->end());
}

// One zeroed block for the record and its pairs: 3 pairs take 18 + 12 = 30 bytes. A glyph that
// then fails to load keeps a zero size, so GetGlyph gives it no cell.
FontGlyph* NewGlyph(int32_t pairs) {
  return static_cast<FontGlyph*>(QV_CALLOC(sizeof(FontGlyph) + 4 * static_cast<size_t>(pairs)));
}

}  // namespace

bool FreeType_FindSystemFont(const char* name, std::string* path) {
  if (name == nullptr || name[0] == 0) return false;
  // The name as given is tried in every folder before ".ttf" is added.
  for (const char* suffix : {"", ".ttf"}) {
    for (const std::string& folder : SystemFontFolders()) {
      std::string candidate = folder + "/" + name + suffix;
      if (LoadSave_FileExists(candidate.c_str())) {
        *path = std::move(candidate);
        return true;
      }
    }
  }
  return false;
}

bool FreeType_Start() {
  FreeType_Stop();
  const FT_Error error = FT_Init_FreeType(&g_FreeType.library);
  if (error != 0) {
    g_FreeType.library = nullptr;
    ErrorConsole->Output("Error while initialising FreeType %d\n", error);
    return false;
  }
  FT_Int spread = 0;
  const FT_Error got = FT_Property_Get(g_FreeType.library, "bsdf", "spread", &spread);
  // Not fatal: the spread in g_FreeType stays as it was and the start still succeeds.
  if (got != 0) {
    ErrorConsole->Output("Couldn't get SDF spread value from FreeType %d\n", got);
  } else {
    g_FreeType.spread = spread;
  }
  return true;
}

// FT_Done_FreeType also destroys the library's open faces, so fonts holding one must be cleared
// first. FreeType_Start comes through here too.
void FreeType_Stop() {
  if (g_FreeType.library != nullptr) FT_Done_FreeType(g_FreeType.library);
  g_FreeType.library = nullptr;
}

bool FreeType_SetSpread(int32_t spread, const char* fontName) {
  if (spread == g_FreeType.spread) return true;
  FT_Int value = spread;
  if (g_FreeType.library == nullptr || FT_Property_Set(g_FreeType.library, "bsdf", "spread", &value) != 0) {
    ErrorConsole->Output("Could not set spread value of %d for SDF rendering of font %s\n", spread,
                         fontName != nullptr ? fontName : "unknown");
    return false;
  }
  // Recorded only once the module has accepted it, so the early return above compares with the
  // value in force.
  g_FreeType.spread = spread;
  return true;
}

CFont::CFont(const char* fileName, bool isBold, bool isItalic, int32_t firstChar, int32_t lastChar, float pointSize) {
  SetDefaults();
  fontname = MemoryManager::StrDup(fileName != nullptr ? fileName : "");
  size = pointSize;
  bold = isBold;
  italic = isItalic;
  first = std::max(firstChar, 0);
  // Holds until LoadFile has mapped the face's characters; last then becomes the highest one
  // found.
  last = std::min(lastChar, 255);
  charset = 0;
  antialias = g_FreeType.antialias ? 3 : 0;
  LoadFile(fileName);
  // LoadFile sets ownTexture as its last step, so -1 here means that an earlier step failed.
  if (ownTexture < 0) {
    BuildTextureFromAlpha();
    valid = false;
  }
}

void CFont::LoadFile(const char* fileName) {
  std::string path;
  if (fileName == nullptr || !FindFontFile(fileName, &path)) {
    ErrorConsole->Output("FreeType :: unable to find font file %s\n", fileName != nullptr ? fileName : "");
    return;
  }
  int32_t bytes = 0;
  // The face reads this buffer without copying it, so glyphs loaded later still depend on it.
  fileData = LoadSave_ReadFile(path.c_str(), &bytes);
  if (fileData == nullptr) {
    ErrorConsole->Output("FreeType :: unable to find font file %s\n", fileName);
    return;
  }
  fileSize = static_cast<uint32_t>(bytes);
  if (g_FreeType.library == nullptr && !FreeType_Start()) return;
  FT_Face face = nullptr;
  FT_Error error = FT_New_Memory_Face(g_FreeType.library, fileData, bytes, 0, &face);
  if (error != 0) {
    ErrorConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error, fileName);
    return;
  }
  cache.face = face;  // closed by Clear from here on
  // The size is in 1/64 points at 96 dpi: 12 points are passed as 768 and give 16 pixels.
  error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64.0f), 96, 96);
  if (error != 0) {
    ErrorConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
    return;
  }
  error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  if (error != 0) {
    ErrorConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error,
                         error);
    return;
  }
  // The mapped characters of the Basic Multilingual Plane, with their glyphs.
  std::vector<std::pair<uint16_t, FT_UInt>> mapped;
  FT_UInt index = 0;
  // Glyph index 0 ends the walk. Codes above 0xFFFF are dropped because a record's ch has 16 bits.
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
    if (c <= 0xFFFF) mapped.emplace_back(static_cast<uint16_t>(c), index);
  glyphCount = static_cast<int32_t>(mapped.size()) + 1;
  if (!mapped.empty()) last = std::max_element(mapped.begin(), mapped.end())->first;
  glyphs = static_cast<FontGlyph**>(QV_CALLOC(sizeof(FontGlyph*) * static_cast<size_t>(glyphCount)));
  ownsGlyphRecords = true;
  std::vector<Pair> pairs;
  if (FT_HAS_KERNING(face)) {
    std::vector<std::pair<FT_UInt, uint16_t>> byGlyph;
    byGlyph.reserve(mapped.size());
    for (const auto& m : mapped) byGlyph.emplace_back(m.second, m.first);
    std::sort(byGlyph.begin(), byGlyph.end());
    CollectKerning(face, first, last, byGlyph, &pairs);
  }
  FontGlyph* space = NewGlyph(0);
  space->ch = 32;
  if (FT_Load_Char(face, 32, FT_LOAD_DEFAULT) == 0) space->shift = static_cast<int16_t>(Ceil64(face->glyph->advance.x));
  glyphs[0] = space;
  const FT_Size_Metrics& metrics = face->size->metrics;
  int32_t n = 1;
  size_t p = 0;
  // mapped and pairs both ascend by character, so one sweep serves. With right characters 65, 65
  // and 86, character 65 takes entries 0 and 1, and 86 takes entry 2.
  for (const auto& m : mapped) {
    const uint16_t c = m.first;
    while (p < pairs.size() && pairs[p].right < c) ++p;
    size_t e = p;
    while (e < pairs.size() && pairs[e].right == c) ++e;
    FontGlyph* g = NewGlyph(static_cast<int32_t>(e - p));
    g->ch = c;
    g->x = g->y = -1;
    if (FT_Load_Glyph(face, m.second, FT_LOAD_DEFAULT) == 0) {
      const FT_Glyph_Metrics& gm = face->glyph->metrics;
      g->w = static_cast<int16_t>(Ceil64(gm.width));
      // Measured from the ascender line down to the glyph's bottom, so yoffset can stay 0: height
      // 704, bearing 640 and ascender 960 give 1024, or 16 pixels.
      g->h = static_cast<int16_t>(Ceil64(gm.height - gm.horiBearingY + metrics.ascender));
      g->shift = static_cast<int16_t>(Ceil64(face->glyph->advance.x));
      g->offset = static_cast<int16_t>(Ceil64(gm.horiBearingX));
    }
    g->kerningCount = static_cast<int16_t>(e - p);
    for (size_t k = p; k < e; ++k) {
      g->Pairs()[2 * (k - p)] = static_cast<int16_t>(pairs[k].left);
      g->Pairs()[2 * (k - p) + 1] = pairs[k].amount;
    }
    glyphs[n++] = g;
  }
  // The space record and the mapped space (when there is one) share a code;
  // the sorted array keeps the first.
  std::stable_sort(glyphs, glyphs + glyphCount, [](const FontGlyph* a, const FontGlyph* b) { return a->ch < b->ch; });
  lineHeight = Ceil64(metrics.height);
  int32_t side = FontTexturePageSize;
  // The page is halved while its area holds more than four cells per glyph, so a halved page still
  // has area for more than one each. For 97 glyphs in cells of 20 by 16, a side of 512 holds 819
  // cells and is halved; 256 holds 204, under the limit of 388, and stays.
  const double cellArea = static_cast<double>(Ceil64(metrics.height) + 4) * (Ceil64(metrics.max_advance) + 4);
  while (side > 1 && static_cast<double>(side) * side / cellArea > 4.0 * glyphCount) side /= 2;
  if (!cache.Init(side, side, face, g_FreeType.spread)) return;
  // Indexed like glyphs, so it must come after the sort. Being non-null, it also makes IsFreeType
  // true.
  cacheNodes = static_cast<GlyphCacheCell**>(QV_CALLOC(sizeof(GlyphCacheCell*) * static_cast<size_t>(glyphCount)));
  ownTexture = cache.textureId;
}
