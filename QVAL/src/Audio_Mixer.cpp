/*
 * Mixes the created buses into one main bus and the main bus into the output, running each bus's
 * effects and then its gain on the way. Emitters name their bus by handle while sources point at
 * it, so moving an emitter or destroying a bus has to update both. Effects live in a table by id
 * and are shared with the bus slots that hold them. Bus and emitter lists change under the mixer's
 * lock; Mix and ResizeBuffers take no lock of their own.
 */
#include "QVAL/src/Audio_Mixer.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_Noise.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"

namespace {

// Every bus made takes the next value, the main bus included; never reset.
// The main bus itself always answers 0, so a second start of the library
// keeps the handle that the emitters and the host know it by.
uint32_t s_BusCounter = 0;
std::atomic<AudioMixer*> s_Mixer{nullptr};

constexpr double kUnityGain[2] = {0.0, 1.0};

// Only the overlap is added: a count of 2,048 against a buffer of 2 channels by 512 frames adds
// 1,024 samples. What into already holds is kept.
void Add(float* into, const AudioBuffer& from, size_t count) {
  const float* in = from.Data();
  if (into == nullptr || in == nullptr) return;
  const size_t n = std::min(count, static_cast<size_t>(from.Channels()) * from.Frames());
  for (size_t i = 0; i < n; ++i) into[i] += in[i];
}

}  // namespace

MixerBus::MixerBus(uint32_t h) : handle(h), gain(kUnityGain, DeviceFormat{}) {}

AudioMixer::AudioMixer() : mainBus_(0) {
  ++s_BusCounter;
  effects_.max_load_factor(1.0f);
  effects_.rehash(8);
}

AudioMixer::~AudioMixer() {
  // Buses the host never freed go with the mixer.
  for (MixerBus* bus : buses_) delete bus;
}

MixerBus* AudioMixer::FindBus(uint32_t handle) {
  if (handle == mainBus_.handle) return &mainBus_;
  for (MixerBus* bus : buses_)
    if (bus->handle == handle) return bus;
  return nullptr;
}

uint32_t AudioMixer::CreateBus() {
  // The constructor has used up 0, so the first mixer's buses get 1, 2 and so on. If the counter
  // stood at 3 when that mixer went, the next one raises it to 4 and its first bus gets 4.
  auto* bus = new MixerBus(s_BusCounter++);
  std::lock_guard<HostMutex> hold(lock);
  buses_.push_back(bus);
  return bus->handle;
}

void AudioMixer::DestroyBus(MixerBus* bus) {
  const auto at = std::find(buses_.begin(), buses_.end(), bus);
  if (at == buses_.end()) return;
  // Filled under the lock but released at the end of the function, so an effect whose last owner
  // was this bus is destroyed outside the lock.
  std::shared_ptr<AudioEffect> dropped[MixerBus::kSlots];
  {
    std::lock_guard<HostMutex> hold(lock);
    for (AudioEmitter* e : bus->emitters) {
      e->bus = mainBus_.handle;
      mainBus_.emitters.push_back(e);
    }
    bus->emitters.clear();
    // No source may keep pointing at the bus, a stopped one included: the
    // emitters' voices follow them with the rest.
    if (ALCcontext* context = qvalcGetCurrentContext()) {
      // Mixer lock first, context mutex second; code that needs both has to take them in this
      // order to avoid a deadlock.
      std::lock_guard<HostMutex> holdContext(context->mutex);
      for (ALsource* s : context->sources)
        if (s->bus == bus) s->bus = &mainBus_;
    }
    for (uint32_t i = 0; i < MixerBus::kSlots; ++i) dropped[i].swap(bus->slots[i]);
    buses_.erase(std::find(buses_.begin(), buses_.end(), bus));
  }
  delete bus;
}

void AudioMixer::MoveEmitterToBus(AudioEmitter* emitter, MixerBus* bus) {
  if (emitter == nullptr || bus == nullptr) return;
  MixerBus* current = FindBus(emitter->bus);
  std::lock_guard<HostMutex> hold(lock);
  if (current != nullptr) {
    const auto at = std::find(current->emitters.begin(), current->emitters.end(), emitter);
    if (at != current->emitters.end()) current->emitters.erase(at);
  }
  // An inactive emitter gets the new handle but is not listed, so ProcessBus does not count it as
  // feeding the bus.
  if (emitter->active != 0) bus->emitters.push_back(emitter);
  emitter->bus = bus->handle;
  for (SoundNoise* v : g_AudioTables.voices)
    if (v != nullptr && v->active && v->emitter == emitter) qvalSourcep(Audio_NoiseSource(v), AL_SOURCE_BUS, bus);
}

void AudioMixer::ForgetEmitters() {
  std::lock_guard<HostMutex> hold(lock);
  mainBus_.emitters.clear();
  for (MixerBus* bus : buses_) bus->emitters.clear();
}

uint32_t AudioMixer::CreateEffect(uint32_t type, const double* values) {
  std::shared_ptr<AudioEffect> effect = CreateAudioEffect(type, values, Audio_GetDeviceFormat());
  if (effect == nullptr) return 0;
  const uint32_t id = effect->GetId();
  effects_[id] = std::move(effect);
  return id;
}

std::shared_ptr<AudioEffect> AudioMixer::FindEffect(uint32_t id) const {
  const auto at = effects_.find(id);
  return at != effects_.end() ? at->second : nullptr;
}

// This drops the table's share only; a bus slot that holds the effect keeps it alive.
void AudioMixer::RemoveEffect(uint32_t id) { effects_.erase(id); }

void AudioMixer::ResizeBuffers(uint32_t channelsA, uint32_t channelsB, uint32_t frames) {
  output_.Resize(static_cast<int32_t>(channelsA), static_cast<int32_t>(frames));
  mainBus_.buffer.Resize(static_cast<int32_t>(channelsB), static_cast<int32_t>(frames));
  for (MixerBus* bus : buses_) bus->buffer.Resize(static_cast<int32_t>(channelsB), static_cast<int32_t>(frames));
}

void AudioMixer::ProcessBus(MixerBus& bus) {
  // A bypassed bus passes its signal on; a created bus nobody feeds skips
  // its chain, so a tail on it stops.
  if (bus.bypass.load(std::memory_order_relaxed) != 0) return;
  if (&bus != &mainBus_ && bus.emitters.empty()) return;
  float* samples = bus.buffer.Data();
  if (samples == nullptr) return;
  const auto channels = static_cast<int32_t>(bus.buffer.Channels());
  const auto frames = static_cast<int32_t>(bus.buffer.Frames());
  for (const std::shared_ptr<AudioEffect>& effect : bus.slots)
    if (effect != nullptr) effect->Process(samples, channels, frames);
  // The gain comes last and so scales what the effects produced; the early returns above skip it
  // as well.
  bus.gain.Process(samples, channels, frames);
}

void AudioMixer::Mix(float* output, uint32_t channels, uint32_t frames) {
  const size_t count = static_cast<size_t>(channels) * frames;
  // The created buses come first, because the main bus runs its own chain on their sum.
  for (MixerBus* bus : buses_) {
    ProcessBus(*bus);
    Add(mainBus_.buffer.Data(), bus->buffer, static_cast<size_t>(mainBus_.buffer.Channels()) * mainBus_.buffer.Frames());
  }
  ProcessBus(mainBus_);
  Add(output, mainBus_.buffer, count);
}

void AudioMixer::DeviceChanged(const DeviceFormat& format) {
  std::lock_guard<HostMutex> hold(lock);
  for (auto& [id, effect] : effects_) effect->OnDeviceChanged(format);
}

AudioMixer* Audio_GetMixer() { return s_Mixer.load(std::memory_order_acquire); }

void Audio_CreateMixer() {
  if (Audio_GetMixer() == nullptr) s_Mixer.store(new AudioMixer, std::memory_order_release);
}

// The pointer is cleared before the delete, so a later Audio_GetMixer answers null; with no mixer
// this does nothing.
void Audio_DestroyMixer() { delete s_Mixer.exchange(nullptr); }
