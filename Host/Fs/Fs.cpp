/*
 * Wraps the POSIX file calls so that callers may pass either slash and get system error numbers
 * back. Calls that report errors turn backslashes around with Slashed, make the system call and
 * hand a failing errno to Fail, which stores its translation for LastError on the same thread.
 * Path building is text work on its own route: FullPath puts the current directory in front
 * through CombinePath, which ends in NormalisePath. The plain yes-or-no queries leave LastError
 * alone.
 */
#include "Host/Fs/Fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host::fs {

namespace {

// One value per thread, so a failure elsewhere cannot overwrite it. Success does not clear it:
// read it only after a failed call.
thread_local uint32_t t_LastError = 0;

uint32_t Fail(int error) {
  t_LastError = ErrorFromErrno(error);
  return t_LastError;
}

std::string WithTrailingSeparator(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

// An empty variable counts as unset. With HOME=/home/me and ".config" the fallback is
// "/home/me/.config/"; with no HOME it starts at the root and gives "/.config/".
std::string EnvFolder(const char* variable, const char* homeRelative) {
  const char* value = getenv(variable);
  if (value != nullptr && value[0] != '\0') return WithTrailingSeparator(NormalisePath(value));
  const char* home = getenv("HOME");
  std::string path = (home != nullptr && home[0] != '\0') ? NormalisePath(home) : std::string("/");
  return WithTrailingSeparator(CombinePath(path, homeRelative));
}

// Only the separators change here: "." and ".." stay for the kernel to resolve, links included,
// where NormalisePath would work them out from the text.
std::string Slashed(const char* path) {
  std::string s(path);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

// Copies a file to a name that must not exist yet, then removes the source.
uint32_t CopyThenDelete(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(errno);
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno != 0 ? errno : EISDIR;
    close(in);
    return Fail(error);
  }
  // O_EXCL makes the open fail when the name exists, which keeps RenameNoReplace's promise on this
  // route too. The mode bits are the source's, less the umask.
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    const int error = errno;
    close(in);
    return Fail(error);
  }
  std::vector<char> buffer(65536);
  int error = 0;
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    // write may take fewer bytes than asked, so it goes on from done until the chunk is out.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      done += w;
    }
    if (error != 0) break;
  }
  close(in);
  // close can report a write error held back until now, so it is checked before the source is
  // removed; an earlier error is kept.
  if (close(out) != 0 && error == 0) error = errno;
  if (error != 0) {
    unlink(to.c_str());
    return Fail(error);
  }
  if (unlink(from.c_str()) != 0) return Fail(errno);
  return 0;
}

}  // namespace

uint32_t ErrorFromErrno(int error) {
  switch (error) {
    case 0: return 0;
    case EEXIST: return kErrorAlreadyExists;
    case ENOENT:
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY: return kErrorAccessDenied;
    case EROFS: return kErrorWriteProtect;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case ENAMETOOLONG: return kErrorNameTooLong;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    default: return kErrorGeneric;
  }
}

uint32_t LastError() { return t_LastError; }

std::string NormalisePath(std::string_view path) {
  const bool absolute = IsAbsolute(path);
  const bool trailing = !path.empty() && IsSeparator(path.back());
  std::vector<std::string_view> segments;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > i) {
      std::string_view segment = path.substr(i, end - i);
      if (segment == ".") {
        // dropped
      } else if (segment == "..") {
        // A ".." kept at the front cannot be popped: "a/../../b" pops a, keeps the second ".." and
        // gives "../b". Under a root it is dropped, so "/../b" gives "/b".
        if (!segments.empty() && segments.back() != "..") {
          segments.pop_back();
        } else if (!absolute) {
          segments.push_back(segment);
        }
      } else {
        segments.push_back(segment);
      }
    }
    i = end;
  }
  std::string out;
  out.reserve(path.size() + 1);
  if (absolute) out.push_back('/');
  for (size_t s = 0; s < segments.size(); ++s) {
    if (s > 0) out.push_back('/');
    out.append(segments[s]);
  }
  if (trailing && !segments.empty()) out.push_back('/');
  // A relative path that cancels out, such as "a/..", becomes "." and not an empty string, which
  // would name nothing.
  if (out.empty() && !path.empty() && !absolute) out = ".";
  return out;
}

bool IsAbsolute(std::string_view path) { return !path.empty() && IsSeparator(path[0]); }

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    // ERANGE means the buffer was too short. It doubles from 4,096 bytes and the last try is at 2
    // MiB; any other error gives up at once.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string FullPath(std::string_view name) {
  if (IsAbsolute(name)) return NormalisePath(name);
  return CombinePath(CurrentDirectory(), name);
}

// For example, "/srv/data" and "../logs" join to "/srv/data/../logs" and come out as "/srv/logs".
std::string CombinePath(std::string_view base, std::string_view name) {
  if (IsAbsolute(name) || base.empty()) return NormalisePath(name);
  std::string joined(base);
  if (!IsSeparator(joined.back()) && !name.empty()) joined.push_back('/');
  joined.append(name);
  return NormalisePath(joined);
}

std::string LocalAppDataFolder() { return EnvFolder("XDG_DATA_HOME", ".local/share"); }
std::string RoamingAppDataFolder() { return EnvFolder("XDG_CONFIG_HOME", ".config"); }

std::string TempFolder() {
  const char* value = getenv("TMPDIR");
  if (value != nullptr && value[0] != '\0') return WithTrailingSeparator(NormalisePath(value));
  return "/tmp/";
}

std::string ProgramPath() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::string();
  // readlink writes no terminator, so its count sets the length.
  return std::string(buffer.data(), static_cast<size_t>(n));
}

FILE* Open(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr || path[0] == '\0') {
    t_LastError = kErrorFileNotFound;
    return nullptr;
  }
  FILE* f = fopen(Slashed(path).c_str(), mode);
  if (f == nullptr) {
    Fail(errno);
    return nullptr;
  }
  // fopen opens folders for reading; the platform's file functions do not.
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(f);
    t_LastError = kErrorAccessDenied;
    return nullptr;
  }
  return f;
}

uint32_t CreateDirectory(const char* path) {
  if (path == nullptr || path[0] == '\0') return Fail(ENOENT);
  if (mkdir(Slashed(path).c_str(), 0777) != 0) return Fail(errno);
  return 0;
}

bool IsDirectory(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  struct stat st;
  return stat(Slashed(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t RenameNoReplace(const char* from, const char* to) {
  if (from == nullptr || to == nullptr || from[0] == '\0' || to[0] == '\0') return Fail(ENOENT);
  const std::string a = Slashed(from);
  const std::string b = Slashed(to);
  // The kernel checks and renames in one step, so no other process can create the target in
  // between.
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  // A rename cannot cross file systems, so the contents are copied.
  if (error == EXDEV) return CopyThenDelete(a, b);
  if (error == EINVAL || error == ENOSYS) {
    // File systems without the no-replace flag: a hard link fails on an
    // existing name just the same.
    if (link(a.c_str(), b.c_str()) == 0) {
      if (unlink(a.c_str()) != 0) return Fail(errno);
      return 0;
    }
    if (errno == EXDEV) return CopyThenDelete(a, b);
    return Fail(errno);
  }
  return Fail(error);
}

bool DeleteFile(const char* path) {
  if (path == nullptr) return false;
  if (unlink(Slashed(path).c_str()) != 0) {
    Fail(errno);
    return false;
  }
  return true;
}

bool RemoveDirectory(const char* path) {
  if (path == nullptr) return false;
  if (rmdir(Slashed(path).c_str()) != 0) {
    Fail(errno);
    return false;
  }
  return true;
}

bool SameFile(const char* a, const char* b) {
  struct stat first, second;
  if (a == nullptr || b == nullptr || stat(Slashed(a).c_str(), &first) != 0 || stat(Slashed(b).c_str(), &second) != 0)
    return false;
  // Inode numbers are unique only within one file system, so the device must match as well.
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsReadOnly(const char* path) {
  struct stat st;
  if (path == nullptr || lstat(Slashed(path).c_str(), &st) != 0) return false;
  // lstat looks at the link itself, whose mode bits say nothing about its target, so a link never
  // counts as read-only.
  return !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

bool MakeWritable(const char* path) {
  if (path == nullptr) return false;
  struct stat st;
  const std::string p = Slashed(path);
  if (lstat(p.c_str(), &st) != 0) return false;
  // chmod would follow the link and change the file it points to, so a link is left alone and
  // reported as done.
  if (S_ISLNK(st.st_mode)) return true;
  return chmod(p.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

DirectoryListing::DirectoryListing(const char* path) {
  if (path == nullptr || path[0] == '\0') return;
  m_Path = Slashed(path);
  m_Dir = opendir(m_Path.c_str());
  if (m_Dir == nullptr) Fail(errno);
  // Next appends entry names straight to this, so it must end in a slash.
  if (!m_Path.empty() && m_Path.back() != '/') m_Path.push_back('/');
}

DirectoryListing::~DirectoryListing() {
  if (m_Dir != nullptr) closedir(static_cast<DIR*>(m_Dir));
}

bool DirectoryListing::Next(Entry& entry) {
  if (m_Dir == nullptr || m_Failed) return false;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared first, tells them
    // apart.
    errno = 0;
    dirent* d = readdir(static_cast<DIR*>(m_Dir));
    if (d == nullptr) {
      if (errno != 0) {
        Fail(errno);
        m_Failed = true;
      }
      return false;
    }
    if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
    entry.name = d->d_name;
    struct stat st;
    const std::string full = m_Path + entry.name;
    // An entry that lstat cannot read is reported as a file.
    entry.isDirectory = lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return true;
  }
}

// The pointer belongs to the environment, and a later change to the variable may invalidate it.
const char* GetEnv(const char* name) {
  if (name == nullptr) return nullptr;
  return getenv(name);
}

}  // namespace host::fs
