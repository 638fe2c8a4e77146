/*
 * Fills the table of entry points through which native libraries use the runner.
 * InitRunnerInterface clears the table and puts an address into each slot: a runner function
 * itself where its signature suits, or one of the small adapters defined before it. The adapters
 * fix extra parameters, turn away unsuitable values or take the buffer lock. A library knows an
 * entry only by its slot and its signature, so neither may change for an existing slot. Two slots
 * hold addresses of variables instead of functions.
 */
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Extension/Extension_Query.h"
#include "Files/Function/Function_Data_Structures_Services.h"
#include "Files/Game/Game_Load.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Networking/Networking_Http.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sprite/Sprite_Runtime.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Various.h"
#include "Platform/Base64.h"
#include "Platform/FrameClock.h"

namespace {

// While no source is set, SavePrePend answers with an empty text.
const char* (*s_SavePrePend)() = nullptr;

// Libraries may keep anything here; the runner gives it no meaning.
uint64_t s_LibraryVariable = 0;

// The signature is lost in the conversion, so the compiler can't notice when an adapter no longer
// matches what libraries expect in its slot.
template <typename F>
void* Entry(F* f) {
  return reinterpret_cast<void*>(f);
}

void ReleasePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text;
  // The text is formatted completely first and then printed through "%s", so a percent sign in the
  // result isn't taken for another format. Nothing is printed when formatting fails.
  const bool formatted = FormatText(&text, format, args);
  va_end(args);
  if (formatted) ReleaseConsole->Output("%s", text.c_str());
}

void ShowMessageEntry(const char* text) { ShowMessage(text != nullptr ? text : ""); }

// After the release the value is reset to undefined, so the library's variable doesn't keep a
// pointer to what was given up.
void ReleaseValue(RValue* v) {
  FreeRValue(v);
  v->kind = VALUE_UNDEFINED;
  v->flags = 0;
  v->v64 = 0;
}

// Builds an array of reals in v. If no array can be allocated, v stays undefined.
void MakeNumberArray(RValue* v, int32_t n, const double* numbers) {
  SetRValueUndefined(v);
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) return;
  v->pArray = array;
  v->kind = VALUE_ARRAY;
  // Written from the last index down, so for three numbers the order is 2, 1, 0. A count of zero
  // or less leaves the array as it was allocated.
  for (int32_t i = n - 1; i >= 0; --i) {
    RValue element;
    SetRValueReal(&element, numbers[i]);
    SetArrayElement(v, &element, nullptr, i);
  }
}

// Supplies the runner's connect timeout and a fixed false, neither of which a library can choose.
int32_t HttpRequestEntry(const char* url, const char* method, const char* headers, const void* body,
                         AsyncRequest::ProcessFn completion, AsyncRequest::CleanupFn cleanup, void* userData,
                         int32_t bodyLength) {
  return HttpRequest(url, method, headers, body, completion, cleanup, userData, HttpConnectTimeout, bodyLength, false);
}

int32_t SpriteImageDone(AsyncRequest* request, void* record, int32_t* outMap) {
  return SpriteDownload_Done(request, record, outMap);
}
void SpriteImageCleanup(AsyncRequest* request) { SpriteDownload_Free(request); }
void* NewSpriteDownload(int32_t* outIndex, int32_t a, int32_t b, int32_t c, int32_t flags) {
  return Sprite_PrepareDownload(outIndex, a, b, c, flags);
}

void SleepEntry(int64_t microseconds) { Timing_Sleep(microseconds, false); }

// Locks handed to libraries: an 8-byte holder of the lock itself.
struct LockHolder {
  std::recursive_mutex* lock;
};
// Keeps the holder at the size libraries count on; a build with 4-byte pointers stops here.
static_assert(sizeof(LockHolder) == 8, "an 8-byte holder");
LockHolder* NewLock() { return new LockHolder{new std::recursive_mutex()}; }
// Null is accepted here. Lock and Unlock, in contrast, need a holder made by NewLock that has not
// been deleted yet.
void DeleteLock(LockHolder* h) {
  if (h == nullptr) return;
  delete h->lock;
  delete h;
}
void Lock(LockHolder* h) { h->lock->lock(); }
void Unlock(LockHolder* h) { h->lock->unlock(); }

bool MapAddInt64(int32_t map, const char* key, int64_t value) { return DsMapAddInt64(map, key, value); }

// Hands out a copy made under the table lock, so later changes to the buffer don't reach it. The
// caller owns the block and releases it through the QVFree entry. An empty buffer gives true with
// size 0 and null data; a failed allocation also gives true, with null data but the real size.
// When the index names no buffer, both outputs stay untouched.
bool BufferContents(int32_t index, void** data, int32_t* size) {
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  IBuffer* b = Buffer_GetByIndex(index);
  if (b == nullptr) return false;
  *size = b->usedSize;
  *data = nullptr;
  if (b->usedSize != 0) {
    *data = QVAlloc(static_cast<size_t>(b->usedSize));
    if (*data != nullptr) std::memcpy(*data, b->data, static_cast<size_t>(b->usedSize));
  }
  return true;
}

// Gives -1 when there is no such buffer, otherwise whatever CopyFromMemory reports. The lock is
// held throughout the copy, so the buffer can't be removed under it by code that takes the same
// lock.
int32_t BufferWrite(int32_t index, int32_t offset, const void* data, int32_t size, bool first, bool second) {
  MutexScope<LazyMutex> lock(g_BufferTableLock);
  IBuffer* b = Buffer_GetByIndex(index);
  if (b == nullptr) return -1;
  return b->CopyFromMemory(data, size, 0, size, offset, first, second, false);
}

// The middle parameter is ignored and exists only for the signature. Only a result of exactly 0
// counts as success, here and in the two functions after it.
bool ReadPath(char* out, void*, const char* name) { return LoadSave_ResolveReadPath(out, name) == 0; }
bool SavePath(char* out, void*, const char* name) { return LoadSave_ResolveSavePath(out, name) == 0; }
bool WriteFileExists(const char* name) {
  char path[kLoadSavePathSize];
  return LoadSave_ResolveSavePath(path, name) == 0 && LoadSave_FileExists(path);
}

// The size test asks for one group of four characters more than the data needs, which leaves room
// for an end mark. Four bytes need (4 + 2) / 3 = 2 groups, so 12 characters of output pass, as 12
// / 4 - 1 = 2, while 11 are refused.
bool Base64Encode(const void* data, int32_t length, char* output, int32_t outputSize) {
  if (outputSize < 4 || length < 0) return false;
  if (outputSize / 4 - 1 < (length + 2) / 3) return false;
  return base64_encode(data, static_cast<uint32_t>(length), output, outputSize);
}

// Only folder entries can match here; entries for single files are skipped.
bool Begins(const AllowedPath* entry, const char* path) {
  return entry->isPrefix && strncmp(path, entry->path, strlen(entry->path)) == 0;
}
// Null means that an existing folder entry already covers the path and nothing was added. The list
// is a reference so that the caller's own head can change.
const char* AllowFolder(AllowedPath*& list, const char* path) {
  for (const AllowedPath* e = list; e != nullptr; e = e->next)
    if (Begins(e, path)) return nullptr;
  return AddAllowedPath(list, path, 1);
}
// Unlike AllowFolder, a path already covered gives the text of the covering entry, be it a folder
// or the file itself. The path is added when it isn't allowed yet.
const char* AllowFile(AllowedPath*& list, const char* path) {
  if (LoadSave_IsPathAllowed(list, path)) {
    for (const AllowedPath* e = list; e != nullptr; e = e->next)
      if (Begins(e, path) || strcmp(e->path, path) == 0) return e->path;
  }
  return AddAllowedPath(list, path, 0);
}
const char* AllowReadFolder(const char* path) { return AllowFolder(g_AllowedReadPaths, path); }
const char* AllowReadFile(const char* path) { return AllowFile(g_AllowedReadPaths, path); }
const char* AllowWriteFolder(const char* path) { return AllowFolder(g_AllowedWritePaths, path); }
const char* AllowWriteFile(const char* path) { return AllowFile(g_AllowedWritePaths, path); }
// Asks about folder entries alone, so a file that was allowed singly gives false.
bool InReadFolder(const char* path) {
  for (const AllowedPath* e = g_AllowedReadPaths; e != nullptr; e = e->next)
    if (Begins(e, path)) return true;
  return false;
}
bool PathWritable(const char* path) { return LoadSave_IsPathAllowed(g_AllowedWritePaths, path); }
// Adds without looking for an entry that already covers the path, and leaves the flag to the
// library.
const char* AddReadEntry(const char* path, uint8_t flag) { return AddAllowedPath(g_AllowedReadPaths, path, flag); }

// A null key is dropped silently, here and in MapAddValue.
void MapAddBool(int32_t map, const char* key, bool value) {
  if (key != nullptr) DsMapAddBool(map, key, value ? 1 : 0);
}
void MapAddValue(int32_t map, const char* key, const RValue* value) {
  if (key != nullptr) DsMapAddValue(map, key, value);
}
void MapDestroy(int32_t map) { DestroyDsMap(map); }

void NewStruct(RValue* v) {
  JS_NewEmptyStruct(v);
}
// The struct functions below all go through this test. A null value or one that isn't an object
// makes the adding functions do nothing and the reading ones give null or 0.
QVObjectBase* StructOf(RValue* v) { return v != nullptr && v->kind == VALUE_OBJECT ? v->pObj : nullptr; }
void StructAddBool(RValue* v, const char* name, bool b) {
  if (QVObjectBase* o = StructOf(v)) QVObjectBase::AddBool(o, name, b);
}
void StructAddDouble(RValue* v, const char* name, double d) {
  if (QVObjectBase* o = StructOf(v)) QVObjectBase::AddReal(o, name, d);
}
void StructAddInt(RValue* v, const char* name, int32_t i) {
  if (QVObjectBase* o = StructOf(v)) QVObjectBase::AddInt(o, name, i);
}
void StructAddValue(RValue* v, const char* name, const RValue* value) {
  if (QVObjectBase* o = StructOf(v)) QVObjectBase::AddRValue(o, name, value, ERV_Default);
}
void StructAddText(RValue* v, const char* name, const char* text) {
  if (QVObjectBase* o = StructOf(v)) QVObjectBase::AddString(o, name, text);
}
void StructAddInt64(RValue* v, const char* name, int64_t i) {
  if (QVObjectBase* o = StructOf(v)) QVObjectBase::AddInt64(o, name, i);
}
RValue* StructMember(RValue* v, const char* name) {
  QVObjectBase* o = StructOf(v);
  return o != nullptr && name != nullptr ? QVObjectBase::FindMember(o, name) : nullptr;
}
// On entry count holds the room in names, on return the number of names written, while the result
// is the full number of members. With five members and room for three, three names are written,
// count stays 3 and 5 is returned. A null count writes no names, which lets a library ask for the
// size first.
int32_t StructMemberNames(RValue* v, const char** names, int32_t* count) {
  QVObjectBase* o = StructOf(v);
  if (o == nullptr || o->m_members == nullptr) {
    if (count != nullptr) *count = 0;
    return 0;
  }
  int32_t members = 0;
  int32_t written = 0;
  const int32_t room = count != nullptr ? *count : 0;
  o->m_members->ForEach([&](int32_t id, RValue* slot) {
    // Unset slots and static marks are not members in the eyes of a library, so they enter neither
    // the total nor the names.
    if (slot == nullptr || GetRValueKind(slot) == VALUE_UNSET || VM_IsStaticMark(id)) return;
    ++members;
    if (count != nullptr && written < room) names[written++] = Variable_GetName(id);
  });
  if (count != nullptr) *count = written;
  return members;
}
// Gives the argument itself, not a copy. The message counts from 1, so index 0 is reported as
// argument 1.
RValue* StructArgument(RValue* args, int32_t i) {
  if (args[i].kind == VALUE_OBJECT) return &args[i];
  const char* builtin = Function_CurrentName();
  QVError("%s argument %d incorrect type (%s) expecting a struct (object)",
          builtin != nullptr ? builtin : "Unknown Function", i + 1, GetRValueKindName(&args[i]));
  return nullptr;
}

// Unlike BufferContents, these three work on the buffer object itself: BufferData gives its own
// memory, which the library must not free.
IBuffer* BufferObject(int32_t index) { return Buffer_GetByIndex(index); }
uint32_t BufferPosition(IBuffer* b) { return static_cast<uint32_t>(b->position); }
void* BufferData(IBuffer* b) { return b->data; }
const char* SavePrePend() { return s_SavePrePend != nullptr ? s_SavePrePend() : ""; }

bool PackageFlag() { return (GeneralInfo.infoFlags & GENERAL_FLAG_EXTENSION) != 0; }
// The -1 separates a value that isn't an array from an array of length 0.
int32_t ArrayLength(RValue* v) {
  if (v == nullptr || v->kind != VALUE_ARRAY || v->pArray == nullptr) return -1;
  return v->pArray->length;
}

}  // namespace

// The function is kept, not its text, so each SavePrePend call asks the source again and sees
// later changes.
void Extension_SetSavePrePend(const char* (*source)()) { s_SavePrePend = source; }

void InitRunnerInterface(QVRunnerInterface* table) {
  // Clearing comes first, so a slot without an assignment below is null and not a stray address.
  std::memset(table, 0, sizeof *table);
  void** e = table->entries;
  // Named and plain indices share one numbering. When adding an entry, take a slot that neither
  // form uses yet.
  e[RI_ErrorConsolePrintf] = Entry(&ErrorConsolePrintf);
  e[1] = Entry(&ReleasePrintf);
  e[2] = Entry(&ShowMessageEntry);
  e[RI_QVError] = Entry(&QVError);
  e[RI_QVAlloc] = Entry(&QVAlloc);
  e[RI_QVRealloc] = Entry(&QVRealloc);
  e[RI_QVFree] = Entry(&QVFree);
  e[RI_DuplicateString] = Entry(&DuplicateString);
  e[RI_QVGB] = Entry(&QVGB);
  e[RI_QVGF] = Entry(&QVGF);
  e[RI_QVGR] = Entry(&QVGR);
  e[RI_QVGI32] = Entry(&QVGI32);
  e[RI_QVGU32] = Entry(&QVGU32);
  e[RI_QVGI64] = Entry(&QVGI64);
  e[RI_QVGPtr] = Entry(&QVGPtr);
  e[RI_QVGPtrOrInt] = Entry(&QVGPtrOrInt);
  e[RI_QVGS] = Entry(&QVGS);
  e[RI_RValueToBool] = Entry(&RValueToBool);
  e[RI_RValueToReal] = Entry(&QVRunnerInterface_GetReal);
  e[RI_RValueToPtr] = Entry(&RValueToPtr);
  e[RI_RValueToInt64] = Entry(&RValueToInt64);
  e[RI_RValueToInt32] = Entry(&RValueToInt32);
  e[RI_RValueToHashAny] = Entry(&RValueToHashAny);
  e[RI_SetVariableArrayElement] = Entry(&SetVariableArrayElement);
  e[RI_GetVariableArrayElement] = Entry(&GetVariableArrayElement);
  e[RI_AssignRValue] = Entry(&AssignRValue);
  e[RI_GetRValueKind] = Entry(&GetRValueKind);
  e[27] = Entry(&ReleaseValue);
  e[RI_SetRValueString] = Entry(&SetRValueString);
  e[29] = Entry(&MakeNumberArray);
  e[RI_Script_FindIdByName] = Entry(&Script_FindIdByName);
  e[RI_Script_Perform] = Entry(&Script_Perform);
  e[RI_Function_Find] = Entry(&Function_Find);
  e[33] = Entry(&HttpGet);
  e[34] = Entry(&HttpPost);
  e[35] = Entry(&HttpRequestEntry);
  e[36] = Entry(&SpriteImageDone);
  e[37] = Entry(&SpriteImageCleanup);
  e[38] = Entry(&NewSpriteDownload);
  e[39] = Entry(&Timing_GetTime);
  e[40] = Entry(&SleepEntry);
  e[41] = Entry(&NewLock);
  e[42] = Entry(&DeleteLock);
  e[43] = Entry(&Lock);
  e[44] = Entry(&Unlock);
  e[RI_PostAsyncEvent] = Entry(&PostAsyncEvent);
  e[RI_PostAsyncEventWithBuffer] = Entry(&PostAsyncEventWithBuffer);
  e[RI_CreateDsMap] = Entry(&CreateDsMap);
  e[RI_DsMapAddDouble] = Entry(&DsMapAddDouble);
  e[RI_DsMapAddString] = Entry(&DsMapAddString);
  e[50] = Entry(&MapAddInt64);
  e[51] = Entry(&BufferContents);
  e[52] = Entry(&BufferWrite);
  e[RI_Buffer_Create] = Entry(&Buffer_Create);
  // The address of the variable itself: libraries read and write it in place, and all of them
  // share the one value.
  e[54] = &s_LibraryVariable;
  // Also a variable's address, so a library works on the runner's live request counter and not on
  // a copy.
  e[55] = &g_AsyncRequestCounter;
  e[RI_DsListCreate] = Entry(&DsListCreate);
  e[RI_DsMapAddList] = Entry(&DsMapAddList);
  e[RI_DsListAddMap] = Entry(&DsListAddMap);
  e[RI_DsMapClear] = Entry(&DsMapClear);
  e[RI_DsListClear] = Entry(&DsListClear);
  e[RI_FileExistsInReadArea] = Entry(&FileExistsInReadArea);
  e[62] = Entry(&ReadPath);
  e[63] = Entry(&WriteFileExists);
  e[64] = Entry(&SavePath);
  e[65] = Entry(&Base64Encode);
  e[RI_DsListAddInt64] = Entry(&DsListAddInt64);
  e[67] = Entry(&AllowReadFolder);
  e[68] = Entry(&AllowReadFile);
  e[69] = Entry(&AllowWriteFolder);
  e[70] = Entry(&AllowWriteFile);
  e[RI_GetRValueKindName] = Entry(&GetRValueKindName);
  e[72] = Entry(&MapAddBool);
  e[73] = Entry(&MapAddValue);
  e[74] = Entry(&MapDestroy);
  e[75] = Entry(&NewStruct);
  e[76] = Entry(&StructAddBool);
  e[77] = Entry(&StructAddDouble);
  e[78] = Entry(&StructAddInt);
  e[79] = Entry(&StructAddValue);
  e[80] = Entry(&StructAddText);
  e[81] = Entry(&InReadFolder);
  e[82] = Entry(&PathWritable);
  e[83] = Entry(&AddReadEntry);
  e[84] = Entry(&DirectoryExists);
  e[85] = Entry(&BufferObject);
  e[86] = Entry(&BufferPosition);
  e[87] = Entry(&BufferData);
  e[88] = Entry(&SavePrePend);
  // The same function as in slot 78; both slots have to stay filled.
  e[89] = Entry(&StructAddInt);
  e[90] = Entry(&StructAddInt64);
  e[91] = Entry(&StructMember);
  e[92] = Entry(&StructMemberNames);
  e[93] = Entry(&StructArgument);
  e[94] = Entry(&Extension_GetOptionValueByName);
  e[95] = Entry(&Extension_GetOptionString);
  e[96] = Entry(&Extension_GetOptionNumber);  // 0 for a string option
  e[97] = Entry(&PackageFlag);
  e[98] = Entry(&ArrayLength);
  e[99] = Entry(&Extension_GetVersionString);
}
