#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "QVAL/src/Audio_Engine.h"
#include "QVAL/src/Audio_Mixer.h"
#include "QVAL/src/QVOpenAL/ALdevice.h"

namespace {

std::atomic<int64_t> s_LastMixTime{0};

// The 14-bit fixed-point advance per output frame.
uint32_t StepOf(const ALsource* s, const ALbuffer* b, const ALCdevice_struct* device) {
  const float step = s->pitch * s->lastPitchFactor * static_cast<float>(b->frequency) /
                     static_cast<float>(device->frequency) * 16384.0f;
  return step > 0.0f ? static_cast<uint32_t>(std::min(step, 2147483647.0f)) : 0u;
}

float FromU8(const void* d, size_t i) {
  return (static_cast<float>(static_cast<const uint8_t*>(d)[i]) - 128.0f) * 0.0078125f;
}
// A buffer sound may start at any byte of the host's buffer: the wide
// samples are copied out, which is the same single load on x86.
float FromS16(const void* d, size_t i) {
  int16_t v;
  memcpy(&v, static_cast<const uint8_t*>(d) + i * sizeof v, sizeof v);
  return static_cast<float>(v) * 3.0517578e-5f;
}
float FromF32(const void* d, size_t i) {
  float v;
  memcpy(&v, static_cast<const uint8_t*>(d) + i * sizeof v, sizeof v);
  return v;
}

using Sampler = uint32_t (*)(float* dst, uint32_t n, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device);

// One algorithm for the six layouts: linear interpolation between the
// frame at the position and its partner, which may lie across the loop
// point or in the next queued buffer. Between boundaries the partner is
// simply the next frame of the same buffer, so those runs skip the loop
// and queue tests; only frames next to a boundary take the full rules.
template <uint32_t S, float (*Read)(const void*, size_t)>
uint32_t SampleLayout(float* dst, uint32_t n, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device) {
  const uint32_t step = StepOf(source, buffer, device);
  const bool loop = source->looping != 0;
  ALbuffer* b = buffer;
  uint32_t cur = source->sampleOffset, fraction = source->fraction;
  if (cur >= b->frameCount) return 0;
  uint32_t i = 0;
  while (i < n) {
    // Below limit - 1 the partner is cur + 1 in b, and an advance that
    // stays below limit needs no wrap and no change of buffer.
    const uint32_t limit = loop && cur < b->loopEnd ? std::min(b->loopEnd, b->frameCount) : b->frameCount;
    uint32_t before = cur;
    if (cur + 1 < limit) {
      const void* data = b->data;
      do {
        const float t = static_cast<float>(fraction) * (1.0f / 16384.0f);
        const size_t at = static_cast<size_t>(cur) * S;
        for (uint32_t c = 0; c < S; ++c) {
          const float a = Read(data, at + c);
          const float z = Read(data, at + S + c);
          dst[static_cast<size_t>(i) * S + c] = (1.0f - t) * a + t * z;
        }
        const uint32_t acc = fraction + step;
        before = cur;
        cur += acc >> 14;
        fraction = acc & 0x3FFF;
        ++i;
      } while (i < n && cur + 1 < limit);
      if (cur < limit) continue;
    } else {
      ALbuffer* nb = b;
      uint32_t next = cur + 1;
      if (loop && next >= b->loopEnd && cur < b->loopEnd) {
        next = b->loopStart + (next - b->loopEnd);
      } else if (next >= b->frameCount) {
        ALbuffer* q = b->queueNext;
        if (q != nullptr && next - b->frameCount < q->frameCount) {
          nb = q;
          next -= b->frameCount;
        } else {
          next = cur;
        }
      }
      const float t = static_cast<float>(fraction) * (1.0f / 16384.0f);
      for (uint32_t c = 0; c < S; ++c) {
        const float a = Read(b->data, static_cast<size_t>(cur) * S + c);
        const float z = Read(nb->data, static_cast<size_t>(next) * S + c);
        dst[static_cast<size_t>(i) * S + c] = (1.0f - t) * a + t * z;
      }
      const uint32_t acc = fraction + step;
      cur += acc >> 14;
      fraction = acc & 0x3FFF;
      ++i;
    }
    if (loop && before < b->loopEnd && cur >= b->loopEnd) {
      cur = b->loopStart + (cur - b->loopEnd);
    }
    while (cur >= b->frameCount) {
      ALbuffer* q = b->queueNext;
      if (q == nullptr) return i - 1;
      cur -= b->frameCount;
      b = q;
    }
  }
  return n;
}

Sampler SamplerFor(uint32_t channels, uint32_t bytes) {
  if (channels == 1) {
    if (bytes == 1) return SampleLayout<1, FromU8>;  // SampleMono8
    if (bytes == 2) return SampleLayout<1, FromS16>;  // SampleMono16
    if (bytes == 4) return SampleLayout<1, FromF32>;  // SampleMonoFloat
  } else if (channels == 2) {
    if (bytes == 1) return SampleLayout<2, FromU8>;  // SampleStereo8
    if (bytes == 2) return SampleLayout<2, FromS16>;  // SampleStereo16
    if (bytes == 4) return SampleLayout<2, FromF32>;  // SampleStereoFloat
  }
  return nullptr;
}

bool Hears(const ALsource* s, const ALCdevice_struct* device) { return (s->listenerMask & device->listenerMask) != 0; }

}  // namespace

int64_t Audio_LastMixTime() { return s_LastMixTime.load(std::memory_order_relaxed); }
void Audio_SetLastMixTime(int64_t ns) { s_LastMixTime.store(ns, std::memory_order_relaxed); }

float StereoChannelGain(const ALCdevice_struct* device, uint32_t sourceChannels, uint32_t channels, uint32_t c,
                        uint32_t d) {
  if (sourceChannels == 1) return 1.0f;
  if (sourceChannels != 2) return 0.0f;
  const uint32_t ch = device->speakerMap[d];
  const bool own =
      (c == 0 && (ch == FRONT_LEFT || ch == BACK_LEFT)) || (c == 1 && (ch == FRONT_RIGHT || ch == BACK_RIGHT));
  switch (channels) {
    case 1: return 0.707f;
    case 2: return (c == 0 && ch == FRONT_LEFT) || (c == 1 && ch == FRONT_RIGHT) ? 1.0f : 0.0f;
    case 4: return own ? 1.0f : 0.0f;
    case 6: return own ? 1.0f : ch == FRONT_CENTER ? 0.707f : 0.0f;
    case 7: return own ? 1.0f : ch == FRONT_CENTER || ch == BACK_CENTER ? 0.707f : 0.0f;
    case 8:
      if (own) return 1.0f;
      if (ch == FRONT_CENTER) return 0.707f;
      return (c == 0 && ch == SIDE_LEFT) || (c == 1 && ch == SIDE_RIGHT) ? 0.5f : 0.0f;
    default: return 0.0f;
  }
}

void MixWithGains(const ALCdevice_struct* device, uint32_t sourceChannels, const float* source, uint32_t channels,
                  float* output, float* g0, const float* g1, int32_t rampLength, uint32_t count) {
  // First the gain of every (source channel, output channel) pair, with the
  // write-back into g0 in the order the later pairs read it; then one walk
  // of the frames for all pairs. Each output sample still receives its adds
  // in source-channel order, so the sums are the same as pair by pair.
  struct Pair {
    uint32_t c, d;
    float a, step;
  };
  constexpr uint32_t kPairs = 2 * kMaxChannels;
  Pair pairs[kPairs];
  uint32_t active = 0;
  bool ramps = false;
  const size_t S = sourceChannels, C = channels;
  auto pairByPair = [&] {
    for (uint32_t p = 0; p < active; ++p) {
      const float* in = source + pairs[p].c;
      float* out = output + pairs[p].d;
      const float a = pairs[p].a, step = pairs[p].step;
      if (step != 0.0f) {
        float g = a;
        for (size_t k = 0; k < count; ++k) {
          out[k * C] += in[k * S] * g;
          g += step;
        }
      } else {
        for (size_t k = 0; k < count; ++k) out[k * C] += in[k * S] * a;
      }
    }
    active = 0;
  };
  for (uint32_t c = 0; c < sourceChannels; ++c) {
    for (uint32_t d = 0; d < channels; ++d) {
      // Only wider layouts than any device has fill the list; the pairs so
      // far are then mixed one by one.
      if (active == kPairs) pairByPair();
      const float f = StereoChannelGain(device, sourceChannels, channels, c, d);
      const float a = f * g0[d], b = f * g1[d];
      const float step = rampLength > 0 ? (b - a) * (1.0f / static_cast<float>(rampLength)) : 0.0f;
      if (std::fabs(step) > 1.1920929e-7f) {
        pairs[active++] = {c, d, a, step};
        ramps = true;
        g0[d] = static_cast<int32_t>(count) == rampLength ? g1[d] : a + static_cast<float>(count) * step;
      } else if (a != 0.0f) {
        pairs[active++] = {c, d, a, 0.0f};
      }
    }
  }
  if (active == 0 || count == 0) return;

  // The common layouts: a mono source on both sides of a stereo output, a
  // stereo source side to side.
  const bool monoToStereo = S == 1 && C == 2 && active == 2;
  const bool sideToSide =
      S == 2 && C == 2 && active == 2 && pairs[0].c == 0 && pairs[0].d == 0 && pairs[1].c == 1 && pairs[1].d == 1;
  if (monoToStereo || sideToSide) {
    const size_t second = sideToSide ? 1 : 0;
    // The scratch frames and the bus output never overlap.
    const float* __restrict in = source;
    float* __restrict out = output;
    if (!ramps) {
      const float a0 = pairs[0].a, a1 = pairs[1].a;
      for (size_t k = 0; k < count; ++k) {
        out[2 * k] += in[k * S] * a0;
        out[2 * k + 1] += in[k * S + second] * a1;
      }
    } else {
      float q0 = pairs[0].a, q1 = pairs[1].a;
      const float s0 = pairs[0].step, s1 = pairs[1].step;
      for (size_t k = 0; k < count; ++k) {
        out[2 * k] += in[k * S] * q0;
        out[2 * k + 1] += in[k * S + second] * q1;
        q0 += s0;
        q1 += s1;
      }
    }
    return;
  }
  pairByPair();
}

void MixData(ALCdevice_struct* device, void* output, uint32_t frames, bool ramp) {
  ALCcontext* context = qvalcGetCurrentContext();
  AudioMixer* mixer = Audio_GetMixer();
  if (context == nullptr || mixer == nullptr || frames == 0) return;
  std::lock_guard<HostMutex> holdMixer(mixer->lock);
  MixerBus* mainBus = mixer->GetMainBus();
  const uint32_t C = ALFormatChannels(device->format), B = ALFormatBytes(device->format);
  {
    std::lock_guard<HostMutex> holdContext(context->mutex);
    for (ALsource* s : context->sources)
      if (s->state != AL_INITIAL && s->state != AL_STOPPED) BufferNewData(context, s);

    uint32_t largest = 0;
    for (ALsource* s : context->playing)
      if (Hears(s, device) && s->currentBuffer != nullptr)
        largest = std::max(largest, ALFormatChannels(s->currentBuffer->format));
    mixer->ResizeBuffers(largest, C, frames);
    float* scratch = mixer->Output().Data();

    const int64_t lastMix = Audio_LastMixTime();
    for (ALsource* s : context->playing) {
      if (!Hears(s, device)) continue;
      if (s->bus == nullptr) s->bus = mainBus;
      float* busOut = s->bus->buffer.Data();
      ALbuffer* b = s->currentBuffer;
      if (b == nullptr || busOut == nullptr || scratch == nullptr) continue;
      const uint32_t S = ALFormatChannels(b->format), bytes = ALFormatBytes(b->format);

      // A source that started after the latest pass begins where its start
      // falls inside this block.
      uint32_t n = frames, at = 0;
      s->framesMixed = 0;
      if (s->sampleOffset == 0 && lastMix > 0) {
        const int64_t delay = static_cast<int64_t>(
            b->frequency * (static_cast<double>(static_cast<int64_t>(s->startTime) - lastMix) / 1e9));
        if (delay > 0 && delay < frames) {
          at = static_cast<uint32_t>(delay);
          n = frames - at;
          s->framesMixed = n;
        }
      }

      const bool wasPending = s->paramsPending != 0;
      if (wasPending) {
        s->currentGain = s->targetGain;
        ComputeSourceMixParams(s, context, device, &s->mixParams, ramp, s->targetGain);
        s->paramsPending = 0;
      }
      ALMixParams fresh;
      ComputeSourceMixParams(s, context, device, &fresh, ramp, s->targetGain);

      Sampler sampler = SamplerFor(S, bytes);
      if (sampler == nullptr) {
        QVAL_Log(2, "no mixing function for %d source channels %d source bytes\n", static_cast<int>(S),
                 static_cast<int>(bytes));
        continue;
      }
      s->lastPitchFactor = fresh.pitchFactor;
      const uint32_t produced = sampler(scratch, n, b, s, device);
      ALMixParams unramped = fresh;
      MixWithGains(device, S, scratch, C, busOut + static_cast<size_t>(at) * C,
                   ramp ? s->mixParams.gains : unramped.gains, fresh.gains, wasPending ? 0 : static_cast<int32_t>(n),
                   std::min(n, produced));
      s->mixParams = fresh;
      s->currentGain = s->targetGain;
    }
  }

  AudioBuffer& out = mixer->Output();
  out.Resize(static_cast<int32_t>(C), static_cast<int32_t>(frames));
  mixer->Mix(out.Data(), C, frames);
  if (AudioEngine* engine = Audio_GetEngine(); engine != nullptr && engine->debug != 0) engine->signal.Write(out);

  const float* mixed = out.Data();
  if (output != nullptr && mixed != nullptr) {
    const size_t count = static_cast<size_t>(C) * frames;
    // The device never gets a non-finite sample: such a one is silence (the
    // clamp alone would pass NaN on).
    if (B == 2) {
      auto* dst = static_cast<int16_t*>(output);
      for (size_t i = 0; i < count; ++i) {
        const float s = std::isfinite(mixed[i]) ? mixed[i] * 32768.0f : 0.0f;
        dst[i] = static_cast<int16_t>(std::clamp(s, -32768.0f, 32767.0f));
      }
    } else if (B == 4) {
      auto* dst = static_cast<float*>(output);
      for (size_t i = 0; i < count; ++i) dst[i] = std::isfinite(mixed[i]) ? mixed[i] : 0.0f;
    }
  }

  const int64_t now = Audio_SteadyNanoseconds();
  Audio_SetLastMixTime(now);
  QVAL_SetPacingBase(&now, static_cast<int32_t>(frames), static_cast<int32_t>(device->frequency));
}

void UpdateSourcePositions(ALCdevice_struct* device, uint32_t frames) {
  ALCcontext* context = qvalcGetCurrentContext();
  if (context == nullptr) return;
  std::vector<ALStoppedSource> stopped;
  {
    std::lock_guard<HostMutex> hold(context->mutex);
    // Stopping removes nothing from the source list, so the walk is safe.
    for (ALsource* s : context->sources) {
      if (s->state == AL_PLAYING && s->currentBuffer != nullptr) {
        const uint64_t m = s->framesMixed > 0 ? s->framesMixed : frames;
        // 64-bit so that a long catch-up does not wrap.
        const uint64_t acc = s->fraction + static_cast<uint64_t>(StepOf(s, s->currentBuffer, device)) * m;
        const uint64_t advanced = acc >> 14;
        uint64_t offset = s->sampleOffset + advanced;
        s->fraction = static_cast<uint32_t>(acc & 0x3FFF);
        for (;;) {
          ALbuffer* b = s->currentBuffer;
          if (s->looping && offset >= b->loopEnd && offset - advanced < b->loopEnd && b->loopEnd > b->loopStart) {
            offset = (offset - b->loopEnd) % (b->loopEnd - b->loopStart) + b->loopStart;
          } else if (offset < b->frameCount) {
            break;
          } else if (s->sourceType == AL_STREAMING) {
            offset -= b->frameCount;
            s->currentBuffer = b->queueNext;
            if (s->currentBuffer != nullptr) {
              ++s->buffersProcessed;
              UnqueueProcessedBuffers(context, s);
              continue;
            }
            // Without a feeder to wait for, the stream has ended.
            if (s->bufferQueue == nullptr) {
              StopSource(context, s);
            } else {
              ++s->buffersProcessed;
              UnqueueProcessedBuffers(context, s);
              ReturnToStarting(context, s);
              s->pendingState = AL_PLAYING;
            }
            break;
          } else {
            StopSource(context, s);
            break;
          }
        }
        if (s->state == AL_PLAYING || s->state == AL_STARTING) s->sampleOffset = static_cast<uint32_t>(offset);
      } else if (s->state == AL_STOPPING && s->currentGain == 0.0f) {
        StopSource(context, s);
      }
    }
    stopped.swap(context->stoppedSources);
  }
  if (!stopped.empty()) {
    if (PlaybackEventTracker* tracker = Audio_GetEventTracker()) tracker->ReportStoppedSources(stopped);
  }
}

void CatchUpSourcePositions(ALCdevice_struct* device, uint32_t frames) {
  if (!device->catchUp) return;
  const int32_t due = QVAL_WaitFramesDue(static_cast<int32_t>(frames), static_cast<int32_t>(device->frequency));
  if (due > 0) UpdateSourcePositions(device, static_cast<uint32_t>(due));
  device->catchUp = 0;
}
