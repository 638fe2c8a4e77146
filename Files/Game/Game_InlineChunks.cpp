/*
 * Checks the chunks that hold counted lists of records and loads several of them: effect
 * definitions, embedded images, feature names and texture pages. InlineChunk_Check has to accept a
 * chunk before its loader runs, because the loaders follow counts and offsets without testing them
 * again. The tables own their arrays, but the names and page entries in them point into the
 * package image. Texture loading also writes to the image, putting texture ids where page numbers
 * stood. InlineChunks_Free drops it all and must run while the image still exists.
 */
#include "Files/Game/Game_InlineChunks.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Base/PackageView.h"
#include "Files/Graphics/Graphics_EffectDefinition.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Particle/Particle_Textures.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_Load.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Platform/MemoryManager.h"
#include "QVAL/src/Audio_Assets.h"

EmbeddedImageTable g_EmbeddedImages;
const uint8_t* g_FallbackTexture = nullptr;
TexturePageMap g_TexturePageMap;
FeatureList g_Features;

namespace {

// Packs the first character into the lowest byte, so "TPAG" becomes 0x47415054, the value its four
// bytes give when read as a little-endian word. The cast to uint8_t keeps a negative char from
// spreading into the higher bytes.
constexpr uint32_t Tag(const char (&t)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) | static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}

constexpr uint32_t kSoundRecord = 40;
constexpr uint32_t kPageRecord = 28;
constexpr uint32_t kPageEntry = 22;  // through the page number at 20

// A list at listAt ("count, then count offsets") inside [body, body + length),
// each non-zero record holding recordSize bytes whose string fields (byte
// offsets in strings) are texts.
template <size_t N>
bool CheckList(const PackageView& image, uint32_t body, uint32_t length, uint32_t listAt, uint32_t recordSize,
               const uint32_t (&strings)[N]) {
  if (length < listAt + 4) return false;
  const uint64_t count = image.U32(body + listAt);
  // With listAt 4 and length 16, 8 bytes follow the count and at most 2 offsets fit. The 64-bit
  // count keeps the product from wrapping.
  if (count > INT32_MAX || count * 4 > length - listAt - 4) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + listAt + 4 + 4 * i);
    if (record == 0) continue;
    // The string fields are read from the record next, so this range must cover them: the largest
    // offset in strings plus 4 may not exceed recordSize.
    if (!image.Range(record, recordSize)) return false;
    for (uint32_t at : strings)
      if (!image.Text(image.U32(record + at))) return false;
  }
  return true;
}
// Each sound entry is a length word and that many bytes, all inside the image.
bool CheckAudio(const PackageView& image, uint32_t body, uint32_t length) {
  const int64_t count = image.OffsetTableCount(body, length);
  // A negative result means the table itself does not fit; zero entries are fine.
  if (count < 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = image.U32(body + 4 + 4 * i);
    if (entry == 0) continue;
    // The length word has to lie inside the image before it can be read to test the data behind
    // it.
    if (!image.Range(entry, 4) || !image.Range(uint64_t(entry) + 4, image.U32(entry))) return false;
  }
  return true;
}

bool CheckSounds(const PackageView& image, uint32_t body, uint32_t length) {
  if (!CheckList(image, body, length, 0, kSoundRecord, {0u, 12u})) return false;
  return true;
}

bool CheckTextures(const PackageView& image, uint32_t body, uint32_t length) {
  if (length < 4) return false;
  const int32_t count = image.I32(body);
  // An empty or negative count passes, since Texture_LoadChunk then builds no map and reads no
  // record.
  if (count <= 0) return true;
  if (static_cast<uint64_t>(count) * 4 > length - 4) return false;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * static_cast<uint32_t>(i));
    if (record == 0) continue;
    if (!image.Range(record, kPageRecord)) return false;
    const uint32_t data = image.U32(record + 24);
    // The word at 8 is the byte size of the data at 24. A record without data is accepted and
    // becomes a texture slot with no device texture.
    if (data != 0 && !image.Range(data, image.U32(record + 8))) return false;
  }
  return true;
}

bool CheckPageEntries(const PackageView& image, uint32_t body, uint32_t length) {
  const int64_t count = image.OffsetTableCount(body, length);
  if (count < 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = image.U32(body + 4 + 4 * i);
    // The range runs through the 16-bit field at 20, which Texture_LoadChunk later overwrites in
    // place.
    if (entry != 0 && !image.Range(entry, kPageEntry)) return false;
  }
  return true;
}

bool CheckEmbedded(const PackageView& image, uint32_t body, uint32_t length) {
  if (length < 8) return false;
  if (image.U32(body) != 1) return false;
  const uint64_t count = image.U32(body + 4);
  // Entries are pairs of offsets, name then page entry, 8 bytes each: a chunk of 24 bytes holds at
  // most 2.
  if (count > INT32_MAX || count * 8 > length - 8) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = body + 8 + 8 * i;
    if (!image.Text(image.U32(at))) return false;
    const uint32_t entry = image.U32(at + 4);
    if (entry != 0 && !image.Range(entry, kPageEntry)) return false;
  }
  return true;
}

bool CheckFeatures(const PackageView& image, uint32_t body, uint32_t length) {
  const int64_t count = image.OffsetTableCount(body, length);
  if (count < 0) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!image.Text(image.U32(body + 4 + 4 * i))) return false;
  return true;
}

// The list of a checked chunk: count and the offsets.
struct List {
  uint32_t count;
  uint32_t first;  // package offset of the first record offset
  // No bounds test here: i must be below count, and the chunk must have passed its check. With
  // first at 104, record 2 is read at 112.
  uint32_t At(const PackageView& image, uint32_t i) const { return image.U32(first + 4 * i); }
};
List ListAt(const PackageView& image, uint32_t at) { return {image.U32(at), at + 4}; }

}  // namespace

bool InlineChunk_Check(uint32_t tag, const PackageView& image, uint32_t body, uint32_t length) {
  if (tag == Tag("SOND")) return CheckSounds(image, body, length);
  if (tag == Tag("AGRP")) return CheckList(image, body, length, 0, 8, {0u, 4u});
  if (tag == Tag("AUDO")) return CheckAudio(image, body, length);
  // The sequence check answers with the index of the bad entry, -1 for none; here that shrinks to
  // yes or no. Package_Check calls it directly to be able to name the entry.
  if (tag == Tag("SEQN")) return Sequence_CheckChunk(image, body, length) == -1;
  if (tag == Tag("PSYS")) return ParticleSystem_CheckChunk(image, body, length);
  if (tag == Tag("PSEM")) return ParticleEmitter_CheckChunk(image, body, length);
  // This list starts 4 bytes into the chunk, as EffectDefinitions_LoadChunk expects with body + 4.
  if (tag == Tag("FEDS")) return CheckList(image, body, length, 4, 8, {0u, 4u});
  if (tag == Tag("EMBI")) return CheckEmbedded(image, body, length);
  if (tag == Tag("FEAT")) return CheckFeatures(image, body, length);
  if (tag == Tag("TXTR")) return CheckTextures(image, body, length);
  if (tag == Tag("TPAG")) return CheckPageEntries(image, body, length);
  // Tags without a check of their own pass, so a new inline chunk needs a line above before its
  // loader may trust its offsets.
  return true;
}

void EffectDefinitions_LoadChunk(const PackageView& image, uint32_t body) {
  const List list = ListAt(image, body + 4);
  for (uint32_t i = 0; i < list.count; ++i) {
    const uint32_t record = list.At(image, i);
    if (record == 0) continue;
    const EffectsManager::DefinitionRecord r = {image.TextAt(image.U32(record)), image.TextAt(image.U32(record + 4))};
    // Empty records leave gaps in the list, so definitions are handed over in batches of one.
    EffectsManager::LoadDefinitions(&r, 1);
  }
}

void EmbeddedImages_LoadChunk(const PackageView& image, uint32_t body) {
  if (image.U32(body) == 1) {
    const uint32_t count = image.U32(body + 4);
    // At least one entry is asked for even when count is 0, so null here means a failed allocation
    // and not an empty list.
    auto* entries = static_cast<EmbeddedImage*>(
        MemoryManager::Alloc(sizeof(EmbeddedImage) * (count > 0 ? count : 1), __FILE__, __LINE__, true));
    if (entries != nullptr) {
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = body + 8 + 8 * i;
        const uint32_t entry = image.U32(at + 4);
        entries[i] = {image.TextAt(image.U32(at)), entry != 0 ? image.base + entry : nullptr};
      }
      // The old array goes only after the new one is filled, so a failed allocation keeps the
      // earlier table. Pointers from EmbeddedImage_Find into the old array end here.
      MemoryManager::Free(g_EmbeddedImages.entries);
      g_EmbeddedImages.entries = entries;
      g_EmbeddedImages.count = static_cast<int32_t>(count);
    }
  }
}

const EmbeddedImage* EmbeddedImage_Find(const char* text) {
  for (int32_t i = 0; i < g_EmbeddedImages.count; ++i) {
    const EmbeddedImage& e = g_EmbeddedImages.entries[i];
    // A match anywhere in the name is enough and the first in file order wins, so a longer name
    // holding the text hides a later exact one.
    if (e.name != nullptr && strstr(e.name, text) != nullptr) return &e;
  }
  return nullptr;
}

void TextureGroup_FindFallbackTexture() {
  const EmbeddedImage* fallback = EmbeddedImage_Find("fallbacktexture");
  g_FallbackTexture = fallback != nullptr ? fallback->pageEntry : nullptr;
  // Page entries are 16-bit fields; one off their alignment is not used.
  const bool aligned = reinterpret_cast<uintptr_t>(g_FallbackTexture) % alignof(TexturePageEntry) == 0;
  // A null pointer counts as aligned and gives a null page. For a misaligned entry
  // g_FallbackTexture stays set while the page is null.
  g_FallbackTexturePage =
      aligned ? reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(g_FallbackTexture)) : nullptr;
}

void Features_LoadChunk(const PackageView& image, uint32_t body) {
  const uint32_t count = image.U32(body);
  auto* names = static_cast<const char**>(
      MemoryManager::Alloc(sizeof(const char*) * (count > 0 ? count : 1), __FILE__, __LINE__, true));
  if (names == nullptr) return;
  // The array is owned but the texts are not: they stay in the image.
  for (uint32_t i = 0; i < count; ++i) names[i] = image.TextAt(image.U32(body + 4 + 4 * i));
  MemoryManager::Free(g_Features.names);
  g_Features.names = names;
  g_Features.count = static_cast<int32_t>(count);
}

// Works in three stages: a texture id for each page, the ids written over the page numbers in the
// texture-page entries, then the texture groups. It must run once per image, since a second run
// would take the ids already written for page numbers.
bool Texture_LoadChunk(const PackageView& image, uint32_t body, uint32_t tpagBody) {
  const int32_t n = image.I32(body);
  MemoryManager::Free(g_TexturePageMap.ids);
  g_TexturePageMap = TexturePageMap{};
  g_TexturePageMap.count = n;
  if (n > 0) {
    g_TexturePageMap.ids = static_cast<int32_t*>(
        MemoryManager::Alloc(sizeof(int32_t) * static_cast<uint64_t>(n), __FILE__, __LINE__, true));
    if (g_TexturePageMap.ids == nullptr) {
      g_TexturePageMap.count = 0;
      // With no map the page entries keep their numbers and the groups are not remapped, yet the
      // load goes on.
      return true;
    }
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t record = image.U32(body + 4 + 4 * static_cast<uint32_t>(i));
      const uint32_t data = record != 0 ? image.U32(record + 24) : 0;
      int32_t id;
      if (data != 0) {
        // Decoded into its device texture now: nothing reads a package page later.
        id = GR_Texture_CreateFromPackageImage(image.base + data, static_cast<int32_t>(image.U32(record + 8)),
                                               (image.U32(record) & 1u) != 0);
      } else {
        // A page without data still takes a slot, so that ids[i] holds an id for page i whatever
        // its record says.
        id = GR_Texture_AllocSlot();
        CTexture& t = g_Textures.entries[static_cast<size_t>(id)];
        t.inUse = 1;
        t.gpuObject = nullptr;
        t.pageNumber = -1;
        t.state = 1;
      }
      g_TexturePageMap.ids[i] = id;
      CTexture& t = g_Textures.entries[static_cast<size_t>(id)];
      // Replaces the -1 of an empty slot, so both kinds of texture know their page.
      t.pageNumber = i;
      if (record == 0) continue;
      t.keptValue4 = image.U32(record + 4);
      t.keptValue20 = image.U32(record + 20);
      // Without a device texture the size can only come from the record, where the low 16 bits of
      // the words at 12 and 16 hold it.
      if (t.gpuObject == nullptr) {
        const auto w = static_cast<int16_t>(image.U32(record + 12) & 0xFFFF);
        const auto h = static_cast<int16_t>(image.U32(record + 16) & 0xFFFF);
        t.width = t.initialWidth = w;
        t.height = t.initialHeight = h;
        t.reciprocalWidth = 1.0f / static_cast<float>(w);
        t.reciprocalHeight = 1.0f / static_cast<float>(h);
      } else if (t.keptValue4 != 0) {
        t.gpuValue = t.keptValue4;
        t.gpuFlags |= 0x10;
      }
    }
  }
  const int32_t pages = g_TexturePageMap.count;
  if (tpagBody != 0) {
    const uint32_t m = image.U32(tpagBody);
    for (uint32_t i = 0; i < m; ++i) {
      const uint32_t entry = image.U32(tpagBody + 4 + 4 * i);
      if (entry == 0) continue;
      uint8_t* field = image.base + entry + 20;
      const auto page = static_cast<int16_t>(ReadLE16(field));
      // Entries that name no page are reported and left as they are; with no pages at all that is
      // every non-null entry.
      if (page < 0 || page >= pages) {
        ErrorConsole->Output("what!!!!\n");
        continue;
      }
      // The field is 16 bits: a larger id would be cut to another texture.
      const int32_t id = g_TexturePageMap.ids[page];
      if (id < 0 || id > INT16_MAX) {
        ErrorConsole->Output("Texture id %d does not fit a texture-page entry\n", id);
        continue;
      }
      const auto value = static_cast<uint16_t>(id);
      // If page 3 became texture 17, an entry holding 3 now holds 17. This writes into the package
      // image, which therefore has to be writable.
      memcpy(field, &value, sizeof value);
    }
  }
  // The groups translate page numbers with the same map, so it must be complete by now.
  TextureGroup_RemapTextures(g_TexturePageMap.ids, pages);
  TextureGroup_StampTextures();
  return true;
}

void InlineChunks_Free() {
  MemoryManager::Free(g_EmbeddedImages.entries);
  g_EmbeddedImages = EmbeddedImageTable{};
  // Called again after the table is emptied, as it is after an "EMBI" chunk fills it.
  Particle_BindShapeImages();
  g_FallbackTexture = nullptr;
  // Points into the image and is not owned, so it is cleared and not freed.
  g_FallbackTexturePage = nullptr;
  MemoryManager::Free(g_TexturePageMap.ids);
  g_TexturePageMap = TexturePageMap{};
  MemoryManager::Free(g_Features.names);
  g_Features = FeatureList{};
  QVAL_FreeAssets();
  Sequence_FreeAll();
  AnimCurve_FreeAll();
  ParticleResources_Free();
  EffectDefinitions_Free();
  Textures_Free();
}
