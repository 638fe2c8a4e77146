#pragma once
// The library frame's internal helpers: the error shorthands, the id
// spaces and their tables, the output device and its format.
#include <cstdint>
#include <vector>

#include "QVAL/src/Audio_Main.h"
#include "QVAL/src/Audio_Mixer.h"

struct ALCdevice_struct;

// A playable sound's record; the asset table gives it its fields.
struct AudioAsset {
  int32_t id = -1;
};

// A voice (sound instance); the voice pool gives it its fields.
struct SoundNoise {
  int32_t voiceId = 0;
};

struct AudioTables {
  std::vector<AudioAsset*> assets;
  std::vector<AudioAsset*> bufferSounds;
  std::vector<AudioAsset*> queues;
  std::vector<AudioAsset*> streams;
  std::vector<SoundNoise*> voices;  // index = source slot
  uint32_t* sourceNames = nullptr;  // one source per voice slot
};
extern AudioTables g_AudioTables;

int32_t Audio_ErrorNullParameter();
int32_t Audio_ErrorBadIndex(const char* text);
int32_t Audio_ErrorBadInstance();

// Null for a negative id, an index past its table or an empty slot.
AudioAsset* Audio_GetAssetFromId(int32_t id);
bool Audio_IsQueueId(int32_t id);
// At or above the voice base an id names a voice.
bool Audio_IsVoiceId(int32_t id);
SoundNoise* Audio_FindVoice(int32_t id);
// 0 with the voice, or 6 when the id names no voice.
int32_t Audio_RequireVoice(int32_t id, SoundNoise** out);

ALCdevice_struct* Audio_GetDevice();
DeviceFormat Audio_GetDeviceFormat();
