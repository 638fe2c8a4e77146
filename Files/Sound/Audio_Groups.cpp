/*
 * Loads audio groups from their files, hands the data to the library and wraps its other group
 * calls. Audio_GroupLoad makes a record, Audio_GroupFileLoad reads the file into it and links it
 * into s_Pending, and Audio_ProcessPendingGroupLoads checks the block, passes it on and deletes
 * the record. The file's block then belongs to the library, or is freed at once if it is refused.
 * The remaining functions are guarded calls that fall back to a fixed answer.
 */
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Sound/Audio_Guarded.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Platform/MemoryManager.h"
#include "QVAL/src/Audio_Groups.h"

namespace {

PendingGroupLoad* s_Pending = nullptr;

constexpr uint32_t kStatusRead = 2;

// A word that would run past the end reads as 0. The copy also allows offsets that are not aligned
// to four bytes.
uint32_t WordAt(const uint8_t* bytes, int32_t size, int32_t at) {
  uint32_t w = 0;
  if (at + 4 <= size) memcpy(&w, bytes + at, 4);
  return w;
}

const char* StateWord(uint32_t state) {
  switch (state) {
    case 1: return "currently loading";
    case 2: return "already loaded";
    case 3: return "currently unloading";
    default: return "in an unknown state";
  }
}

}  // namespace

bool Audio_CheckGroupFile(const char* fileName, const uint8_t* bytes, int32_t size) {
  const uint32_t tag = WordAt(bytes, size, 8);
  const uint32_t chunk = WordAt(bytes, size, 12);
  // The size test comes first: it keeps the reads up to byte 20 inside the block and size - 16
  // positive.
  bool good = size >= 20 && memcmp(bytes + 8, "AUDO", 4) == 0 && chunk != 0 && chunk <= uint32_t(size - 16);
  const uint32_t count = good ? WordAt(bytes, size, 16) : 0;
  // Computed in 64 bits so that a huge count cannot wrap and pass. Two entries need 2 * 4 + 20 =
  // 28 bytes.
  if (good && uint64_t(count) * 4 + 20 > uint64_t(size)) good = false;
  // Each entry is a length word and that many bytes, all inside the file.
  for (uint32_t i = 0; good && i < count; ++i) {
    const uint32_t entry = WordAt(bytes, size, static_cast<int32_t>(20 + 4 * i));
    if (entry == 0) continue;
    // The first half must hold before the second is evaluated, or the subtraction would wrap. An
    // entry at 28 with length 100 needs a file of at least 28 + 4 + 100 = 132 bytes.
    if (uint64_t(entry) + 4 > uint64_t(size) ||
        uint64_t(WordAt(bytes, size, static_cast<int32_t>(entry))) > uint64_t(size) - entry - 4)
      good = false;
  }
  if (!good) printf("Format error loading %s, id=%08x, size=%08x\n", fileName, tag, chunk);
  return good;
}

// The table's entries in order (null for offset 0), then the block itself,
// which the library owns from then on unless it refuses it.
void Audio_GroupApplyData(PendingGroupLoad* r) {
  uint8_t* data = r->data;
  // The block leaves the record here; from now on each path either frees it or gives it to the
  // library.
  r->data = nullptr;
  if (!Audio_CheckGroupFile(r->fileName, data, r->size)) {
    MemoryManager::Free(data);
    return;
  }
  const uint32_t count = WordAt(data, r->size, 16);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = WordAt(data, r->size, static_cast<int32_t>(20 + 4 * i));
    // The pointer goes to the entry's length word, inside the block itself, so the block must stay
    // allocated while the group uses it.
    Audio_CheckResult(QVAL_GroupSetAssetData(r->group, static_cast<int32_t>(i), offset != 0 ? data + offset : nullptr));
  }
  if (Audio_CheckResult(QVAL_GroupLoad(static_cast<uint32_t>(r->group), data)) != 0) MemoryManager::Free(data);
}

void Audio_ProcessPendingGroupLoads() {
  // Points at the pointer that leads to r, so the head and a later record are unlinked in the same
  // way. Records not yet read stay linked for a later pass.
  PendingGroupLoad** link = &s_Pending;
  while (PendingGroupLoad* r = *link) {
    if (r->status != kStatusRead) {
      link = &r->next;
      continue;
    }
    Audio_GroupApplyData(r);
    *link = r->next;
    delete r;
  }
}

// On true the record belongs to the list and has already been processed and deleted, so the caller
// must not touch it; on false it is still the caller's to delete. True means that the file was
// read, even when its format was then refused.
bool Audio_GroupFileLoad(PendingGroupLoad* record) {
  const char* fileName = record->fileName != nullptr ? record->fileName : "";
  char path[kLoadSavePathSize] = {};
  LoadSave_ResolveReadPath(path, fileName);
  int32_t size = 0;
  uint8_t* data = path[0] != '\0' ? LoadSave_ReadFile(path, &size) : nullptr;
  if (data == nullptr) {
    printf("Failed to load %s\n", fileName);
    return false;
  }
  record->fileName = fileName;
  record->status = kStatusRead;
  record->data = data;
  record->size = size;
  record->next = s_Pending;
  s_Pending = record;
  Audio_ProcessPendingGroupLoads();
  return true;
}

bool Audio_GroupLoad(int32_t group) {
  if (!Audio_Guard("Audio_GroupLoad")) return false;
  uint32_t count = 0;
  Audio_CheckResult(QVAL_GroupGetCount(&count));
  // Group 0 cannot be loaded this way: with a count of 3, only 1 and 2 pass.
  if (group <= 0 || static_cast<uint32_t>(group) >= count) return false;
  uint32_t state = 0;
  if (Audio_CheckResult(QVAL_GroupGetLoadState(static_cast<uint32_t>(group), &state)) != 0) return false;
  if (state != 0) {
    const char* name = nullptr;
    Audio_CheckResult(QVAL_GroupGetName(static_cast<uint32_t>(group), &name));
    ErrorConsole->Output("audio_group_load() -> Group '%s' is %s\n", name != nullptr ? name : "", StateWord(state));
    return false;
  }
  auto* record = new PendingGroupLoad();
  Audio_CheckResult(QVAL_GroupGetFileName(static_cast<uint32_t>(group), &record->fileName));
  record->group = group;
  if (Audio_GroupFileLoad(record)) return true;
  delete record;
  return false;
}

bool Audio_GroupUnload(int32_t group) {
  if (!Audio_Guard("Audio_GroupUnload")) return false;
  return Audio_CheckResult(QVAL_GroupUnload(static_cast<uint32_t>(group))) == 0;
}

// 2 is the state that StateWord calls already loaded; the fallback 0 makes a refused call answer
// false.
bool Audio_GroupIsLoaded(int32_t group) {
  return Audio_GuardedGet<uint32_t>("Audio_GroupIsLoaded", 0, [&](uint32_t* out) {
           return QVAL_GroupGetLoadState(static_cast<uint32_t>(group), out);
         }) == 2;
}

double Audio_GroupGetLoadProgress(int32_t group) {
  return Audio_GuardedGet<double>("Audio_GroupGetLoadProgress", 0.0, [&](double* out) {
    return QVAL_GroupGetLoadProgress(static_cast<uint32_t>(group), out);
  });
}

const char* Audio_GroupGetName(int32_t group) {
  const char* name = Audio_GuardedGet<const char*>(
      "Audio_GroupGetName", nullptr, [&](const char** out) { return QVAL_GroupGetName(static_cast<uint32_t>(group), out); });
  return name != nullptr ? name : "<undefined>";
}

void Audio_GroupStopAll(int32_t group) {
  Audio_GuardedCall("Audio_GroupStopAll", [&] { return QVAL_GroupStopAll(static_cast<uint32_t>(group)); });
}

float Audio_GroupGetGain(int32_t group) {
  return Audio_GuardedGet<float>("Audio_GroupGetGain", 0.0f,
                                 [&](float* out) { return QVAL_GroupGetGain(static_cast<uint32_t>(group), out); });
}

void Audio_GroupSetGain(int32_t group, float gain, int32_t timeMs) {
  Audio_GuardedCall("Audio_GroupSetGain", [&] { return QVAL_GroupSetGain(static_cast<uint32_t>(group), gain, timeMs); });
}

std::vector<uint32_t> Audio_GroupGetAssetIds(int32_t group) {
  std::vector<uint32_t> ids;
  if (!Audio_Guard("Audio_GroupGetAssetIds")) return ids;
  uint32_t count = 0;
  if (Audio_CheckResult(QVAL_GroupGetNumAssets(static_cast<uint32_t>(group), &count)) != 0 || count == 0) return ids;
  std::vector<uint32_t> scratch(count);
  // The ids are copied only after the fetch succeeds, so a failure returns an empty list and not a
  // row of zeros.
  if (Audio_CheckResult(QVAL_GroupGetAssetIds(static_cast<uint32_t>(group), scratch.data())) == 0) ids = scratch;
  return ids;
}
