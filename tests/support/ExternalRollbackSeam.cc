// A native library for whole-runner rollback tests: the game calls it as an
// extension, and it saves and loads the game state through the runner's own
// snapshot functions, which the runner exports and the loader resolves.
#include <cstdint>
#include <vector>

#include "Platform/MemoryManager.h"
#include "multiplayer/rollback_snapshot.h"

namespace {
std::vector<uint8_t> saved, savedIds;
}  // namespace

// The snapshot's length; the id list is kept beside it.
extern "C" double seam_save() {
  uint8_t *state = nullptr, *ids = nullptr;
  int32_t length = 0, idLength = 0;
  if (!Rollback_SaveGameState(&state, &length, &ids, &idLength)) return -1.0;
  saved.assign(state, state + length);
  savedIds.assign(ids, ids + idLength);
  MemoryManager::Free(state);
  MemoryManager::Free(ids);
  return static_cast<double>(length);
}

// 1 when the snapshot saved last was loaded; a count above 0 cuts it short.
extern "C" double seam_load(double cut) {
  const auto length = static_cast<int32_t>(saved.size()) - static_cast<int32_t>(cut);
  const bool ok = Rollback_LoadGameState(saved.data(), length < 0 ? 0 : length, savedIds.data(),
                                         static_cast<int32_t>(savedIds.size()));
  return ok ? 1.0 : 0.0;
}
