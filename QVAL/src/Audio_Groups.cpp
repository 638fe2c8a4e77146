/*
 * Takes groups of sounds from load to unload. A load copies the group's sounds into a list for its
 * loader thread and returns; the loader sets a flag when done, and QVAL_UpdateGroups, run each
 * tick, sees the flag, joins the thread and queues the id for QVAL_GroupPopLoaded. An unload stops
 * the voices, and a later tick frees the buffers once none plays and queues the host's block for
 * QVAL_GroupPopReturnedData. Neither change of state completes unless the tick runs. One map owns
 * the groups, so erasing an entry destroys its group.
 */
#include "QVAL/src/Audio_Groups.h"

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "QVAL/src/Audio_Assets.h"
#include "QVAL/src/Audio_Decoding.h"
#include "QVAL/src/Audio_Engine.h"
#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_Gain.h"
#include "QVAL/src/Audio_Noise.h"

namespace {

constexpr const char* kNoGroup = "Index did not map to an existing audio group\n";
constexpr const char* kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

std::unordered_map<uint32_t, std::unique_ptr<AudioGroup>> s_Groups;
uint32_t s_NextId = 0;
std::deque<uint32_t> s_Loaded;
std::deque<void*> s_Returned;

AudioGroup* Find(uint32_t id) {
  auto it = s_Groups.find(id);
  return it != s_Groups.end() ? it->second.get() : nullptr;
}

int32_t NoGroup() { return Audio_ErrorBadIndex(kNoGroup); }

void LogState(const AudioGroup* g) { QVAL_Log(5, "Audio group %d -> %s\n", static_cast<int>(g->id), kStateNames[g->state]); }

// Entering the loaded state joins the loader, which has set its done flag by then and is about to
// return; where no loader ran, the join returns at once. Setting the present state again does
// nothing, so an id is not queued twice.
void SetState(AudioGroup* g, uint32_t state) {
  if (g->state == state) return;
  g->state = state;
  LogState(g);
  if (state != kGroupLoaded) return;
  g->loader.Join();
  s_Loaded.push_back(g->id);
}

// Gives the buffers back and queues the block for the host.
void Release(AudioGroup* g) {
  // Workers still on voices that faded out read the block that goes now.
  std::vector<const void*> data;
  for (const AudioAsset* a : g->assets)
    if (a->data != nullptr) data.push_back(a->data);
  if (!data.empty()) Audio_CancelDecodingTasksReading(data);
  for (AudioAsset* a : g->assets) FreeALBuffer(a);
  // Queued last, after the workers are cancelled and the buffers freed, since the host may free
  // the block as soon as it is popped.
  s_Returned.push_back(g->data);
  g->data = nullptr;
}

int Loader(void* arg) {
  auto* g = static_cast<AudioGroup*>(arg);
  // A failed preparation logs itself; the group still counts as loaded.
  for (AudioAsset* a : g->toPrepare) Prepare(a);
  // The last write of the thread: a tick that reads 1 also sees the work done on the sounds before
  // it.
  g->loaderDone.store(1, std::memory_order_seq_cst);
  return 0;
}

}  // namespace

AudioGroup::~AudioGroup() {
  // The loader reads the group's list: it ends before anything is freed.
  loader.Join();
  if (data != nullptr) Release(this);
}

int32_t QVAL_GroupCreate(const char* name, const char* file, int32_t* outId) {
  if (outId == nullptr) return Audio_ErrorNullParameter();
  auto g = std::make_unique<AudioGroup>();
  g->id = s_NextId;
  g->name = name != nullptr ? name : "";
  g->fileName = file != nullptr ? file : "";
  AudioGroup* made = g.get();
  if (!s_Groups.emplace(made->id, std::move(g)).second)
    return QVAL_SetError(QVAL_ERROR_FAILED, "Failed to create audio group\n");
  ++s_NextId;
  // Sounds may be registered before their group exists; they are picked up here by group id.
  for (AudioAsset* a : g_AudioTables.assets)
    if (a != nullptr && a->groupId == made->id) made->assets.push_back(a);
  *outId = static_cast<int32_t>(made->id);
  return QVAL_OK;
}

int32_t QVAL_GroupFree(uint32_t id) {
  auto it = s_Groups.find(id);
  if (it == s_Groups.end()) return NoGroup();
  s_Groups.erase(it);
  return QVAL_OK;
}

int32_t QVAL_GroupSetAssetData(int32_t group, int32_t index, const void* data) {
  for (AudioAsset* a : g_AudioTables.assets) {
    if (a == nullptr || a->groupId != static_cast<uint32_t>(group) || a->groupPosition != index) continue;
    // The sound is prepared again from the new image.
    FreeALBuffer(a);
    // The pointer is kept and the image is not copied, so the image must stay in memory as long as
    // the sound can be prepared from it.
    a->fileImage = static_cast<const uint8_t*>(data);
    return QVAL_OK;
  }
  return Audio_ErrorBadIndex("An audio asset from the given audio group with the given index could not be found\n");
}

int32_t QVAL_GroupLoad(uint32_t id, void* data) {
  AudioGroup* g = Find(id);
  // A group without sounds is refused, and so is a second load before an unload has finished: only
  // the unloaded state passes.
  if (g == nullptr || g->assets.empty() || g->state != kGroupUnloaded)
    return QVAL_SetError(QVAL_ERROR_REFUSED, "Failed to load audio group\n");
  g->state = kGroupLoading;
  LogState(g);
  g->data = data;
  g->progress.store(0);
  g->loaderDone.store(0);
  g->loader.Join();
  g->toPrepare.clear();
  for (AudioAsset* a : g_AudioTables.assets)
    if (a != nullptr && a->groupId == id) g->toPrepare.push_back(a);
  // The flag and the list are reset before the thread starts, since the loader walks the list
  // without a lock and sets the flag at its end.
  g->loader.Start(Loader, g);
  return QVAL_OK;
}

int32_t QVAL_GroupUnload(uint32_t id) {
  // Id 0 is turned into null here, so the package's own group is refused like an unknown one.
  AudioGroup* g = id != 0 ? Find(id) : nullptr;
  if (g == nullptr || g->state != kGroupLoaded)
    return QVAL_SetError(QVAL_ERROR_REFUSED, "Failed to unload audio group\n");
  g->state = kGroupUnloading;
  LogState(g);
  // Stopped voices may go on for a while; the block is held until QVAL_UpdateGroups finds none
  // left.
  QVAL_GroupStopAll(id);
  return QVAL_OK;
}

int32_t QVAL_GroupStopAll(uint32_t id) {
  for (SoundNoise* v : g_AudioTables.voices) {
    if (v == nullptr || !v->active) continue;
    const AudioAsset* a = Audio_GetAssetFromId(v->soundId);
    if (a != nullptr && a->groupId == id) Audio_StopSoundNoise(v, false);
  }
  return QVAL_OK;
}

int32_t QVAL_GroupGetCount(uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  *out = static_cast<uint32_t>(s_Groups.size());
  return QVAL_OK;
}

int32_t QVAL_GroupGetLoadState(uint32_t id, uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  AudioGroup* g = Find(id);
  if (g == nullptr) return NoGroup();
  *out = g->state;
  return QVAL_OK;
}

int32_t QVAL_GroupGetLoadProgress(uint32_t id, double* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  const AudioGroup* g = Find(id);
  // Group 0 reads 100 even without a record, while an unknown id reads 0 and raises no error.
  if (id == 0) *out = 100.0;
  else if (g == nullptr) *out = 0.0;
  else if (g->state == kGroupLoaded) *out = 100.0;
  else if (g->state == kGroupLoading) *out = static_cast<double>(g->progress.load());
  else *out = 0.0;
  return QVAL_OK;
}

int32_t QVAL_GroupGetName(uint32_t id, const char** out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  const AudioGroup* g = Find(id);
  *out = g != nullptr ? g->name.c_str() : "";
  return QVAL_OK;
}

int32_t QVAL_GroupGetFileName(uint32_t id, const char** out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  const AudioGroup* g = Find(id);
  *out = g != nullptr ? g->fileName.c_str() : "";
  return QVAL_OK;
}

int32_t QVAL_GroupGetNumAssets(uint32_t id, uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  const AudioGroup* g = Find(id);
  if (g == nullptr) return NoGroup();
  *out = static_cast<uint32_t>(g->assets.size());
  return QVAL_OK;
}

int32_t QVAL_GroupGetAssetIds(uint32_t id, uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  const auto& table = g_AudioTables.assets;
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] != nullptr && table[i]->groupId == id) *out++ = static_cast<uint32_t>(i);
  return QVAL_OK;
}

int32_t QVAL_GroupGetGain(uint32_t id, float* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  const AudioGroup* g = Find(id);
  if (g == nullptr) return NoGroup();
  *out = g->gain.Get();
  return QVAL_OK;
}

int32_t QVAL_GroupSetGain(uint32_t id, float gain, int32_t milliseconds) {
  AudioGroup* g = Find(id);
  if (g == nullptr) return NoGroup();
  g->gain.Set(milliseconds > 0 ? milliseconds : 0, Audio_SafeGain(gain));
  return QVAL_OK;
}

int32_t QVAL_GroupPopLoaded(uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (s_Loaded.empty()) return QVAL_NO_EVENT;
  *out = s_Loaded.front();
  s_Loaded.pop_front();
  return QVAL_OK;
}

int32_t QVAL_GroupPopReturnedData(void** out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (s_Returned.empty()) return QVAL_NO_EVENT;
  *out = s_Returned.front();
  s_Returned.pop_front();
  return *out != nullptr ? QVAL_OK : QVAL_NO_EVENT;
}

void QVAL_UpdateGroups() {
  const int64_t now = Audio_FadeNow();
  for (auto& [id, g] : s_Groups) {
    // Group gains move here even when no fade runs, which just stores the target again. Group 0
    // gets this step, but no change of state from the tick.
    g->gain.Update(now);
    if (id == 0) continue;
    // Buffers and block are given up before the state reads unloaded, so a new load cannot start
    // while the old data is still held.
    if (g->state == kGroupUnloading && Audio_NoVoicePlaysGroup(id)) {
      Release(g.get());
      SetState(g.get(), kGroupUnloaded);
    } else if (g->state == kGroupLoading && g->loaderDone.load(std::memory_order_seq_cst) != 0) {
      SetState(g.get(), kGroupLoaded);
    }
  }
}

bool QVAL_GroupIsLoaded(uint32_t groupId) {
  if (groupId == 0) return true;
  const AudioGroup* g = Find(groupId);
  return g != nullptr && g->state == kGroupLoaded;
}

bool Audio_GroupExists(uint32_t groupId) { return groupId == 0 || Find(groupId) != nullptr; }

float Audio_GroupGain(uint32_t groupId) {
  const AudioGroup* g = s_Groups.empty() ? nullptr : Find(groupId);
  return g != nullptr ? g->gain.Get() : 1.0f;
}

void Audio_GroupAddAsset(AudioAsset* a) {
  AudioGroup* g = Find(a->groupId);
  if (g == nullptr) {
    // The package's own sounds need no group record to be heard.
    if (a->groupId == 0 && Audio_GetEngine() != nullptr) Prepare(a);
    return;
  }
  // The loader works from a list copied at load time and would not see this sound, so it is
  // prepared here on the caller's thread. In an unloaded or unloading group it waits for the next
  // load.
  if (g->state == kGroupLoading || g->state == kGroupLoaded) Prepare(a);
  g->assets.push_back(a);
}

void Audio_GroupRemoveAsset(AudioAsset* a) {
  AudioGroup* g = Find(a->groupId);
  if (g == nullptr) return;
  // The loader may still hold the sound.
  g->loader.Join();
  for (auto it = g->toPrepare.begin(); it != g->toPrepare.end(); ++it)
    if (*it == a) {
      g->toPrepare.erase(it);
      break;
    }
  // The sound leaves this list as well as the loader's, so the group keeps no pointer to it.
  for (auto it = g->assets.begin(); it != g->assets.end(); ++it)
    if (*it == a) {
      g->assets.erase(it);
      break;
    }
}

void Audio_LoadDefaultGroup() {
  for (AudioAsset* a : g_AudioTables.assets)
    if (a != nullptr && a->groupId == 0) Prepare(a);
  if (AudioGroup* g = Find(0)) SetState(g, kGroupLoaded);
}

void Audio_FreeGroups() { s_Groups.clear(); }

// Clearing the groups first lets their destructors queue the blocks they hold. Loaded ids are
// dropped because numbering restarts at 0: an old 1 in the queue would announce the new group 1
// before it has loaded.
void Audio_ResetGroups() {
  Audio_FreeGroups();
  s_NextId = 0;
  // Blocks waiting for return stay: they are the host's to free.
  s_Loaded.clear();
}
