/*
 * Keeps the sources of the current context: it creates and recycles their records, reads and
 * writes their parameters and moves them between playback states. The public calls reach a source
 * by id with the context mutex held, many of them through WithSource. A play on an idle source
 * does not sound at once: PlaySource puts it in AL_STARTING, and BufferNewData moves it to its
 * pending state once it has a current buffer, or for a group once all members have one. The
 * playing set has to change together with the state. StopSource undoes all of it: queue, decoder
 * link, group links and set membership.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "QVAL/src/QVOpenAL/ALcontext.h"
#include "QVAL/src/BufferQueue.h"

namespace {

// Runs body on the source with the context mutex held; unknown ids are
// skipped, or raise AL_INVALID_NAME when the call says so.
template <typename Body>
void WithSource(uint32_t id, bool unknownIsError, Body body) {
  // With no current context the call does nothing, even when unknownIsError is set, since the
  // error is stored in a context.
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  // Held until body returns, so lookup and change are one step for other callers that take this
  // mutex.
  std::lock_guard<HostMutex> hold(c->mutex);
  ALsource* s = ALFindSource(c, id);
  if (s == nullptr) {
    if (unknownIsError) ALSetError(c, AL_INVALID_NAME);
    return;
  }
  body(c, s);
}

// Both ends are inside the range. A NaN fails both comparisons and so counts as out of range.
bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }

// The link has two ends, the master pointer here and the followers set over there; both go
// together, or a later GroupStart would wait for a source that has left. Does nothing harmful on a
// source without a master.
void LeaveMaster(ALsource* s) {
  if (s->master != nullptr) s->master->followers.erase(s);
  s->master = nullptr;
}

// Play numbers are unique in the process, whichever context or source record
// a play lands on; 0 stays "never played".
std::atomic<uint32_t> s_NextPlay{1};

// The counter wraps after 4294967295: the fetch then returns 0, which is reserved, and a second
// fetch returns 1. Relaxed order is enough because callers need distinct numbers, not an order
// with other memory.
uint32_t TakePlayNumber() {
  uint32_t n = s_NextPlay.fetch_add(1, std::memory_order_relaxed);
  if (n == 0) n = s_NextPlay.fetch_add(1, std::memory_order_relaxed);
  return n;
}

// Starts or resumes a source. A fresh start gets a new play number and waits in AL_STARTING for
// data; a resume keeps its number and sounds again at once. A source that is already playing or is
// fading out is left as it is.
void PlaySource(ALCcontext* c, ALsource* s) {
  // Shared by start and resume. Both take over the context's listener mask and count mixed frames
  // from 0 again; sampleOffset is not touched, so a resume goes on from where it paused.
  auto started = [&] {
    s->listenerMask = c->currentListenerMask;
    s->startTime = Audio_GetTickTime();
    s->paramsPending = 1;
    s->framesMixed = 0;
  };
  switch (s->state) {
    case AL_INITIAL:
    case AL_STOPPED:
      s->state = AL_STARTING;
      s->pendingState = AL_PLAYING;
      // Taken for a new start only, so that a stop reported with an older number can be told from
      // this play.
      s->play = TakePlayNumber();
      started();
      break;
    case AL_PAUSED:
      s->state = AL_PLAYING;
      started();
      c->playing.insert(s);
      break;
    // Still waiting for data, perhaps with a pause requested meanwhile: changing what it will
    // become is enough, and its play number stays.
    case AL_STARTING: s->pendingState = AL_PLAYING; break;
    default: break;
  }
}

// A playing source leaves the mix at once. One that is still starting keeps waiting and becomes
// paused, not playing, when its data arrives. Other states are not affected.
void PauseSource(ALCcontext* c, ALsource* s) {
  if (s->state == AL_PLAYING) {
    s->state = AL_PAUSED;
    c->playing.erase(s);
  } else if (s->state == AL_STARTING) {
    s->pendingState = AL_PAUSED;
  }
}

// An idle source is not sent through StopSource, which would report a second stop in
// stoppedSources for the same play.
void StopOne(ALCcontext* c, ALsource* s) {
  switch (s->state) {
    case AL_PLAYING:
    case AL_PAUSED:
    case AL_STARTING:
    case AL_STOPPING: StopSource(c, s); break;
    default: c->playing.erase(s);
  }
}

// Stops by way of a fade if there is sound to fade. A playing source with a gain other than 0
// turns to AL_STOPPING with target gain 0 and stopped gets false; a silent, paused or starting one
// stops now and stopped gets true. For a source that is idle or already fading, stopped is not
// written, so the caller must give it a value beforehand.
void StopWithFade(ALCcontext* c, ALsource* s, bool* stopped) {
  if (s->state == AL_PLAYING && s->currentGain != 0.0f) {
    s->state = AL_STOPPING;
    s->targetGain = 0.0f;
    if (stopped != nullptr) *stopped = false;
  } else if (s->state == AL_PLAYING || s->state == AL_PAUSED || s->state == AL_STARTING) {
    StopSource(c, s);
    if (stopped != nullptr) *stopped = true;
  }
}

// The context mutex is taken anew for each id, so a batch is not a single step under the lock.
// Sources that must begin together rely on the master link and GroupStart instead.
template <typename One>
void ForEachId(int n, const uint32_t* ids, One one) {
  for (int i = 0; i < n; ++i) one(ids[i]);
}

// A group starts together: every member needs a current buffer.
void GroupStart(ALCcontext* c, ALsource* master) {
  // One member without a buffer is enough to hold back the whole group. With a master and two
  // followers of which one has no data, all three stay in, or go back to, AL_STARTING.
  bool ready = master->currentBuffer != nullptr;
  for (ALsource* f : master->followers) ready = ready && f->currentBuffer != nullptr;
  auto take = [&](ALsource* s) {
    if (ready) {
      // Members enter their own pending state, so one that was paused while waiting comes up
      // paused. Members that are not starting are left alone.
      if (s->state == AL_STARTING) {
        s->state = s->pendingState;
        s->pendingState = 0;
        if (s->state == AL_PLAYING) c->playing.insert(s);
      }
    } else if (s->state == AL_PLAYING) {
      // The group ran short of data after it began: members with data step back as well and
      // remember their state, since playing on would put them ahead of the one that waits.
      c->playing.erase(s);
      s->state = AL_STARTING;
      s->pendingState = AL_PLAYING;
    } else if (s->state == AL_PAUSED) {
      s->state = AL_STARTING;
      s->pendingState = AL_PAUSED;
    }
  };
  take(master);
  for (ALsource* f : master->followers) take(f);
}

}  // namespace

// Linear search over the live sources, null if the id is not among them. Records in the free list
// are not found. The list is shared, so callers in this file hold the context mutex.
ALsource* ALFindSource(ALCcontext* context, uint32_t id) {
  for (ALsource* s : context->sources)
    if (s->id == id) return s;
  return nullptr;
}

// Brings a source to rest from any state and leaves it without buffer, queue, bus or group. The
// order matters for streaming sources: the buffers must be unqueued while bufferQueue is still
// set, because that is how their chunks find the way back.
void StopSource(ALCcontext* c, ALsource* s) {
  if (s->sourceType == AL_STREAMING) {
    // Counts everything queued as processed so that the next call empties the list. With 3 queued
    // and 1 processed the count becomes 3 and all three leave.
    s->buffersProcessed = s->buffersQueued;
    UnqueueProcessedBuffers(c, s);
    // Released to its decoder: the last of the two sides returns it to the pool.
    if (BufferQueue* q = s->bufferQueue) {
      // The source lets go of the queue before the flag is set; from then on the other side may
      // recycle it, so it must not be reached through s.
      s->bufferQueue = nullptr;
      q->SetFlag(BufferQueue::kReleased);
    }
  } else {
    s->currentBuffer = nullptr;
  }
  s->state = AL_STOPPED;
  s->pendingState = 0;
  s->sampleOffset = 0;
  s->fraction = 0;
  s->sourceType = AL_UNDETERMINED;
  s->bus = nullptr;
  LeaveMaster(s);
  // The followers' back pointers are cleared before the set is, so none is left pointing at this
  // source. They are not stopped: each goes on as a source without a group.
  for (ALsource* f : s->followers) f->master = nullptr;
  s->followers.clear();
  c->playing.erase(s);
  // The play number goes with the id because the id can be played again before the list is read.
  c->stoppedSources.push_back({s->id, s->play});
}

// Takes processed buffers off the front of the queue, oldest first, and hands their chunks back to
// the decoder queue. It ends when the processed count or the list runs out.
void UnqueueProcessedBuffers(ALCcontext* c, ALsource* s) {
  while (s->buffersProcessed > 0 && s->queueHead != nullptr) {
    ALbuffer* b = s->queueHead;
    // A buffer that leaves the queue must not stay current; the next one queued then becomes a
    // reason to pick the new head.
    if (s->currentBuffer == b) s->currentBuffer = nullptr;
    s->queueHead = b->queueNext;
    if (s->queueHead != nullptr) s->queueHead->queuePrev = nullptr;
    else s->queueTail = nullptr;
    // The links live in the buffer itself, so they are cleared before it can join another queue.
    // It also means a buffer can be in one queue at a time.
    b->queueNext = b->queuePrev = nullptr;
    --s->buffersQueued;
    --s->buffersProcessed;
    if (s->bufferQueue != nullptr) s->bufferQueue->ReturnChunkForBuffer(b->id);
    if (s->notifications) c->bufferNotifications[s->id].push_back(b->id);
  }
}

// For a source that has run out of data: the present state moves to pendingState, and
// BufferNewData gives it back when a buffer arrives. A paused source therefore comes back paused.
// Other states stay as they are.
void ReturnToStarting(ALCcontext* c, ALsource* s) {
  if (s->state == AL_PLAYING) c->playing.erase(s);
  if (s->state == AL_PLAYING || s->state == AL_PAUSED) {
    s->pendingState = s->state;
    s->state = AL_STARTING;
  }
}

// Moves what the decoder has filled into the source's queue and then sees whether the source, or
// its group, can leave AL_STARTING.
void BufferNewData(ALCcontext* c, ALsource* s) {
  if (BufferQueue* q = s->bufferQueue) {
    // Chunks are uploaded and queued in the order they are taken, which keeps the stream in
    // sequence. The upload comes before the queueing so that the buffer holds its samples when it
    // becomes current.
    while (PCMChunk* chunk = q->TakeFilledChunk()) {
      qvalBufferDataFromChunk(chunk);
      CheckALError("Buffering data", __FILE__, "BufferNewData", __LINE__);
      const uint32_t name = chunk->BufferName();
      qvalSourceQueueBuffers(s->id, 1, &name);
      CheckALError("Queueing buffer", __FILE__, "BufferNewData", __LINE__);
    }
  }
  // A source on its own needs just its own buffer. A group member must not start here, as it would
  // run ahead of the others.
  if (s->master == nullptr && s->followers.empty()) {
    if (s->state == AL_STARTING && s->currentBuffer != nullptr) {
      s->state = s->pendingState;
      s->pendingState = 0;
      if (s->state == AL_PLAYING) c->playing.insert(s);
    } else if (s->state == AL_STARTING && s->bufferQueue != nullptr &&
               (s->bufferQueue->GetFlags() & BufferQueue::kEnded) != 0) {
      // The stream played out. A failed decoding is stopped by the tick
      // instead, which reports the voice as stopped.
      StopSource(c, s);
    }
    return;
  }
  // New data for any member is a reason to test the whole group, so a follower passes its master
  // on.
  GroupStart(c, s->master != nullptr ? s->master : s);
}

void qvalGenSources(int n, uint32_t* ids) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  for (int i = 0; i < n; ++i) {
    ALsource* s = nullptr;
    if (!c->freeSources.empty()) {
      // A recycled record keeps the id it was made with; nextSourceId advances for new records
      // only. The same id can thus return after a delete.
      s = c->freeSources.back();
      c->freeSources.pop_back();
    } else {
      s = new ALsource;
      s->id = c->nextSourceId++;
    }
    c->sources.push_back(s);
    ids[i] = s->id;
  }
}

void qvalDeleteSources(int n, const uint32_t* ids) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  int removed = 0;
  // The index stays put after an erase, because the next source has moved into that place. The
  // loop ends early once n sources are gone; ids that match nothing are ignored. Records go to the
  // free list and are not deleted.
  for (size_t i = 0; i < c->sources.size() && removed < n;) {
    ALsource* s = c->sources[i];
    if (std::find(ids, ids + n, s->id) != ids + n) {
      c->sources.erase(c->sources.begin() + static_cast<std::ptrdiff_t>(i));
      c->freeSources.push_back(s);
      ++removed;
    } else {
      ++i;
    }
  }
}

bool qvalIsSource(uint32_t id) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return false;
  std::lock_guard<HostMutex> hold(c->mutex);
  return ALFindSource(c, id) != nullptr;
}

// Most parameters just choose a field and a range test, and the shared end of the lambda checks
// and stores, so a refused value leaves the field unchanged. Cases that do more than store return
// by themselves.
void qvalSourcef(uint32_t id, uint32_t param, float v) {
  WithSource(id, false, [&](ALCcontext* c, ALsource* s) {
    float* field = nullptr;
    bool ok = true;
    switch (param) {
      case AL_CONE_INNER_ANGLE:
        field = &s->coneInnerAngle;
        ok = InRange(v, 0, 360);
        break;
      case AL_CONE_OUTER_ANGLE:
        field = &s->coneOuterAngle;
        ok = InRange(v, 0, 360);
        break;
      case AL_PITCH:
        field = &s->pitch;
        ok = v >= 0;
        break;
      case AL_GAIN:
        if (v < 0) return ALSetError(c, AL_INVALID_VALUE);
        // Sets the gain to move towards, not the current one. While the source fades out the value
        // is dropped, since a new target would undo the fade to 0.
        if (s->state != AL_STOPPING) s->targetGain = v;
        return;
      case AL_MIN_GAIN:
        field = &s->minGain;
        ok = InRange(v, 0, 1);
        break;
      case AL_MAX_GAIN:
        field = &s->maxGain;
        ok = InRange(v, 0, 1);
        break;
      case AL_REFERENCE_DISTANCE:
        field = &s->referenceDistance;
        ok = v >= 0;
        break;
      case AL_ROLLOFF_FACTOR:
        field = &s->rolloffFactor;
        ok = v >= 0;
        break;
      case AL_CONE_OUTER_GAIN:
        field = &s->coneOuterGain;
        ok = InRange(v, 0, 1);
        break;
      case AL_MAX_DISTANCE:
        field = &s->maxDistance;
        ok = v >= 0;
        break;
      case AL_DOPPLER_FACTOR:
        field = &s->dopplerFactor;
        ok = InRange(v, 0, 1);
        break;
      case AL_SEC_OFFSET:
      case AL_SAMPLE_OFFSET: {
        if (v < 0) return ALSetError(c, AL_INVALID_VALUE);
        // An offset has no meaning without a buffer to measure it in, so the call is ignored
        // without an error.
        if (s->currentBuffer == nullptr) return;
        const double frames = param == AL_SEC_OFFSET ? static_cast<double>(v) * s->currentBuffer->frequency : v;
        // Cut to the buffer's length: 2.5 s at 44100 Hz is frame 110250, but in a buffer of 100000
        // frames the offset becomes 100000.
        s->sampleOffset = static_cast<uint32_t>(std::min<double>(frames, s->currentBuffer->frameCount));
        return;
      }
      case AL_BYTE_OFFSET:
        // The value is checked but not stored; reading this offset gives 0.
        if (v < 0) ALSetError(c, AL_INVALID_VALUE);
        return;
      default: return ALSetError(c, AL_INVALID_ENUM);
    }
    if (!ok) return ALSetError(c, AL_INVALID_VALUE);
    *field = v;
  });
}

// Integer parameters. Each case checks its own value and returns, and a refused value leaves the
// source as it was.
void qvalSourcei(uint32_t id, uint32_t param, int v) {
  WithSource(id, false, [&](ALCcontext* c, ALsource* s) {
    switch (param) {
      case AL_SOURCE_RELATIVE:
      case AL_LOOPING:
      case AL_BUFFER_NOTIFICATIONS: {
        if (v != 0 && v != 1) return ALSetError(c, AL_INVALID_VALUE);
        uint8_t& flag = param == AL_SOURCE_RELATIVE ? s->relative : param == AL_LOOPING ? s->looping : s->notifications;
        flag = static_cast<uint8_t>(v);
        return;
      }
      case AL_BUFFER: {
        // The buffer can be exchanged only while the source is idle, so it is not pulled away
        // during playback or a fade.
        if (s->state != AL_INITIAL && s->state != AL_STOPPED) return ALSetError(c, AL_INVALID_VALUE);
        s->sampleOffset = 0;
        if (v == 0) {
          s->currentBuffer = nullptr;
          s->buffersProcessed = 0;
          return;
        }
        // A name that finds no buffer ends like 0: no current buffer and a processed count of 0.
        s->currentBuffer = ALFindBuffer(c, static_cast<uint32_t>(v));
        if (s->currentBuffer == nullptr) s->buffersProcessed = 0;
        return;
      }
      case AL_SOURCE_TYPE:
        if (v != static_cast<int>(AL_STATIC) && v != static_cast<int>(AL_STREAMING) &&
            v != static_cast<int>(AL_UNDETERMINED))
          return ALSetError(c, AL_INVALID_VALUE);
        s->sourceType = static_cast<uint32_t>(v);
        return;
      case AL_MASTER_SOURCE: {
        // Looked up before the old link is cut, so an unknown master leaves the present group
        // intact.
        ALsource* m = ALFindSource(c, static_cast<uint32_t>(v));
        if (m == nullptr) return ALSetError(c, AL_INVALID_VALUE);
        LeaveMaster(s);
        // Naming the source itself as master means leaving the group; SyncGroup uses this both for
        // its first source and to dissolve the group.
        if (m != s) {
          s->master = m;
          m->followers.insert(s);
        }
        return;
      }
      // Stored without a check. A model that Attenuation does not know gives a distance gain of 1.
      case AL_DISTANCE_MODEL: s->distanceModel = static_cast<uint32_t>(v); return;
      case AL_DIRECT_OUTPUT:
        // Can only be switched on here; 0 is accepted and changes nothing.
        if (v != 0) s->direct = 1;
        return;
      default: return ALSetError(c, AL_INVALID_ENUM);
    }
  });
}

void qvalSource3f(uint32_t id, uint32_t param, float x, float y, float z) {
  WithSource(id, false, [&](ALCcontext* c, ALsource* s) {
    float* field = param == AL_POSITION    ? s->position
                   : param == AL_DIRECTION ? s->direction
                   : param == AL_VELOCITY  ? s->velocity
                                           : nullptr;
    if (field == nullptr) return ALSetError(c, AL_INVALID_ENUM);
    field[0] = x;
    field[1] = y;
    field[2] = z;
  });
}

// Stores the pointer without taking a copy, so the value must really be of the type the parameter
// names and must outlive its use here. Unlike the other setters in this file, an unknown source id
// raises an error, save for buffer invalidation, which does so too.
void qvalSourcep(uint32_t id, uint32_t param, void* value) {
  WithSource(id, true, [&](ALCcontext* c, ALsource* s) {
    if (param == AL_SOURCE_BUS) s->bus = static_cast<MixerBus*>(value);
    else if (param == AL_SOURCE_BUFFER_QUEUE) s->bufferQueue = static_cast<BufferQueue*>(value);
    else ALSetError(c, AL_INVALID_ENUM);
  });
}

// Loop points are kept in frames on the buffer, not on the source, so sources that share a buffer
// share its loop. Without a current buffer nothing happens.
void qvalSourced(uint32_t id, uint32_t param, double seconds) {
  WithSource(id, false, [&](ALCcontext* c, ALsource* s) {
    if (param != AL_LOOP_START_TIME && param != AL_LOOP_END_TIME) return ALSetError(c, AL_INVALID_ENUM);
    ALbuffer* b = s->currentBuffer;
    if (b == nullptr) return;
    const int64_t n = b->frameCount;
    const int64_t at = static_cast<int64_t>(static_cast<double>(b->frequency) * seconds);
    if (param == AL_LOOP_START_TIME) {
      // A loopEnd of 0 stands for the end of the buffer. The start is held at least one frame
      // before the end: with loopEnd 48000 at 48000 Hz, a start of 2 s is frame 96000 and becomes
      // 47999.
      const int64_t end = b->loopEnd != 0 ? b->loopEnd : n;
      b->loopStart = static_cast<uint32_t>(std::min(std::max<int64_t>(end - 1, 0), at));
    } else {
      // A time of 0 asks for the full length. The end stays past loopStart and inside the buffer:
      // with 96000 frames at 48000 Hz and loopStart 24000, 0.25 s is frame 12000 and becomes
      // 24001, while 5 s becomes 96000.
      const int64_t e = at != 0 ? at : n;
      b->loopEnd = static_cast<uint32_t>(std::min(std::max(std::min<int64_t>(n, b->loopStart + 1), e), n));
    }
  });
}

// Holds until the next start or resume, when PlaySource overwrites the mask with the context's.
void qvalSetSourceListenerMask(uint32_t id, uint32_t mask) {
  WithSource(id, false, [&](ALCcontext*, ALsource* s) { s->listenerMask = mask; });
}

// Checks out before the id, so a null pointer is reported first. On an error out is not written.
void qvalGetSourcef(uint32_t id, uint32_t param, float* out) {
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  if (out == nullptr) return ALSetError(c, AL_INVALID_VALUE);
  ALsource* s = ALFindSource(c, id);
  if (s == nullptr) return ALSetError(c, AL_INVALID_NAME);
  switch (param) {
    case AL_CONE_INNER_ANGLE: *out = s->coneInnerAngle; break;
    case AL_CONE_OUTER_ANGLE: *out = s->coneOuterAngle; break;
    case AL_PITCH: *out = s->pitch; break;
    // The gain in effect now, while the setter writes the target; a read straight after a set can
    // still give the old value.
    case AL_GAIN: *out = s->currentGain; break;
    case AL_MIN_GAIN: *out = s->minGain; break;
    case AL_MAX_GAIN: *out = s->maxGain; break;
    case AL_REFERENCE_DISTANCE: *out = s->referenceDistance; break;
    case AL_ROLLOFF_FACTOR: *out = s->rolloffFactor; break;
    case AL_CONE_OUTER_GAIN: *out = s->coneOuterGain; break;
    case AL_MAX_DISTANCE: *out = s->maxDistance; break;
    case AL_SEC_OFFSET: {
      ALbuffer* b = s->currentBuffer;
      // A source at rest or fading reads 0 whatever its offset. Otherwise frames are divided by
      // the rate, with a rate of 0 ruled out first: frame 66150 at 44100 Hz is 1.5 s.
      const bool still = s->state == AL_INITIAL || s->state == AL_STOPPED || s->state == AL_STOPPING;
      *out = b == nullptr || still || b->frequency == 0
                 ? 0.0f
                 : static_cast<float>(static_cast<double>(s->sampleOffset) / b->frequency);
      break;
    }
    case AL_SAMPLE_OFFSET:
      *out = s->state == AL_PLAYING || s->state == AL_PAUSED ? static_cast<float>(s->sampleOffset) : 0.0f;
      break;
    case AL_BYTE_OFFSET: *out = 0.0f; break;
    case AL_DOPPLER_FACTOR: *out = s->dopplerFactor; break;
    default: ALSetError(c, AL_INVALID_ENUM);
  }
}

// Parameters kept as floats are read through qvalGetSourcef and cut towards zero, so 1.9 s reads
// as 1. The rest are read here under the lock.
void qvalGetSourcei(uint32_t id, uint32_t param, int* out) {
  switch (param) {
    case AL_CONE_INNER_ANGLE:
    case AL_CONE_OUTER_ANGLE:
    case AL_REFERENCE_DISTANCE:
    case AL_ROLLOFF_FACTOR:
    case AL_MAX_DISTANCE:
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET:
    case AL_DOPPLER_FACTOR: {
      float f = 0.0f;
      // A null out is passed on as null, so that qvalGetSourcef raises the error for it. If the
      // read fails for another reason, f stays 0 and so does the result.
      qvalGetSourcef(id, param, out != nullptr ? &f : nullptr);
      // As a float the limit rounds to 2147483648, the first value an int cannot hold. Converting
      // it or more would be undefined, so it is capped.
      if (out != nullptr) *out = f >= 2147483647.0f ? INT32_MAX : static_cast<int>(f);
      return;
    }
    default: break;
  }
  ALCcontext* c = qvalcGetCurrentContext();
  if (c == nullptr) return;
  std::lock_guard<HostMutex> hold(c->mutex);
  if (out == nullptr) return ALSetError(c, AL_INVALID_VALUE);
  ALsource* s = ALFindSource(c, id);
  if (s == nullptr) return ALSetError(c, AL_INVALID_NAME);
  switch (param) {
    case AL_SOURCE_RELATIVE: *out = s->relative; break;
    case AL_LOOPING: *out = s->looping; break;
    // Tells whether there is a current buffer, not which one.
    case AL_BUFFER: *out = s->currentBuffer != nullptr ? 1 : 0; break;
    case AL_SOURCE_STATE: *out = static_cast<int>(s->state); break;
    case AL_BUFFERS_QUEUED: *out = static_cast<int>(s->buffersQueued); break;
    case AL_BUFFERS_PROCESSED: *out = static_cast<int>(s->buffersProcessed); break;
    case AL_PENDING_STATE: *out = static_cast<int>(s->pendingState); break;
    case AL_SOURCE_TYPE: *out = static_cast<int>(s->sourceType); break;
    // A source without a master reads -1.
    case AL_MASTER_SOURCE: *out = s->master != nullptr ? static_cast<int>(s->master->id) : -1; break;
    case AL_BUFFER_NOTIFICATIONS: *out = s->notifications; break;
    case AL_DISTANCE_MODEL: *out = static_cast<int>(s->distanceModel); break;
    default: ALSetError(c, AL_INVALID_ENUM);
  }
}

void qvalSourcePlay(uint32_t id) { WithSource(id, false, PlaySource); }
// Gives 0 if there is no context, no such source or no play so far.
uint32_t qvalGetSourcePlay(uint32_t id) {
  uint32_t play = 0;
  WithSource(id, false, [&](ALCcontext*, ALsource* s) { play = s->play; });
  return play;
}
void qvalSourcePlayv(int n, const uint32_t* ids) { ForEachId(n, ids, qvalSourcePlay); }
void qvalSourcePause(uint32_t id) { WithSource(id, false, PauseSource); }
void qvalSourcePausev(int n, const uint32_t* ids) { ForEachId(n, ids, qvalSourcePause); }
void qvalSourceStop(uint32_t id) { WithSource(id, false, StopOne); }
void qvalSourceStopv(int n, const uint32_t* ids) { ForEachId(n, ids, qvalSourceStop); }

void qvalSourceStopWithFade(uint32_t id, bool* stopped) {
  WithSource(id, false, [&](ALCcontext* c, ALsource* s) { StopWithFade(c, s, stopped); });
}

// stopped runs parallel to ids and may be null. Entries of idle or already fading sources keep the
// value the caller put there.
void qvalSourceStopWithFadev(int n, const uint32_t* ids, bool* stopped) {
  for (int i = 0; i < n; ++i) qvalSourceStopWithFade(ids[i], stopped != nullptr ? &stopped[i] : nullptr);
}

// Throws away all queued audio, for instance to continue from another place, and makes the source
// wait for new data.
void qvalSourceInvalidateBuffers(uint32_t id) {
  WithSource(id, true, [&](ALCcontext* c, ALsource* s) {
    if (s->bufferQueue != nullptr) s->bufferQueue->Flush();
    s->buffersProcessed = s->buffersQueued;
    UnqueueProcessedBuffers(c, s);
    s->sampleOffset = 0;
    s->fraction = 0;
    c->playing.erase(s);
    // The state to return to is noted once. If the source is already starting, copying would put
    // AL_STARTING into pendingState and lose the real target.
    if (s->state != AL_STARTING) {
      s->pendingState = s->state;
      s->state = AL_STARTING;
    }
  });
}

// Appends to the tail in the order given. Names that find no buffer are skipped and the rest are
// still queued.
void qvalSourceQueueBuffers(uint32_t id, int n, const uint32_t* bufferIds) {
  WithSource(id, false, [&](ALCcontext* c, ALsource* s) {
    for (int i = 0; i < n; ++i) {
      ALbuffer* b = ALFindBuffer(c, bufferIds[i]);
      if (b == nullptr) continue;
      b->queuePrev = s->queueTail;
      b->queueNext = nullptr;
      if (s->queueTail != nullptr) s->queueTail->queueNext = b;
      else s->queueHead = b;
      s->queueTail = b;
      ++s->buffersQueued;
      // A source without a current buffer takes the head of the queue, not the buffer just added,
      // so the oldest data plays first.
      if (s->currentBuffer == nullptr) s->currentBuffer = s->queueHead;
    }
  });
}

void qvalSourceUnqueueBuffers(uint32_t id, int n, uint32_t* bufferIds) {
  WithSource(id, false, [&](ALCcontext* c, ALsource* s) {
    // Checked before anything is removed: with 3 processed buffers a request for 4 raises an error
    // and leaves the queue whole. Unlike UnqueueProcessedBuffers, this call neither returns chunks
    // nor posts notifications; the caller gets the names.
    if (n < 0 || static_cast<uint32_t>(n) > s->buffersProcessed) return ALSetError(c, AL_INVALID_VALUE);
    for (int i = 0; i < n && s->queueHead != nullptr; ++i) {
      ALbuffer* b = s->queueHead;
      if (s->currentBuffer == b) s->currentBuffer = nullptr;
      s->queueHead = b->queueNext;
      if (s->queueHead != nullptr) s->queueHead->queuePrev = nullptr;
      else s->queueTail = nullptr;
      b->queueNext = b->queuePrev = nullptr;
      bufferIds[i] = b->id;
      --s->buffersQueued;
      --s->buffersProcessed;
    }
  });
}
