/*
 * Keeps the runner's path and name texts as heap copies in private slots, with getters that fill
 * an empty slot on first use. The setters swap a slot's text through one helper, and the two
 * public text pointers follow their slots but read as an empty string when a slot is null. The
 * save area is built from the project name, so the name has to be set before the save area is
 * first asked for. A later name does not change a path already kept.
 */
#include "Files/Run/Run_Folders.h"

#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Services.h"
#include "Host/Fs/Fs.h"
#include "Platform/MemoryManager.h"

const char* g_WorkingDirectory = "";
const char* g_GameProjectName = "";

namespace {

// The support code's folders are named after the project; it sits below the shell.
[[maybe_unused]] const bool g_ProjectNameInstalled =
    (g_SupportServices.projectName = [] { return g_GameProjectName; }, true);

char* s_GameDirectory = nullptr;
char* s_SavePrePend = nullptr;
char* s_ProgramPath = nullptr;
char* s_WorkingDirectory = nullptr;
char* s_ProjectName = nullptr;

void Replace(char*& slot, const char* text) {
  char* old = slot;
  // Copying before freeing lets a caller pass the slot's own current text. Pointers handed out
  // earlier die with the old text.
  slot = MemoryManager::StrDup(text);
  if (old != nullptr) MemoryManager::Free(old);
}

std::string Folder(std::string path) {
  // An empty path stays empty, since adding the separator would turn it into the root folder.
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path;
}

}  // namespace

const char* GetGameDirectory() {
  if (s_GameDirectory == nullptr) {
    std::string folder;
    const std::string package = g_GameFilePath != nullptr ? g_GameFilePath : "";
    const size_t cut = package.find_last_of("/\\");
    if (cut != std::string::npos) {
      // Keeping the separator makes "/game.x" give "/" rather than an empty path.
      folder = host::fs::FullPath(package.substr(0, cut + 1));
    } else {
      folder = host::fs::CurrentDirectory();
    }
    s_GameDirectory = MemoryManager::StrDup(Folder(folder).c_str());
  }
  return s_GameDirectory;
}

void SetGameDirectory(const char* folder) {
  Replace(s_GameDirectory, folder != nullptr ? Folder(host::fs::NormalisePath(folder)).c_str() : nullptr);
}

const char* GetProgramPath() {
  if (s_ProgramPath == nullptr) s_ProgramPath = MemoryManager::StrDup(host::fs::ProgramPath().c_str());
  return s_ProgramPath;
}

const char* GetSavePrePend() {
  if (s_SavePrePend == nullptr) {
    const char* name = g_GameProjectName[0] != '\0' ? g_GameProjectName : "Kovra";
    s_SavePrePend = MemoryManager::StrDup(Folder(host::fs::LocalAppDataFolder() + name).c_str());
    DebugConsole->Output("SavePrePend = %s\n", s_SavePrePend);
  }
  return s_SavePrePend;
}

void SetSavePrePend(const char* folder) {
  Replace(s_SavePrePend, folder != nullptr ? Folder(host::fs::NormalisePath(folder)).c_str() : nullptr);
}

void SetWorkingDirectory(const char* folder) {
  Replace(s_WorkingDirectory, folder);
  g_WorkingDirectory = s_WorkingDirectory != nullptr ? s_WorkingDirectory : "";
}

void SetGameProjectName(const char* name) {
  Replace(s_ProjectName, name);
  // Never null, because GetSavePrePend reads its first character unchecked.
  g_GameProjectName = s_ProjectName != nullptr ? s_ProjectName : "";
}

void FreeRunnerFolders() {
  Replace(s_GameDirectory, nullptr);
  Replace(s_SavePrePend, nullptr);
  Replace(s_ProgramPath, nullptr);
  SetWorkingDirectory(nullptr);
  SetGameProjectName(nullptr);
}
