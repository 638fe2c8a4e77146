/*
 * Opens, feeds and closes audio outputs and capture devices through SDL's queued mode, with no
 * audio callback. SDL's audio system is reference counted: Up takes a hold, Down gives it back,
 * and an open device, a pending background close or a watch for a new output keeps it running.
 * Capture calls branch on the device id, so a fake device held in memory can stand in for an SDL
 * one. s_Lock guards the open and close bookkeeping and s_FakeLock the fake devices; the two are
 * not held together.
 */
#include "Host/Audio/Audio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace host::audio {

namespace {

std::mutex s_Lock;  // the open-device bookkeeping
// Counts holds on the audio system, not just devices: the watch and a close still running on its
// thread own one too.
int s_OpenCount = 0;
DeviceId s_Playback = 0;  // the open output device
// While a listener waits and no output opened, the audio system stays up
// so that a device plugged in later is heard.
bool s_Watching = false;
// Atomic because NoteDeviceEvent reads it after letting go of s_Lock.
std::atomic<DeviceListener> s_Listener{nullptr};
bool s_HasOffer = false;
Format s_Offer;
std::string s_Error;
// Closing an output waits for SDL's device thread to wake from its period's
// sleep, tens of milliseconds that the caller need not wait: the output is
// closed on a thread of its own, and the audio system goes down once that
// close is done (before any other use of it, or at FinishClosing).
std::thread* s_Closing = nullptr;

// The fake capture devices, by id (from a range SDL never gives).
struct FakeDevice {
  std::string name;
  bool started = false;
  bool lost = false;
  std::deque<uint8_t> bytes;
};
// An id at or above this value is taken for a fake, which is how calls are routed without a
// lookup.
constexpr DeviceId kFakeBase = 0x40000000u;
std::mutex s_FakeLock;
bool s_Faking = false;
FakeCaptureSet s_FakeSet;
std::map<DeviceId, FakeDevice> s_FakeDevices;
DeviceId s_NextFake = kFakeBase;

bool IsFake(DeviceId id) { return id >= kFakeBase; }

SDL_AudioFormat SdlSample(Sample s) {
  switch (s) {
    case Sample::Int16: return AUDIO_S16SYS;
    case Sample::Uint8: return AUDIO_U8;
    case Sample::Int32: return AUDIO_S32SYS;
    default: return AUDIO_F32SYS;
  }
}

Sample OurSample(SDL_AudioFormat f) {
  // Must come before the size test: a float sample is 32 bits wide too and would otherwise be
  // reported as Int32.
  if (SDL_AUDIO_ISFLOAT(f)) return Sample::Float32;
  switch (SDL_AUDIO_BITSIZE(f)) {
    case 16: return Sample::Int16;
    case 8: return Sample::Uint8;
    default: return Sample::Int32;
  }
}

void Down();

// With s_Lock held.
void SettleClosing() {
  // Joining with s_Lock held cannot deadlock, since the closing thread only calls SDL and takes no
  // lock of this module.
  if (s_Closing == nullptr) return;
  s_Closing->join();
  delete s_Closing;
  s_Closing = nullptr;
  // Gives back the hold that Close left in place for its thread, so the audio system cannot quit
  // while the device is still closing.
  Down();
}

// The audio system runs while a device is open; it starts again with the
// driver the environment names at the next open.
bool Up() {
  // Comes before the count is read: settling may bring it to 0, and the system must then be
  // started anew.
  SettleClosing();
  if (s_OpenCount == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    s_Error = SDL_GetError();
    return false;
  }
  if (s_OpenCount == 0) {
    // The devices present when the system starts are not news.
    SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
  }
  ++s_OpenCount;
  return true;
}

void Down() {
  if (--s_OpenCount == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

DeviceId Open(const char* name, bool capture, const Wanted& wanted, Format* obtained) {
  std::lock_guard<std::mutex> hold(s_Lock);
  if (!Up()) return 0;
  SDL_AudioSpec want{};
  Format asked = wanted.format;
  // A test's offer replaces the request as a real device might. With 48000 Hz stereo asked, 44100
  // Hz and 6 channels offered and only frequency changes allowed, the request becomes 44100 Hz
  // stereo.
  if (!capture && s_HasOffer) {
    asked.sample = s_Offer.sample;
    if (wanted.allowChannelChange && s_Offer.channels > 0) asked.channels = s_Offer.channels;
    if (wanted.allowFrequencyChange && s_Offer.frequency > 0) asked.frequency = s_Offer.frequency;
  }
  want.freq = asked.frequency;
  want.format = SdlSample(asked.sample);
  want.channels = static_cast<Uint8>(asked.channels);
  want.samples = static_cast<Uint16>(wanted.periodFrames > 0 ? wanted.periodFrames : 512);
  want.callback = nullptr;  // queued
  // Sample format changes are not among the allowed ones, so SDL converts between the asked format
  // and the device's own.
  int changes = 0;
  if (wanted.allowFrequencyChange) changes |= SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
  if (wanted.allowChannelChange) changes |= SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, capture ? 1 : 0, &want, &have, changes);
  if (id == 0) {
    s_Error = SDL_GetError();
    // The first failed output open with a listener set keeps the hold Up took, and that hold
    // becomes the watch. A later failure finds s_Watching set and gives its own hold back, so
    // retries do not pile up.
    if (!capture && !s_Watching && s_Listener.load() != nullptr) s_Watching = true;
    else Down();
    return 0;
  }
  // The new device has its own hold, so the watch's is dropped: the count goes from 1 to 2 in Up
  // and back to 1 here.
  if (!capture && s_Watching) {
    s_Watching = false;
    Down();
  }
  if (obtained != nullptr) {
    obtained->frequency = have.freq;
    obtained->channels = have.channels;
    obtained->sample = OurSample(have.format);
  }
  if (!capture) s_Playback = id;
  return id;
}

}  // namespace

int32_t Format::Bits() const {
  switch (sample) {
    case Sample::Int16: return 16;
    case Sample::Uint8: return 8;
    default: return 32;
  }
}

DeviceId OpenPlayback(const Wanted& wanted, Format* obtained) { return Open(nullptr, false, wanted, obtained); }

DeviceId OpenCapture(const char* name, const Wanted& wanted, Format* obtained) {
  {
    // The inner scope releases s_FakeLock before Open takes s_Lock.
    std::lock_guard<std::mutex> hold(s_FakeLock);
    if (s_Faking) {
      const std::string n = name != nullptr ? name : "";
      const auto& names = s_FakeSet.names;
      const auto& refused = s_FakeSet.refused;
      if (std::find(names.begin(), names.end(), n) == names.end() ||
          std::find(refused.begin(), refused.end(), n) != refused.end()) {
        s_Error = "no such capture device";
        return 0;
      }
      const DeviceId id = s_NextFake++;
      s_FakeDevices[id].name = n;
      // A fake accepts the wanted format as it is, with no negotiation.
      if (obtained != nullptr) *obtained = wanted.format;
      return id;
    }
  }
  return Open(name, true, wanted, obtained);
}

// Closing 0 does nothing. An output closes on its own thread, while a capture device closes before
// the call returns.
void Close(DeviceId device) {
  if (device == 0) return;
  if (IsFake(device)) {
    std::lock_guard<std::mutex> hold(s_FakeLock);
    s_FakeDevices.erase(device);
    return;
  }
  std::lock_guard<std::mutex> hold(s_Lock);
  // Frees s_Closing for reuse; overwriting it with a thread still unjoined would lose that thread
  // and its hold.
  SettleClosing();
  if (s_Playback == device) {
    // Cleared at once, so a new output can be opened, and an added device counts as news, before
    // the close has finished.
    s_Playback = 0;
    try {
      s_Closing = new std::thread([device] { SDL_CloseAudioDevice(device); });
      return;
    } catch (const std::exception&) {
      s_Closing = nullptr;  // no thread: the close waits here
    }
  }
  // Reached by capture devices, and by an output whose thread could not be started.
  SDL_CloseAudioDevice(device);
  Down();
}

void FinishClosing() {
  std::lock_guard<std::mutex> hold(s_Lock);
  SettleClosing();
}

// The pointer refers to the stored string, so copy the text before another failure replaces it.
const char* Error() { return s_Error.c_str(); }

namespace {
void SetStarted(DeviceId device, bool started) {
  std::lock_guard<std::mutex> hold(s_FakeLock);
  auto it = s_FakeDevices.find(device);
  if (it != s_FakeDevices.end()) it->second.started = started;
}
}  // namespace

void Start(DeviceId device) {
  if (IsFake(device)) return SetStarted(device, true);
  // SDL opens devices paused, so nothing plays or records until this call; fakes likewise begin
  // with started false.
  SDL_PauseAudioDevice(device, 0);
}
void Stop(DeviceId device) {
  if (IsFake(device)) return SetStarted(device, false);
  SDL_PauseAudioDevice(device, 1);
}

uint32_t QueuedBytes(DeviceId device) { return SDL_GetQueuedAudioSize(device); }
bool Queue(DeviceId device, const void* data, uint32_t bytes) { return SDL_QueueAudio(device, data, bytes) == 0; }
uint32_t CapturedBytes(DeviceId device) {
  if (!IsFake(device)) return SDL_GetQueuedAudioSize(device);
  std::lock_guard<std::mutex> hold(s_FakeLock);
  auto it = s_FakeDevices.find(device);
  return it != s_FakeDevices.end() ? static_cast<uint32_t>(it->second.bytes.size()) : 0;
}
uint32_t Dequeue(DeviceId device, void* out, uint32_t bytes) {
  if (!IsFake(device)) return SDL_DequeueAudio(device, out, bytes);
  std::lock_guard<std::mutex> hold(s_FakeLock);
  auto it = s_FakeDevices.find(device);
  if (it == s_FakeDevices.end() || it->second.lost) return 0;
  std::deque<uint8_t>& q = it->second.bytes;
  // Hands over at most what is queued: with 10 bytes waiting and 4 asked, 4 are copied out and 6
  // stay for the next call.
  const uint32_t n = std::min<uint32_t>(bytes, static_cast<uint32_t>(q.size()));
  std::copy(q.begin(), q.begin() + n, static_cast<uint8_t*>(out));
  q.erase(q.begin(), q.begin() + n);
  return n;
}

bool CaptureLost(DeviceId device) {
  // A device paused by Stop reports SDL_AUDIO_PAUSED, so stopping is not mistaken for losing it.
  if (!IsFake(device)) return SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED;
  std::lock_guard<std::mutex> hold(s_FakeLock);
  auto it = s_FakeDevices.find(device);
  // A fake id that is no longer in the map, such as a closed one, also counts as lost.
  return it == s_FakeDevices.end() || it->second.lost;
}

std::vector<std::string> CaptureDeviceNames() {
  {
    std::lock_guard<std::mutex> hold(s_FakeLock);
    if (s_Faking) return s_FakeSet.names;
  }
  std::vector<std::string> names;
  std::lock_guard<std::mutex> hold(s_Lock);
  // Takes a hold just for the listing, so names can be read with no device open; Down below may
  // shut the system again.
  if (!Up()) return names;
  // SDL may return -1 when it cannot tell the number; the loop then does not run and the list is
  // empty.
  const int n = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < n; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    if (name != nullptr) names.emplace_back(name);
  }
  Down();
  return names;
}

void SetDeviceListener(DeviceListener listener) {
  std::lock_guard<std::mutex> hold(s_Lock);
  s_Listener.store(listener);
  // Without a listener nobody would hear of a new device, so the watch ends and its hold is
  // returned.
  if (listener == nullptr && s_Watching) {
    s_Watching = false;
    Down();
  }
}

void NoteDeviceEvent(bool added, uint32_t which, bool capture) {
  if (capture) return;
  bool news = false;
  {
    std::lock_guard<std::mutex> hold(s_Lock);
    // An added device matters only while no output is open, a removed one only if it is the open
    // output. The test against 0 keeps a removal without an id from matching s_Playback when that
    // is 0 as well.
    news = added ? s_Playback == 0 : which != 0 && which == s_Playback;
  }
  if (!news) return;
  // Called with s_Lock released, because a listener that opens or closes a device takes that lock
  // again and it is not recursive.
  if (DeviceListener listener = s_Listener.load()) listener();
}

void SetOfferedFormatForTests(const Format* offered) {
  std::lock_guard<std::mutex> hold(s_Lock);
  s_HasOffer = offered != nullptr;
  if (offered != nullptr) s_Offer = *offered;
}

void SetFakeCaptureForTests(const FakeCaptureSet* set) {
  std::lock_guard<std::mutex> hold(s_FakeLock);
  s_Faking = set != nullptr;
  // Fakes already open stay in s_FakeDevices and keep working by id until closed; only new opens
  // and listings follow the change.
  s_FakeSet = set != nullptr ? *set : FakeCaptureSet{};
}

bool DeliverCaptureForTests(const char* name, const void* data, uint32_t bytes) {
  std::lock_guard<std::mutex> hold(s_FakeLock);
  // The map is ordered by id, so of several open fakes with the same name the one opened first
  // gets the bytes.
  for (auto& [id, d] : s_FakeDevices) {
    if (d.name != name) continue;
    // A stopped device drops the bytes, yet the result is still true: it tells that the device is
    // open, not that data was kept.
    if (d.started) d.bytes.insert(d.bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    return true;
  }
  return false;
}

bool LoseCaptureForTests(const char* name) {
  std::lock_guard<std::mutex> hold(s_FakeLock);
  for (auto& [id, d] : s_FakeDevices) {
    if (d.name != name) continue;
    d.lost = true;
    return true;
  }
  return false;
}

}  // namespace host::audio
