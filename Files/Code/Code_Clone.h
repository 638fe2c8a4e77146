#pragma once
// Deep copy of script values: arrays and structs level by level down to a
// depth, each source container copied once (shared sub-objects stay shared,
// cycles end), then methods bound to a copied struct rebound to its copy.
#include <cstdint>

#include "Platform/CHashMap.h"

struct RValue;
struct QVObjectBase;
class CInstance;

// The deep copy of source into result (the variable_clone builtin's work).
void VariableClone(RValue* result, CInstance* self, CInstance* other, const RValue* source, int32_t depth);

// One value: containers are copied while depth is 0 or more; copies of
// array holders, struct and function objects go into copies (source -> copy).
void CloneValue(RValue* result, CInstance* self, CInstance* other, const RValue* source, int32_t depth,
                PtrHashMap* copies);
// Rebinds methods inside value that are bound to a copied struct.
void Fixup_Scriptrefs(RValue* value, int32_t depth, PtrHashMap* copies, PtrHashMap* visited);
// Copies every set member of source into destination, one level deep.
void CloneMembersInto(QVObjectBase* destination, QVObjectBase* source);
// The same, with the source itself counted as copied to the destination:
// members referring to the source refer to the destination in the copy, and
// methods bound to the source are bound to the destination.
void CloneMembersAsSelf(QVObjectBase* destination, QVObjectBase* source);

// Containers already copied in the copy that runs now (empty between copies).
int32_t Clone_PendingCount();
