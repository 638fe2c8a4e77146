#pragma once
// The one FreeType library, the distance-field spread in force in its "bsdf"
// module and the antialias switch for fonts added from files.
#include <cstdint>
#include <string>

typedef struct FT_LibraryRec_* FT_Library;

struct FreeTypeState {
  FT_Library library = nullptr;
  int32_t spread = 8;
  bool antialias = true;  // font_add_enable_aa
};
extern FreeTypeState g_FreeType;

// Starts (or restarts) the library and reads the spread; false on failure.
bool FreeType_Start();
void FreeType_Stop();
// Sets the module's spread when it differs; false (and the console line) on failure.
bool FreeType_SetSpread(int32_t spread, const char* fontName);
// A file of that name (or with ".ttf" added) in the system's font folders,
// searched last for font files; false when there is none.
bool FreeType_FindSystemFont(const char* name, std::string* path);
