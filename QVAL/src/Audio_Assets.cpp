/*
 * Keeps the table of audio assets and serves queries and loop changes for them and for the voices
 * that play them. An id names either an asset or a voice; the helpers in the unnamed namespace
 * turn it into records and clip loop points before they are stored. QVAL_AudioCreate fills a slot
 * from a description, Prepare turns an attached file image into a buffer or a data pointer, and
 * QVAL_AudioFree stops the voices and empties the slot. The asset table, the name table and the
 * name lookup are shared state in g_AudioTables and have to change together.
 */
#include "QVAL/src/Audio_Assets.h"

#include <cstring>

#include "QVAL/src/Audio_Decoding.h"
#include "QVAL/src/Audio_Engine.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_Gain.h"
#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/BufferQueue.h"
#include "QVAL/src/CompressedAudioStream.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"
#include "QVAL/src/QVOpenAL/ALdevice.h"

namespace {

constexpr const char* kQueueLoops = "Audio queues do not support looping operations\n";

// Types 1 to 100 are streamed and compressed, 102 is compressed only, and 103 is decoded in full
// by Prepare. A type that matches no branch leaves all four flags clear, and Prepare then reads
// its image as WAV data.
void SetFlags(AudioAsset* a, int32_t type) {
  a->streamed = a->compressed = a->decodeOnLoad = a->placeholder = 0;
  if ((type >= 1 && type <= 99) || type == 100) a->streamed = a->compressed = 1;
  else if (type == 102) a->compressed = 1;
  else if (type == 103) a->decodeOnLoad = 1;
  else if (type == kAssetTypePlaceholder) a->placeholder = 1;
}

// Accepts null so that a table with empty slots can be passed through whole. Table entries and
// group membership are left to the caller.
void Destroy(AudioAsset* a) {
  if (a == nullptr) return;
  FreeALBuffer(a);
  a->queueVoice = nullptr;
  delete a;  // the gain ramp leaves the fade list with it
}

// The record a voice plays, with the voice's and its asset's failures.
int32_t ResolveVoiceAsset(int32_t id, SoundNoise** voice, AudioAsset** asset) {
  *voice = Audio_GetNoiseFromId(id);
  if (*voice == nullptr) return Audio_ErrorBadInstance();
  *asset = Audio_GetAssetFromId((*voice)->soundId);
  if (*asset == nullptr) return Audio_ErrorNoVoiceAsset();
  return QVAL_OK;
}

// Raises the end to the loop start first, and only an end that needed no raising is held to the
// duration. With loopStart 2 and duration 10, an end of 1 becomes 2 and an end of 12 becomes 10.
// An end of 0 or less becomes 0, which Audio_GetEffectiveLoopEnd reads as the full duration.
double ClipAssetLoopEnd(const AudioAsset* a, double e) {
  const double d = a->info.duration > 0.0 ? a->info.duration : 0.0;
  const double lower = e > 0.0 ? a->loopStart : 0.0;
  if (a->info.duration < 0.0) QVAL_Log(3, "Warning: Asset duration is not currently known - using %f\n", 0.0);
  double c = lower < e ? e : lower;
  if (c != e)
    QVAL_Log(3, "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n", e, c,
             lower);
  if (c == e) {
    c = d < e ? d : e;
    if (c != e)
      QVAL_Log(3, "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n", e, c);
  }
  return c;
}

// The upper bound is the effective end, so an unset loop end still limits the start. With loopEnd
// 0 and duration 10, a start of 12 becomes 10; with loopEnd 3, a start of 5 becomes 3.
double ClipAssetLoopStart(const AudioAsset* a, double s) {
  double c = s > 0.0 ? s : 0.0;
  if (c != s) {
    QVAL_Log(3, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", c, s);
    return c;
  }
  const double end = Audio_GetEffectiveLoopEnd(a);
  c = end < s ? end : s;
  if (c != s)
    QVAL_Log(3, "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n", s, c,
             end);
  return c;
}

// Shared by both loop setters: the asset's clipped value reaches its voices,
// a voice's own value goes to the voice to clip.
template <typename ClipFn, typename VoiceFn>
int32_t SetLoopPoint(int32_t id, double seconds, ClipFn clip, VoiceFn toVoice, double AudioAsset::*field) {
  if (Audio_IsVoiceId(id)) {
    SoundNoise* v = nullptr;
    AudioAsset* a = nullptr;
    if (int32_t r = ResolveVoiceAsset(id, &v, &a); r != QVAL_OK) return r;
    // Queues are refused on both paths, before any value is stored.
    if (a->isQueue) return Audio_ErrorBadIndex(kQueueLoops);
    toVoice(v, seconds);
    return QVAL_OK;
  }
  AudioAsset* a = Audio_GetAssetFromId(id);
  if (a == nullptr) return Audio_ErrorNoAsset();
  if (a->isQueue) return Audio_ErrorBadIndex(kQueueLoops);
  // Zero or a negative (unknown) duration gives the clip functions no upper bound to work with, so
  // the asset keeps its old value.
  if (a->info.duration <= 0.0) return QVAL_SetError(QVAL_ERROR_FAILED, "Audio asset did not have a valid duration\n");
  a->*field = clip(a, seconds);
  const double stored = a->*field;
  // Voices get the clipped value rather than the caller's, and it replaces a loop point set
  // earlier on a single voice.
  Audio_ForVoicesOf(id, [&](SoundNoise* v) { toVoice(v, stored); });
  return QVAL_OK;
}

// A voice's asset for the queries that take either kind of id.
int32_t ResolveAnyId(int32_t id, AudioAsset** out) {
  if (Audio_IsVoiceId(id)) {
    SoundNoise* v = nullptr;
    return ResolveVoiceAsset(id, &v, out);
  }
  *out = Audio_GetAssetFromId(id);
  return *out != nullptr ? QVAL_OK : Audio_ErrorNoAsset();
}

}  // namespace

// The name must not be null; a null path leaves the asset's path as it was. Buffer 0 means that
// there is none yet, and no audio data is attached here.
void Audio_InitAsset(AudioAsset* a, const AudioAssetDesc& d) {
  a->name = d.name;
  if (d.path != nullptr) a->path = d.path;
  a->gain.Set(0, Audio_SafeGain(d.gain));
  a->pitch = 1.0f;
  a->groupPosition = d.groupPosition;
  a->fileImage = nullptr;
  a->buffer = 0;
  a->info.duration = static_cast<double>(d.duration);
  a->startPosition = 0.0f;
  a->groupId = d.groupId;
  SetFlags(a, d.type);
  a->data = nullptr;
  a->dataLength = 0;
}

int32_t QVAL_AudioCreate(const AudioAssetDesc* desc, int32_t* outIndex) {
  if (desc == nullptr || outIndex == nullptr || desc->name == nullptr) return Audio_ErrorNullParameter();
  AudioTables& t = g_AudioTables;
  auto* a = new AudioAsset;
  Audio_InitAsset(a, *desc);
  int32_t index = -1;
  // The lowest empty slot is reused before the table grows: with slots 0 and 2 taken, the new
  // asset gets index 1. Freed indices therefore come back for unrelated assets.
  for (size_t i = 0; i < t.assets.size(); ++i) {
    if (t.assets[i] != nullptr) continue;
    // An empty slot must have an empty name, which QVAL_AudioFree ensures by clearing both. A name
    // left behind means that the tables disagree, so the new asset is dropped and *outIndex stays
    // unwritten.
    if (i < t.assetNames.size() && !t.assetNames[i].empty()) {
      Destroy(a);
      return QVAL_SetError(QVAL_ERROR_FAILED, "Audio index already contains asset data\n");
    }
    t.assets[i] = a;
    if (i >= t.assetNames.size()) t.assetNames.resize(i + 1);
    t.assetNames[i] = a->name;
    index = static_cast<int32_t>(i);
    break;
  }
  // No slot was empty, so both tables grow by one and the last index is the new one.
  if (index < 0) {
    t.assets.push_back(a);
    t.assetNames.push_back(a->name);
    index = static_cast<int32_t>(t.assets.size() - 1);
  }
  t.assetsByName.emplace(a->name, index);  // the first of a name keeps it
  Audio_GroupAddAsset(a);
  *outIndex = index;
  return QVAL_OK;
}

int32_t QVAL_AudioFree(int32_t index) {
  AudioTables& t = g_AudioTables;
  // Index i must mean the same asset in both tables, so differing sizes stop the call before
  // anything is touched.
  if (t.assets.size() != t.assetNames.size())
    return QVAL_SetError(QVAL_ERROR_FAILED, "Number of audio assets was not as expected\n");
  if (index < 0 || static_cast<size_t>(index) >= t.assets.size() || t.assets[static_cast<size_t>(index)] == nullptr)
    return Audio_ErrorNoAsset();
  AudioAsset* a = t.assets[static_cast<size_t>(index)];
  // Voices are stopped while the asset still exists, because they play from its buffer or data.
  Audio_ForVoicesOf(index, [](SoundNoise* v) {
    if (v->active) Audio_StopSoundNoise(v, true);
  });
  if (!Audio_GroupExists(a->groupId))
    return QVAL_SetError(QVAL_ERROR_FAILED, "Audio asset's audio group could not be found\n");
  // The name answers for the first asset registered under it: a later one of
  // the same name leaves that entry alone.
  if (auto it = t.assetsByName.find(a->name); it != t.assetsByName.end() && it->second == index) t.assetsByName.erase(it);
  // The group lets go of the asset while the pointer is still good. The name lookup above also
  // needs the record, so Destroy comes after both.
  Audio_GroupRemoveAsset(a);
  Destroy(a);
  t.assetNames[static_cast<size_t>(index)].clear();
  t.assets[static_cast<size_t>(index)] = nullptr;
  return QVAL_OK;
}

// A voice id exists only while its voice is playing; an asset id exists as long as its record
// does.
int32_t QVAL_AudioExists(int32_t id, bool* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (Audio_IsVoiceId(id)) *out = Audio_NoiseIsPlaying(Audio_GetNoiseFromId(id));
  else *out = Audio_GetAssetFromId(id) != nullptr;
  return QVAL_OK;
}

int32_t QVAL_AudioGetCount(uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  uint32_t n = 0;
  // Placeholders are left out here and in QVAL_AudioGetIds by the same test, so this count is the
  // number of ids written there.
  for (const AudioAsset* a : g_AudioTables.assets) n += a != nullptr && !a->placeholder ? 1 : 0;
  for (const auto* table : {&g_AudioTables.bufferSounds, &g_AudioTables.queues, &g_AudioTables.streams})
    for (const AudioAsset* a : *table) n += a != nullptr ? 1 : 0;
  *out = n;
  return QVAL_OK;
}

// The caller's array needs room for as many ids as QVAL_AudioGetCount reports, with no asset
// created or freed in between. Ids of the three other tables are the table position plus that
// table's base.
int32_t QVAL_AudioGetIds(int32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  const AudioTables& t = g_AudioTables;
  for (size_t i = 0; i < t.assets.size(); ++i)
    if (t.assets[i] != nullptr && !t.assets[i]->placeholder) *out++ = static_cast<int32_t>(i);
  const std::pair<const std::vector<AudioAsset*>*, int32_t> ranges[] = {
      {&t.bufferSounds, QVAL_BUFFER_SOUND_BASE}, {&t.queues, QVAL_QUEUE_BASE}, {&t.streams, QVAL_STREAM_BASE}};
  for (const auto& [table, base] : ranges)
    for (size_t i = 0; i < table->size(); ++i)
      if ((*table)[i] != nullptr) *out++ = base + static_cast<int32_t>(i);
  return QVAL_OK;
}

// Null for an index out of range or an empty name. The pointer leads into the name table, so it is
// good only until that entry is cleared or the table grows.
const char* Audio_GetAssetName(int32_t index) {
  const auto& names = g_AudioTables.assetNames;
  if (index < 0 || static_cast<size_t>(index) >= names.size() || names[static_cast<size_t>(index)].empty())
    return nullptr;
  return names[static_cast<size_t>(index)].c_str();
}

int32_t QVAL_AudioGetName(int32_t id, const char** out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (Audio_IsVoiceId(id)) {
    SoundNoise* v = Audio_GetNoiseFromId(id);
    if (v == nullptr) return Audio_ErrorBadInstance();
    id = v->soundId;
  } else if (id < QVAL_BUFFER_SOUND_BASE && Audio_GetAssetFromId(id) == nullptr) {
    return Audio_ErrorNoAsset();
  }
  *out = Audio_GetAssetName(id);
  return QVAL_OK;
}

int32_t QVAL_AudioGetType(int32_t id, uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  AudioAsset* a = Audio_GetAssetFromId(id);
  if (a == nullptr) return Audio_ErrorNoAsset();
  *out = a->streamed ? 1 : 0;
  return QVAL_OK;
}

// An asset without a path succeeds with null. The string belongs to the asset and goes with it.
int32_t QVAL_AudioGetFilePath(int32_t id, const char** out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  AudioAsset* a = Audio_GetAssetFromId(id);
  if (a == nullptr) return Audio_ErrorNoAsset();
  *out = a->path.empty() ? nullptr : a->path.c_str();
  return QVAL_OK;
}

// A negative result is the stored mark for a duration that is not known yet, not an error.
int32_t QVAL_AudioGetDuration(int32_t id, float* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  AudioAsset* a = nullptr;
  if (int32_t r = ResolveAnyId(id, &a); r != QVAL_OK) return r;
  *out = static_cast<float>(a->info.duration);
  return QVAL_OK;
}

int32_t QVAL_AudioGetGroupId(int32_t id, uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  AudioAsset* a = nullptr;
  if (int32_t r = ResolveAnyId(id, &a); r != QVAL_OK) return r;
  *out = a->groupId;
  return QVAL_OK;
}

int32_t QVAL_AudioGetIdFromName(const char* name, uint32_t* out) {
  if (out == nullptr || name == nullptr) return Audio_ErrorNullParameter();
  auto it = g_AudioTables.assetsByName.find(name);
  if (it == g_AudioTables.assetsByName.end())
    return QVAL_SetError(QVAL_ERROR_BAD_VALUE, "Name did not map to an existing audio asset\n");
  *out = static_cast<uint32_t>(it->second);
  return QVAL_OK;
}

int32_t QVAL_AudioGetLoopStart(int32_t id, double* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  SoundNoise* v = nullptr;
  AudioAsset* a = nullptr;
  if (int32_t r = Audio_ResolveVoiceOrAsset(id, &v, &a); r != QVAL_OK) return r;
  *out = v != nullptr ? GetLoopStart(v) : a->loopStart;
  return QVAL_OK;
}

// For an asset this is the stored value, where 0 stands for no end of its own;
// Audio_GetEffectiveLoopEnd gives the resolved one.
int32_t QVAL_AudioGetLoopEnd(int32_t id, double* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  SoundNoise* v = nullptr;
  AudioAsset* a = nullptr;
  if (int32_t r = Audio_ResolveVoiceOrAsset(id, &v, &a); r != QVAL_OK) return r;
  *out = v != nullptr ? GetLoopEnd(v) : a->loopEnd;
  return QVAL_OK;
}

// Loop state is kept per voice, so an asset id gets the bad-instance error.
int32_t QVAL_AudioGetLoopState(int32_t id, bool* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  SoundNoise* v = Audio_IsVoiceId(id) ? Audio_GetNoiseFromId(id) : nullptr;
  if (v == nullptr) return Audio_ErrorBadInstance();
  *out = GetLoopState(v);
  return QVAL_OK;
}

int32_t QVAL_AudioSetLoopStart(int32_t id, double seconds) {
  return SetLoopPoint(id, seconds, ClipAssetLoopStart, SetLoopStart, &AudioAsset::loopStart);
}

int32_t QVAL_AudioSetLoopEnd(int32_t id, double seconds) {
  return SetLoopPoint(id, seconds, ClipAssetLoopEnd, SetLoopEnd, &AudioAsset::loopEnd);
}

int32_t QVAL_AudioSetLoopState(int32_t id, bool loop) {
  if (!Audio_IsVoiceId(id)) return Audio_ErrorBadInstance();
  SoundNoise* v = nullptr;
  AudioAsset* a = nullptr;
  // The asset is looked up only to learn whether the voice plays a queue.
  if (int32_t r = ResolveVoiceAsset(id, &v, &a); r != QVAL_OK) return r;
  if (a->isQueue) return Audio_ErrorBadIndex(kQueueLoops);
  SetLoopState(v, loop);
  return QVAL_OK;
}

// True for the assets that Prepare leaves without a buffer of their own. It is false for
// decodeOnLoad assets, which Prepare has already decoded.
bool Audio_IsDecoded(const AudioAsset* a) { return a->streamed || a->compressed; }

// With duration 10, a loopEnd of 0 gives 10 and a loopEnd of 4 gives 4. An unknown duration gives
// 0 whatever loopEnd holds.
double Audio_GetEffectiveLoopEnd(const AudioAsset* a) {
  if (a->info.duration < 0.0) return 0.0;
  return a->loopEnd <= 0.0 ? a->info.duration : a->loopEnd;
}

// The image starts with a 4-byte length, followed by the audio bytes. For compressed and
// decodeOnLoad assets, data points into the image, so the image must outlive its use; streamed
// assets are skipped.
void Prepare(AudioAsset* a) {
  if (a->fileImage == nullptr || a->streamed) return;
  uint32_t length = 0;
  // Copied bytewise, because the image need not be aligned for a 32-bit read.
  memcpy(&length, a->fileImage, sizeof length);
  const uint8_t* bytes = a->fileImage + sizeof length;
  if (a->decodeOnLoad) {
    a->data = bytes;
    a->dataLength = length;
    a->buffer = static_cast<int32_t>(DecodeMemoryStream(a));
    if (a->buffer > 0) qvalBufferOwnsData(static_cast<uint32_t>(a->buffer));
    AUDIO_CHECK("Flagging buffer", "Prepare");
    return;
  }
  if (a->compressed) {
    a->data = bytes;
    a->dataLength = length;
    return;
  }
  const uint32_t buffer = CreateBufferFromWavImage(bytes, length);
  const uint32_t error = AUDIO_CHECK("Creating buffer from image", "Prepare");
  if (error != 0 || buffer == 0) {
    QVAL_Log(2, "Error: Failed to create AL buffer from file image\n");
    return;
  }
  a->buffer = static_cast<int32_t>(buffer);
}

// Returns the filled buffer, or 0 on failure with the generated buffer deleted again. Expects data
// and dataLength to be set, as Prepare does just before the call.
uint32_t DecodeMemoryStream(AudioAsset* a) {
  QVAL_Log(4, "Decoding %s...\n", a->name.c_str());
  uint32_t buffer = 0;
  qvalGenBuffers(1, &buffer);
  AUDIO_CHECK("Generating buffer", "DecodeMemoryStream");
  PCMChunk* pcm = DecodeVorbisMemory(a->data, a->dataLength);
  if (pcm == nullptr) {
    qvalDeleteBuffers(1, &buffer);
    return 0;
  }
  qvalBufferData(buffer, pcm->Format(), pcm->Data(), static_cast<int>(pcm->WrittenBytes()), pcm->SampleRate());
  if (AUDIO_CHECK("Buffering data", "DecodeMemoryStream") != 0) {
    // The buffer did not take the samples, so they are freed along with the chunk here.
    FreeDecodedChunk(pcm);
    qvalDeleteBuffers(1, &buffer);
    return 0;
  }
  delete pcm;  // its samples now belong to the buffer
  return buffer;
}

void FreeALBuffer(AudioAsset* a) {
  if (a->buffer <= 0 || !qvalIsBuffer(static_cast<uint32_t>(a->buffer))) return;
  const uint32_t buffer = static_cast<uint32_t>(a->buffer);
  qvalDeleteBuffers(1, &buffer);
  AUDIO_CHECK("Deleting buffer", "FreeALBuffer");
  // Both 0 and -1 count as no buffer in the test above, so a second call does nothing.
  a->buffer = -1;
}

// Voices and groups are not told, so they must have let go of the assets first. Clearing the
// tables makes new assets start again at index 0.
void Audio_FreeAllAssets() {
  for (auto* table :
       {&g_AudioTables.assets, &g_AudioTables.bufferSounds, &g_AudioTables.queues, &g_AudioTables.streams}) {
    for (AudioAsset* a : *table) Destroy(a);
    table->clear();
  }
  g_AudioTables.assetNames.clear();
  g_AudioTables.assetsByName.clear();
}

void QVAL_FreeAssets() {
  // Tasks of voices still fading read the data that goes now.
  Audio_CancelAllDecodingTasks();
  // Groups hold their sounds: they go first.
  Audio_ResetGroups();
  Audio_FreeAllAssets();
}
