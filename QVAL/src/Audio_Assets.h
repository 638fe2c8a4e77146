#pragma once
// The audio library's sound records and the asset table: registration
// reuses the first empty slot, names map to the first asset that carried
// them, and a sound's data becomes a device buffer when it is prepared.
// Buffer sounds, play queues and streams use the same record. Main thread
// only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "QVAL/src/Audio_Gain.h"
#include "QVAL/src/Audio_Groups.h"
#include "QVAL/src/Audio_Main.h"

struct SoundNoise;

// One entry of the package's sound chunk as the host reads it.
struct AudioAssetDesc {
  const char* name;
  const char* path;  // the file a streamed sound plays from, or null
  int32_t type;  // 0/101 in memory, 1-100 streamed, 102 compressed, 103 decoded whole, 104 placeholder
  float gain;
  uint32_t groupId;
  int32_t groupPosition;
  float duration;  // seconds, -1 when not known
};

constexpr int32_t kAssetTypePlaceholder = 104;

struct StreamInfo {
  double duration = -1.0;
  int32_t sampleRate = 0;
  int32_t channels = 0;
};

struct AudioAsset {
  std::string name;
  GainRamp gain{1.0f};
  float pitch = 1.0f;
  double loopStart = 0.0;
  double loopEnd = 0.0;  // 0: up to the end of the sound
  const uint8_t* fileImage = nullptr;  // a 32-bit length, then that many bytes
  uint32_t hostBuffer = 0;
  int32_t groupPosition = 0;
  int32_t buffer = -1;
  uint8_t streamed = 0;
  uint8_t compressed = 0;
  uint8_t decodeOnLoad = 0;
  uint8_t placeholder = 0;
  const uint8_t* data = nullptr;
  uint32_t dataLength = 0;
  std::string path;
  StreamInfo info;
  float startPosition = 0.0f;
  uint32_t groupId = 0;
  uint32_t queueBytesPerSample = 0;
  uint32_t queueChannelCode = 0;
  SoundNoise* queueVoice = nullptr;
  uint8_t isQueue = 0;
  uint8_t queueEvents = 0;
};

int32_t QVAL_AudioCreate(const AudioAssetDesc* desc, int32_t* outIndex);
int32_t QVAL_AudioFree(int32_t index);
int32_t QVAL_AudioExists(int32_t id, bool* out);
int32_t QVAL_AudioGetCount(uint32_t* out);
int32_t QVAL_AudioGetIds(int32_t* out);
int32_t QVAL_AudioGetName(int32_t id, const char** out);
int32_t QVAL_AudioGetType(int32_t id, uint32_t* out);
int32_t QVAL_AudioGetFilePath(int32_t id, const char** out);
int32_t QVAL_AudioGetDuration(int32_t id, float* out);
int32_t QVAL_AudioGetGroupId(int32_t id, uint32_t* out);
int32_t QVAL_AudioGetIdFromName(const char* name, uint32_t* out);
int32_t QVAL_AudioGetLoopStart(int32_t id, double* out);
int32_t QVAL_AudioGetLoopEnd(int32_t id, double* out);
int32_t QVAL_AudioGetLoopState(int32_t id, bool* out);
int32_t QVAL_AudioSetLoopStart(int32_t id, double seconds);
int32_t QVAL_AudioSetLoopEnd(int32_t id, double seconds);
int32_t QVAL_AudioSetLoopState(int32_t id, bool loop);

void Audio_InitAsset(AudioAsset* asset, const AudioAssetDesc& desc);
void Prepare(AudioAsset* asset);
uint32_t DecodeMemoryStream(AudioAsset* asset);
void FreeALBuffer(AudioAsset* asset);
const char* Audio_GetAssetName(int32_t index);
bool Audio_IsDecoded(const AudioAsset* asset);
double Audio_GetEffectiveLoopEnd(const AudioAsset* asset);
// Frees every record of the four sound tables and empties them.
void Audio_FreeAllAssets();

// Forgets every asset and group (the next package starts from id 0).
void QVAL_FreeAssets();
