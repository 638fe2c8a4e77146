#pragma once
// The two tables of open files behind the File group's handles (binary and
// text number their handles 1 to 31 independently; slot 0 is never used),
// and the lookup of a script file name for reading.
#include <cstdint>

struct FileHandle;

constexpr int32_t kFileSlotCount = 32;

struct BinFileSlot {
  char* name;  // the resolved path; engine allocator, owned
  int32_t mode;  // as file_bin_open was given it
  FileHandle* handle;  // null when none
};

enum TextFileState : int32_t { TEXT_FILE_CLOSED = 0, TEXT_FILE_READ = 1, TEXT_FILE_WRITE = 2 };

struct TextFileSlot {
  char* name;  // the resolved path or "FileFromString"; owned
  FileHandle* handle;
};

struct FileTablesRecord {
  uint8_t binOpen[kFileSlotCount];
  BinFileSlot bin[kFileSlotCount];
  int32_t textState[kFileSlotCount];
  TextFileSlot text[kFileSlotCount];
};
extern FileTablesRecord g_FileTables;

// Closes what the tables hold (saving writable files when save is set) and
// empties them.
void FileTables_Clear(bool save);

// The lowest closed slot 1..31; else reports "Cannot open another file
// (maximum exceeded)." and gives -1.
int32_t FileTables_FreeBinSlot();
int32_t FileTables_FreeTextSlot();
// The handle argument when it is 1..31 and open (binary: flag set; text: in
// the given state); else -1.
int32_t FileTables_OpenBinHandle(int32_t handle);
int32_t FileTables_TextHandle(int32_t handle, int32_t state);

// The file a script name reads: its save-area path when a file is there,
// else its game-folder path when a file is there. False (path empty) when
// neither. path holds kLoadSavePathSize bytes.
bool File_FindForReading(char* path, const char* name);
// A copy of text in the engine allocator.
char* File_CopyText(const char* text);
