#pragma once
// Files, paths, folders and the environment. Paths are UTF-8; both "\" and
// "/" are accepted as separators and "/" is what comes out. Path work is
// lexical: nothing here follows links to decide what ".." means.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace host::fs {

// System error numbers as the runner's messages print them.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorWriteProtect = 19;
constexpr uint32_t kErrorGeneric = 31;
constexpr uint32_t kErrorDiskFull = 112;
constexpr uint32_t kErrorNameTooLong = 206;
constexpr uint32_t kErrorAlreadyExists = 183;
constexpr uint32_t kErrorDirNotEmpty = 145;

// The system error number for an errno value.
uint32_t ErrorFromErrno(int error);

inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Every separator becomes "/", runs of separators fold into one, "."
// segments go, and ".." takes away the segment before it (never climbing
// above the root of an absolute path; kept at the front of a relative one).
// A trailing separator stays.
std::string NormalisePath(std::string_view path);

// Begins with a separator.
bool IsAbsolute(std::string_view path);

// The process's current directory, without a trailing separator (except for
// the root itself); empty when the system cannot tell.
std::string CurrentDirectory();

// The full path of a name: relative names are taken from the current
// directory; the result is normalised.
std::string FullPath(std::string_view name);

// An absolute name replaces `base`; a relative one is appended to it (with a
// separator between). The result is normalised.
std::string CombinePath(std::string_view base, std::string_view name);

// User folders, each ending in "/": local application data ($XDG_DATA_HOME,
// else ~/.local/share), roaming application data ($XDG_CONFIG_HOME, else
// ~/.config) and the temporary folder ($TMPDIR, else /tmp).
std::string LocalAppDataFolder();
std::string RoamingAppDataFolder();
std::string TempFolder();

// The running executable's full path; empty when unknown.
std::string ProgramPath();

// fopen with "\" read as "/". Null on failure.
FILE* Open(const char* path, const char* mode);

// Creates one folder (not its parents). 0 on success, else the system error
// number (kErrorAlreadyExists when something of that name exists).
uint32_t CreateDirectory(const char* path);
bool IsDirectory(const char* path);
// The error number of the last failed call on this thread.
uint32_t LastError();

// Renames a file, moving it to another volume by copying when needed. Fails
// when `to` already exists. 0 on success, else the system error number.
uint32_t RenameNoReplace(const char* from, const char* to);

// Both names exist and are one file (links followed).
bool SameFile(const char* a, const char* b);

bool DeleteFile(const char* path);
bool RemoveDirectory(const char* path);
// The owner may not write to the file.
bool IsReadOnly(const char* path);
bool MakeWritable(const char* path);

// Walks the names in one folder (without "." and ".."). Symbolic links are
// reported as files, never as the folders they point to.
class DirectoryListing {
 public:
  struct Entry {
    std::string name;
    bool isDirectory = false;
  };

  explicit DirectoryListing(const char* path);
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  // The listing could start.
  bool IsOpen() const { return m_Dir != nullptr; }
  // The next entry; false at the end or on an error (then Failed()).
  bool Next(Entry& entry);
  bool Failed() const { return m_Failed; }

 private:
  void* m_Dir = nullptr;
  std::string m_Path;
  bool m_Failed = false;
};

// The variable's value, or null when it is not set.
const char* GetEnv(const char* name);

}  // namespace host::fs
