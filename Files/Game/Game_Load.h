#pragma once
// The package reader's chunk dispatcher, as far as the script runtime reads
// it: the general information record, the string table, the code tables, the
// script table and the global initialisation code. The image is read in
// place: every table points into it, so it must outlive the loaded game.
#include <cstdint>

// The general-information record ("GEN8"): u32 flags word, i32 game id, then
// the package offsets of the display name and of the project name.
struct GeneralInfoRecord {
  uint32_t flags = 1;
  int32_t gameId = 0;
  const char* displayName = "";
  const char* projectName = "";  // "" until a package has been read
};
extern GeneralInfoRecord GeneralInfo;

// Bit 0 of the flags word is clear in packages built for debugging.
inline bool Game_DebugMode() { return (GeneralInfo.flags & 1u) == 0; }

// Reads the package image: starts the script table afresh, makes the root
// set, starts the array free-list thread (once), then hands each chunk to its
// reader in file order. A malformed image (a chunk, table or
// offset that leaves the image, a text without its terminator) is reported
// on the error console and refused with false; nothing it names is kept.
bool LoadGameData(const uint8_t* image, uint32_t size);

// Forgets the package tables (not the script table: Script_Free does that).
void Game_ForgetPackage();
