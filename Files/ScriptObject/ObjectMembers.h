#pragma once
// Members of script objects by name: the typed setters and finders are
// static members of QVObjectBase (QVObjectBase.h); names become variable ids
// through ResolveMemberId (Code_VariableNames.h). This header adds the one
// setter that is not a member.
#include "Files/Code/Code_VariableNames.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"

// The member becomes a struct holding a new native accessor (no bound self).
// Works whatever the extensible flag says; the member stays undefined when
// no accessor can be made. Built-in names are asked first.
RValue* AddAccessor(QVObjectBase* obj, const char* name, NativeMethodFn getter, NativeMethodFn setter);
