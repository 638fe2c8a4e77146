// The audio library's mixer: N looping sources (mono 16-bit 44.1 kHz,
// pitches 0.5 to 2.0, placed round the listener) mixed into 48 kHz stereo
// float blocks of 1,024 frames, as the output device's thread runs it.
// Prints the share of one core that a second of mix takes, and the voices
// one core could mix in real time. A last case plays 256 voices through the
// library, a quarter of them Ogg decoded by the four workers while the mix
// runs (each block waits, untimed, until every decoded voice has data).
// Another plays 256 voices on two created buses, each with a reverb, a
// compressor and an EQ of eight bands. The reference is the same 256 voices
// through a plain C resample-and-mix loop.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <thread>

#include "QVAL/src/Audio_Assets.h"
#include "QVAL/src/Audio_Effect.h"
#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/Audio_Engine.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_Main.h"
#include "QVAL/src/Audio_Mixer.h"
#include "QVAL/src/Audio_Settings.h"
#include "QVAL/src/BufferQueue.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"
#include "QVAL/src/QVOpenAL/ALdevice.h"

namespace {

// Times the library's mix on the calling thread and prints the cost beside a plain loop's. Measure
// builds a device, context, mixer and looping sources from nothing, times them through SecondOfMix
// and takes it all down again, so no case inherits another's sources. MeasureDecoded does the same
// one layer up, through the engine's voices, and keeps its own timing loop because it has to wait
// between blocks. Both leave a context current while they run, so the cases have to follow one
// another. main sets the library's function tables first, then prints a row per case.
constexpr uint32_t kBlock = 1024;
constexpr uint32_t kRate = 48000;

// Rounds up to whole blocks: 48,000 / 1,024 is 46.9, so 47 blocks or 48,128 frames are mixed, and
// the time is scaled by 48,000 / 48,128. Sources move on with each call, so a later call carries
// on where the last one ended.
double SecondOfMix(ALCdevice_struct* device, std::vector<float>& block) {
  const uint32_t blocks = (kRate + kBlock - 1) / kBlock;
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t b = 0; b < blocks; ++b) {
    MixData(device, block.data(), kBlock, true);
    // The mix and the step forward are separate calls; without this one, the sources would not be
    // advanced here between blocks.
    UpdateSourcePositions(device, kBlock);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count() * kRate / (blocks * kBlock);  // scaled to exactly one second
}

// The status is dropped: id starts at 0, so a create that writes nothing gives 0 back. The layout
// of values depends on the type.
uint32_t Effect(uint32_t type, std::vector<double> values) {
  uint32_t id = 0;
  QVAL_EffectCreate(type, values.data(), &id);
  return id;
}

// A bus fed by one emitter, with a reverb, a compressor and an EQ whose
// eight bands are made as the host makes them.
MixerBus* BusWithEffects() {
  // Needs the mixer to exist already, since the handle is turned into a pointer by the mixer at
  // the end. That pointer is what a source takes as its AL_SOURCE_BUS.
  uint32_t handle = 0;
  QVAL_BusCreate(&handle);
  int32_t emitter = -1;
  QVAL_EmitterCreate(&emitter);
  QVAL_EmitterSetBus(emitter, handle);
  QVAL_BusSetEffect(handle, 0, Effect(kEffectReverb1, {0, 0.7, 0.1, 0.35}));
  QVAL_BusSetEffect(handle, 1, Effect(kEffectCompressor, {0, 1, 0.125, 4, 0.05, 0.25, 1}));
  const uint32_t eq = Effect(kEffectEQ, {0});
  const uint32_t bands[8] = {Effect(kEffectHPF2, {0, 40, 1}),          Effect(kEffectLoShelf, {0, 200, 1, 1.5}),
                             Effect(kEffectPeakEQ, {0, 500, 1, 0.8}),  Effect(kEffectPeakEQ, {0, 1000, 1, 1.2}),
                             Effect(kEffectPeakEQ, {0, 2500, 1, 0.9}), Effect(kEffectPeakEQ, {0, 6000, 1, 1.1}),
                             Effect(kEffectHiShelf, {0, 8000, 1, 0.7}), Effect(kEffectLPF2, {0, 16000, 1})};
  // The EQ holds its bands as sub-effects in slots 0 to 7, so it takes just one of the bus's
  // effect slots, after the reverb and the compressor.
  for (int32_t slot = 0; slot < 8; ++slot) QVAL_EffectSetSubEffect(eq, slot, bands[slot]);
  QVAL_BusSetEffect(handle, 2, eq);
  return Audio_GetMixer()->FindBus(handle);
}

// One case from set-up to teardown; gives the best seconds of five runs. The device is filled in
// by hand, with format and rate set before panning and the context are made from it, and
// SecondOfMix then pulls the blocks.
double Measure(uint32_t voices, const std::vector<int16_t>& pcm, bool onBuses = false) {
  auto* device = new ALCdevice_struct;
  device->format = AL_FORMAT_STEREO_FLOAT32;
  device->frequency = kRate;
  InitPanning(device);
  ALCcontext* context = qvalcCreateContext(device);
  qvalcMakeContextCurrent(context);
  Audio_CreateMixer();

  uint32_t buffer = 0;
  qvalGenBuffers(1, &buffer);
  // The size is in bytes: 44,100 samples of two bytes make 88,200, one second of sound that all
  // the sources share.
  qvalBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<int>(pcm.size() * 2), 44100);
  MixerBus* buses[2] = {nullptr, nullptr};
  if (onBuses) {
    buses[0] = BusWithEffects();
    buses[1] = BusWithEffects();
  }
  std::vector<uint32_t> sources(voices);
  qvalGenSources(static_cast<int>(voices), sources.data());
  for (uint32_t i = 0; i < voices; ++i) {
    // Spreads the voices evenly on a circle of radius 5: voice 0 sits at (0, 0, -5), and a quarter
    // of the way round the place is (5, 0, 0).
    const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(voices);
    qvalSourcei(sources[i], AL_BUFFER, static_cast<int>(buffer));
    qvalSourcei(sources[i], AL_LOOPING, 1);
    // Pitch climbs evenly with the index: of 256 voices, number 0 gets 0.5 and number 255 gets
    // 2.0. The max keeps a single voice from dividing by zero.
    qvalSourcef(sources[i], AL_PITCH,
                0.5f + 1.5f * static_cast<float>(i) / static_cast<float>(std::max(voices - 1, 1u)));
    qvalSource3f(sources[i], AL_POSITION, 5.0f * std::sin(angle), 0.0f, -5.0f * std::cos(angle));
    qvalSourcef(sources[i], AL_GAIN, 0.1f);
    if (onBuses) qvalSourcep(sources[i], AL_SOURCE_BUS, buses[i % 2]);
    qvalSourcePlay(sources[i]);
  }
  std::vector<float> block(2 * kBlock);
  SecondOfMix(device, block);  // warm up
  double best = 1e9;
  // The lowest time is kept, as other work on the machine can only add to a run.
  for (int run = 0; run < 5; ++run) best = std::min(best, SecondOfMix(device, block));

  // The context goes before the mixer, as its sources were handed bare pointers to the mixer's
  // buses.
  qvalcMakeContextCurrent(nullptr);
  qvalcDestroyContext(context);
  delete device;
  Audio_DestroyMixer();
  Audio_FreeEmitters();
  return best;
}

// The reference: the same voices resampled and mixed by a plain C loop, a
// voice at a time, 14-bit fixed point, linear interpolation, looping at the
// end of the data, one left and one right gain, into a cleared block.
double PlainLoop(uint32_t voices, const std::vector<int16_t>& pcm) {
  struct Voice {
    uint32_t pos = 0, frac = 0, step = 0;
    float left = 0.0f, right = 0.0f;
  };
  std::vector<Voice> v(voices);
  for (uint32_t i = 0; i < voices; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(voices);
    const float pitch = 0.5f + 1.5f * static_cast<float>(i) / static_cast<float>(std::max(voices - 1, 1u));
    // Source frames per output frame, times 16,384: pitch 1 gives 44,100 / 48,000 * 16,384 =
    // 15,052 after truncation, and pitch 2 gives 30,105.
    v[i].step = static_cast<uint32_t>(pitch * 44100.0f / static_cast<float>(kRate) * 16384.0f);
    // The two gains add up to 0.1 at any angle; at a quarter turn the left is 0 and the right 0.1.
    v[i].left = 0.1f * (0.5f - 0.5f * std::sin(angle));
    v[i].right = 0.1f * (0.5f + 0.5f * std::sin(angle));
  }
  const int16_t* data = pcm.data();
  const uint32_t frames = static_cast<uint32_t>(pcm.size());
  std::vector<float> block(2 * kBlock);
  auto second = [&] {
    const uint32_t blocks = (kRate + kBlock - 1) / kBlock;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t b = 0; b < blocks; ++b) {
      float* out = block.data();
      memset(out, 0, block.size() * sizeof(float));
      for (Voice& x : v) {
        uint32_t pos = x.pos, frac = x.frac;
        for (uint32_t i = 0; i < kBlock; ++i) {
          // The last frame blends with frame 0, so the loop point is interpolated like any other.
          const uint32_t next = pos + 1 < frames ? pos + 1 : 0;
          const float t = static_cast<float>(frac) * (1.0f / 16384.0f);
          const float s = (1.0f - t) * (data[pos] * 3.0517578e-5f) + t * (data[next] * 3.0517578e-5f);
          out[2 * i] += s * x.left;
          out[2 * i + 1] += s * x.right;
          frac += x.step;
          // The whole part of frac moves the position and the low 14 bits stay. With a step of at
          // most 30,105 that is two frames at most, so one subtraction is enough to wrap.
          pos += frac >> 14;
          frac &= 0x3FFF;
          if (pos >= frames) pos -= frames;
        }
        // Stored back so that the next block goes on from here without a jump.
        x.pos = pos;
        x.frac = frac;
      }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count() * kRate / (blocks * kBlock);
  };
  second();  // warm up
  double best = 1e9;
  for (int run = 0; run < 5; ++run) best = std::min(best, second());
  // A volatile read of the result keeps the optimiser from dropping the loop as work nobody uses.
  volatile float sink = block[kBlock];
  (void)sink;
  return best;
}

// A file that can't be opened gives an empty vector, which main tests for.
std::vector<uint8_t> ReadFile(const char* path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = fopen(path, "rb")) {
    uint8_t block[4096];
    for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) bytes.insert(bytes.end(), block, block + n);
    fclose(f);
  }
  return bytes;
}

// Puts the length before the bytes, as four bytes in the machine's own order; the WAV built below
// is 44 + 88,200 = 88,244 bytes, so its image has 88,248.
std::vector<uint8_t> FileImage(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> v(4);
  const uint32_t n = static_cast<uint32_t>(file.size());
  memcpy(v.data(), &n, 4);
  v.insert(v.end(), file.begin(), file.end());
  return v;
}

// 256 voices through the library: 192 from a device buffer, 64 decoded.
double MeasureDecoded(const std::vector<int16_t>& pcm, const std::vector<uint8_t>& oggImage) {
  auto* device = new ALCdevice_struct;
  device->format = AL_FORMAT_STEREO_FLOAT32;
  device->frequency = kRate;
  InitPanning(device);
  ALCcontext* context = qvalcCreateContext(device);
  qvalcMakeContextCurrent(context);
  Audio_CreateMixer();
  CreateAudioEngine();
  Audio_CreateSources(128);
  QVAL_EngineSetNumVoices(256);
  // The plain sound as a WAV image.
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                              'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   1,   0};
  const uint32_t rate = 44100, byteRate = 88200, dataBytes = static_cast<uint32_t>(pcm.size() * 2);
  // Appends low byte first, as WAV wants: 44,100 is 0xAC44 and goes in as 44 AC 00 00.
  auto put32 = [&](uint32_t x) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  put32(rate);
  put32(byteRate);
  wav.insert(wav.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a'});
  put32(dataBytes);
  const auto* raw = reinterpret_cast<const uint8_t*>(pcm.data());
  wav.insert(wav.end(), raw, raw + dataBytes);
  const std::vector<uint8_t> wavImage = FileImage(wav);
  const AudioAssetDesc plainDesc{"plain", nullptr, 0, 1.0f, 0, 0, 1.0f};
  const AudioAssetDesc oggDesc{"ogg", nullptr, 102, 1.0f, 0, 1, 2.0f};
  int32_t plain = -1, ogg = -1;
  QVAL_AudioCreate(&plainDesc, &plain);
  QVAL_AudioCreate(&oggDesc, &ogg);
  // The assets get bare pointers into the two vectors, so both must stay alive and unchanged until
  // the assets are freed. The pointers have to be set before Prepare.
  Audio_GetAssetFromId(plain)->fileImage = wavImage.data();
  Audio_GetAssetFromId(ogg)->fileImage = oggImage.data();
  Prepare(Audio_GetAssetFromId(plain));
  Prepare(Audio_GetAssetFromId(ogg));
  std::vector<uint32_t> decoded;
  for (uint32_t i = 0; i < 256; ++i) {
    SoundPlayDesc d{};
    d.soundId = i % 4 == 0 ? ogg : plain;
    d.priority = 1.0;
    d.loop = 1;
    d.gain = 0.1;
    d.startOffset = -1.0;
    d.pitch = 0.5 + 1.5 * i / 255.0;
    d.listenerMask = 1;
    d.emitterIndex = -1;
    int32_t voice = -1;
    QVAL_AudioPlay(&d, &voice);
    // Every fourth voice is Ogg; their source ids are kept so that fed can look at their queues.
    if (d.soundId == ogg) decoded.push_back(Audio_NoiseSource(Audio_GetNoiseFromId(voice)));
  }
  std::vector<float> block(2 * kBlock);
  // True once each decoded source has two buffers to go, counting those queued but not processed
  // and those filled and waiting. Three queued, two processed and one filled makes 2, which
  // passes; a source without a queue yet doesn't.
  auto fed = [&] {
    for (uint32_t id : decoded) {
      ALsource* s = ALFindSource(context, id);
      if (s->bufferQueue == nullptr || s->buffersQueued - s->buffersProcessed + s->bufferQueue->FilledCount() < 2)
        return false;
    }
    return true;
  };
  double best = 1e9;
  for (int run = 0; run < 6; ++run) {
    const uint32_t blocks = (kRate + kBlock - 1) / kBlock;
    std::chrono::duration<double> took{0};
    for (uint32_t b = 0; b < blocks; ++b) {
      while (!fed()) std::this_thread::sleep_for(std::chrono::microseconds(200));
      // The clock starts after the wait, so time spent short of data isn't counted, though the
      // workers may still decode while the block is mixed.
      const auto start = std::chrono::steady_clock::now();
      MixData(device, block.data(), kBlock, true);
      UpdateSourcePositions(device, kBlock);
      took += std::chrono::steady_clock::now() - start;
    }
    // Run 0 is the warm-up, which leaves five that count.
    if (run > 0) best = std::min(best, took.count() * kRate / (blocks * kBlock));
  }
  // Playback stops before anything is freed, and the voice count is read while the voices still
  // exist.
  QVAL_AudioStopAll(true);
  Audio_DeleteSources(static_cast<uint32_t>(GetVoiceCount()), "bench");
  QVAL_FreeAssets();
  Audio_FreeVoices();
  DestroyAudioEngine();
  qvalcMakeContextCurrent(nullptr);
  qvalcDestroyContext(context);
  delete device;
  Audio_DestroyMixer();
  return best;
}

}  // namespace

int main() {
  // These come before any other library call, since the cases allocate from their first lines on.
  QVAL_SetAllocatorFunctions(nullptr);
  QVAL_SetMutexFunctions(nullptr);
  QVAL_SetThreadFunctions(nullptr);
  // One second at 440 Hz holds 440 whole cycles, so the looping sources wrap without a click.
  std::vector<int16_t> pcm(44100);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(20000 * std::sin(6.283185307 * 440.0 * static_cast<double>(i) / 44100.0));
  printf("mix of one second, 48 kHz stereo float, blocks of %u frames, best of 5\n", kBlock);
  printf("%8s %12s %14s %16s\n", "voices", "ms/second", "share of core", "voices per core");
  for (uint32_t voices : {64u, 128u, 256u}) {
    const double seconds = Measure(voices, pcm);
    // The seconds are also the share of a core: 256 voices in 0.02 s would be 2 % and 12,800
    // voices per core.
    printf("%8u %12.2f %13.1f%% %16.0f\n", voices, seconds * 1000.0, seconds * 100.0, voices / seconds);
  }
  const double plain = Measure(256, pcm);
  // Interleaved rounds of the library and the plain loop; the median ratio.
  std::vector<double> ratios;
  double reference = 1e9;
  for (int round = 0; round < 5; ++round) {
    // Both sides run within the same round and only their ratio is kept, so a slow spell of the
    // machine tends to cancel out.
    const double loop = PlainLoop(256, pcm);
    const double mixed = Measure(256, pcm);
    reference = std::min(reference, loop);
    ratios.push_back(mixed / loop);
  }
  std::sort(ratios.begin(), ratios.end());
  printf(
      "%8s %12.2f %13.1f%% %16.0f   (the plain C resample-and-mix loop; the mix is %.2fx it, median of %zu rounds,"
      " range %.2f-%.2f)\n",
      "256", reference * 1000.0, reference * 100.0, 256 / reference, ratios[ratios.size() / 2], ratios.size(),
      ratios.front(), ratios.back());
  const double buses = Measure(256, pcm, true);
  printf("%8s %12.2f %13.1f%% %16.0f   (on two buses, each a reverb, a compressor and an EQ; %.2fx the plain mix)\n",
         "256", buses * 1000.0, buses * 100.0, 256 / buses, buses / plain);
  const std::vector<uint8_t> ogg = ReadFile(KOVRA_OGG_FIXTURE_DIR "/tone300_mono_44100_long.ogg");
  // The rows above are already printed by now; without the Ogg file only the last one is lost, and
  // the exit code is 1.
  if (ogg.empty()) return 1;
  const double seconds = MeasureDecoded(pcm, FileImage(ogg));
  printf("%8s %12.2f %13.1f%% %16.0f   (64 of them Ogg, decoded by the workers)\n", "256", seconds * 1000.0,
         seconds * 100.0, 256 / seconds);
  return 0;
}
