// Weak stand-ins for routines of subsystems not yet in the tree; see
// Function_Interim.h. Each one is replaced by a strong definition when its
// subsystem lands.
#include "Files/Function/Function_Interim.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Core.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/Script/Script_Class.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GCRootSet.h"

#define KOVRA_INTERIM __attribute__((weak))

// No asset tables yet: no asset has a name.
KOVRA_INTERIM const char* GetAssetName(int32_t, int32_t) { return nullptr; }

// The global built-in variables register through the table once their
// group exists; until then none are added.

// No asset registry yet: no asset has a name.
KOVRA_INTERIM int32_t Audio_Find(const char*, int32_t* typeCode) {
  if (typeCode != nullptr) *typeCode = 0;
  return -1;
}
