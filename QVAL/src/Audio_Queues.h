#pragma once
// Sounds made from the host's PCM at run time: buffer sounds play like
// assets; a play queue plays buffer sounds one after another on one voice
// and reports each buffer that has finished. Main thread only.
#include <cstdint>

struct SoundNoise;

struct QVAL_QueueEvent {
  uint32_t queueId;
  int32_t buffer;  // the host buffer of the finished buffer sound, -1 for none
  uint32_t shutDown;  // 1 while the queue is being freed
};

int32_t QVAL_BufferSoundCreate(const void* data, uint32_t hostBuffer, uint32_t bytesPerSample, uint32_t rate,
                               uint32_t offset, uint32_t length, uint32_t channelCode, int32_t* outId);
int32_t QVAL_BufferSoundFree(int32_t id, uint32_t* outHostBuffer);
int32_t QVAL_QueueCreate(uint32_t bytesPerSample, uint32_t rate, uint32_t channelCode, bool events, int32_t* outId);
int32_t QVAL_QueueBuffer(int32_t queueId, const void* data, uint32_t hostBuffer, uint32_t offset, uint32_t length,
                         int32_t* outVoiceId);
int32_t QVAL_QueueFree(int32_t queueId);
int32_t QVAL_QueueGetNumBuffers(int32_t id, uint32_t* out);
int32_t QVAL_QueueGetNumEvents(uint32_t* out);
int32_t QVAL_QueueGetEvents(QVAL_QueueEvent* out);

// Turns the buffers the voice's source finished into queue events.
void Audio_UpdateQueue(SoundNoise* voice, int32_t queueId, bool shutDown);
// The tick's pass over every queue that a voice plays.
void Audio_UpdateQueues();
void Audio_ClearQueueEvents();
