/*
 * Reads the language chunk into one global table and picks the current language from it.
 * Language_CheckChunk tests the counts and string offsets that Language_LoadChunk then uses
 * without tests of its own, so it has to pass first. The loaded table points into the image for
 * its text, so the image must outlive it. Select and GetCurrent work on the table's current index,
 * and each load starts by freeing the previous table.
 */
#include "Files/Language/Language_Manager.h"

#include <cstring>

#include "Files/Code/RefString.h"
#include "Platform/MemoryManager.h"

LanguageTable g_LanguageTable;

namespace {

// Offsets count from base, and 0 stands for no string.
const char* StringAt(const uint8_t* base, const uint8_t* field) {
  const int32_t offset = ReadLEI32(field);
  return offset != 0 ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

// A null never matches, not even another null.
bool Same(const char* a, const char* b) { return a != nullptr && b != nullptr && strcmp(a, b) == 0; }
bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

template <typename T>
T* AllocArray(int64_t count) {
  return static_cast<T*>(
      MemoryManager::CheckedAlloc(static_cast<uint64_t>(count) * sizeof(T), __FILE__, __LINE__, true));
}

}  // namespace

bool Language_CheckChunk(const PackageView& image, uint32_t body, uint32_t length) {
  if (length < 12) return false;
  const int32_t languages = image.I32(body + 4);
  const int32_t entries = image.I32(body + 8);
  // A chunk without languages or entries is valid and loads as an empty table.
  if (languages <= 0 || entries <= 0) return true;
  // One word per key, then for each language a name, a region and its strings. With 3 entries and
  // 2 languages that is 3 + 2 * 5 = 13 words, so the chunk needs 12 + 52 = 64 bytes.
  const uint64_t words =
      static_cast<uint64_t>(entries) + static_cast<uint64_t>(languages) * (static_cast<uint64_t>(entries) + 2);
  // The length is at least 12 here, so the subtraction cannot wrap.
  if (words * 4 > length - 12) return false;
  for (uint64_t i = 0; i < words; ++i) {
    const int32_t offset = image.I32(body + 12 + static_cast<uint32_t>(4 * i));
    if (offset < 0 || !image.Text(static_cast<uint32_t>(offset))) return false;
  }
  return true;
}

void Language_LoadChunk(const uint8_t* body, const uint8_t* base) {
  // Comes before the early return below, so a chunk without languages also clears the old table.
  Language_Free();
  LanguageTable& table = g_LanguageTable;
  const int32_t languages = ReadLEI32(body + 4);
  const int32_t entries = ReadLEI32(body + 8);
  if (languages <= 0 || entries <= 0) return;
  table.keys = AllocArray<const char*>(entries);
  table.languages = AllocArray<LanguageRecord>(languages);
  table.languageCount = languages;
  table.entryCount = entries;
  if (table.keys == nullptr || table.languages == nullptr) {
    Language_Free();
    return;
  }
  for (int32_t e = 0; e < entries; ++e) table.keys[e] = StringAt(base, body + 12 + 4 * e);
  const uint8_t* record = body + 12 + 4 * static_cast<size_t>(entries);
  for (int32_t l = 0; l < languages; ++l) {
    LanguageRecord& language = table.languages[l];
    language.name = StringAt(base, record);
    language.region = StringAt(base, record + 4);
    // If this allocation fails, the language keeps its name and region with null strings, and the
    // others still load.
    language.strings = AllocArray<const char*>(entries);
    for (int32_t e = 0; e < entries && language.strings != nullptr; ++e)
      language.strings[e] = StringAt(base, record + 8 + 4 * e);
    record += 4 * (static_cast<size_t>(entries) + 2);
  }
  table.current = 0;
}

// A null argument or an empty table leaves the selection as it was. Names and regions are compared
// byte for byte, so case matters.
void Language_Select(const char* name, const char* region) {
  LanguageTable& table = g_LanguageTable;
  if (name == nullptr || region == nullptr || table.languageCount <= 0) return;
  int32_t candidate = -1;
  for (int32_t i = 0; i < table.languageCount; ++i) {
    const LanguageRecord& language = table.languages[i];
    if (!Same(language.name, name)) continue;
    if (Same(language.region, region)) {
      // An exact match ends the search, whatever candidate was found before.
      table.current = i;
      return;
    }
    // A region-less language is the better fall-back.
    if (Empty(language.region) || candidate < 0) candidate = i;
  }
  table.current = candidate >= 0 ? candidate : 0;
}

void Language_GetCurrent(char** name, char** region) {
  if (name == nullptr || region == nullptr) return;
  const LanguageTable& table = g_LanguageTable;
  *name = nullptr;
  *region = nullptr;
  // Also covers the empty table, whose current is -1; both results are then null.
  if (table.current < 0 || table.current >= table.languageCount) return;
  const LanguageRecord& language = table.languages[table.current];
  *name = language.name != nullptr ? DuplicateString(language.name) : nullptr;
  *region = language.region != nullptr ? DuplicateString(language.region) : nullptr;
}

void Language_Free() {
  LanguageTable& table = g_LanguageTable;
  // After a failed load the count can be set while the array is null, hence the second test.
  for (int32_t l = 0; l < table.languageCount && table.languages != nullptr; ++l)
    MemoryManager::Free(table.languages[l].strings);
  MemoryManager::Free(table.languages);
  MemoryManager::Free(table.keys);
  // Resets the pointers and counts, so a second call finds nothing left to free.
  table = LanguageTable{};
}
