#pragma once
// File-system builtins of the File group: files and folders of the save area
// (where everything is written) and the game folder (only read), file-name
// parts, the command line and the environment.
#include <cstdint>

struct RValue;
class CInstance;

void F_FileExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileDelete(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileRename(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileCopy(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DirectoryExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DirectoryCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DirectoryDestroy(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileFindFirst(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileFindNext(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileFindClose(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileAttributes(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FilenameName(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FilenamePath(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FilenameDir(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FilenameDrive(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FilenameExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FilenameChangeExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_EnvironmentGetVariable(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// File attribute bits as scripts see them.
constexpr uint32_t FILE_ATTR_READONLY = 1;
constexpr uint32_t FILE_ATTR_HIDDEN = 2;
constexpr uint32_t FILE_ATTR_SYSTEM = 4;
constexpr uint32_t FILE_ATTR_DIRECTORY = 16;
constexpr uint32_t FILE_ATTR_ARCHIVE = 32;
constexpr uint32_t FILE_ATTR_MASK = 0x37;

// The attribute bits of the file or folder at the name's save path, else at
// its game path; 0 when neither exists.
uint32_t GetScriptFileAttributes(const char* name);
// Ends the active search and frees its names.
void FileFind_Close();
