/*
 * Stores PCM buffers, listener settings and errors for the current context. Buffer calls fetch
 * that context, do nothing without one, and hold its mutex while they look an id up in the
 * context's linked list and read or change what they find. PCM is described rather than copied, so
 * whoever supplies it keeps it alive unless ownership is passed to the buffer. A failure goes both
 * into the context and into one process-wide code, which stays until it is read or replaced.
 */
#include "QVAL/src/QVOpenAL/ALcontext.h"

#include <mutex>

#include "QVAL/src/BufferQueue.h"
#include "QVAL/src/QVOpenAL/ALdevice.h"

namespace {
std::atomic<uint32_t> s_StickyError{0};
uint64_t s_TickTime = 0;
}  // namespace

uint32_t ALFormatChannels(uint32_t format) {
  switch (format) {
    case 0x1100:
    case 0x1101:
    case 0x10010:
    case 0x10012: return 1;
    case 0x1102:
    case 0x1103:
    case 0x10011:
    case 0x10013: return 2;
    case 0x1204:
    case 0x1205:
    case 0x1206:
    case 0x10004:
    case 0x10005: return 4;
    case 0x120A:
    case 0x120B:
    case 0x120C: return 6;
    case 0x120D:
    case 0x120E:
    case 0x120F: return 7;
    case 0x1210:
    case 0x1211:
    case 0x1212: return 8;
    default: return 0;
  }
}

// Bytes of one sample of one channel. Multiplied by ALFormatChannels it gives the frame size:
// 0x1205 has 4 channels of 2 bytes, so 8 bytes a frame. An unknown format gives 0 in both, which
// must not reach a division.
uint32_t ALFormatBytes(uint32_t format) {
  switch (format) {
    case 0x1100:
    case 0x1102:
    case 0x1204:
    case 0x120A:
    case 0x120D:
    case 0x1210:
    case 0x10004: return 1;
    case 0x1101:
    case 0x1103:
    case 0x1205:
    case 0x120B:
    case 0x120E:
    case 0x1211:
    case 0x10005: return 2;
    case 0x1206:
    case 0x120C:
    case 0x120F:
    case 0x1212:
    case 0x10010:
    case 0x10011: return 4;
    case 0x10012:
    case 0x10013: return 8;
    default: return 0;
  }
}

void Audio_SetTickTime(uint64_t ns) { s_TickTime = ns; }
uint64_t Audio_GetTickTime() { return s_TickTime; }

// Sample memory goes only with a buffer that owns it; other PCM belongs to its supplier. Each next
// link is read before its buffer is deleted.
ALCcontext::~ALCcontext() {
  for (ALsource* s : sources) delete s;
  for (ALsource* s : freeSources) delete s;
  for (ALbuffer* b = bufferHead; b != nullptr;) {
    ALbuffer* next = b->next;
    if (b->ownsData) Audio_FreeSamples(const_cast<void*>(b->data));
    delete b;
    b = next;
  }
}

// A null context is accepted: the sticky code is still set, which is how a device opened before
// there is a context reports failure.
void ALSetError(ALCcontext* context, uint32_t code) {
  if (context != nullptr) context->lastError = code;
  s_StickyError.store(code, std::memory_order_relaxed);
}

// Read and clear are one atomic step, so an error stored by another thread in between cannot be
// wiped unread. The context's lastError keeps its value.
uint32_t qvalGetError() { return s_StickyError.exchange(0, std::memory_order_relaxed); }

const char* qvalGetErrorName(uint32_t code) {
  switch (code) {
    case AL_NO_ERROR: return "No error";
    case AL_INVALID_NAME: return "Invalid name";
    case AL_INVALID_ENUM: return "Invalid enum";
    case AL_INVALID_VALUE: return "Invalid value";
    case AL_INVALID_OPERATION: return "Invalid operation";
    case AL_OUT_OF_MEMORY: return "Out of memory";
    default: return "Unknown error";
  }
}

uint32_t CheckALError(const char* step, const char* file, const char* function, int line) {
  const uint32_t code = qvalGetError();
  if (code == AL_NO_ERROR) return 0;
  QVAL_Log(2, "OpenAL Error: %d (%s)\n    After: %s\n    In file: %s\n    In function: %s\n    On line: %d\n",
           static_cast<int>(code), qvalGetErrorName(code), step, file, function, line);
  return code;
}

ALbuffer* ALFindBuffer(ALCcontext* context, uint32_t id) {
  if (id == 0) return nullptr;
  for (ALbuffer* b = context->bufferHead; b != nullptr; b = b->next)
    if (b->id == id) return b;
  return nullptr;
}

void qvalGenBuffers(int n, uint32_t* ids) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  for (int i = 0; i < n; ++i) {
    auto* b = new ALbuffer;
    // The counter only moves forward here, so the id of a deleted buffer is not handed out again
    // before 32 bits wrap.
    b->id = c->nextBufferId++;
    b->prev = c->bufferTail;
    if (c->bufferTail != nullptr) c->bufferTail->next = b;
    else c->bufferHead = b;
    c->bufferTail = b;
    ids[i] = b->id;
  }
}

// Goes through the list once and checks each buffer against ids, so a repeated id deletes once and
// an unknown one is passed over with no error.
void qvalDeleteBuffers(int n, const uint32_t* ids) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  for (ALbuffer* b = c->bufferHead; b != nullptr;) {
    ALbuffer* next = b->next;
    bool named = false;
    for (int i = 0; i < n && !named; ++i) named = ids[i] == b->id;
    // Each side's link skips b, with the list's head or tail standing in for a missing neighbour.
    // Taking 2 out of 1, 2, 3 sets 1's next to 3 and 3's prev to 1; taking out the only buffer
    // sets head and tail to null.
    if (named) {
      (b->prev != nullptr ? b->prev->next : c->bufferHead) = b->next;
      (b->next != nullptr ? b->next->prev : c->bufferTail) = b->prev;
      if (b->ownsData) Audio_FreeSamples(const_cast<void*>(b->data));
      delete b;
    }
    b = next;
  }
}

bool qvalIsBuffer(uint32_t id) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return false;
  std::lock_guard<HostMutex> hold(c->mutex);
  return ALFindBuffer(c, id) != nullptr;
}

bool qvalIsBufferQueued(uint32_t id) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return false;
  std::lock_guard<HostMutex> hold(c->mutex);
  const ALbuffer* b = ALFindBuffer(c, id);
  if (b == nullptr) return false;
  // A neighbour in a queue proves membership. A buffer queued alone has neither link, so only a
  // source's queueHead can show it.
  if (b->queuePrev != nullptr || b->queueNext != nullptr) return true;
  for (const ALsource* s : c->sources)
    if (s->queueHead == b) return true;
  return false;
}

// Checks id, size, format and whole frames before it changes the buffer, so a refused call leaves
// the old description in place.
void qvalBufferData(uint32_t id, uint32_t format, const void* data, int size, uint32_t frequency) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  ALbuffer* b = ALFindBuffer(c, id);
  if (b == nullptr || size <= 0) return ALSetError(c, AL_INVALID_VALUE);
  // Both ranges hold mono and stereo formats only, so the frame size below is never 0 and the
  // remainder is defined.
  const bool accepted = (format >= AL_FORMAT_MONO8 && format <= AL_FORMAT_STEREO16) ||
                        (format >= AL_FORMAT_MONO_FLOAT32 && format <= 0x10013);
  if (!accepted) return ALSetError(c, AL_INVALID_ENUM);
  const uint32_t frame = ALFormatChannels(format) * ALFormatBytes(format);
  // Stereo 16-bit has 4-byte frames: 4000 bytes make 1000 frames, while 4002 leave 2 over and are
  // refused.
  if (static_cast<uint32_t>(size) % frame != 0) return ALSetError(c, AL_INVALID_VALUE);
  b->data = data;
  b->size = static_cast<uint32_t>(size);
  b->format = format;
  b->frequency = frequency;
  b->frameCount = b->size / frame;
  b->loopStart = 0;
  b->loopEnd = b->frameCount;
}

// Data and markers stay with the chunk and the buffer merely points at them, so the chunk has to
// outlive that use.
void qvalBufferDataFromChunk(const PCMChunk* chunk) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  const auto size = static_cast<int>(chunk->WrittenBytes());
  if (size <= 0 || ALFindBuffer(c, chunk->BufferName()) == nullptr) return ALSetError(c, AL_INVALID_VALUE);
  // Takes the context mutex a second time on this thread, so HostMutex has to stay recursive.
  qvalBufferData(chunk->BufferName(), chunk->Format(), chunk->Data(), size, chunk->SampleRate());
  if (ALbuffer* b = ALFindBuffer(c, chunk->BufferName())) b->positionMarkers = &chunk->Markers();
}

// From here on the buffer's PCM is released with Audio_FreeSamples when the buffer or the context
// goes, so it must come from the matching allocator and not be freed elsewhere.
void qvalBufferOwnsData(uint32_t id) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  if (ALbuffer* b = ALFindBuffer(c, id)) b->ownsData = 1;
}

void qvalBufferName(uint32_t id, const char* name) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  if (ALbuffer* b = ALFindBuffer(c, id)) b->name = name != nullptr ? name : "";
}

void qvalGetBufferi(uint32_t id, uint32_t param, int* out) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  if (out == nullptr) return ALSetError(c, AL_INVALID_VALUE);
  ALbuffer* b = ALFindBuffer(c, id);
  if (b == nullptr) return ALSetError(c, AL_INVALID_NAME);
  // A buffer that never got data has format 0, so its bits and channels read as 0.
  switch (param) {
    case AL_FREQUENCY: *out = static_cast<int>(b->frequency); break;
    case AL_BITS: *out = static_cast<int>(ALFormatBytes(b->format) * 8); break;
    case AL_CHANNELS: *out = static_cast<int>(ALFormatChannels(b->format)); break;
    case AL_SIZE: *out = static_cast<int>(b->size); break;
    default: ALSetError(c, AL_INVALID_ENUM);
  }
}

void qvalListenerf(uint32_t param, float value) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  if (param != AL_GAIN) return ALSetError(c, AL_INVALID_ENUM);
  if (value < 0.0f) return ALSetError(c, AL_INVALID_VALUE);
  c->listenerGain = value;
}

void qvalListener3f(uint32_t param, float x, float y, float z) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  float* target = param == AL_POSITION ? c->listenerPosition : param == AL_VELOCITY ? c->listenerVelocity : nullptr;
  if (target == nullptr) return ALSetError(c, AL_INVALID_ENUM);
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

// values must hold as many floats as param needs: one for gain, three for position or velocity,
// six for orientation.
void qvalListenerfv(uint32_t param, const float* values) {
  switch (param) {
    case AL_POSITION:
    case AL_VELOCITY: return qvalListener3f(param, values[0], values[1], values[2]);
    case AL_GAIN: return qvalListenerf(param, values[0]);
    default: break;
  }
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  if (param != AL_ORIENTATION) return ALSetError(c, AL_INVALID_ENUM);
  // The first three floats point ahead and the last three up: 0, 0, -1, 0, 1, 0 gives the
  // context's starting orientation.
  for (int i = 0; i < 3; ++i) {
    c->listenerAt[i] = values[i];
    c->listenerUp[i] = values[3 + i];
  }
}

void qvalDistanceModel(uint32_t model) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  // 0 is accepted next to the named models. The range test counts on their constants forming one
  // unbroken block.
  if (model != 0 && (model < AL_INVERSE_DISTANCE || model > AL_EXPONENT_DISTANCE_SCALED))
    return ALSetError(c, AL_INVALID_VALUE);
  c->distanceModel = model;
}

void qvalSetCurrentListenerMask(uint32_t mask) {
  if (ALCcontext* c = qvalcGetCurrentContext()) c->currentListenerMask = mask;
}
