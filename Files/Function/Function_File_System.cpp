/*
 * Answers script questions about files, folders and path texts, and changes the save area. A
 * script name is resolved to a save path and, where reading is allowed, a game path, and an empty
 * result means there is nothing to use there. Deleting, renaming, creating and destroying work on
 * the save path alone. A search collects its whole result into s_Find at once, and later calls
 * just step through that list until it is closed or another search replaces it. The file-name
 * builtins mostly cut up the text, but asking for the folder of a bare name looks the file up.
 */
#include "Files/Function/Function_File_System.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/Utf8.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_File_Tables.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Support_Stream.h"
#include "Files/Support/Support_Various.h"
#include "Host/Fs/Fs.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr size_t kMaxFoundName = 8191;
constexpr size_t kCopyChunk = 4096;

// The result list of the last search.
struct FileFindList {
  // Position of the name last handed out; 0 is the one the first call returned.
  int32_t index = 0;
  std::vector<std::string> names;
  bool active = false;
};
FileFindList s_Find;

struct Paths {
  char save[kLoadSavePathSize];
  char game[kLoadSavePathSize];
  // Resolves the name against both areas at once; neither path is checked for existence here.
  explicit Paths(const char* name) {
    LoadSave_ResolveSavePath(save, name);
    LoadSave_ResolveReadPath(game, name);
  }
};

// The empty-path test comes first, so an unusable path counts as missing without a file-system
// call.
bool Exists(const char* path) { return path[0] != '\0' && LoadSave_FileExists(path); }
bool IsFolder(const char* path) { return path[0] != '\0' && DirectoryExists(path); }

void SetText(RValue* result, const std::string& text) { SetRValueString(result, text.c_str()); }

// Takes a new engine text and frees it.
std::string Adopt(char* text) {
  std::string out = text != nullptr ? text : "";
  if (text != nullptr) MemoryManager::Free(text);
  return out;
}

uint32_t AttributesOf(const char* path, const char* name) {
  uint32_t bits = 0;
  if (DirectoryExists(path)) bits |= FILE_ATTR_DIRECTORY;
  if (host::fs::IsReadOnly(path)) bits |= FILE_ATTR_READONLY;
  // Hidden means a leading dot, so name must be the last path part alone. The system and archive
  // bits are not set here.
  if (name[0] == '.') bits |= FILE_ATTR_HIDDEN;
  return bits & FILE_ATTR_MASK;
}

bool Listed(uint32_t attributes, uint32_t mask) {
  // Folders are listed only when the mask asks for them. Plain files are all listed for mask 0 or
  // 16; any other mask needs a shared bit. Mask 17 thus lists folders and read-only files, while
  // mask 1 leaves out even a read-only folder.
  if ((attributes & FILE_ATTR_DIRECTORY) != 0) return (mask & FILE_ATTR_DIRECTORY) != 0;
  if ((mask & ~FILE_ATTR_DIRECTORY) == 0) return true;
  return (attributes & mask) != 0;
}

void AddUnique(std::string name) {
  if (name == "." || name == "..") return;
  // Cut before the duplicate check, so that the comparison is with names in the form they are
  // stored.
  if (name.size() > kMaxFoundName) name.resize(kMaxFoundName);
  // The first find wins; a file present in both areas appears once.
  if (std::find(s_Find.names.begin(), s_Find.names.end(), name) != s_Find.names.end()) return;
  s_Find.names.push_back(std::move(name));
}

// The wildcard search of one resolved pattern path: names in the pattern's
// folder matching its last part, letters of either case alike.
void Enumerate(const char* patternPath, uint32_t mask) {
  if (patternPath[0] == '\0') return;
  const std::string folder = Adopt(GetFilePathPart(patternPath, true));
  std::string pattern = patternPath + folder.size();
  // To fnmatch, "*.*" demands a dot and would miss names such as "readme"; here it stands for all
  // names.
  if (pattern == "*.*") pattern = "*";
  host::fs::DirectoryListing listing(folder.empty() ? "." : folder.c_str());
  if (!listing.IsOpen()) return;
  std::vector<std::string> names;
  host::fs::DirectoryListing::Entry entry;
  while (listing.Next(entry)) {
    // FNM_PERIOD is not given, so "*" matches names with a leading dot too.
    if (fnmatch(pattern.c_str(), entry.name.c_str(), FNM_CASEFOLD) == 0) names.push_back(entry.name);
  }
  // Sorting makes the order independent of the directory's own. It covers this folder only, so the
  // second search's names follow the first's.
  std::sort(names.begin(), names.end());
  for (std::string& name : names) {
    if (Listed(AttributesOf((folder + name).c_str(), name.c_str()), mask)) AddUnique(std::move(name));
  }
}

// The directory part of a bare name's file: the save area's when it is
// there, else the game folder's; empty when neither.
std::string FoundFolder(const char* name) {
  Paths p(name);
  if (Exists(p.save)) return Adopt(GetFilePathPart(p.save, false));
  if (Exists(p.game)) return Adopt(GetFilePathPart(p.game, false));
  return std::string();
}

}  // namespace

uint32_t GetScriptFileAttributes(const char* name) {
  Paths p(name);
  const char* path =
      Exists(p.save) || IsFolder(p.save) ? p.save : (Exists(p.game) || IsFolder(p.game) ? p.game : nullptr);
  if (path == nullptr) return 0;
  // Only the last part decides the hidden bit; a dot folder higher up does not hide the file.
  const char* base = Utf8FindLastOf(path, '\\', '/');
  return AttributesOf(path, base != nullptr ? base + 1 : path);
}

void FileFind_Close() {
  s_Find.names.clear();
  s_Find.names.shrink_to_fit();
  s_Find.index = 0;
  s_Find.active = false;
}

void F_FileExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Paths p(QVGS(args, 0));
  SetRValueReal(result, Exists(p.game) || Exists(p.save) ? 1 : 0);
}

void F_FileDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* name = QVGS(args, 0);
  char save[kLoadSavePathSize];
  LoadSave_ResolveSavePath(save, name);
  // A file that exists only in the game folder gives 0. The check uses the resolved path, while
  // the delete call takes the script name.
  SetRValueReal(result, Exists(save) && LoadSave_DeleteFile(name) ? 1 : 0);
}

void F_FileRename(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  char from[kLoadSavePathSize];
  char to[kLoadSavePathSize];
  LoadSave_ResolveSavePath(from, QVGS(args, 0));
  LoadSave_ResolveSavePath(to, QVGS(args, 1));
  // Both ends are save paths, so a file found only in the game folder cannot be renamed.
  // RenameFile signals success with 0.
  SetRValueReal(result, Exists(from) && to[0] != '\0' && RenameFile(from, to) == 0 ? 1 : 0);
}

void F_FileCopy(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Scripts get 0 for success and -1 for failure; -1 stands until the copy has finished.
  SetRValueReal(result, -1);
  const char* source = QVGS(args, 0);
  const char* destination = QVGS(args, 1);
  Paths from(source);
  // The save area's version is preferred when both areas have the file.
  const char* sourcePath = Exists(from.save) ? from.save : (Exists(from.game) ? from.game : nullptr);
  char to[kLoadSavePathSize];
  LoadSave_ResolveSavePath(to, destination);
  if (to[0] != '\0') CreateDirectoriesForPath(to);
  // Opening the destination empties it: a copy onto the source itself (by
  // another spelling or a link) leaves the bytes where they are.
  if (sourcePath != nullptr && to[0] != '\0' && (strcmp(sourcePath, to) == 0 || host::fs::SameFile(sourcePath, to))) {
    SetRValueReal(result, 0);
    return;
  }

  FILE* in = sourcePath != nullptr ? FOpenUTF8(sourcePath, "rb") : nullptr;
  uint8_t* whole = nullptr;
  int32_t wholeSize = 0;
  if (in == nullptr) {
    // Without a stream, the source is loaded whole through LoadSave_ReadFile from its game path.
    // From here on either in or whole is set, never both, and each exit has to release the one
    // that is.
    whole = from.game[0] != '\0' ? LoadSave_ReadFile(from.game, &wholeSize) : nullptr;
    if (whole == nullptr) {
      ErrorConsole->Output("Unable to open source file %s\n", source);
      return;
    }
  }
  FILE* out = to[0] != '\0' ? FOpenUTF8(to, "wb") : nullptr;
  if (out == nullptr) {
    ErrorConsole->Output("Unable to open destination file %s\n", destination);
    if (in != nullptr) fclose(in);
    if (whole != nullptr) MemoryManager::Free(whole);
    return;
  }
  // A stream is copied in pieces: 10000 bytes go as 4096, 4096 and 1808.
  if (in != nullptr) {
    uint8_t chunk[kCopyChunk];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) fwrite(chunk, 1, n, out);
    fclose(in);
  } else {
    // An empty source writes nothing, but opening the destination has already created it as an
    // empty file.
    if (wholeSize > 0) fwrite(whole, 1, static_cast<size_t>(wholeSize), out);
    MemoryManager::Free(whole);
  }
  fclose(out);
  SetRValueReal(result, 0);
}

void F_DirectoryExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Paths p(QVGS(args, 0));
  SetRValueReal(result, IsFolder(p.save) || IsFolder(p.game) ? 1 : 0);
}

void F_DirectoryCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0);
  char path[kLoadSavePathSize];
  LoadSave_ResolveSavePath(path, QVGS(args, 0));
  if (path[0] == '\0') return;
  if (DirectoryExists(path)) {
    SetRValueReal(result, 1);
    return;
  }
  const std::string parent = Adopt(GetFilePathPart(path, false));
  // The parents have to exist before the last folder can be made; if they cannot be created, the
  // result stays 0.
  if (!parent.empty() && !CreateDirectoryTree(parent.c_str())) return;
  // Checked again because making the parents may have produced the folder already. Unlike
  // RenameFile, CreateDirectoryUTF8 signals success with a nonzero value.
  if (DirectoryExists(path) || CreateDirectoryUTF8(path) != 0) {
    SetRValueReal(result, 1);
    return;
  }
  ErrorConsole->Output("Error creating directory %s (error code %u)\n", path, host::fs::LastError());
}

void F_DirectoryDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  char path[kLoadSavePathSize];
  LoadSave_ResolveSavePath(path, QVGS(args, 0));
  if (path[0] == '\0') return;
  // "." or "" would name the whole save area: the areas themselves stay.
  if (LoadSave_IsAreaRoot(path)) {
    ErrorConsole->Output("directory_destroy :: refusing to delete %s\n", path);
    return;
  }
  DestroyDirectory(path);
}

void F_FileFindFirst(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueString(result, "");
  // The previous search ends even when the new one finds nothing.
  FileFind_Close();
  Paths p(QVGS(args, 0));
  const uint32_t mask = QVGU32(args, 1);
  // The save area goes first, so its names lead the list and win over duplicates from the game
  // folder.
  Enumerate(p.save, mask);
  Enumerate(p.game, mask);
  if (s_Find.names.empty()) return;
  s_Find.active = true;
  SetText(result, s_Find.names[0]);
}

void F_FileFindNext(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueString(result, "");
  if (!s_Find.active) return;
  // With two names, the first call gives index 0, the next call 1, and later calls pass the end
  // and return "" while the search stays active.
  ++s_Find.index;
  if (s_Find.index < static_cast<int32_t>(s_Find.names.size())) SetText(result, s_Find.names[size_t(s_Find.index)]);
}

void F_FileFindClose(RValue*, CInstance*, CInstance*, int32_t, RValue*) { FileFind_Close(); }

void F_FileAttributes(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const uint32_t bits = GetScriptFileAttributes(QVGS(args, 0));
  SetRValueReal(result, bits & QVGU32(args, 1));
}

void F_FilenameName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* path = QVGS(args, 0);
  const char* separator = Utf8FindLastOf(path, '\\', '/');
  // "a/b.txt" gives "b.txt", and a path ending in a separator gives "".
  SetRValueString(result, separator != nullptr ? separator + 1 : path);
}

void F_FilenamePath(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* path = QVGS(args, 0);
  if (path[0] == '\0') {
    SetRValueString(result, "");
    return;
  }
  std::string part = Adopt(GetFilePathPart(path, true));
  // A bare name has no folder in its text, so the folder where the file is found is used, if there
  // is one.
  if (part.empty()) part = FoundFolder(path);
  // A non-empty result ends in a separator, so a script can append a name directly.
  if (!part.empty() && !host::fs::IsSeparator(part.back())) part.push_back('\\');
  SetText(result, part);
}

void F_FilenameDir(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* path = QVGS(args, 0);
  std::string part = Adopt(GetFilePathPart(path, false));
  if (part.empty() && path[0] != '\0') part = FoundFolder(path);
  // One trailing separator is dropped, but a result of a single character, such as the root "/",
  // is kept.
  if (part.size() > 1 && host::fs::IsSeparator(part.back())) part.pop_back();
  SetText(result, part);
}

void F_FilenameDrive(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* path = QVGS(args, 0);
  // The second character is read only once the first is known not to be the end of the text.
  // "C:\x" gives "C:".
  if (path[0] != '\0' && path[1] == ':') {
    SetText(result, std::string(path, 2));
  } else {
    SetRValueString(result, "");
  }
}

void F_FilenameExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* path = QVGS(args, 0);
  const char* dot = Utf8FindLastOf(path, '.', '.');
  // The dot is part of the result: "a.tar.gz" gives ".gz".
  SetRValueString(result, dot != nullptr ? dot : "");
}

void F_FilenameChangeExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const std::string path = QVGS(args, 0);
  const char* extension = QVGS(args, 1);
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos) {
    // Everything from the last dot on is replaced: "a.txt" with ".bak" becomes "a.bak", and an
    // empty extension leaves "a".
    SetText(result, path.substr(0, dot) + extension);
  } else if (extension[0] == '\0' || extension[0] == '.') {
    SetText(result, path + extension);
  } else {
    // The dot is supplied when neither text has one: "save" with "dat" becomes "save.dat".
    SetText(result, path + "." + extension);
  }
}

void F_EnvironmentGetVariable(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  char* value = GetEnvironmentVariableUTF8(QVGS(args, 0));
  // A variable that is not set reads as the empty string.
  SetRValueString(result, value != nullptr ? value : "");
  if (value != nullptr) MemoryManager::Free(value);
}
