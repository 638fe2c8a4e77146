/*
 * Keeps two global tables: one maps each tag name to a single shared pointer, the other maps an
 * asset key to its list of such pointers. Loading a chunk rebuilds both, and tags added at run
 * time extend them. Calls that take names first resolve them to the shared pointers, after which
 * tags are compared by address. Free drops both tables together with the names and lists they own,
 * so pointers obtained earlier are invalid afterwards.
 */
#include "Files/Tags/TagManager.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

TagNameMap* g_TagNameMap = nullptr;
AssetTagMap* g_AssetTagMap = nullptr;

namespace {

constexpr uint32_t kTagsVersion = 1;
constexpr int32_t kInitialCapacity = 8;
constexpr int32_t kQueryStart = 256;
constexpr size_t kDumpBuffer = 2048;

// Names first met at run time: the table's own copies.
std::vector<char*> s_OwnedNames;

// Places the map in engine memory, so it must go through DeleteMap, which runs the destructor by
// hand before freeing the block.
template <typename Map>
Map* NewMap() {
  void* memory = MemoryManager::CheckedAlloc(sizeof(Map), __FILE__, __LINE__, true);
  if (memory == nullptr) return nullptr;
  Map* map = new (memory) Map();
  map->Init(kInitialCapacity);
  return map;
}

template <typename Map>
void DeleteMap(Map*& map) {
  if (map == nullptr) return;
  map->~Map();
  MemoryManager::Free(map);
  map = nullptr;
}

void MakeTables() {
  TagManager::Free();
  g_TagNameMap = NewMap<TagNameMap>();
  g_AssetTagMap = NewMap<AssetTagMap>();
}

// Creates just what is missing, so tags can be added without a loaded chunk; MakeTables instead
// discards everything first.
void EnsureTables() {
  if (g_TagNameMap == nullptr) g_TagNameMap = NewMap<TagNameMap>();
  if (g_AssetTagMap == nullptr) g_AssetTagMap = NewMap<AssetTagMap>();
}

const char* TextAt(const uint8_t* base, uint32_t offset) {
  return offset != 0 ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

// Compares addresses, not text, so the tag must be a pointer from the name table. For loaded data
// this needs an asset entry to use the same text offset as the name list.
bool Contains(const TagList* list, const char* tag) {
  for (int32_t i = 0; i < list->count; ++i)
    if (list->tags[i] == tag) return true;
  return false;
}

// The resolved tags of names, in a scratch array the caller frees.
struct Resolved {
  const char** tags = nullptr;
  int32_t count = 0;
  // Works on a copy because ResolveTagNames overwrites the array it is given, and the caller's
  // names must stay intact. If the allocation fails, count stays 0 as if no name were known.
  Resolved(const char** names, int32_t n, bool create) {
    if (n <= 0 || names == nullptr) return;
    tags = static_cast<const char**>(
        MemoryManager::CheckedAlloc(sizeof(const char*) * static_cast<uint64_t>(n), __FILE__, __LINE__, false));
    if (tags == nullptr) return;
    memcpy(tags, names, sizeof(const char*) * static_cast<size_t>(n));
    count = TagManager::ResolveTagNames(tags, n, create);
  }
  ~Resolved() { MemoryManager::Free(tags); }
  Resolved(const Resolved&) = delete;
  Resolved& operator=(const Resolved&) = delete;
};

bool Matches(const TagList& list, const Resolved& wanted) {
  for (int32_t i = 0; i < list.count; ++i)
    for (int32_t k = 0; k < wanted.count; ++k)
      if (list.tags[i] == wanted.tags[k]) return true;
  return false;
}

// Doubles a full array, so capacity must be the real size of the block and not 0. If growing
// fails, the old array stays valid and the value is left out.
template <typename T>
bool Append(T*& array, int32_t& count, int32_t& capacity, T value) {
  if (count == capacity) {
    void* grown =
        MemoryManager::Realloc(array, sizeof(T) * static_cast<uint64_t>(capacity) * 2, __FILE__, __LINE__, false);
    if (grown == nullptr) return false;
    array = static_cast<T*>(grown);
    capacity *= 2;
  }
  array[count++] = value;
  return true;
}

// Visits the matching assets in slot order.
template <typename Visit>
bool Query(const char** names, int32_t count, Visit visit) {
  Resolved wanted(names, count, false);
  // Without a known tag nothing can match. False lets the callers return null, while a known tag
  // without matches gives them an array with count 0.
  if (wanted.count == 0 || g_AssetTagMap == nullptr) return false;
  for (int32_t s = 0; s < g_AssetTagMap->capacity; ++s) {
    const auto& slot = g_AssetTagMap->slots[s];
    // A hash of 0 marks an unused slot.
    if (slot.hash == 0) continue;
    // Every used slot is passed on; the visitor does the matching itself.
    visit(static_cast<AssetKey>(slot.key), slot.value, wanted);
  }
  return true;
}

}  // namespace

// Tags must already be resolved pointers. Returns whether the list got longer, so adding tags that
// are all present gives false.
bool TagList::AddTags(TagList* list, const char* const* tags, int32_t count) {
  if (count <= 0) return false;
  const int32_t before = list->count;
  if (list->count + count > list->capacity) {
    // Room for the case that every tag is new. With 2 tags held and 3 added, one of them known,
    // the capacity becomes 5 and the count 4.
    const int32_t capacity = list->count + count;
    auto* grown = static_cast<const char**>(
        MemoryManager::CheckedAlloc(sizeof(const char*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, false));
    if (grown == nullptr) return false;
    if (list->count > 0) memcpy(grown, list->tags, sizeof(const char*) * static_cast<size_t>(list->count));
    MemoryManager::Free(list->tags);
    list->tags = grown;
    list->capacity = capacity;
  }
  for (int32_t i = 0; i < count; ++i) {
    const char* tag = tags[i];
    // Checks the list as it grows, so a tag given twice in one call is added once.
    if (tag == nullptr || Contains(list, tag)) continue;
    list->tags[list->count++] = tag;
  }
  return list->count > before;
}

// Replaces names by their shared pointers and closes the gaps in place, which works because out
// never passes i. With "x" unknown and create false, {"a", "x", null, "b"} returns 2 and starts
// with a and b.
int32_t TagManager::ResolveTagNames(const char** names, int32_t count, bool create) {
  if (count <= 0 || names == nullptr) return 0;
  EnsureTables();
  if (g_TagNameMap == nullptr) return 0;
  int32_t out = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = names[i];
    if (name == nullptr) continue;
    auto* slot = g_TagNameMap->Find(name);
    if (slot == nullptr && create && *name != '\0') {
      // The table keeps the pointer it is given, so a new name needs a copy that outlives the
      // caller's text. s_OwnedNames records it for Free.
      const size_t n = strlen(name) + 1;
      char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
      if (copy == nullptr) continue;
      memcpy(copy, name, n);
      s_OwnedNames.push_back(copy);
      g_TagNameMap->Insert(copy, copy);
      slot = g_TagNameMap->Find(copy);
    }
    if (slot != nullptr) names[out++] = slot->value;
  }
  return out;
}

// The result points into a table slot, so it must not be kept across an Insert into the asset
// table or a call to Free.
TagList* TagManager::FindAssetTags(AssetKey key) {
  if (g_AssetTagMap == nullptr) return nullptr;
  auto* slot = g_AssetTagMap->Find(static_cast<int32_t>(key));
  return slot != nullptr ? &slot->value : nullptr;
}

bool TagManager::AddAssetTags(int32_t index, int32_t kind, const char** names, int32_t count) {
  if (index < 0) return false;
  EnsureTables();
  if (g_AssetTagMap == nullptr) return false;
  const AssetKey key = MakeAssetKey(index, kind);
  // The asset gets an empty list before its names are resolved, so its entry stays even if no tag
  // is added and the result is false.
  if (FindAssetTags(key) == nullptr) g_AssetTagMap->Insert(static_cast<int32_t>(key), TagList{0, 0, nullptr});
  Resolved tags(names, count, true);
  // Found again: resolving may not move the asset table, but inserting may have.
  TagList* list = FindAssetTags(key);
  if (list == nullptr) return false;
  return TagList::AddTags(list, tags.tags, tags.count);
}

bool TagManager::RemoveAssetTags(int32_t index, int32_t kind, const char** names, int32_t count) {
  if (index < 0) return false;
  TagList* list = FindAssetTags(MakeAssetKey(index, kind));
  if (list == nullptr) return false;
  // Create is false here: a name unknown to the table cannot be on the asset and should not be
  // added by a removal.
  Resolved tags(names, count, false);
  bool removed = false;
  for (int32_t k = 0; k < tags.count; ++k) {
    for (int32_t i = 0; i < list->count; ++i) {
      if (list->tags[i] != tags.tags[k]) continue;
      // The last tag moves into the gap.
      list->tags[i] = list->tags[--list->count];
      removed = true;
      // One occurrence is removed per name. Order is not kept: taking b from a, b, c, d leaves a,
      // d, c.
      break;
    }
  }
  return removed;
}

bool TagManager::ClearAssetTags(int32_t index, int32_t kind) {
  if (index < 0) return false;
  TagList* list = FindAssetTags(MakeAssetKey(index, kind));
  if (list == nullptr) return false;
  // The array and the table entry stay, so later tags can reuse the space. True is returned even
  // if the list was already empty.
  list->count = 0;
  return true;
}

bool TagManager::HasTags(int32_t index, int32_t kind, const char** names, int32_t count, bool all) {
  const TagList* list = FindAssetTags(MakeAssetKey(index, kind));
  if (list == nullptr) return false;
  Resolved tags(names, count, false);
  // A name that does not resolve cannot be on the asset, so the "all" test fails at once. A null
  // name counts as missing too.
  if (all && tags.count < count) return false;
  // With "all" set, this is reached when no names were asked for, and an asset that has an entry
  // passes. Otherwise no name was known and the answer is false.
  if (tags.count == 0) return all;
  for (int32_t k = 0; k < tags.count; ++k) {
    const bool found = Contains(list, tags.tags[k]);
    if (!all && found) return true;
    if (all && !found) return false;
  }
  return all;
}

int32_t* TagManager::GetAssetIdsByTags(const char** names, int32_t count, int32_t kind, int32_t* outCount,
                                       std::vector<int32_t>* kinds) {
  *outCount = 0;
  // Has to equal the size of the first block allocated below, since Append doubles it to 512 when
  // entry 257 arrives.
  int32_t capacity = kQueryStart;
  int32_t* ids = nullptr;
  const bool any = Query(names, count, [&](AssetKey key, const TagList& list, const Resolved& wanted) {
    // A key holds the kind in its top 8 bits and the index in the low 24: 0x03000007 is kind 3,
    // index 7. A kind of -1 turns the filter off.
    if (kind != -1 && static_cast<int32_t>(key >> 24) != kind) return;
    if (!Matches(list, wanted)) return;
    if (ids == nullptr)
      ids = static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t) * kQueryStart, __FILE__, __LINE__, false));
    if (ids == nullptr) return;
    // The kind is stored only after its id went in, so both arrays stay in step if growing fails.
    if (Append(ids, *outCount, capacity, static_cast<int32_t>(key & 0xFFFFFFu)) && kinds != nullptr)
      kinds->push_back(static_cast<int32_t>(key >> 24));
  });
  if (any && ids == nullptr)
    ids = static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t) * kQueryStart, __FILE__, __LINE__, false));
  return ids;
}

const char** TagManager::GetAssetNamesByTags(const char** names, int32_t count, int32_t* outCount,
                                             const char* (*nameOf)(int32_t index, int32_t kind)) {
  *outCount = 0;
  if (nameOf == nullptr) return nullptr;
  int32_t capacity = kQueryStart;
  const char** found = nullptr;
  const bool any = Query(names, count, [&](AssetKey key, const TagList& list, const Resolved& wanted) {
    if (!Matches(list, wanted)) return;
    const char* name = nameOf(static_cast<int32_t>(key & 0xFFFFFFu), static_cast<int32_t>(key >> 24));
    // Assets without a name are skipped, so the result can be shorter than the list of ids for the
    // same tags. The name pointers are stored as nameOf returns them; just the array is new.
    if (name == nullptr) return;
    if (found == nullptr)
      found =
          static_cast<const char**>(MemoryManager::Alloc(sizeof(const char*) * kQueryStart, __FILE__, __LINE__, false));
    if (found != nullptr) Append(found, *outCount, capacity, name);
  });
  if (any && found == nullptr)
    found =
        static_cast<const char**>(MemoryManager::Alloc(sizeof(const char*) * kQueryStart, __FILE__, __LINE__, false));
  return found;
}

void TagManager::DumpTags() {
  ErrorConsole->Output("--- all tag names ----\n");
  if (g_TagNameMap != nullptr)
    for (int32_t s = 0; s < g_TagNameMap->capacity; ++s) {
      const auto& slot = g_TagNameMap->slots[s];
      if (slot.hash != 0)
        ErrorConsole->Output("%x: %s\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(slot.value)), slot.value);
    }
  ErrorConsole->Output("--- all asset tags ----\n");
  if (g_AssetTagMap == nullptr) return;
  static char joined[kDumpBuffer];
  for (int32_t s = 0; s < g_AssetTagMap->capacity; ++s) {
    const auto& slot = g_AssetTagMap->slots[s];
    if (slot.hash == 0) continue;
    size_t used = 0;
    joined[0] = '\0';
    for (int32_t i = 0; i < slot.value.count && used < kDumpBuffer - 1; ++i) {
      const int n = snprintf(joined + used, kDumpBuffer - used, "%s%s", i > 0 ? "," : "", slot.value.tags[i]);
      if (n < 0) break;
      // snprintf returns the length it needed, so used can pass the buffer's end; the loop test
      // then stops before kDumpBuffer - used could wrap. At used 2040, 11 more characters give
      // 2051, and the text is cut at 2047.
      used += static_cast<size_t>(n);
    }
    ErrorConsole->Output("%x:%s\n", static_cast<uint32_t>(slot.key), joined);
  }
}

void TagManager::Free() {
  // Names copied at run time are ours; names in the package image are not.
  for (char* name : s_OwnedNames) MemoryManager::Free(name);
  s_OwnedNames.clear();
  if (g_AssetTagMap != nullptr) {
    // The tag arrays can be reached through the slots alone, so they go before the maps do.
    for (int32_t s = 0; s < g_AssetTagMap->capacity; ++s)
      if (g_AssetTagMap->slots[s].hash != 0) MemoryManager::Free(g_AssetTagMap->slots[s].value.tags);
  }
  DeleteMap(g_TagNameMap);
  DeleteMap(g_AssetTagMap);
}

// Tags_LoadChunk reads without bounds checks and depends on this check having passed. The body
// holds the version, a name count with that many text offsets, then an entry count with that many
// entry offsets. Each entry is a key, a tag count and the tag offsets.
bool Tags_CheckChunk(const PackageView& image, uint32_t body, uint32_t length) {
  if (length < 4) return false;
  if (image.U32(body) != kTagsVersion) return true;  // refused with its message when read
  if (length < 8) return false;
  const int32_t names = image.I32(body + 4);
  // A negative count is taken as 0, as the loader does. The 64-bit type keeps 4 * n from wrapping,
  // so a huge count fails the length test.
  const uint64_t n = names > 0 ? static_cast<uint64_t>(names) : 0;
  if (8 + 4 * n + 4 > length) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (!image.Text(image.U32(body + 8 + 4 * i))) return false;
  const uint32_t entriesAt = body + 8 + 4 * static_cast<uint32_t>(n);
  const int32_t entries = image.I32(entriesAt);
  const uint64_t m = entries > 0 ? static_cast<uint64_t>(entries) : 0;
  // With 2 names and 1 entry, entriesAt lies 16 bytes into the body and the chunk needs 24.
  if (entriesAt - body + 4 + 4 * m > length) return false;
  for (uint32_t i = 0; i < m; ++i) {
    const uint32_t entry = image.U32(entriesAt + 4 + 4 * i);
    if (entry == 0) continue;
    if (!image.Range(entry, 8)) return false;
    const int32_t tags = image.I32(entry + 4);
    const uint64_t k = tags > 0 ? static_cast<uint64_t>(tags) : 0;
    if (!image.Range(static_cast<uint64_t>(entry) + 8, 4 * k)) return false;
    for (uint32_t t = 0; t < k; ++t)
      if (!image.Text(image.U32(entry + 8 + 4 * t))) return false;
  }
  return true;
}

bool Tags_LoadChunk(const uint8_t* body, const uint8_t* base) {
  // Comes before the version test, so a refused chunk still removes the old tags and leaves empty
  // tables.
  MakeTables();
  const uint32_t version = ReadLE32(body);
  if (version != kTagsVersion) {
    ReleaseConsole->Output("unknown TAGS_VERSION:%d expected:%d\n", static_cast<int32_t>(version), kTagsVersion);
    return false;
  }
  if (g_TagNameMap == nullptr || g_AssetTagMap == nullptr) return false;
  const int32_t names = ReadLEI32(body + 4);
  for (int32_t i = 0; i < names; ++i) {
    const char* name = TextAt(base, ReadLE32(body + 8 + 4 * i));
    // The text is not copied: key and value both point into the package image, which has to stay
    // in memory as long as the tables do.
    if (name != nullptr) g_TagNameMap->Insert(name, name);
  }
  const uint8_t* entries = body + 8 + 4 * static_cast<size_t>(names > 0 ? names : 0);
  const int32_t count = ReadLEI32(entries);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t entryOffset = ReadLE32(entries + 4 + 4 * i);
    if (entryOffset == 0) continue;
    const uint8_t* entry = base + entryOffset;
    const AssetKey key = ReadLE32(entry);
    const int32_t k = ReadLEI32(entry + 4);
    // The capacity is the stored tag count, while count goes up just for tags with a text offset,
    // so it may end lower.
    TagList list{0, k > 0 ? k : 0, nullptr};
    if (k > 0) {
      list.tags = static_cast<const char**>(
          MemoryManager::Alloc(sizeof(const char*) * static_cast<uint64_t>(k), __FILE__, __LINE__, false));
      for (int32_t t = 0; t < k && list.tags != nullptr; ++t) {
        const char* tag = TextAt(base, ReadLE32(entry + 8 + 4 * t));
        if (tag != nullptr) list.tags[list.count++] = tag;
      }
    }
    // A key met twice keeps the later list; the earlier one is ours to free.
    if (TagList* earlier = TagManager::FindAssetTags(key)) MemoryManager::Free(earlier->tags);
    g_AssetTagMap->Insert(static_cast<int32_t>(key), list);
  }
  return true;
}
