#pragma once
// The script struct of one mixer bus, kind 26: gain, bypass and eight
// effect slots. The main bus's struct is made at start-up and rooted; a
// script bus is an ordinary collected struct whose end frees its library
// bus. The map finds the struct of a script bus by its library handle.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Files/ScriptObject/QVObjectBase.h"

class AudioEffectStruct;

constexpr int32_t kAudioBusSlots = 8;

class AudioBus : public SelfDeletingObject {
 public:
  explicit AudioBus(uint32_t libraryHandle);
  ~AudioBus() override;
  // The collector's free destroys the struct (and forgets it as the main
  // bus's).
  // Keeps the effect structs in the slots alive.
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  // Index 0 bypass (floored), 1 gain: clamped, stored and sent.
  void SetParameter(int32_t index, double value);

  uint32_t handle;
  double values[2] = {0.0, 1.0};
  AudioEffectStruct* effects[kAudioBusSlots] = {};
};

extern std::unordered_map<uint32_t, AudioBus*> g_AudioBusMap;

struct EffectParamDesc;
using AudioParamDesc = EffectParamDesc;
// The bus's parameters in index order (0 bypass, 1 gain).
const AudioParamDesc* Audio_BusParamDescs(int32_t* count);

// Null when refused or the library makes no bus.
AudioBus* Audio_BusCreate();
// The library side of a bus; what its destructor runs.
void Audio_BusDestroy(AudioBus* bus);
double Audio_BusGetParameter(const AudioBus* bus, int32_t param);  // (0)
void Audio_BusSetParameter(const AudioBus* bus, int32_t param, double value);
// Places a struct (or null: empties) in a slot; each placement gets a
// library instance of its own. Slots above 7 are ignored.
void Audio_BusSetEffect(AudioBus* bus, int32_t slot, AudioEffectStruct* effect);
std::vector<uint32_t> Audio_BusGetEmitterIds(const AudioBus* bus);  // (empty)
void Audio_BusClearEmitters(const AudioBus* bus);
