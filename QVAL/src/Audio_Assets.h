#pragma once
// The audio library's asset and group records: each new asset takes the next
// id, so a package's sounds keep the index of their slot. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QVAL/src/Audio_Main.h"

struct QVAL_SoundDesc {
  const char* name;
  const char* path;  // the file a streamed sound plays from, or null
  uint32_t flags;
  float volume;
  int32_t groupId;
  int32_t dataIndex;
  float length;
};

struct QVAL_SoundAsset {
  char* name;  // owned copies
  char* path;
  uint32_t flags;
  float volume;
  int32_t groupId;
  int32_t dataIndex;
  float length;
};

struct QVAL_Group {
  char* name;
  char* file;
  std::vector<const void*> data;  // audio data blocks by index, null when none
};

struct SoundStoreRecord {
  std::vector<QVAL_SoundAsset> sounds;
  std::vector<QVAL_Group> groups;

  bool Exists(int32_t id) const { return id >= 0 && static_cast<size_t>(id) < sounds.size(); }
  // Null when the id names no sound.
  const char* Name(int32_t id) const { return Exists(id) ? sounds[static_cast<size_t>(id)].name : nullptr; }
  void ListIds(std::vector<int32_t>& out) const {
    for (size_t i = 0; i < sounds.size(); ++i) out.push_back(static_cast<int32_t>(i));
  }
};
extern SoundStoreRecord g_SoundStore;

int32_t QVAL_AudioCreate(const QVAL_SoundDesc* desc, int32_t* outId);
// outId stays as it was when no asset has that name.
int32_t QVAL_AudioGetIdFromName(const char* name, int32_t* outId);
int32_t QVAL_GroupCreate(const char* name, const char* file, int32_t* outId);
int32_t QVAL_GroupSetAssetData(int32_t group, int32_t index, const void* data);
// Forgets every asset and group (the next package starts from id 0).
void QVAL_FreeAssets();
