/*
 * Keeps the global PathTable, two parallel arrays of paths and names indexed by id.
 * Path_CheckChunk has to accept a chunk before Path_LoadChunk reads it, because loading follows
 * the offsets without checking them again. Afterwards paths can be added, copied, assigned or
 * deleted by id, and lookups treat a null path as absent. The table owns each path and name, and
 * slots from count up to capacity stay null.
 */
#include "Files/Path/Path_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Base/PackageView.h"
#include "Platform/MemoryManager.h"

PathTableRecord PathTable;

namespace {

constexpr uint32_t kRecordHeader = 20;  // name offset, kind, closed, precision, point count

// Returns false so that a failing check can report and leave in one statement; the index is the
// path's id.
bool Refuse(uint32_t index, const char* what) {
  ErrorConsole->Output("PATH chunk: path %u %s\n", index, what);
  return false;
}

bool ResizeTable(int32_t capacity) {
  PathTableRecord& t = PathTable;
  auto* paths = static_cast<CPath**>(
      MemoryManager::Realloc(t.paths, sizeof(CPath*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, false));
  if (paths == nullptr && capacity > 0) return false;
  // Stored at once, because the old array may already be gone. If the names then fail to grow,
  // capacity keeps its old value, which both arrays still cover.
  t.paths = paths;
  auto* names = static_cast<char**>(
      MemoryManager::Realloc(t.names, sizeof(char*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, false));
  if (names == nullptr && capacity > 0) return false;
  t.names = names;
  // New slots have to be null, since Path_FreeAll releases everything up to capacity and not just
  // up to count.
  for (int32_t i = t.capacity; i < capacity; ++i) t.paths[i] = nullptr, t.names[i] = nullptr;
  t.capacity = capacity;
  return true;
}

char* NewPathName(int32_t id) {
  char name[32];
  snprintf(name, sizeof name, "__newpath%d", id);
  return MemoryManager::StrDup(name);
}

}  // namespace

bool Path_CheckChunk(const PackageView& image, uint32_t body, uint32_t length) {
  const int64_t count = image.OffsetTableCount(body, length);
  if (count < 0) return Refuse(0, "table is cut short");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = image.U32(body + 4 + 4 * i);
    // A zero offset marks an id without a path; it is valid and stays an empty slot when loaded.
    if (at == 0) continue;
    if (!image.Range(at, kRecordHeader)) return Refuse(i, "record lies outside the package");
    // A name offset of 0 would read the image's first bytes as the name.
    const uint32_t name = image.U32(at);
    if (name == 0 || !image.Text(name)) return Refuse(i, "name lies outside the package");
    const int32_t points = image.I32(at + 16);
    // Widened to 64 bits because a large point count times 12 would wrap in 32 bits and could pass
    // the range test.
    if (points < 0 || !image.Range(static_cast<uint64_t>(at) + kRecordHeader, static_cast<uint64_t>(points) * 12))
      return Refuse(i, "points lie outside the package");
  }
  return true;
}

bool Path_LoadChunk(const PackageView& image, uint32_t body) {
  // Starting from an empty table means ResizeTable nulls every slot, so skipped ids read as
  // absent.
  Path_FreeAll();
  const int32_t count = image.I32(body);
  if (!ResizeTable(count)) return true;
  PathTable.count = count;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t at = image.U32(body + 4 + 4 * static_cast<uint32_t>(i));
    if (at == 0) continue;
    auto* path = new CPath();
    if (path == nullptr) continue;
    // Skips the 4-byte name offset, so the record handed to Load begins at the kind.
    path->Load(image.base + at + 4);
    PathTable.paths[i] = path;
    MemoryManager::Free(PathTable.names[i]);
    PathTable.names[i] = MemoryManager::StrDup(image.TextAt(image.U32(at)));
  }
  return true;
}

void Path_FreeAll() {
  PathTableRecord& t = PathTable;
  for (int32_t i = 0; i < t.capacity; ++i) {
    delete t.paths[i];
    MemoryManager::Free(t.names[i]);
  }
  MemoryManager::Free(t.paths);
  MemoryManager::Free(t.names);
  t = PathTableRecord{};
}

CPath* Path_Get(int32_t id) {
  if (id < 0 || id >= PathTable.count) return nullptr;
  return PathTable.paths[id];
}

bool Path_Exists(int32_t id) { return Path_Get(id) != nullptr; }

const char* Path_GetName(int32_t id) {
  if (!Path_Exists(id) || PathTable.names[id] == nullptr) return "<undefined>";
  return PathTable.names[id];
}

// A linear, case-sensitive search: with duplicate names the lowest id wins, and -1 means none.
int32_t Path_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < PathTable.count; ++i)
    if (PathTable.paths[i] != nullptr && PathTable.names[i] != nullptr && strcmp(PathTable.names[i], name) == 0)
      return i;
  return -1;
}

// Appends the ids in ascending order without clearing out first.
void Path_ListIndices(std::vector<int32_t>& out) {
  for (int32_t i = 0; i < PathTable.count; ++i)
    if (PathTable.paths[i] != nullptr) out.push_back(i);
}

int32_t Path_Add() {
  PathTableRecord& t = PathTable;
  const int32_t count = t.count + 1;
  if (count > t.capacity) {
    int32_t capacity = t.capacity * 3 / 2;
    // Growing by half yields too little for tiny tables: capacity 0 stays 0, so the first path
    // gets 11 slots. From 11 the next step is 16.
    if (capacity < count) capacity = count + 10;
    if (!ResizeTable(capacity)) return -1;
  }
  t.count = count;
  const int32_t id = count - 1;
  t.paths[id] = new CPath();
  t.paths[id]->Rebuild();
  t.names[id] = NewPathName(id);
  return id;
}

// count is unchanged, so other ids keep their meaning. Pointers obtained earlier from Path_Get for
// this id become invalid.
bool Path_Delete(int32_t id) {
  CPath* path = Path_Get(id);
  if (path == nullptr) return false;
  path->Clear();
  delete path;
  PathTable.paths[id] = nullptr;
  MemoryManager::Free(PathTable.names[id]);
  PathTable.names[id] = nullptr;
  return true;
}

int32_t Path_Duplicate(int32_t id) {
  const CPath* source = Path_Get(id);
  if (source == nullptr) return -1;
  PathTableRecord& t = PathTable;
  const int32_t count = t.count + 1;
  // Resizes to exactly the new count, which may also shrink spare capacity left by Path_Add; the
  // slots cut off hold no paths. The path objects themselves do not move.
  if (!ResizeTable(count)) return -1;
  t.count = count;
  const int32_t copy = count - 1;
  t.names[copy] = NewPathName(copy);
  t.paths[copy] = new CPath();
  t.paths[copy]->Assign(Path_Get(id));
  return copy;
}

bool Path_Assign(int32_t target, int32_t source) {
  const CPath* from = Path_Get(source);
  if (from == nullptr || target < 0 || target >= PathTable.count) return false;
  if (target == source) {
    QVError("ERROR: Can not assign a path to itself!");
    return false;
  }
  // The target id has to lie within the table but may be an empty slot, which gets a new path
  // here. Its name entry is not touched.
  if (PathTable.paths[target] == nullptr) PathTable.paths[target] = new CPath();
  PathTable.paths[target]->Assign(from);
  return true;
}
