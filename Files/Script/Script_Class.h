#pragma once
// A script asset; the record itself is the core's (Code_ScriptTable.h), so
// that the interpreter reads it inline.
#include "Files/Code/Code_ScriptTable.h"
