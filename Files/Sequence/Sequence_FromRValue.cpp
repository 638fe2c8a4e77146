/*
 * Picks the lookup from the kind of the script value, so a caller gets a sequence or null
 * whichever form the script used.
 */
#include "Files/Sequence/Sequence_FromRValue.h"

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sequence/Sequence_Manager.h"

namespace {}

CSequence* Sequence_FromRValue(RValue* value) {
  switch (GetRValueKind(value)) {
    case VALUE_OBJECT: {
      QVObjectBase* object = value->pObj;
      // The kind is tested first because static_cast checks nothing; a null or foreign object
      // gives null without an error.
      return object != nullptr && object->m_kind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(object) : nullptr;
    }
    case VALUE_STRING: return Sequence_FindByName(&g_Sequences, QVGS(value, 0));
    default: break;
  }
  const int32_t index = QVGRef(value, 0, RefKind::Sequence);
  const int32_t count = g_Sequences.count();
  // With 3 sequences the indices 0 to 2 pass, while 3 or -1 is reported.
  if (index < 0 || index >= count) {
    QVError("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), 1,
            GetRefTypeName(RefKind::Sequence), index, count);
    return nullptr;
  }
  return g_Sequences.Get(index);
}
