/*
 * Makes playable sounds out of PCM that the host supplies at run time and strings them together on
 * queues. Buffer sounds and queues are both AudioAsset records in tables of g_AudioTables, where
 * an id is the table's base plus the slot, so a record must keep its slot while its id is in use.
 * Queueing a block makes a buffer sound of it and attaches that sound's device buffer to the
 * source of the queue's one voice. The names of finished buffers collect in the context's
 * notifications, from which Audio_UpdateQueue frees the sounds and, for queues that want them,
 * records events. The host then asks for the event count and fetches the events.
 */
#include "QVAL/src/Audio_Queues.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"

namespace {

constexpr const char* kNoQueue = "Index did not map to an existing audio queue\n";

// Events of all queues wait here, oldest first, until the host fetches them or they are cleared.
std::vector<QVAL_QueueEvent> s_QueueEvents;

// The lowest empty slot, else a new one at the end.
size_t TakeSlot(std::vector<AudioAsset*>& table) {
  // Ids are reused through this: with slots 0 and 2 taken, the next record gets slot 1. An id must
  // therefore not be kept past its free, as it may come to mean another sound.
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] == nullptr) return i;
  table.push_back(nullptr);
  return table.size() - 1;
}

AudioAsset* QueueRecord(int32_t id) {
  // The id range is tested first because the general lookup also finds buffer sounds, which must
  // not be taken for queues.
  if (!Audio_IsQueueId(id)) return nullptr;
  return Audio_GetAssetFromId(id);
}

// The slot is emptied but stays in the table, so the ids behind it keep their meaning. The slot
// itself is not checked, so callers must pass one inside the table.
void Drop(std::vector<AudioAsset*>& table, size_t slot) {
  AudioAsset* a = table[slot];
  table[slot] = nullptr;
  if (a == nullptr) return;
  FreeALBuffer(a);
  delete a;
}

}  // namespace

int32_t QVAL_BufferSoundCreate(const void* data, uint32_t hostBuffer, uint32_t bytesPerSample, uint32_t rate,
                               uint32_t offset, uint32_t length, uint32_t channelCode, int32_t* outId) {
  if (outId == nullptr) return Audio_ErrorNullParameter();
  std::vector<AudioAsset*>& table = g_AudioTables.bufferSounds;
  const size_t slot = TakeSlot(table);
  auto* a = new AudioAsset;
  // The record occupies its slot before the device buffer exists, so each later failure has to
  // drop it again or the slot stays taken.
  table[slot] = a;
  const int32_t id = QVAL_BUFFER_SOUND_BASE + static_cast<int32_t>(slot);
  uint32_t buffer = 0;
  qvalGenBuffers(1, &buffer);
  if (AUDIO_CHECK("Generating buffer", "QVAL_BufferSoundCreate") != 0) {
    Drop(table, slot);
    return QVAL_SetError(QVAL_ERROR_FAILED, "Failed to generate an audio buffer for a buffer sound\n");
  }
  a->buffer = static_cast<int32_t>(buffer);
  // One byte means 8-bit samples and any other size is taken as 16-bit. Likewise channel code 1
  // means stereo and any other code mono.
  const bool eight = bytesPerSample == 1;
  const bool stereo = channelCode == 1;
  const uint32_t format =
      stereo ? (eight ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16) : (eight ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16);
  // Offset and length count bytes, not samples or frames, and must lie within the host's data,
  // since nothing here knows its size.
  qvalBufferData(buffer, format, static_cast<const uint8_t*>(data) + offset, static_cast<int>(length), rate);
  if (AUDIO_CHECK("Buffering data", "QVAL_BufferSoundCreate") != 0) {
    Drop(table, slot);
    return QVAL_SetError(QVAL_ERROR_FAILED, "Failed to buffer the given data\n");
  }
  char name[64];
  snprintf(name, sizeof name, "buffer sound: %d", id);
  a->name = name;
  a->hostBuffer = hostBuffer;
  a->info.channels = stereo ? 2 : 1;
  a->info.sampleRate = static_cast<int32_t>(rate);
  // A frame is 1 to 4 bytes here. For 16-bit stereo, 176,400 bytes make 44,100 frames, which last
  // one second at a rate of 44,100. Bytes that do not fill a whole frame are not counted.
  const uint32_t frames = length / ((eight ? 1u : 2u) * (stereo ? 2u : 1u));
  a->info.duration = static_cast<double>(static_cast<float>(frames) / static_cast<float>(rate));
  *outId = id;
  return QVAL_OK;
}

int32_t QVAL_BufferSoundFree(int32_t id, uint32_t* outHostBuffer) {
  if (outHostBuffer == nullptr) return Audio_ErrorNullParameter();
  std::vector<AudioAsset*>& table = g_AudioTables.bufferSounds;
  // Checked before the subtraction, which a low id would take past the range.
  const int32_t index = id < QVAL_BUFFER_SOUND_BASE ? -1 : id - QVAL_BUFFER_SOUND_BASE;
  // A freed slot is null though still in range, so freeing the same id twice is refused instead of
  // deleting the record twice.
  if (index < 0 || index >= static_cast<int32_t>(table.size()) ||
      table[static_cast<size_t>(index)] == nullptr)
    return Audio_ErrorBadIndex("Index did not map to an existing buffer sound\n");
  // A queue's voice plays under the queue's id, so stopping this sound's
  // voices would leave it linked; the queue's event frees it once played.
  const int32_t buffer = table[static_cast<size_t>(index)]->buffer;
  if (buffer > 0 && qvalIsBufferQueued(static_cast<uint32_t>(buffer)))
    return QVAL_SetError(QVAL_ERROR_REFUSED, "Buffer sound is queued on an audio queue\n");
  // Voices stop at once, without a fade, because a source that still played the sound would need
  // the buffer that is deleted next.
  for (SoundNoise* v : g_AudioTables.voices)
    if (v->soundId == id) Audio_StopSoundNoise(v, true);
  *outHostBuffer = table[static_cast<size_t>(index)]->hostBuffer;
  Drop(table, static_cast<size_t>(index));
  return QVAL_OK;
}

int32_t QVAL_QueueCreate(uint32_t bytesPerSample, uint32_t rate, uint32_t channelCode, bool events, int32_t* outId) {
  if (outId == nullptr) return Audio_ErrorNullParameter();
  std::vector<AudioAsset*>& table = g_AudioTables.queues;
  const size_t slot = TakeSlot(table);
  auto* a = new AudioAsset;
  table[slot] = a;
  const int32_t id = QVAL_QUEUE_BASE + static_cast<int32_t>(slot);
  // A queue has no PCM of its own, so it holds no device buffer. The sample size, rate and channel
  // code are kept for the blocks that are queued later, which all get the same format.
  a->buffer = -1;
  a->info.channels = 1;
  a->info.sampleRate = static_cast<int32_t>(rate);
  a->queueBytesPerSample = bytesPerSample;
  a->queueChannelCode = channelCode;
  a->queueVoice = nullptr;
  a->isQueue = 1;
  a->queueEvents = events ? 1 : 0;
  QVAL_Log(5, "create queue %d\n", id);
  *outId = id;
  return QVAL_OK;
}

// Wraps the block in a new buffer sound and appends its buffer to the voice of the queue. The
// voice is reserved with the first block and shared by the later ones, and its id is what the
// caller gets back.
int32_t QVAL_QueueBuffer(int32_t queueId, const void* data, uint32_t hostBuffer, uint32_t offset, uint32_t length,
                         int32_t* outVoiceId) {
  if (outVoiceId == nullptr) return Audio_ErrorNullParameter();
  AudioAsset* q = QueueRecord(queueId);
  if (q == nullptr) return Audio_ErrorBadIndex(kNoQueue);
  // The id is written only when creation succeeds, so a value still at -1 tells of the failure and
  // the result code need not be kept.
  int32_t soundId = -1;
  QVAL_BufferSoundCreate(data, hostBuffer, q->queueBytesPerSample, static_cast<uint32_t>(q->info.sampleRate), offset,
                         length, q->queueChannelCode, &soundId);
  AudioAsset* sound = soundId >= 0 ? Audio_GetAssetFromId(soundId) : nullptr;
  if (sound == nullptr)
    return QVAL_SetError(QVAL_ERROR_FAILED, "Failed to create a buffer sound from a given buffer\n");
  SoundNoise* v = q->queueVoice;
  // A voice that is fading out would cut off a newly added block, so the queue takes a fresh voice
  // in that case too.
  if (v == nullptr || v->finishing) {
    SoundPlayRequest r;
    r.asset = q;
    r.soundId = static_cast<uint32_t>(queueId);
    r.priority = 10.0f;
    r.loop = 0;
    v = Audio_GetSoundSourceToPlay(queueId, r.priority);
    if (v == nullptr) {
      // The host keeps no hold on its buffer for a failed call.
      uint32_t host = 0;
      QVAL_BufferSoundFree(soundId, &host);
      return QVAL_SetError(QVAL_ERROR_FAILED, "Failed to reserve a voice for an audio queue\n");
    }
    Initialise(v, r);
    q->queueVoice = v;
  }
  const uint32_t source = Audio_NoiseSource(v);
  const uint32_t buffer = static_cast<uint32_t>(sound->buffer);
  qvalSourceQueueBuffers(source, 1, &buffer);
  AUDIO_CHECK("Queueing source buffer", "QVAL_QueueBuffer");
  // A looping source never finishes its buffers, and the queue depends on finished buffers to free
  // sounds and report events.
  qvalSourcei(source, AL_LOOPING, 0);
  AUDIO_CHECK("Setting source loop state", "QVAL_QueueBuffer");
  *outVoiceId = static_cast<int32_t>(v->voiceId);
  return QVAL_OK;
}

int32_t QVAL_QueueFree(int32_t queueId) {
  AudioAsset* q = QueueRecord(queueId);
  if (q == nullptr) return Audio_ErrorBadIndex(kNoQueue);
  if (SoundNoise* v = q->queueVoice) {
    const uint32_t source = Audio_NoiseSource(v);
    // Played and stopped, every queued buffer counts as processed.
    qvalSourcePlay(source);
    AUDIO_CHECK("Playing source", "QVAL_QueueFree");
    qvalSourceStop(source);
    AUDIO_CHECK("Stopping source", "QVAL_QueueFree");
    // This has to come before the record is dropped, as the update looks the queue up to see
    // whether it wants events. The last argument marks those events as part of the shutdown.
    Audio_UpdateQueue(v, queueId, true);
    Audio_StopSoundNoise(v, true);
  }
  Drop(g_AudioTables.queues, static_cast<size_t>(queueId - QVAL_QUEUE_BASE));
  return QVAL_OK;
}

int32_t QVAL_QueueGetNumBuffers(int32_t id, uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (Audio_GetAssetFromId(id) == nullptr) return Audio_ErrorBadIndex(kNoQueue);
  // A sound without a voice is no error here and counts as zero queued buffers.
  SoundNoise* v = Audio_GetNoiseFromAsset(id);
  int queued = 0;
  if (v != nullptr) {
    qvalGetSourcei(Audio_NoiseSource(v), AL_BUFFERS_QUEUED, &queued);
    AUDIO_CHECK("Getting source buffers queued", "QVAL_QueueGetNumBuffers");
  }
  *out = static_cast<uint32_t>(queued);
  return QVAL_OK;
}

int32_t QVAL_QueueGetNumEvents(uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  *out = static_cast<uint32_t>(s_QueueEvents.size());
  return QVAL_OK;
}

// The array must have room for as many events as QVAL_QueueGetNumEvents reported, with no queue
// update in between, since no size is passed to check against. Each event is delivered once,
// because the list is emptied after the copy.
int32_t QVAL_QueueGetEvents(QVAL_QueueEvent* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  for (const QVAL_QueueEvent& e : s_QueueEvents) *out++ = e;
  s_QueueEvents.clear();
  return QVAL_OK;
}

void Audio_UpdateQueue(SoundNoise* v, int32_t queueId, bool shutDown) {
  if (v == nullptr) return;
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  std::deque<uint32_t>& finished = c->bufferNotifications[Audio_NoiseSource(v)];
  while (!finished.empty()) {
    const uint32_t name = finished.front();
    finished.pop_front();
    // This stays at -1 when no buffer sound owns the finished name, and the event is still
    // reported.
    int32_t hostBuffer = -1;
    std::vector<AudioAsset*>& sounds = g_AudioTables.bufferSounds;
    // The notification carries only the device's buffer name, so the owning record has to be
    // searched for.
    for (size_t i = 0; i < sounds.size(); ++i) {
      if (sounds[i] == nullptr || sounds[i]->buffer != static_cast<int32_t>(name)) continue;
      uint32_t host = 0;
      // The source must have let go of the buffer by now, or the free is refused and the sound
      // stays in its table.
      QVAL_BufferSoundFree(QVAL_BUFFER_SOUND_BASE + static_cast<int32_t>(i), &host);
      hostBuffer = static_cast<int32_t>(host);
      break;
    }
    AudioAsset* q = Audio_IsQueueId(v->soundId) ? Audio_GetAssetFromId(v->soundId) : nullptr;
    if (q != nullptr && q->queueEvents)
      s_QueueEvents.push_back({static_cast<uint32_t>(queueId), hostBuffer, shutDown ? 1u : 0u});
  }
}

void Audio_UpdateQueues() {
  const std::vector<AudioAsset*>& queues = g_AudioTables.queues;
  for (size_t i = 0; i < queues.size(); ++i) {
    if (queues[i] == nullptr) continue;
    const int32_t id = QVAL_QUEUE_BASE + static_cast<int32_t>(i);
    // A queue plays on one voice, so the search ends at the first match. Fading voices are passed
    // over, since the queue may already have moved on to a new one.
    for (SoundNoise* v : g_AudioTables.voices) {
      if (v->finishing || v->soundId != id) continue;
      Audio_UpdateQueue(v, id, false);
      break;
    }
  }
}

void Audio_ClearQueueEvents() { s_QueueEvents.clear(); }
