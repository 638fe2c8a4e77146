/*
 * Opens addresses and local files from script through the system's opener. UrlOpen sorts the text
 * into a file name or an address: a name is looked up with LoadSave_FindFile and turned into a
 * file address, while an address is checked for refused schemes. Both then pass through OpenURL,
 * which normalises the slashes, calls the host and returns 0 or 1 as the script's result.
 */
#include "Files/Function/Function_Url.h"

#include <strings.h>

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Host/Shell/Url.h"

namespace {

constexpr size_t kPathCapacity = 1017;  // "file:/", the path and a terminator fit the address

void WallpaperCheck(const char* name) {
  if (LiveWallpaperMode) QVError("Error :: %s invalid in a Live Wallpaper\n", name);
}

void UrlOpen(RValue* result, int32_t argc, RValue* args) {
  SetRValueReal(result, 0.0);
  if (argc != 1) {
    QVError("Illegal argument count");
    return;
  }
  if (GetRValueKind(&args[0]) != VALUE_STRING) {
    QVError("Illegal argument type");
    return;
  }
  const char* text = QVGS(args, 0);
  if (text == nullptr) text = "";
  // A colon in second place is a drive letter, as in "C:\docs\a.txt", so such text is treated as a
  // file name, like text with no colon.
  const char* colon = strchr(text, ':');
  if (colon == nullptr || colon == text + 1) {
    std::string path = LoadSave_FindFile(text);
    if (path.empty()) {
      QVError(
          "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
          "file.");
      return;
    }
    if (path.size() > kPathCapacity - 1) path.resize(kPathCapacity - 1);
    // A POSIX path begins with its own slash, so "file:/" and the path give
    // "file://x/..." where "x" would read as a host: a third slash keeps the
    // whole path a path.
    std::string url = path[0] == '/' ? "file://" + path : "file:/" + path;
    SetRValueReal(result, OpenURL(url.c_str()));
    return;
  }
  // The refusal covers addresses written by the script, whatever their letter case. File addresses
  // built above from a found file go straight to OpenURL and do not meet this test.
  if (strncasecmp(text, "file:/", 6) == 0 || strncasecmp(text, "javascript:", 11) == 0) {
    QVError("Requested URI protocol is not supported.");
    return;
  }
  SetRValueReal(result, OpenURL(text));
}

void F_UrlOpen(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  WallpaperCheck("url_open");
  UrlOpen(result, argc, args);
}
void F_UrlOpenExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  WallpaperCheck("url_open_ext");
  WallpaperCheck("url_open");
  // Extra arguments are ignored: passing 1 satisfies the exact count UrlOpen asks for, while 0
  // still reports the missing argument.
  UrlOpen(result, argc > 0 ? 1 : 0, args);
}
void F_UrlOpenFull(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  WallpaperCheck("url_open_full");
  WallpaperCheck("url_open");
  UrlOpen(result, argc > 0 ? 1 : 0, args);
}
void F_UrlGetDomain(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  CreateRValueString(result, "localhost");
}

}  // namespace

std::string Url_Normalise(const char* url) {
  std::string s = url != nullptr ? url : "";
  for (char& c : s)
    if (c == '\\') c = '/';
  // A file address with an empty host ("file:///x") keeps its three slashes:
  // two would make the path's first folder the host.
  size_t at = s.find("//", strncasecmp(s.c_str(), "file:///", 8) == 0 ? 7 : 0);
  while (at != std::string::npos) {
    if (at == 0 || s[at - 1] != ':') {
      s.erase(at, 1);
      at = s.find("//", at);
    } else {
      at = s.find("//", at + 1);
    }
  }
  return s;
}

double OpenURL(const char* url) {
  const std::string address = Url_Normalise(url);
  if (!host::shell::OpenUrl(address.c_str())) {
    ErrorConsole->Output("OpenURL: ShellExecute failed\n");
    return 1.0;
  }
  return 0.0;
}

void Url_RegisterFunctions() {
  static const FunctionEntry kFunctions[] = {
      {"url_open", F_UrlOpen, 1},
      {"url_open_ext", F_UrlOpenExt, 2},
      {"url_open_full", F_UrlOpenFull, 3},
      {"url_get_domain", F_UrlGetDomain, 1},
  };
  Function_AddTable(kFunctions);
}
