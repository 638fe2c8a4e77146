#pragma once
// The text form of a struct: "{ name : value, ... }", own members in member
// map order, then the native properties its prototypes carry.
struct RValue;
struct QVObjectBase;

// result becomes a new string of the object's text.
void StructText_Build(RValue* result, QVObjectBase* object);

// Calls visit for each member of the object and of each prototype up its
// chain that no nearer holder hides, the object's own first; internal names,
// a static struct's initialised mark and members holding methods are left
// out. value is a copy, freed when
// visit returns.
using MemberVisit = void (*)(void* context, const char* name, const RValue* value);
void StructText_ForEachMember(QVObjectBase* object, MemberVisit visit, void* context);
