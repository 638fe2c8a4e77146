#pragma once
// The folders the runner shell settles for a run, each a UTF-8 text ending in
// a separator (except the program path): the game folder (where reads go),
// the save area (where writes go), the working directory (the package's
// folder as working_directory shows it) and the runner's own path.
//
// The game folder and the save area are computed on first use and kept; the
// shell may set them before that (the "-dir" folder, a package opened from
// elsewhere). Setting null forgets the text, so the next use computes it
// again. Texts are copied into the engine allocator.

// The folder of the game package (g_GameFilePath); the current directory
// when no package path is known.
const char* GetGameDirectory();
void SetGameDirectory(const char* folder);

// The runner executable's full path.
const char* GetProgramPath();

// The save area: the local application-data folder plus the game's project
// name ("Kovra" while it is empty). Logged as "SavePrePend = %s\n" on the
// debug console when computed.
const char* GetSavePrePend();
void SetSavePrePend(const char* folder);

// "" until the package has been opened.
extern const char* g_WorkingDirectory;
void SetWorkingDirectory(const char* folder);

// The game's project name from the package; "" until a package is read.
extern const char* g_GameProjectName;
void SetGameProjectName(const char* name);

// Frees every text above (shutdown; tests).
void FreeRunnerFolders();
