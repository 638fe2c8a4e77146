#pragma once
// A rollback snapshot: the frame, the room, every live managed instance, the
// last frame's synchronised inputs and the random stream. The session's
// callbacks save, pack, load and print game states through these.
#include <cstdint>

// The state and the id list are new engine-allocator blocks the caller frees.
bool Rollback_SaveGameState(uint8_t** state, int32_t* length, uint8_t** idList, int32_t* idListLength);
bool Rollback_CompressGameState(const uint8_t* state, int32_t length, uint8_t** out, int32_t* outLength);
bool Rollback_DecompressGameState(const uint8_t* data, int32_t length, uint8_t** out, int32_t* outLength);
// The whole snapshot is checked first: a malformed one is reported and
// refused (false) with the game left as it was. idList may be null (a
// snapshot from elsewhere: its room is entered and every managed instance
// made anew).
bool Rollback_LoadGameState(const uint8_t* state, int32_t length, const uint8_t* idList, int32_t idListLength);
// The summary and a hex dump on the error console; the name is not used.
void Rollback_LogGameState(const char* fileName, const uint8_t* state, int32_t length);
void PrintRollbackStateSummary(const uint8_t* state, int32_t length);
class CInstance;
void PrintRollbackInstanceLine(const CInstance* instance);

// Walks the snapshot without changing anything: false with the reason and
// the byte where it went wrong.
bool Rollback_CheckSnapshot(const uint8_t* state, int32_t length, const char** reason, int32_t* at);

// Enters a room at once (room end, room start); the runner installs it.
using RollbackRoomSwitchFn = void (*)(int32_t room);
extern RollbackRoomSwitchFn RollbackRoomSwitch;
