#include <cstring>

#include "Files/Base/AsyncRequest.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Function/Function_Data_Structures_Services.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_Data_Structures_Map.h"

namespace {

template <typename F>
void* Entry(F* f) {
  return reinterpret_cast<void*>(f);
}

}  // namespace

void InitRunnerInterface(QVRunnerInterface* table) {
  std::memset(table, 0, sizeof *table);
  void** e = table->entries;
  e[RI_ErrorConsolePrintf] = Entry(&ErrorConsolePrintf);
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
  e[RI_SetRValueString] = Entry(&SetRValueString);
  e[RI_Script_FindIdByName] = Entry(&Script_FindIdByName);
  e[RI_Script_Perform] = Entry(&Script_Perform);
  e[RI_Function_Find] = Entry(&Function_Find);
  e[RI_PostAsyncEvent] = Entry(&PostAsyncEvent);
  e[RI_PostAsyncEventWithBuffer] = Entry(&PostAsyncEventWithBuffer);
  e[RI_CreateDsMap] = Entry(&CreateDsMap);
  e[RI_DsMapAddDouble] = Entry(&DsMapAddDouble);
  e[RI_DsMapAddString] = Entry(&DsMapAddString);
  e[RI_Buffer_Create] = Entry(&Buffer_Create);
  e[RI_DsListCreate] = Entry(&DsListCreate);
  e[RI_DsMapAddList] = Entry(&DsMapAddList);
  e[RI_DsListAddMap] = Entry(&DsListAddMap);
  e[RI_DsMapClear] = Entry(&DsMapClear);
  e[RI_DsListClear] = Entry(&DsListClear);
  e[RI_FileExistsInReadArea] = Entry(&FileExistsInReadArea);
  e[RI_DsListAddInt64] = Entry(&DsListAddInt64);
  e[RI_GetRValueKindName] = Entry(&GetRValueKindName);
}
