#pragma once
// Audio groups: sets of sounds whose device buffers are made and released
// together. The host hands each sound's file image over, then the group's
// data block with the load; a loader thread prepares the sounds, the tick
// reports the group loaded, and an unload gives the block back once none
// of the group's voices plays. Group 0 is the package's own data, loaded by
// QVAL_Init. Main thread only, but for the loader.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "QVAL/src/Audio_Gain.h"
#include "QVAL/src/Audio_HostTables.h"

struct AudioAsset;

constexpr uint32_t kGroupUnloaded = 0;
constexpr uint32_t kGroupLoading = 1;
constexpr uint32_t kGroupLoaded = 2;
constexpr uint32_t kGroupUnloading = 3;

struct AudioGroup {
  uint32_t state = kGroupUnloaded;
  uint32_t id = 0;
  std::atomic<int32_t> progress{0};
  std::atomic<uint8_t> loaderDone{0};
  void* data = nullptr;  // the host's, handed back after the unload
  std::string name;
  std::string fileName;
  HostThread loader;
  std::vector<AudioAsset*> assets;  // in the order they joined
  std::vector<AudioAsset*> toPrepare;  // the loader's copy, made before it starts
  GainRamp gain{1.0f};

  ~AudioGroup();
};

int32_t QVAL_GroupCreate(const char* name, const char* file, int32_t* outId);
int32_t QVAL_GroupFree(uint32_t id);
int32_t QVAL_GroupSetAssetData(int32_t group, int32_t index, const void* data);
int32_t QVAL_GroupLoad(uint32_t id, void* data);
int32_t QVAL_GroupUnload(uint32_t id);
int32_t QVAL_GroupStopAll(uint32_t id);
int32_t QVAL_GroupGetCount(uint32_t* out);
int32_t QVAL_GroupGetLoadState(uint32_t id, uint32_t* out);
int32_t QVAL_GroupGetLoadProgress(uint32_t id, double* out);
int32_t QVAL_GroupGetName(uint32_t id, const char** out);
int32_t QVAL_GroupGetFileName(uint32_t id, const char** out);
int32_t QVAL_GroupGetNumAssets(uint32_t id, uint32_t* out);
// Sized by QVAL_GroupGetNumAssets.
int32_t QVAL_GroupGetAssetIds(uint32_t id, uint32_t* out);
int32_t QVAL_GroupGetGain(uint32_t id, float* out);
int32_t QVAL_GroupSetGain(uint32_t id, float gain, int32_t milliseconds);
// 8 when nothing is pending; the out value is then left alone.
int32_t QVAL_GroupPopLoaded(uint32_t* out);
int32_t QVAL_GroupPopReturnedData(void** out);
// Each tick: the groups' gains, finished loads and finished unloads.
void QVAL_UpdateGroups();

// Group 0 always; another once its load has finished.
bool QVAL_GroupIsLoaded(uint32_t groupId);
bool Audio_GroupExists(uint32_t groupId);
// The group's gain, 1 for a group that does not exist.
float Audio_GroupGain(uint32_t groupId);
// A new sound joins its group (prepared at once when the group is loading
// or loaded); a freed one leaves it.
void Audio_GroupAddAsset(AudioAsset* asset);
void Audio_GroupRemoveAsset(AudioAsset* asset);
// QVAL_Init: the package's own sounds are prepared and group 0 is loaded.
void Audio_LoadDefaultGroup();
// Destroys every group (a held block is queued for return).
void Audio_FreeGroups();
// Also forgets the queues and restarts the ids (a new package).
void Audio_ResetGroups();
