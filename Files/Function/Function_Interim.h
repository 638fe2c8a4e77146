#pragma once
// Routines of the language layer, the script table, the variable tables and
// the asset registry that conversions, argument getters, the text form and the
// registry call. Those subsystems are not in the tree yet; until they are,
// Function_Interim.cpp gives each a weak definition with the least behaviour
// that holds without them (no scripts, no variable names, no assets, no
// function objects). A subsystem that lands defines the routine with exactly
// this signature, deletes the weak one, and moves the declaration into its
// own header.
#include <cstdint>

#include "Files/Code/Code_Exception.h"
#include "Files/Script/Script_Main.h"
// Names, method calls and accessors moved to their own headers.
#include "Files/Code/Code_VariableNames.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"

struct RValue;
struct QVObjectBase;
class CInstance;
class FunctionObject;
struct CScript;

// Script table (Script_Find, Script_Get, Script_Exists): Files/Script/Script_Main.h.

// Language layer conversions and properties: Files/ScriptObject/KRL_Convert.h
// and KRL_Property.h (included here for their existing callers).

// ThrowReferenceError: Files/Code/Code_Exception.h (included here for its
// existing callers).


// Asset registry: the asset's name, or null when the index names no asset.
const char* GetAssetName(int32_t index, int32_t assetKind);
