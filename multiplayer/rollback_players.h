#pragma once
// Player records and what scripts read of them.
#include <cstdint>

struct QVObjectBase;

// Finds or makes the player's record, named "player <id>", with a new
// sprite holding the default avatar.
void RollbackPlayerInfo_Add(int32_t playerId, bool guest);
// A new struct with the player's name, avatar, type and user id; without
// members (after the report) for an id outside the game.
QVObjectBase* Rollback_BuildPlayerInfo(int32_t playerId);

struct PlayerPrefsBlob;
struct RValue;
// The value's encoding in a valid blob; false (reported, the blob untouched)
// when the encoding needs more than the blob's 800 bytes.
bool PlayerPrefs_Serialise(const RValue* value, PlayerPrefsBlob* blob);
// The blob's value read back into out; undefined for an unreadable blob.
void PlayerPrefs_Deserialise(const PlayerPrefsBlob& blob, RValue* out);
