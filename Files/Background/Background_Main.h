#pragma once
// The background table: one slot per record of the "BGND" chunk, a
// background and its name, or null for an empty record (or a background
// deleted with its texture group). Main thread only.
#include <cstdint>

class CBackground;
struct PackageView;

struct BackgroundTableRecord {
  int32_t count = 0;
  CBackground** backgrounds = nullptr;  // owned array and records
  char** names = nullptr;  // owned array and copies
};
extern BackgroundTableRecord g_Backgrounds;

// Every record offset, name and page entry lies inside the image; false
// refuses the package.
bool Background_CheckChunk(const PackageView& image, uint32_t body, uint32_t length);
// Builds the table from a checked chunk; true.
bool Background_LoadChunk(const PackageView& image, uint32_t body);
// Null for an index out of range or an empty slot.
CBackground* Background_GetByIndex(int32_t index);
bool Background_Exists(int32_t index);
// "<undefined>" for an index out of range or an empty slot.
const char* Background_GetName(int32_t index);
// Releases the table before another package is read.
void Background_FreeTable();
// Releases the table at the end of the runner, own textures included.
void Background_Shutdown();
// The start-up pass: own textures made from the pixels (resident at once
// when preloaded) and the own page entries.
void Tileset_InitTextures();
