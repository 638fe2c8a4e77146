/*
 * Holds the single rollback record and session pointer that the rest of the rollback code shares.
 */
#include "multiplayer/rollback_state.h"

#include "Files/Code/RValue.h"
#include "Files/ScriptObject/PropertyAccessor.h"

RollbackStateRecord RollbackState;
SessionHolder* RollbackSessionHolder = nullptr;

// Settings such as the frame delay, player object and layer are left alone. The event parameter is
// only dropped, not freed.
void RollbackStateRecord::Reset() {
  playersPending = 1;
  startEventSent = 0;
  created = 0;
  leaving = 0;
  connected = 0;
  running = 0;
  joinedLate = 0;
  usePlayerPrefs = 0;
  playerCount = 0;
  localPlayer = -1;
  mode = ROLLBACK_MODE_NONE;
  playerObjects.clear();
  players.clear();
  playerPrefs.clear();
  defaultPrefs = PlayerPrefsBlob{};
  currentFrame = 0;
  eventId = 0;
  eventParam = nullptr;
}

QVObjectBase* Rollback_NewStruct() {
  RValue value;
  return JS_NewEmptyStruct(&value);
}
