#pragma once
// The bus mixer: sources mix into their bus's buffer; each bus runs its
// eight effect slots and its gain stage; the created buses sum into the
// main bus and the main bus into the output block. The mixing pass holds
// the lock for a whole block; whatever changes what it reads (buses, slots,
// emitter routing, the device-change pass) takes it too. Bypass and gain
// are single stores that the pass reads per block.
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "QVAL/src/Audio_Buffer.h"
#include "QVAL/src/Audio_Effect.h"
#include "QVAL/src/Audio_EffectDynamics.h"
#include "QVAL/src/Audio_HostTables.h"

struct AudioEmitter;

struct MixerBus {
  static constexpr uint32_t kSlots = 8;
  explicit MixerBus(uint32_t handle);
  uint32_t handle;
  std::atomic<uint8_t> bypass{0};
  GainEffect gain;  // not in the effect map
  std::shared_ptr<AudioEffect> slots[kSlots];
  AudioBuffer buffer;
  // Exactly the active emitters routed here, in no particular order.
  std::vector<AudioEmitter*> emitters;
};

class AudioMixer {
 public:
  AudioMixer();
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;
  HostMutex lock;

  // The main bus always answers handle 0.
  MixerBus* GetMainBus() { return &mainBus_; }
  // The main bus for its handle, else the first created bus with it.
  MixerBus* FindBus(uint32_t handle);
  const std::vector<MixerBus*>& Buses() const { return buses_; }
  uint32_t CreateBus();
  // Its emitters go to the main bus first; the main bus is never destroyed.
  void DestroyBus(MixerBus* bus);
  // Routes the emitter and its voices to the bus; it is listed there while
  // it is active.
  void MoveEmitterToBus(AudioEmitter* emitter, MixerBus* bus);
  void RouteEmitterToMainBus(AudioEmitter* emitter) { MoveEmitterToBus(emitter, &mainBus_); }
  // Every bus's list emptied, as the emitter table is (the library's shutdown).
  void ForgetEmitters();

  // The effect map; main thread only.
  uint32_t CreateEffect(uint32_t type, const double* values);
  std::shared_ptr<AudioEffect> FindEffect(uint32_t id) const;
  void RemoveEffect(uint32_t id);
  size_t EffectCount() const { return effects_.size(); }

  AudioBuffer& Output() { return output_; }
  // Output to channelsA x frames, every bus to channelsB x frames.
  void ResizeBuffers(uint32_t channelsA, uint32_t channelsB, uint32_t frames);
  // Runs the buses and adds the main bus into the output.
  void Mix(float* output, uint32_t channels, uint32_t frames);
  // The output device was replaced; the effects of the map adapt to it.
  void DeviceChanged(const DeviceFormat& format);

 private:
  void ProcessBus(MixerBus& bus);
  MixerBus mainBus_;
  std::vector<MixerBus*> buses_;
  AudioBuffer output_;
  std::unordered_map<uint32_t, std::shared_ptr<AudioEffect>> effects_;
};

AudioMixer* Audio_GetMixer();
void Audio_CreateMixer();
void Audio_DestroyMixer();

// The public bus calls.
int32_t QVAL_BusCreate(uint32_t* outHandle);
int32_t QVAL_BusFree(uint32_t handle);
int32_t QVAL_BusGetParameter(uint32_t handle, int32_t parameter, double* out);
int32_t QVAL_BusSetParameter(uint32_t handle, int32_t parameter, double value);
int32_t QVAL_BusGetEffect(uint32_t handle, uint32_t slot, int32_t* out);
int32_t QVAL_BusSetEffect(uint32_t handle, uint32_t slot, uint32_t effect);
int32_t QVAL_BusClearEffect(uint32_t handle, int32_t slot);
int32_t QVAL_BusGetNumEmitters(uint32_t handle, uint32_t* out);
int32_t QVAL_BusGetEmitterIds(uint32_t handle, uint32_t* out);
int32_t QVAL_BusClearEmitters(uint32_t handle);
