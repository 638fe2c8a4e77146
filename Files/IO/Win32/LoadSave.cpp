/*
 * Turns the names scripts use into paths the host may open, and does whole-file reads, writes and
 * deletes on the result. A name is made a full path, then compared with the save area, the current
 * directory and the working directory; a match is moved under the game folder for reading or the
 * save area for writing, and other places need an entry in one of the two allow lists or a
 * disabled sandbox. The lists are the shared state, filled through AddAllowedPath.
 * LoadSave_ReadFile, LoadSave_FileExists and FOpenUTF8 resolve nothing, so they must be given a
 * path that has been resolved already.
 */
#include "Files/IO/Win32/LoadSave.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Files/Base/Console.h"
#include "Files/Base/Utf8.h"
#include "Files/Option/Option_Main.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Support/Support_Services.h"
#include "Files/Support/Support_Various.h"
#include "Host/Fs/Fs.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

AllowedPath* g_AllowedReadPaths = nullptr;
AllowedPath* g_AllowedWritePaths = nullptr;

namespace {

// The save area is tried first, so a saved file hides an included one of the same name. The caller
// owns the returned block and frees it with MemoryManager::Free; null means that neither place
// yielded a file.
uint8_t* ReadGameFile(const char* name, int32_t* size) {
  char path[kLoadSavePathSize];
  LoadSave_ResolveSavePath(path, name);
  if (path[0] == '\0' || !LoadSave_FileExists(path)) {
    LoadSave_ResolveReadPath(path, name);
    if (path[0] == '\0' || !LoadSave_FileExists(path)) return nullptr;
  }
  return LoadSave_ReadFile(path, size);
}

void OpenToSandbox(const char* folder) {
  AddAllowedPath(g_AllowedReadPaths, folder, 1);
  AddAllowedPath(g_AllowedWritePaths, folder, 1);
}

// The support code sits below the file layer; it reads files and opens
// folders through these from the start.
[[maybe_unused]] const bool g_SupportServicesInstalled =
    (g_SupportServices.readGameFile = &ReadGameFile, g_SupportServices.openToSandbox = &OpenToSandbox, true);

// The combined save path holds at most this many UTF-16 units, terminator
// included.
constexpr int32_t kSavePathUnits = 260;
constexpr int kStreamBufferSize = 32768;

// `path` lies at or under `folder`: the bytes match and the match ends at a
// separator of either text (or at the end of the path).
bool IsUnder(std::string_view path, std::string_view folder) {
  // An empty folder contains nothing here. Without that test an unset area would match any path.
  if (folder.empty() || path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  // With folder "/game", "/game/a" passes but "/games/a" does not, because the byte after the
  // match is "s". A folder that already ends in a separator needs no such look.
  return path.size() == folder.size() || host::fs::IsSeparator(folder.back()) ||
         host::fs::IsSeparator(path[folder.size()]);
}

// The folder followed by the rest, with exactly one separator between.
std::string Join(std::string_view folder, std::string_view rest) {
  while (!rest.empty() && host::fs::IsSeparator(rest.front())) rest.remove_prefix(1);
  std::string out(folder);
  if (!out.empty() && !host::fs::IsSeparator(out.back())) out.push_back('/');
  out.append(rest);
  return out;
}

// The working directory as a full path ending in "/"; empty when unknown.
std::string WorkingFolder() {
  if (g_WorkingDirectory == nullptr || g_WorkingDirectory[0] == '\0') return std::string();
  std::string folder = host::fs::FullPath(g_WorkingDirectory);
  if (folder.back() != '/') folder.push_back('/');
  return folder;
}

// Stores the whole path or an empty string, never a cut one, which could name a different file.
// The longest path that fits has 2047 bytes plus the terminator.
bool Store(char* out, const std::string& path) {
  if (path.size() >= static_cast<size_t>(kLoadSavePathSize)) {
    out[0] = '\0';
    return false;
  }
  memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

// Takes the head by reference, so the list is null afterwards and can be filled again.
void FreeList(AllowedPath*& list) {
  while (list != nullptr) {
    AllowedPath* next = list->next;
    MemoryManager::Free(list->path);
    MemoryManager::Free(list);
    list = next;
  }
}

bool PathExists(const std::string& path) {
  return host::fs::IsDirectory(path.c_str()) || LoadSave_FileExists(path.c_str());
}

// Saved games come from a platform whose names ignore case: when the exact
// path is missing, each missing part takes the spelling of an entry of its
// folder that differs only in case. Parts with no such entry stay as given.
void MatchCase(std::string& path) {
  if (path.empty() || PathExists(path)) return;
  // A leading separator is stepped over, so the root is not treated as an empty first part.
  size_t start = host::fs::IsSeparator(path[0]) ? 1 : 0;
  while (start < path.size()) {
    size_t end = start;
    while (end < path.size() && !host::fs::IsSeparator(path[end])) ++end;
    // Parts are settled from left to right, so the folder searched for this part already has its
    // real spelling. For "/save/Data/a.txt" with "data" on disk, "/save" exists, then "/save/" is
    // listed and the path becomes "/save/data/a.txt" before "a.txt" is looked at.
    const std::string upTo = path.substr(0, end);
    if (end > start && !PathExists(upTo)) {
      const std::string folder = start > 0 ? path.substr(0, start) : std::string(".");
      const std::string part = path.substr(start, end - start);
      host::fs::DirectoryListing listing(folder.c_str());
      host::fs::DirectoryListing::Entry entry;
      bool found = false;
      while (listing.IsOpen() && listing.Next(entry)) {
        // Equal byte length is required as well as equality without case. The replacement
        // therefore keeps the length of the path, and `end` still marks the end of this part.
        if (entry.name.size() == part.size() && Utf8CompareNoCase(entry.name.c_str(), part.c_str()) == 0) {
          path.replace(start, end - start, entry.name);
          found = true;
          break;
        }
      }
      // Nothing below a missing folder can be matched, so the search stops. Parts corrected
      // earlier keep their new spelling.
      if (!found) return;
    }
    start = end + 1;
  }
}

// Without trailing separators.
std::string Trimmed(std::string path) {
  while (path.size() > 1 && host::fs::IsSeparator(path.back())) path.pop_back();
  return path;
}

// Owned by the job once it is submitted; RunAsyncRead frees both the path copy and this block. The
// user data is passed through and stays the caller's.
struct AsyncReadJob {
  char* path;
  LoadSaveReadCallback callback;
  void* userData;
};

void RunAsyncRead(void* data) {
  auto* job = static_cast<AsyncReadJob*>(data);
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadFile(job->path, &size);
  job->callback(bytes, bytes != nullptr ? size : 0, job->userData);
  if (bytes != nullptr) MemoryManager::Free(bytes);
  MemoryManager::Free(job->path);
  MemoryManager::Free(job);
}

}  // namespace

bool LoadSave_SandboxEnabled() { return g_FileSandboxDisabled == 0 || LiveWallpaperMode != 0; }

int LoadSave_ResolveReadPath(char* out, const char* name) {
  if (out == nullptr) return -1;
  out[0] = '\0';
  if (name == nullptr) return -1;

  const std::string current = host::fs::CurrentDirectory();
  const std::string full = host::fs::FullPath(name);
  const std::string_view game = GetGameDirectory();

  std::string path;
  if (IsUnder(full, current)) {
    // The part below the current directory is moved under the game folder: with current "/app" and
    // game "/g", "/app/x/a.txt" leaves "/x/a.txt" and becomes "/g/x/a.txt". A path already in the
    // game folder is kept, or it would be nested a second time when that folder lies inside the
    // current directory.
    path = IsUnder(full, game) ? full : Join(game, std::string_view(full).substr(current.size()));
    MatchCase(path);
  } else if (const std::string working = WorkingFolder(); !working.empty() && IsUnder(full, working)) {
    path = Join(game, std::string_view(full).substr(working.size()));
    MatchCase(path);
  } else if (!LoadSave_SandboxEnabled() || LoadSave_IsPathAllowed(g_AllowedReadPaths, full.c_str())) {
    path = full;
  } else {
    // A refusal still returns 0 and is told only by the empty output, so callers have to test the
    // text as well as the result.
    return 0;
  }
  return Store(out, path) ? 0 : -1;
}

int LoadSave_ResolveSavePath(char* out, const char* name) {
  if (out == nullptr) return -1;
  out[0] = '\0';
  if (name == nullptr || name[0] == '\0') return -1;

  const std::string save = GetSavePrePend();
  const std::string combined = host::fs::CombinePath(save, name);
  // Counted in UTF-16 units, not bytes, and without the terminator: 259 units pass and 260 are
  // refused.
  if (Utf8Utf16Length(combined.c_str()) >= kSavePathUnits) return -1;
  // The allow list is asked about the combined path, before any redirect changes it.
  const bool allowed = LoadSave_IsPathAllowed(g_AllowedWritePaths, combined.c_str());

  // With the sandbox off the combined path is used as it is, with neither redirect nor case
  // matching.
  if (!LoadSave_SandboxEnabled()) return Store(out, combined) ? 0 : -1;

  // The save area is tested first: it may lie inside the current directory
  // (a home folder), and a name already in it must not be nested again.
  const std::string current = host::fs::CurrentDirectory();
  const std::string working = WorkingFolder();
  std::string path;
  bool redirected = true;
  if (IsUnder(combined, save)) {
    path = combined;
  } else if (IsUnder(combined, current)) {
    path = Join(save, std::string_view(combined).substr(current.size()));
  } else if (!working.empty() && IsUnder(combined, working)) {
    path = Join(save, std::string_view(combined).substr(working.size()));
  } else {
    redirected = false;
  }

  if (redirected) {
    MatchCase(path);
    if (!Store(out, path)) return -1;
    // Being on the write list does not prevent the redirect; it only adds this warning. The list
    // decides by itself only for paths outside all three folders.
    if (allowed) ErrorConsole->Output("Warning! Save location - redirected to: '%s'\n", out);
    return 0;
  }
  if (allowed) return Store(out, combined) ? 0 : -1;
  ErrorConsole->Output("Error! not allowing file operation with filename '%s'.\n", combined.c_str());
  return -1;
}

// Trailing separators are trimmed on both sides, so "/save/" and "/save" count as the same folder.
bool LoadSave_IsAreaRoot(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  const std::string full = Trimmed(host::fs::FullPath(path));
  for (const char* area : {GetSavePrePend(), GetGameDirectory()}) {
    if (area == nullptr || area[0] == '\0') continue;
    const std::string root = Trimmed(host::fs::FullPath(area));
    // The arguments are the other way round from the usual test: the area must lie at or under the
    // given path. For the area "/u/save", both "/u" and "/u/save" give true, and "/u/save/a" gives
    // false.
    if (IsUnder(root, full)) return true;
  }
  return false;
}

bool LoadSave_IsPathAllowed(const AllowedPath* list, const char* path) {
  if (path == nullptr) return false;
  for (const AllowedPath* entry = list; entry != nullptr; entry = entry->next) {
    if (entry->isPrefix != 0) {
      if (Utf8CompareN(path, entry->path, Utf8Length(entry->path)) == 0) return true;
    } else if (Utf8CompareNoCase(path, entry->path) == 0) {
      return true;
    }
  }
  return false;
}

// Equal paths are not merged, so each call adds an entry. The returned text belongs to the entry
// and is valid until LoadSave_FreeAllowedPaths.
const char* AddAllowedPath(AllowedPath*& list, const char* path, uint8_t isPrefix) {
  if (path == nullptr) return nullptr;
  // Stored in the form the resolutions produce, so "\" and "/" both match.
  const std::string normal = host::fs::NormalisePath(path);
  auto* entry = static_cast<AllowedPath*>(MemoryManager::Alloc(sizeof(AllowedPath), __FILE__, __LINE__, true));
  entry->path = static_cast<char*>(MemoryManager::Alloc(normal.size() + 1, __FILE__, __LINE__, false));
  memcpy(entry->path, normal.c_str(), normal.size() + 1);
  entry->isPrefix = isPrefix;
  entry->next = list;
  list = entry;
  return entry->path;
}

void LoadSave_FreeAllowedPaths() {
  FreeList(g_AllowedReadPaths);
  FreeList(g_AllowedWritePaths);
}

bool LoadSave_FileExists(const char* path) {
  FILE* f = FOpenUTF8(path, "rb");
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

std::string LoadSave_FindFile(const char* name) {
  char path[kLoadSavePathSize];
  // Both tests are needed for reading, where a refused name gives 0 with an empty path; the save
  // lookup repeats the same pattern.
  if (LoadSave_ResolveSavePath(path, name) == 0 && path[0] != '\0' && LoadSave_FileExists(path)) return path;
  if (LoadSave_ResolveReadPath(path, name) == 0 && path[0] != '\0' && LoadSave_FileExists(path)) return path;
  return "";
}

bool FileExistsInReadArea(const char* name) {
  char path[kLoadSavePathSize];
  LoadSave_ResolveReadPath(path, name);
  return LoadSave_FileExists(path);
}

uint8_t* LoadSave_ReadFile(const char* path, int32_t* size) {
  FILE* f = FOpenUTF8(path, "rb");
  if (f == nullptr) return nullptr;
  setvbuf(f, nullptr, _IOFBF, kStreamBufferSize);
  long length = -1;
  if (fseek(f, 0, SEEK_END) == 0) length = ftell(f);
  // The size is handed on as a signed 32-bit count.
  if (length < 0 || length >= INT32_MAX || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return nullptr;
  }
  // One byte more than the file is allocated for the closing zero. The limit above keeps even
  // length + 1 within a signed 32-bit value.
  auto* data =
      static_cast<uint8_t*>(MemoryManager::CheckedAlloc(static_cast<uint64_t>(length) + 1, __FILE__, __LINE__, false));
  if (data == nullptr) {
    fclose(f);
    return nullptr;
  }
  const size_t got = length > 0 ? fread(data, 1, static_cast<size_t>(length), f) : 0;
  fclose(f);
  // The zero goes after the bytes actually read, and the size reports that number, so a short read
  // yields a shorter block instead of uninitialised bytes.
  data[got] = 0;
  if (size != nullptr) *size = static_cast<int32_t>(got);
  return data;
}

bool LoadSave_WriteFile(const char* name, const void* data, int32_t size) {
  char path[kLoadSavePathSize];
  LoadSave_ResolveSavePath(path, name);
  if (path[0] != '\0') CreateDirectoriesForPath(path);
  FILE* f = FOpenUTF8(path, "wb");
  if (f == nullptr) return false;
  if (data != nullptr && size > 0) fwrite(data, 1, static_cast<size_t>(size), f);
  fclose(f);
  return true;
}

bool LoadSave_DeleteFile(const char* name) {
  char path[kLoadSavePathSize];
  if (LoadSave_ResolveSavePath(path, name) != 0 || path[0] == '\0') return false;
  return host::fs::DeleteFile(path);
}

// The name is resolved on the calling thread, and the job gets its own copy of the path, so `name`
// need not outlive the call.
bool LoadSave_ReadFileAsync(const char* name, LoadSaveReadCallback callback, void* userData) {
  if (name == nullptr || callback == nullptr) return false;
  char path[kLoadSavePathSize];
  LoadSave_ResolveReadPath(path, name);
  auto* job = static_cast<AsyncReadJob*>(MemoryManager::Alloc(sizeof(AsyncReadJob), __FILE__, __LINE__, true));
  job->path = MemoryManager::StrDup(path);
  job->callback = callback;
  job->userData = userData;
  const bool submitted =
      g_pJobManager != nullptr && g_pJobManager->Submit(RunAsyncRead, job, -1, nullptr, 0, false) >= 0;
  // On false the callback will not run, so the caller still has to deal with its user data.
  if (!submitted) {
    MemoryManager::Free(job->path);
    MemoryManager::Free(job);
    return false;
  }
  return true;
}

FILE* FOpenUTF8(const char* path, const char* mode) { return host::fs::Open(path, mode); }
