#pragma once
// The path table: paths by id with their names, filled from the package's
// "PATH" chunk and by the path builtins. An id is an index; a deleted path
// leaves an empty slot that is never reused.
#include <cstdint>
#include <vector>

#include "Files/Path/Path_Class.h"

struct PackageView;

struct PathTableRecord {
  int32_t count = 0;
  int32_t capacity = 0;
  CPath** paths = nullptr;  // null: no path at that id
  char** names = nullptr;  // owned copies
};
extern PathTableRecord PathTable;

// Every record offset, name and point array inside the image; false (with
// the reason on the error console) refuses the package.
bool Path_CheckChunk(const PackageView& image, uint32_t body, uint32_t length);
// Builds the table from a checked chunk; always true.
bool Path_LoadChunk(const PackageView& image, uint32_t body);
void Path_FreeAll();
bool Path_Exists(int32_t id);
CPath* Path_Get(int32_t id);  // null when the id names no path
// "<undefined>" for an id that names no path.
const char* Path_GetName(int32_t id);
int32_t Path_Find(const char* name);
void Path_ListIndices(std::vector<int32_t>& out);
int32_t Path_Add();
bool Path_Delete(int32_t id);
int32_t Path_Duplicate(int32_t id);
bool Path_Assign(int32_t target, int32_t source);
