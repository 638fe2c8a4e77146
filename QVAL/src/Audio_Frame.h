#pragma once
// The library frame's internal helpers: the error shorthands, the id
// spaces and their tables, the output device and its format.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "QVAL/src/Audio_Main.h"
#include "QVAL/src/Audio_Mixer.h"

struct ALCdevice_struct;

#include "QVAL/src/Audio_Assets.h"
#include "QVAL/src/Audio_Noise.h"

struct AudioTables {
  std::vector<AudioAsset*> assets;  // index = asset id, empty slots null
  std::vector<std::string> assetNames;  // parallel to assets, empty for an empty slot
  std::unordered_map<std::string, int32_t> assetsByName;
  std::vector<AudioAsset*> bufferSounds;
  std::vector<AudioAsset*> queues;
  std::vector<AudioAsset*> streams;
  std::vector<SoundNoise*> voices;  // index = source slot
  uint32_t* sourceNames = nullptr;  // one source per voice slot
};
extern AudioTables g_AudioTables;

// Every voice of a sound, stopping ones too.
template <typename Fn>
void Audio_ForVoicesOf(int32_t soundId, Fn fn) {
  for (SoundNoise* v : g_AudioTables.voices)
    if (v != nullptr && v->soundId == soundId) fn(v);
}

int32_t Audio_ErrorNullParameter();
int32_t Audio_ErrorBadIndex(const char* text);
int32_t Audio_ErrorBadInstance();
// The bad-index error "Index did not map to an existing audio asset".
int32_t Audio_ErrorNoAsset();
// A voice whose asset is gone: "Sound instance did not map to a valid audio asset".
int32_t Audio_ErrorNoVoiceAsset();

// Null for a negative id, an index past its table or an empty slot.
AudioAsset* Audio_GetAssetFromId(int32_t id);
bool Audio_IsQueueId(int32_t id);
// At or above the voice base an id names a voice.
bool Audio_IsVoiceId(int32_t id);
SoundNoise* Audio_FindVoice(int32_t id);
// 0 with the voice, or 6 when the id names no voice.
int32_t Audio_RequireVoice(int32_t id, SoundNoise** out);
// What the calls that take either kind of id act on: at or above the voice
// base the live voice (the bad-instance error when there is none), else the
// asset (the no-asset error). On success exactly one of the two is set.
int32_t Audio_ResolveVoiceOrAsset(int32_t id, SoundNoise** voice, AudioAsset** asset);

ALCdevice_struct* Audio_GetDevice();
DeviceFormat Audio_GetDeviceFormat();
