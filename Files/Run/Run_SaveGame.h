#pragma once
// Saved games: one binary record of the whole game state, written into a
// buffer at once and read back at the start of the next game step.
#include <cstdint>

constexpr int32_t kSaveGameVersion = 854;

// Writes the record at the buffer's position; false (nothing written) when
// the index names no buffer.
bool SaveGameState(int32_t bufferIndex);
// game_save: the record into a new buffer, its used bytes into the save area
// through a temporary file renamed over the old save. False (with a message)
// when a room uses physics or the file cannot be written; an old save is
// then left as it was.
bool GameSave(const char* name);
// game_load: reads the file (save area first, then the game's folders) into
// a new buffer and queues it.
bool GameLoad(const char* name);
// game_load_buffer: queues a script's buffer, kept by index.
bool QueueGameLoad(int32_t bufferIndex);
// Called at the start of every step: the queued load, if any. The whole
// record is checked before anything is applied; a record that does not hold
// changes nothing and is reported.
bool PerformQueuedGameLoad();
// The version field of the last record whose header was read.
int32_t SaveGame_LastLoadedVersion();
// Drops the queue (game end; tests), releasing a buffer game_load made.
void SaveGame_Reset();
