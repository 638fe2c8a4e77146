/*
 * Wraps the host file system, environment and timer for the engine, and keeps the paths of two run
 * folders in global buffers. Both folders start from the system's temporary path and the project
 * name, and are opened to the sandbox through a hook that may be null. Tree creation and deletion
 * recurse over paths, and creation takes each parent from GetFilePathPart.
 */
#include "Files/Support/Support_Various.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Support/Support_Services.h"
#include "Files/Support/Support_Stream.h"
#include "Host/Clock/WaitableTimer.h"
#include "Host/Fs/Fs.h"
#include "Platform/MemoryManager.h"

char g_TempDirectory[kFolderTextSize] = {};
bool g_TempDirectoryMade = false;
char g_CacheDirectory[kFolderTextSize] = {};
bool g_CacheDirectoryMade = false;
SupportServices g_SupportServices;

namespace {

// The temporary path as the system's query gives it, into 261 bytes.
constexpr size_t kTempPathSize = 261;
// Folders tried when the one named by this second (and the next ones) exist.
constexpr int kTempDirectoryTries = 1000;
constexpr int64_t kMaxSleepMicros = 3000000;

char* NewText(const char* text, size_t length) {
  auto* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

bool QueryTempPath(std::string& path, const char* what) {
  path = host::fs::TempFolder();
  if (path.empty()) {
    ErrorConsole->Output("Unable to create %s - GetTempPath() failed with error %u\n", what,
                         host::fs::kErrorPathNotFound);
    return false;
  }
  if (path.size() + 1 > kTempPathSize) {
    ErrorConsole->Output("Unable to create %s - buffer too short for GetTempPath() path\n", what);
    return false;
  }
  return true;
}

void OpenToSandbox(const char* folder) {
  if (g_SupportServices.openToSandbox != nullptr) g_SupportServices.openToSandbox(folder);
}

// A missing hook and a null name both become "", so callers need to test for an empty text only.
const char* ProjectName() {
  const char* name = g_SupportServices.projectName != nullptr ? g_SupportServices.projectName() : nullptr;
  return name != nullptr ? name : "";
}

}  // namespace

void CreateTempDirectory() {
  std::string temp;
  if (!QueryTempPath(temp, "temporary directory")) return;
  const char* project = ProjectName();
  const char* name = project[0] != '\0' ? project : "Kovra";
  long long number = static_cast<long long>(time(nullptr));
  char path[kFolderTextSize];
  // Taking the next number on a clash means the run gets a folder that this call created itself.
  // If "Game.1700000000/" exists, "Game.1700000001/" is tried next.
  for (int attempt = 0;; ++attempt, ++number) {
    const int n = snprintf(path, sizeof(path), "%s%s.%lld/", temp.c_str(), name, number);
    // snprintf returns the length it needed, so a value of sizeof(path) or more means the path was
    // cut and must not be created.
    if (n < 0 || n >= static_cast<int>(sizeof(path))) {
      ErrorConsole->Output("Unable to create temporary directory %s (%u)\n", path, host::fs::kErrorNameTooLong);
      return;
    }
    const uint32_t error = host::fs::CreateDirectory(path);
    if (error == 0) break;
    // Other errors end the search at once, since a new number would not cure them.
    if (error != host::fs::kErrorAlreadyExists || attempt + 1 >= kTempDirectoryTries) {
      ErrorConsole->Output("Unable to create temporary directory %s (%u)\n", path, error);
      return;
    }
  }
  memcpy(g_TempDirectory, path, strlen(path) + 1);
  g_TempDirectoryMade = true;
  OpenToSandbox(g_TempDirectory);
}

// Failures are not remembered, so a call made before the project name is known can succeed later.
// The result points at the global buffer: the caller must not free it, and ResetRunFolders empties
// it in place.
const char* GetCacheDirectory() {
  if (g_CacheDirectoryMade) return g_CacheDirectory;
  const char* project = ProjectName();
  if (project[0] == '\0') return nullptr;
  std::string temp;
  if (!QueryTempPath(temp, "cache directory")) return nullptr;
  char path[kFolderTextSize];
  const int n = snprintf(path, sizeof(path), "%s%s/", temp.c_str(), project);
  if (n < 0 || n >= static_cast<int>(sizeof(path))) {
    ErrorConsole->Output("Unable to create cache directory %s (%u)\n", path, host::fs::kErrorNameTooLong);
    return nullptr;
  }
  const uint32_t error = host::fs::CreateDirectory(path);
  // Only an existing folder counts: a file of that name is no cache.
  if (error != 0 && !(error == host::fs::kErrorAlreadyExists && host::fs::IsDirectory(path))) {
    ErrorConsole->Output("Unable to create cache directory %s (%u)\n", path, error);
    return nullptr;
  }
  memcpy(g_CacheDirectory, path, static_cast<size_t>(n) + 1);
  OpenToSandbox(g_CacheDirectory);
  g_CacheDirectoryMade = true;
  return g_CacheDirectory;
}

void ResetRunFolders() {
  g_TempDirectory[0] = '\0';
  g_TempDirectoryMade = false;
  g_CacheDirectory[0] = '\0';
  g_CacheDirectoryMade = false;
}

bool DirectoryExists(const char* path) { return host::fs::IsDirectory(path); }

int32_t CreateDirectoryUTF8(const char* path) { return host::fs::CreateDirectory(path) == 0 ? 1 : 0; }

// Works from the top down through recursion: "a/b/c" first needs "a/b", which needs "a", whose
// parent is "" and counts as made.
bool CreateDirectoryTree(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  if (DirectoryExists(path)) return true;
  char* parent = GetFilePathPart(path, false);
  const bool parentMade = parent[0] == '\0' || CreateDirectoryTree(parent);
  MemoryManager::Free(parent);
  if (!parentMade) return false;
  // Looked up again because a path with a trailing separator may exist by now: the parent of
  // "a/b/" is "a/b", the same folder.
  if (!DirectoryExists(path)) {
    const uint32_t error = host::fs::CreateDirectory(path);
    // An error is forgiven if the folder is there after all, for instance because another process
    // made it in between.
    if (error != 0 && !DirectoryExists(path)) {
      ErrorConsole->Output("Error creating directory %s (error code %u)\n", path, error);
      return false;
    }
  }
  return true;
}

// The last part is taken as a file name: "save/a/b.txt" makes "save" and "save/a".
void CreateDirectoriesForPath(const char* path) {
  if (path == nullptr) return;
  char* folder = GetFilePathPart(path, false);
  if (folder[0] != '\0') CreateDirectoryTree(folder);
  MemoryManager::Free(folder);
}

// Deletes depth first, since a folder has to be empty before it can be removed. The first failure
// stops the work, and what was deleted until then stays deleted.
int32_t DeleteDirectoryTreeW(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  std::string folder(path);
  {
    // The inner block destroys the listing before RemoveDirectory runs on the same folder.
    host::fs::DirectoryListing listing(path);
    if (!listing.IsOpen()) return 0;
    if (!host::fs::IsSeparator(folder.back())) folder.push_back('/');
    host::fs::DirectoryListing::Entry entry;
    while (listing.Next(entry)) {
      const std::string child = folder + entry.name;
      if (entry.isDirectory) {
        if (DeleteDirectoryTreeW(child.c_str()) == 0) return 0;
      } else {
        if (host::fs::IsReadOnly(child.c_str())) host::fs::MakeWritable(child.c_str());
        if (!host::fs::DeleteFile(child.c_str())) return 0;
      }
    }
    // Next also ends the loop on an error, so an incomplete listing has to be told apart from a
    // finished one.
    if (listing.Failed()) return 0;
  }
  return host::fs::RemoveDirectory(path) ? 1 : 0;
}

void DestroyDirectory(const char* path) {
  if (path == nullptr) return;
  DeleteDirectoryTreeW(path);
}

int32_t RenameFile(const char* oldPath, const char* newPath) {
  return host::fs::RenameNoReplace(oldPath, newPath) == 0 ? 0 : -1;
}

// "a.tar.gz" gives ".gz". A null name or one without a dot still gives a new empty text that has
// to be freed.
char* GetFileExtension(const char* name) {
  const char* dot = name != nullptr ? strrchr(name, '.') : nullptr;
  if (dot == nullptr) return NewText("", 0);
  return NewText(dot, strlen(dot));
}

char* GetCurrentDirectoryUTF8() {
  const std::string current = host::fs::CurrentDirectory();
  return NewText(current.c_str(), current.size());
}

char* GetEnvironmentVariableUTF8(const char* name) {
  const char* value = host::fs::GetEnv(name);
  if (value == nullptr) return nullptr;
  return NewText(value, strlen(value));
}

void Timing_Sleep(int64_t microseconds, bool precise) {
  if (microseconds <= 0) return;
  if (microseconds > kMaxSleepMicros) microseconds = kMaxSleepMicros;
  host::WaitableTimer& timer = host::ThreadTimer();
  if (!precise) {
    timer.Set(-microseconds * 10);
    timer.Wait();
    return;
  }
  const int64_t start = Timing_GetTime();
  // Whole milliseconds go to the timer and the rest is spun. With a margin of 2, 16667
  // microseconds wait 14 ms and spin about 2.7 ms. A late wake-up shortens the spin, as start was
  // taken before the wait.
  int64_t ms = (microseconds - static_cast<int64_t>(SleepMargin) * 1000) / 1000;
  if (ms < 0) ms = 0;
  if (ms > 0) {
    timer.Set(-ms * 10000);
    timer.Wait();
  }
  for (;;) {
    const int64_t now = Timing_GetTime();
    // A clock that jumps back ends the sleep instead of prolonging the spin.
    if (now < start || now - start >= microseconds) break;
  }
}
