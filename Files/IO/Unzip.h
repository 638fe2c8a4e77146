#pragma once
// Extracting ZIP archives into the save area, at once or in the background.
#include <cstdint>

// The path formed for an archive entry may be extracted: it lies inside the
// folder (case-insensitive), has no ".." step, with "/" or "\" as separator,
// and names something in the folder (not only "." steps, not ending in one).
bool Unzip_IsSafeEntryPath(const char* path, const char* folder);

// Extracts every entry of the archive at path into the save-area folder;
// the number of entries in the archive (skipped ones included), or 0 when
// it cannot be opened.
int32_t UnzipToFolder(const char* archivePath, const char* folder);
// zip_unzip: the archive is taken from the save area when it exists there,
// else from the game's read area.
int32_t Zip_Unzip(const char* archiveName, const char* folder);

// Loads the archive, extracts it on a job thread and writes its files
// through asynchronous buffer saves; posts one save/load event (subtype 72)
// with "id" and "status" (0, or -1 when anything failed) at the end.
// Returns the request id, or -1 when it cannot start.
int32_t ZipUnzipAsync(const char* archiveName, const char* folder);

// Registers zip_unzip, zip_unzip_async, zip_create, zip_add_file and
// zip_save (archives are built from files in the background and end in one
// save/load event).
void Zip_InitFunctions();
