/*
 * Plays the mix and records audio input through host::audio, each on a thread of its own. The
 * render thread tops up the output queue; the capture thread converts packets to 16-bit mono and
 * puts them in a ring that CaptureSamples empties from the caller's side. A capture device can be
 * opened only by a name in the list last built, so enumeration comes first. Destructors join the
 * thread before they free what it uses.
 */
#include "QVAL/src/QVOpenAL/ALdevice_wasapi.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>

namespace {

char s_CaptureList[1024] = {};

// The counts ALFormatFromObtained has a row for; the two must stay in step.
bool Listed(int32_t channels) {
  return channels == 1 || channels == 2 || channels == 4 || channels == 6 || channels == 7 || channels == 8;
}

ALSampleKind KindOf(host::audio::Sample s) {
  switch (s) {
    case host::audio::Sample::Float32: return ALSampleKind::Float;
    case host::audio::Sample::Int16: return ALSampleKind::Int16;
    case host::audio::Sample::Uint8: return ALSampleKind::Int8;
    default: return ALSampleKind::Other;
  }
}

// Keeps the device's queue about targetFrames deep: each pass mixes what
// the queue lacks, so the mix runs ahead of the output by two periods.
int WasapiRenderThread(void* arg) {
  auto* device = static_cast<ALCdevice_wasapi*>(arg);
  int stage = 0;
  try {
    host::audio::Start(device->endpoint);
    while (!device->thread.StopRequested()) {
      stage = 1;
      const uint32_t queued = host::audio::QueuedBytes(device->endpoint) / device->frameBytes;
      if (queued >= device->targetFrames) {
        Audio_ThreadTable().sleep(1);
        continue;
      }
      // At 48000 Hz the target is 960 frames, so 700 queued frames call for 260 more. The cap
      // keeps the mix inside block.
      const uint32_t frames = std::min(device->targetFrames - queued, device->blockFrames);
      stage = 4;
      CatchUpSourcePositions(device, frames);
      MixData(device, device->block, frames, true);
      UpdateSourcePositions(device, frames);
      stage = 5;
      if (!host::audio::Queue(device->endpoint, device->block, frames * device->frameBytes)) {
        QVAL_Log(2, "Error: Failed to release buffer to audio render client\n");
        break;
      }
    }
    stage = 6;
    host::audio::Stop(device->endpoint);
  } catch (const std::exception& e) {
    QVAL_Log(2, "Error: Caught exception on audio thread (stage %d): %s\n", stage, e.what());
  }
  return 0;
}

int WasapiCaptureThread(void* arg) {
  auto* device = static_cast<ALCdevice_capture_wasapi*>(arg);
  const uint32_t frameBytes = device->streamChannels * device->streamBits / 8;
  // About 10 ms a packet, no more than the staging area holds.
  const uint32_t packetFrames =
      std::max<uint32_t>(1, std::min<uint32_t>(device->streamRate / 100, sizeof device->staging / frameBytes));
  alignas(float) uint8_t packet[sizeof device->staging];
  while (!device->thread.StopRequested()) {
    // Takes out the whole packets that have piled up; a remainder waits for the next round.
    while (host::audio::CapturedBytes(device->stream) >= packetFrames * frameBytes) {
      const uint32_t got = host::audio::Dequeue(device->stream, packet, packetFrames * frameBytes);
      if (got == 0) break;
      device->ConvertPacket(packet, got / frameBytes, false);
    }
    Audio_ThreadTable().sleep(10);
  }
  return 0;
}

}  // namespace

ALCdevice_wasapi::~ALCdevice_wasapi() {
  thread.Join();
  host::audio::Close(endpoint);
  Audio_FreeSamples(block);
}

void ALCdevice_wasapi::OpenPlayback(const char*) {
  host::audio::Wanted wanted;
  wanted.format = {48000, 2, host::audio::Sample::Float32};
  wanted.periodFrames = 480;
  wanted.allowFrequencyChange = true;
  wanted.allowChannelChange = true;
  host::audio::Format got;
  endpoint = host::audio::OpenPlayback(wanted, &got);
  // A channel count the layouts do not know would be mixed as mono into a
  // wider stream: ask again for stereo as it is.
  if (endpoint != 0 && !Listed(got.channels)) {
    host::audio::Close(endpoint);
    wanted.allowChannelChange = false;
    endpoint = host::audio::OpenPlayback(wanted, &got);
  }
  // qvalcOpenDevice learns of the failure from this error alone and then turns to the silent
  // device.
  if (endpoint == 0 || got.frequency <= 0) return ALSetError(qvalcGetCurrentContext(), AL_INVALID_VALUE);
  frequency = static_cast<uint32_t>(got.frequency);
  format = ALFormatFromObtained(KindOf(got.sample), static_cast<uint32_t>(got.channels));
  channelCount = static_cast<uint32_t>(got.channels);
  frameBytes = ALFormatChannels(format) * ALFormatBytes(format);
  // Two periods of 10 ms: 44100 Hz gives 2 * 441 = 882 frames. The lower bound keeps the target
  // above 0 for very low rates.
  targetFrames = 2 * std::max<uint32_t>(frequency / 100, 1);
}

void ALCdevice_wasapi::StartPlayback() {
  if (endpoint == 0) return;
  if (block == nullptr) {
    // A block as large as the target takes the largest pass, which comes when the queue is empty.
    // It is kept for a later restart.
    blockFrames = targetFrames;
    block = Audio_AllocSamples(static_cast<uint64_t>(blockFrames) * frameBytes);
  }
  HostThread started;
  started.Start(WasapiRenderThread, this);
  thread.Swap(started);
}

void ALCdevice_wasapi::StopPlayback() { thread.Join(); }

// A failed allocation leaves size_ at 0, and then reads and writes move nothing.
CaptureRingBuffer::CaptureRingBuffer(uint32_t size)
    : data_(static_cast<uint8_t*>(Audio_AllocSamples(size))), size_(data_ != nullptr ? size : 0) {}

CaptureRingBuffer::~CaptureRingBuffer() { Audio_FreeSamples(data_); }

uint32_t CaptureRingBuffer::Readable() {
  std::lock_guard<HostMutex> hold(mutex_);
  // Adding size_ keeps the unsigned difference from going below zero: with size 10, write 2 and
  // read 7 it is (10 + 2 - 7) % 10 = 5 bytes.
  return size_ == 0 ? 0 : (size_ + write_ - read_) % size_;
}

uint32_t CaptureRingBuffer::Writable() {
  std::lock_guard<HostMutex> hold(mutex_);
  // One byte stays unused, so equal positions can only mean empty. With size 10, write 2 and read
  // 7, 4 bytes are free, not 5.
  return size_ == 0 ? 0 : (size_ + read_ - write_ - 1) % size_;
}

// Stores what fits and returns that count. The space is measured before the lock is taken again,
// which holds as long as one thread writes, since a reader can only free more.
uint32_t CaptureRingBuffer::Write(const void* data, uint32_t bytes) {
  const uint32_t n = std::min(bytes, Writable());
  if (n == 0) return 0;
  std::lock_guard<HostMutex> hold(mutex_);
  // A run past the end is split: size 10, write position 8 and 5 bytes put 2 at the end and 3 at
  // the front, and write_ becomes 3.
  const uint32_t first = std::min(n, size_ - write_);
  memcpy(data_ + write_, data, first);
  memcpy(data_, static_cast<const uint8_t*>(data) + first, n - first);
  if (size_ != 0) write_ = (write_ + n) % size_;
  return n;
}

// The mirror of Write: it needs a single reader, since a writer can only add to what was counted.
uint32_t CaptureRingBuffer::Read(void* out, uint32_t bytes) {
  const uint32_t n = std::min(bytes, Readable());
  if (n == 0) return 0;
  std::lock_guard<HostMutex> hold(mutex_);
  const uint32_t first = std::min(n, size_ - read_);
  memcpy(out, data_ + read_, first);
  memcpy(static_cast<uint8_t*>(out) + first, data_, n - first);
  if (size_ != 0) read_ = (read_ + n) % size_;
  return n;
}

ALCdevice_capture_wasapi::~ALCdevice_capture_wasapi() {
  CloseCapture();
  delete ring;
}

void ALCdevice_capture_wasapi::OpenCapture(uint32_t rate, uint32_t samples) {
  host::audio::Wanted wanted;
  wanted.format = {static_cast<int32_t>(rate), 1, host::audio::Sample::Float32};
  wanted.periodFrames = static_cast<int32_t>(std::max<uint32_t>(rate / 100, 1));
  host::audio::Format got;
  // SDL converts to the format asked for; only a device that cannot be
  // asked gives another, which is then read as it comes.
  stream = host::audio::OpenCapture(name.c_str(), wanted, &got);
  if (stream == 0) {
    QVAL_Log(2, "Error: Could not open audio input %s: %s\n", name.c_str(), host::audio::Error());
    return;
  }
  streamRate = static_cast<uint32_t>(got.frequency);
  streamChannels = static_cast<uint32_t>(got.channels);
  streamBits = static_cast<uint32_t>(got.Bits());
  QVAL_Log(4, "Using audio input with stream format: %d Hz - %d channel(s) - %d bits/sample\n",
           static_cast<int>(streamRate), static_cast<int>(streamChannels), static_cast<int>(streamBits));
  // Two bytes a sample. The thread reads the stream fields and the ring, so all of them are set
  // before it starts.
  ring = new CaptureRingBuffer(samples * 2);
  host::audio::Start(stream);
  HostThread started;
  started.Start(WasapiCaptureThread, this);
  thread.Swap(started);
}

void ALCdevice_capture_wasapi::CloseCapture() {
  if (stream != 0) host::audio::Stop(stream);
  // The thread uses stream until the join, so closing and zeroing wait for it.
  thread.Join();
  host::audio::Close(stream);
  stream = 0;
}

uint32_t ALCdevice_capture_wasapi::CaptureSamples(void* buffer, uint32_t samples) {
  return ring != nullptr ? ring->Read(buffer, 2 * samples) : 0;
}

uint32_t ALCdevice_capture_wasapi::AvailableSamples() { return ring != nullptr ? ring->Readable() / 2 : 0; }

void ALCdevice_capture_wasapi::ConvertPacket(const void* data, uint32_t frames, bool silent) {
  const uint32_t frameBytes = streamChannels * streamBits / 8;
  if (!silent && capturing.load(std::memory_order_relaxed) != 0 && frameBytes != 0) {
    memcpy(staging, data, std::min<size_t>(static_cast<size_t>(frames) * frameBytes, sizeof staging));
  } else {
    memset(staging, 0, std::min<size_t>(static_cast<size_t>(frames) * 4, sizeof staging));
  }
  const uint32_t staged = frameBytes != 0 ? std::min<uint32_t>(frames, sizeof staging / frameBytes) : 0;
  uint32_t count = 0;
  if (streamChannels == 1 && streamBits == 16) {
    count = std::min<uint32_t>(staged, 2048);
    memcpy(staging16, staging, count * 2);
  } else if ((streamChannels == 1 || streamChannels == 2) && streamBits == 32) {
    // Input frames per output sample at 16 kHz, in 14-bit fixed point: 48000 Hz gives 3 * 16384 =
    // 49152, 44100 Hz gives 45158.
    const uint32_t step = static_cast<uint32_t>(static_cast<float>(streamRate) / 16000.0f * 16384.0f);
    uint32_t position = 0, fraction = 0;
    for (uint32_t k = 0;; ++k) {
      if (k == 2048) {
        count = 0;  // more than one packet holds: dropped
        break;
      }
      if (streamChannels == 1) {
        staging16[k] = static_cast<int16_t>(staging[position] * 32767.0f);
      } else {
        staging16[k] =
            static_cast<int16_t>((staging[2 * position] * 32767.0f + staging[2 * position + 1] * 32767.0f) * 0.5f);
      }
      const uint32_t acc = fraction + step;
      // Whole frames move position and the low 14 bits carry over. With a step of 45158 the first
      // round moves 2 and keeps 12390, the second moves 3 and keeps 8396. Nothing is interpolated:
      // the frame at position is taken as it is.
      position += acc >> 14;
      fraction = acc & 0x3FFF;
      if (position >= staged || step == 0) {
        count = k;
        break;
      }
    }
  } else {
    QVAL_Log(2, "Unhandled input format : %d channels, %d bits per sample\n", static_cast<int>(streamChannels),
             static_cast<int>(streamBits));
    count = std::min<uint32_t>(frames, 2048);
  }
  // When the ring is full the newest samples are dropped, not the oldest.
  if (ring != nullptr) ring->Write(staging16, count * 2);
}

const char* BuildCaptureDeviceList(const std::vector<std::string>& names) {
  // The zero fill supplies the empty name that ends the list. The array is shared, so the next
  // enumeration overwrites the text behind a pointer handed out before.
  memset(s_CaptureList, 0, sizeof s_CaptureList);
  size_t at = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t bytes = names[i].size() + 1;
    // The list's ending empty name keeps the last byte.
    if (at + bytes >= sizeof s_CaptureList) {
      QVAL_Log(2, "out of space for device string %d\n", static_cast<int>(i));
      break;
    }
    memcpy(s_CaptureList + at, names[i].c_str(), bytes);
    at += bytes;
  }
  return s_CaptureList;
}

const char* EnumerateCaptureDevices() { return BuildCaptureDeviceList(host::audio::CaptureDeviceNames()); }

ALCdevice_struct* qvalcCaptureOpenDevice(const char* name) {
  if (name == nullptr) return nullptr;
  bool found = false;
  // Steps from name to name by length plus its zero, until the empty one. Before the first
  // enumeration the list is empty and no name is found.
  for (const char* entry = s_CaptureList; *entry != '\0'; entry += strlen(entry) + 1)
    if (strcmp(entry, name) == 0) found = true;
  if (!found) {
    QVAL_Log(2, "could not find device %s\n", name);
    return nullptr;
  }
  auto* device = new ALCdevice_capture_wasapi;
  device->name = name;
  // Asks for 16 kHz and a ring of 32000 samples, about two seconds. OpenCapture returns nothing,
  // so stream tells whether it worked.
  device->OpenCapture(16000, 32000);
  if (device->stream == 0) {
    delete device;
    return nullptr;
  }
  return device;
}
