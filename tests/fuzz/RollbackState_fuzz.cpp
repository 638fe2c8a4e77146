// A rollback game-state snapshot loaded into a small running rollback game
// (RollbackStateWorld.h). Input: byte 0 bit 0 passes the instance-id list
// the game's own save returned (a snapshot of this peer); without it the
// snapshot is one from elsewhere. The rest is the snapshot. A refused load
// leaves the game saving the same snapshot as before and in a room of the
// game; a taken one saves a snapshot that the check takes and that loads
// again to as many bytes.
#include <cstdint>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Room/Room_Main.h"
#include "RollbackStateWorld.h"

KOVRA_FUZZ_TARGET(rollbackstate) {
  if (size < 1) return;
  fuzz::Guarded([&] {
    fuzz::RollbackStateWorld_Start();
    const fuzz::RollbackSnapshotBytes before = fuzz::RollbackStateWorld_Save();
    const bool withList = (data[0] & 1) != 0;
    const bool loaded = Rollback_LoadGameState(data + 1, static_cast<int32_t>(size - 1),
                                               withList ? before.ids.data() : nullptr,
                                               static_cast<int32_t>(before.ids.size()));
    FUZZ_CHECK(Room_Exists(CurrentEvent.room));
    const fuzz::RollbackSnapshotBytes after = fuzz::RollbackStateWorld_Save();
    if (!loaded) {
      FUZZ_CHECK(after.state == before.state);
      return;
    }
    const char* reason = nullptr;
    int32_t at = 0;
    FUZZ_CHECK(Rollback_CheckSnapshot(after.state.data(), static_cast<int32_t>(after.state.size()), &reason, &at));
    FUZZ_CHECK(Rollback_LoadGameState(after.state.data(), static_cast<int32_t>(after.state.size()), after.ids.data(),
                                      static_cast<int32_t>(after.ids.size())));
    // Members are written in their map's slot order, which loading may
    // change: only the size is kept.
    FUZZ_CHECK(fuzz::RollbackStateWorld_Save().state.size() == after.state.size());
  });
  fuzz::Guarded([] { fuzz::RollbackStateWorld_End(); });
}
