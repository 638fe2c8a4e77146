#include "QVAL/src/Audio_Assets.h"

#include <cstring>

#include "Platform/MemoryManager.h"

SoundStoreRecord g_SoundStore;

namespace {
char* Copy(const char* text) { return text != nullptr ? MemoryManager::StrDup(text) : nullptr; }
}  // namespace

int32_t QVAL_AudioCreate(const QVAL_SoundDesc* desc, int32_t* outId) {
  if (desc == nullptr) return QVAL_ERROR_INVALID_ARGUMENT;
  g_SoundStore.sounds.push_back({Copy(desc->name), Copy(desc->path), desc->flags, desc->volume, desc->groupId,
                                 desc->dataIndex, desc->length});
  if (outId != nullptr) *outId = static_cast<int32_t>(g_SoundStore.sounds.size() - 1);
  return QVAL_OK;
}

int32_t QVAL_AudioGetIdFromName(const char* name, int32_t* outId) {
  if (name == nullptr) return QVAL_ERROR_INVALID_ARGUMENT;
  for (size_t i = 0; i < g_SoundStore.sounds.size(); ++i) {
    const char* own = g_SoundStore.sounds[i].name;
    if (own != nullptr && strcmp(own, name) == 0) {
      if (outId != nullptr) *outId = static_cast<int32_t>(i);
      return QVAL_OK;
    }
  }
  return QVAL_OK;
}

int32_t QVAL_GroupCreate(const char* name, const char* file, int32_t* outId) {
  g_SoundStore.groups.push_back({Copy(name), Copy(file), {}});
  if (outId != nullptr) *outId = static_cast<int32_t>(g_SoundStore.groups.size() - 1);
  return QVAL_OK;
}

int32_t QVAL_GroupSetAssetData(int32_t group, int32_t index, const void* data) {
  if (index < 0) return QVAL_ERROR_INVALID_ARGUMENT;
  // Group 0 holds the package's own data even before a group record exists.
  if (group == 0 && g_SoundStore.groups.empty()) g_SoundStore.groups.push_back({nullptr, nullptr, {}});
  if (group < 0 || static_cast<size_t>(group) >= g_SoundStore.groups.size()) return QVAL_ERROR_INVALID_ARGUMENT;
  std::vector<const void*>& blocks = g_SoundStore.groups[static_cast<size_t>(group)].data;
  if (blocks.size() <= static_cast<size_t>(index)) blocks.resize(static_cast<size_t>(index) + 1, nullptr);
  blocks[static_cast<size_t>(index)] = data;
  return QVAL_OK;
}

void QVAL_FreeAssets() {
  for (QVAL_SoundAsset& s : g_SoundStore.sounds) {
    MemoryManager::Free(s.name);
    MemoryManager::Free(s.path);
  }
  for (QVAL_Group& g : g_SoundStore.groups) {
    MemoryManager::Free(g.name);
    MemoryManager::Free(g.file);
  }
  g_SoundStore.sounds.clear();
  g_SoundStore.groups.clear();
}
