#pragma once
// The tags of the game's assets: the tag-name table (interned names; a tag
// is the pointer to its one copy) and, per asset, the list of its tags.
// Filled from the "TAGS" chunk, changed by the tag builtins, never saved.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Files/Base/PackageView.h"
#include "Platform/CHashMap.h"

// Asset index in bits 0-23, asset kind in bits 24-31.
using AssetKey = uint32_t;
inline AssetKey MakeAssetKey(int32_t index, int32_t kind) {
  return (static_cast<uint32_t>(index) & 0xFFFFFFu) | (static_cast<uint32_t>(kind) << 24);
}

struct TagList {
  int32_t count;
  int32_t capacity;
  const char** tags;

  // Appends resolved tags that are not null and not in the list yet; true
  // when the count grew.
  static bool AddTags(TagList* list, const char* const* tags, int32_t count);
};

using TagNameMap = CHashMap<const char*, const char*>;
using AssetTagMap = CHashMapLong<hashmap_detail::IntRules<TagList>, 8>;
extern TagNameMap* g_TagNameMap;
extern AssetTagMap* g_AssetTagMap;

class TagManager {
 public:
  // Overwrites the first n names with the tags found (created when create is
  // set and the name is not empty); returns n.
  static int32_t ResolveTagNames(const char** names, int32_t count, bool create);
  static TagList* FindAssetTags(AssetKey key);
  static bool AddAssetTags(int32_t index, int32_t kind, const char** names, int32_t count);
  static bool RemoveAssetTags(int32_t index, int32_t kind, const char** names, int32_t count);
  static bool ClearAssetTags(int32_t index, int32_t kind);
  static bool HasTags(int32_t index, int32_t kind, const char** names, int32_t count, bool all);
  // New arrays (MemoryManager::Free them), in the asset table's slot order;
  // null when no name is a tag. A kind filter of -1 takes every kind.
  // kinds, when given, gets each found asset's kind in the same order.
  static int32_t* GetAssetIdsByTags(const char** names, int32_t count, int32_t kind, int32_t* outCount,
                                    std::vector<int32_t>* kinds = nullptr);
  // nameOf gives an asset's name (null skips it): the asset table sits above
  // the tags.
  static const char** GetAssetNamesByTags(const char** names, int32_t count, int32_t* outCount,
                                          const char* (*nameOf)(int32_t index, int32_t kind));
  static void DumpTags();
  static void Free();
};

bool Tags_CheckChunk(const PackageView& image, uint32_t body, uint32_t length);
// False on a wrong version (both tables then stay empty).
bool Tags_LoadChunk(const uint8_t* body, const uint8_t* base);
