#include "Files/Function/Function_File.h"

#include <cstring>
#include <iterator>

#include "Files/Base/AsyncRequest.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_File_Binary.h"
#include "Files/Function/Function_File_Ini.h"
#include "Files/Function/Function_File_System.h"
#include "Files/Function/Function_File_Tables.h"
#include "Files/Function/Function_File_Text.h"
#include "Files/Function/Function_Json.h"
#include "Files/IO/Http_Builtins.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/Unzip.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

FileTablesRecord g_FileTables = {};

namespace {

ParameterCountFn s_ParameterCount = nullptr;
ParameterStringFn s_ParameterString = nullptr;

// Requests detached at game end whose workers may still hold them.
AsyncRequest* s_Abandoned = nullptr;

void FreeSlotName(char*& name) {
  if (name != nullptr) MemoryManager::Free(name);
  name = nullptr;
}

int32_t FreeSlot(const uint8_t* open, const int32_t* state) {
  for (int32_t i = 1; i < kFileSlotCount; ++i) {
    if (open != nullptr ? open[i] == 0 : state[i] == TEXT_FILE_CLOSED) return i;
  }
  QVError("Cannot open another file (maximum exceeded).");
  return -1;
}

// A request no worker holds any more: the state says it is done.
bool Finished(const AsyncRequest* request) { return request->state == ASYNC_STATE_COMPLETED; }

void FreeAbandoned(AsyncRequest* request) {
  if (request->cleanup != nullptr) request->cleanup(request);
  delete request;
}

void F_LoadCsv(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueRef(result, RefKind::DsGrid, -1);
  if (GetRValueKind(&args[0]) != VALUE_STRING) {
    QVError("load_csv - parameter should be a filename");
    return;
  }
  const int32_t grid = LoadCsv(QVGS(args, 0));
  // A file with no row is no grid.
  const CDsGrid* made = grid >= 0 ? DsGrid_Get(grid) : nullptr;
  if (made != nullptr && made->m_Height == 0) {
    DestroyDsGrid(grid);
    return;
  }
  SetRValueRef(result, RefKind::DsGrid, grid);
}

void F_ParameterCount(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, s_ParameterCount != nullptr ? s_ParameterCount() : 0);
}

void F_ParameterString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = QVGI32(args, 0);
  const int32_t count = s_ParameterCount != nullptr ? s_ParameterCount() : 0;
  const char* text = index >= 0 && index < count && s_ParameterString != nullptr ? s_ParameterString(index) : nullptr;
  SetRValueString(result, text != nullptr ? text : "");
}

}  // namespace

char* File_CopyText(const char* text) { return MemoryManager::StrDup(text != nullptr ? text : ""); }

int32_t FileTables_FreeBinSlot() { return FreeSlot(g_FileTables.binOpen, nullptr); }
int32_t FileTables_FreeTextSlot() { return FreeSlot(nullptr, g_FileTables.textState); }

int32_t FileTables_OpenBinHandle(int32_t handle) {
  if (handle < 1 || handle >= kFileSlotCount || g_FileTables.binOpen[handle] == 0) return -1;
  return handle;
}

int32_t FileTables_TextHandle(int32_t handle, int32_t state) {
  if (handle < 1 || handle >= kFileSlotCount || g_FileTables.textState[handle] != state) return -1;
  return handle;
}

void FileTables_Clear(bool save) {
  for (int32_t i = 0; i < kFileSlotCount; ++i) {
    BinFileSlot& bin = g_FileTables.bin[i];
    if (bin.handle != nullptr) {
      if (save) {
        LoadSave_FClose(bin.handle);
      } else {
        LoadSave_FDiscard(bin.handle);
      }
    }
    bin.handle = nullptr;
    bin.mode = 0;
    FreeSlotName(bin.name);
    g_FileTables.binOpen[i] = 0;

    TextFileSlot& text = g_FileTables.text[i];
    if (text.handle != nullptr) {
      if (save && g_FileTables.textState[i] == TEXT_FILE_WRITE) {
        LoadSave_FClose(text.handle);
      } else {
        LoadSave_FDiscard(text.handle);
      }
    }
    text.handle = nullptr;
    FreeSlotName(text.name);
    g_FileTables.textState[i] = TEXT_FILE_CLOSED;
  }
}

bool File_FindForReading(char* path, const char* name) {
  const std::string found = LoadSave_FindFile(name);
  memcpy(path, found.c_str(), found.size() + 1);  // shorter than kLoadSavePathSize
  return !found.empty();
}

int32_t File_ParameterCount() { return s_ParameterCount != nullptr ? s_ParameterCount() : 0; }
const char* File_ParameterString(int32_t index) {
  if (index < 0 || index >= File_ParameterCount() || s_ParameterString == nullptr) return nullptr;
  return s_ParameterString(index);
}

void File_SetParameterSource(ParameterCountFn count, ParameterStringFn text) {
  s_ParameterCount = count;
  s_ParameterString = text;
}

void File_InitFunctions() {
  // A second run in the same process starts with no file open; what the
  // last one left was written at its shutdown.
  FileTables_Clear(false);
  static const FunctionEntry kFunctions[] = {
      {"file_bin_open", F_FileBinOpen, 2},
      {"file_bin_rewrite", F_FileBinRewrite, 1},
      {"file_bin_close", F_FileBinClose, 1},
      {"file_bin_position", F_FileBinPosition, 1},
      {"file_bin_size", F_FileBinSize, 1},
      {"file_bin_seek", F_FileBinSeek, 2},
      {"file_bin_read_byte", F_FileBinReadByte, 1},
      {"file_bin_write_byte", F_FileBinWriteByte, 2},
      {"file_text_open_from_string", F_FileTextOpenFromString, 1},
      {"file_text_open_read", F_FileTextOpenRead, 1},
      {"file_text_open_write", F_FileTextOpenWrite, 1},
      {"file_text_open_append", F_FileTextOpenAppend, 1},
      {"file_text_close", F_FileTextClose, 1},
      {"file_text_read_string", F_FileTextReadString, 1},
      {"file_text_read_real", F_FileTextReadReal, 1},
      {"file_text_readln", F_FileTextReadln, 1},
      {"file_text_eof", F_FileTextEof, 1},
      {"file_text_eoln", F_FileTextEoln, 1},
      {"file_text_write_string", F_FileTextWriteString, 2},
      {"file_text_write_real", F_FileTextWriteReal, 2},
      {"file_text_writeln", F_FileTextWriteln, 1},
      {"file_exists", F_FileExists, 1},
      {"file_delete", F_FileDelete, 1},
      {"file_rename", F_FileRename, 2},
      {"file_copy", F_FileCopy, 2},
      {"directory_exists", F_DirectoryExists, 1},
      {"directory_create", F_DirectoryCreate, 1},
      {"directory_destroy", F_DirectoryDestroy, 1},
      {"file_find_first", F_FileFindFirst, 2},
      {"file_find_next", F_FileFindNext, 0},
      {"file_find_close", F_FileFindClose, 0},
      {"file_attributes", F_FileAttributes, 2},
      {"filename_name", F_FilenameName, 1},
      {"filename_path", F_FilenamePath, 1},
      {"filename_dir", F_FilenameDir, 1},
      {"filename_drive", F_FilenameDrive, 1},
      {"filename_ext", F_FilenameExt, 1},
      {"filename_change_ext", F_FilenameChangeExt, 2},
      {"parameter_count", F_ParameterCount, 0},
      {"parameter_string", F_ParameterString, 1},
      {"environment_get_variable", F_EnvironmentGetVariable, 1},
      {"ini_open_from_string", F_IniOpenFromString, 1},
      {"ini_open", F_IniOpen, 1},
      {"ini_close", F_IniClose, 0},
      {"ini_read_string", F_IniReadString, 3},
      {"ini_read_real", F_IniReadReal, 3},
      {"ini_write_string", F_IniWriteString, 3},
      {"ini_write_real", F_IniWriteReal, 3},
      {"ini_key_exists", F_IniKeyExists, 2},
      {"ini_section_exists", F_IniSectionExists, 1},
      {"ini_key_delete", F_IniKeyDelete, 2},
      {"ini_section_delete", F_IniSectionDelete, 1},
  };
  Function_AddTable(kFunctions);
  // The HTTP and ZIP builtins take their places in the group's order.
  Http_InitFunctions();
  static const FunctionEntry kJson[] = {
      {"json_encode", F_JsonEncode, -1},
      {"json_decode", F_JsonDecode, 1},
      {"json_stringify", F_JsonStringify, -1},
      {"json_parse", F_JsonParse, 1},
  };
  Function_AddTable(kJson);
  Zip_InitFunctions();
  static const FunctionEntry kCsv[] = {
      {"load_csv", F_LoadCsv, 1},
  };
  // With the 8 HTTP and 5 ZIP names, the group's 70.
  static_assert(std::size(kFunctions) + std::size(kJson) + std::size(kCsv) == 57, "the File group has 70 builtins");
  Function_AddTable(kCsv);
}

void File_Shutdown() {
  FileTables_Clear(true);
  Ini_CloseCurrent();
  FileFind_Close();
  AsyncRequest* detached = nullptr;
  {
    MutexScope<LazyMutex> lock(g_AsyncLock);
    detached = g_AsyncRequestHead;
    g_AsyncRequestHead = nullptr;
  }
  // Appended to what an earlier shutdown left.
  AsyncRequest** tail = &s_Abandoned;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = detached;
  File_ReapAbandonedRequests();
}

int32_t File_ReapAbandonedRequests() {
  int32_t held = 0;
  AsyncRequest** link = &s_Abandoned;
  while (*link != nullptr) {
    AsyncRequest* request = *link;
    bool done = false;
    {
      MutexScope<LazyMutex> lock(g_AsyncLock);
      done = Finished(request);
    }
    if (done) {
      *link = request->next;
      request->next = nullptr;
      FreeAbandoned(request);
    } else {
      ++held;
      link = &request->next;
    }
  }
  return held;
}
