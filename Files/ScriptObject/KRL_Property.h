#pragma once
// The language layer's property protocol: the get-own/delete/define hooks
// that structs, function objects and the struct prototype carry, the walks
// up the prototype chain, accessor properties (getter/setter pairs), the
// element-store objects ("Arguments", "Array"), the root struct prototype and
// native function objects. Main thread only.
//
// Attribute bits live in the flags word of each member value (ERV_*): 7 for
// literal members and elements, 6 for built-in members.
#include <cstdint>

#include "Files/Code/Code_Function.h"

struct RValue;
struct QVObjectBase;
class FunctionObject;

// Hooks. A get-own result is a raw 16-byte view of the member (no reference
// counting), unset when the object has no such member.
void JS_GetOwnProperty(QVObjectBase* object, RValue* result, const char* name);
void JS_DeleteProperty(QVObjectBase* object, RValue* result, const char* name, bool strict);
// 1 accepted; on refusal 0, or 2 with throwFlag.
uint32_t JS_DefineOwnProperty(QVObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);

// Own member or inherited one, accessors as stored (a view); unset when
// nothing on the chain has the name.
void JS_GetProperty(QVObjectBase* object, RValue* result, const char* name);
// JS_GetProperty with getters run. A found value comes back as an owned
// copy (release it); unset and undefined as they are. What result held is
// not released.
void JS_Get(QVObjectBase* object, RValue* result, const char* name);
bool JS_HasProperty(QVObjectBase* object, const char* name);
bool JS_CanPut(QVObjectBase* object, const char* name);
void JS_Put(QVObjectBase* object, RValue* value, const char* name, bool throwFlag);

// Accessor values (a struct holding an accessor pair); anything else is
// ignored. The getter's answer goes into result (undefined without getter);
// a setter-less accessor ignores the write.
void JS_CallGetter(QVObjectBase* self, RValue* result, RValue* accessor);
void JS_CallSetter(QVObjectBase* self, RValue* value, RValue* accessor);

// True when the value is a struct holding an accessor pair.
bool JS_IsAccessorPair(const RValue* value);
// Set and not an accessor pair.
bool JS_IsDataDescriptor(const RValue* value);
// result becomes a struct holding a new accessor pair (member 0 getter,
// member 1 setter; null halves are left out). What result held is not released.
void JS_MakeAccessorPair(RValue* result, FunctionObject* getter, FunctionObject* setter);
// The same from two native handlers, each wrapped as a function object.
void JS_MakeNativeAccessorPair(RValue* result, TRoutine getter, TRoutine setter);

// Element-store objects: class "Arguments" or "Array", member 1 holding the
// store whose member i is element i and whose slot capacity is the count.
void JS_ArgumentsGetOwnProperty(QVObjectBase* object, RValue* result, const char* name);
// A name that is a non-empty run of decimal digits; index gets its value.
bool JS_IsElementIndexName(const char* name, uint32_t* index);
// Element read by key: false when the object value is no struct, or (not an
// "Array") when the member is absent. result gets an owned copy.
bool JS_ElementGet(const RValue* objectValue, const RValue* key, RValue* result);
// Element write by key: true only for an "Array" element store.
bool JS_ElementPut(const RValue* objectValue, const RValue* key, const RValue* value);
// Element put by name (element-index names to the store, others defined).
void JS_ElementPutByName(QVObjectBase* object, const RValue* value, const char* name);
// "Array" objects: the is-array test, length read and length write, and the
// hooks that send element-index names to the element routines.
bool JS_IsArrayObject(const RValue* value);
void JS_ArrayLengthGet(QVObjectBase* object, RValue* result);
void JS_ArrayLengthSet(QVObjectBase* object, RValue* length);
void JS_ArrayGetOwnProperty(QVObjectBase* object, RValue* result, const char* name);
uint32_t JS_ArrayDefineOwnProperty(QVObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
void JS_ArrayPut(QVObjectBase* object, RValue* value, const char* name, bool throwFlag);

// Descriptors: 0 valid, 1 invalid. result starts undefined with flags 0;
// accessor descriptors hold a new accessor pair.
int JS_ToPropertyDescriptor(RValue* result, const RValue* descriptor);
// result becomes undefined (unset value) or a new struct describing the property.
void JS_FromPropertyDescriptor(RValue* result, const RValue* property);

// 0 not an instance, 1 an instance, 2 the function has no struct prototype.
int JS_HasInstance(QVObjectBase* function, const RValue* value);
using HasInstanceFn = int (*)(QVObjectBase* function, const RValue* value);

// The root prototype of structs, made on first use and rooted; null before
// (tests forget it when the objects of a run are gone).
extern QVObjectBase* g_pStructPrototype;
QVObjectBase* GetStructPrototype();
// True while the object is in the global object table; *slot is where it was
// last seen and is updated when it moved. The shared prototypes use it to
// notice that the object layer was shut down under them, without touching a
// dead record. O(1) while the object stays where it was.
bool KRL_ObjectStillRegistered(const QVObjectBase* object, int32_t* slot);
// A native function object running handler, with member "length".
FunctionObject* CreateFunctionObject(TRoutine handler, int32_t length);
// result becomes a new empty struct (class "struct", the root prototype).
// What result held is not released.
void JS_NewStruct(RValue* result);
// Installs the three hooks of this layer.
void JS_SetPropertyHooks(QVObjectBase* object);
// The instance id of an instance object; reports and gives -1 otherwise.
int32_t JS_GetInstanceId(QVObjectBase* object);

// The struct prototype's toString (builtin shape): the text form of self.
class CInstance;
void JS_Struct_toString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
