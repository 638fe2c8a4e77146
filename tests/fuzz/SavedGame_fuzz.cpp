// Whole saved games through game_load and the next step's load, over a small
// running game (SavedGameWorld.h). The input is the save file. A refused load
// leaves the game as it was (it saves the same bytes as before); a load that
// is taken saves a record that loads again and saves as much again.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "SavedGameWorld.h"

namespace {

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// game_load_buffer of the bytes, then the step's load.
bool LoadBytes(const std::vector<uint8_t>& bytes) {
  const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size() > 0 ? bytes.size() : 1), BUFFER_GROW, 1);
  IBuffer* b = Buffer_GetByIndex(index);
  if (!bytes.empty()) std::memcpy(b->data, bytes.data(), bytes.size());
  b->usedSize = static_cast<int32_t>(bytes.size());
  const bool loaded = QueueGameLoad(index) && PerformQueuedGameLoad();
  Buffer_FreeIndex(index);
  return loaded;
}

}  // namespace

KOVRA_FUZZ_TARGET(savedgame) {
  const fuzz::Folders& folders = fuzz::ScratchFolders();
  fuzz::Guarded([&] {
    fuzz::SavedGameWorld_Start();
    const std::vector<uint8_t> before = fuzz::SavedGameWorld_Save();
    WriteFile(folders.save + "fuzz.sav", data, size);
    FUZZ_CHECK(GameLoad("fuzz.sav"));
    const bool loaded = PerformQueuedGameLoad();
    const std::vector<uint8_t> after = fuzz::SavedGameWorld_Save();
    if (!loaded) {
      FUZZ_CHECK(after == before);
      return;
    }
    FUZZ_CHECK(LoadBytes(after));
    // An instance writes its variables in its member map's slot order, which
    // the order they were added in may change: only the size is kept.
    FUZZ_CHECK(fuzz::SavedGameWorld_Save().size() == after.size());
  });
  fuzz::Guarded([] { fuzz::SavedGameWorld_End(); });
}
