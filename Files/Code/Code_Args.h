#pragma once
// Typed readers of builtin arguments. Each converts by fixed rules and, when
// the value cannot be read as that type, reports an error naming the builtin,
// the argument's position and the value's kind, then returns a fallback.
// Positions print 1-based, except in the " :: " messages, which print the
// index as given. The getters never change the argument.
#include <cstdint>

#include "Files/Base/RefKind.h"

struct RValue;
struct ScriptArray;
struct QVObjectBase;
class CInstance;

double QVGR(RValue* args, int index);
float QVGF(RValue* args, int index);
int32_t QVGI32(RValue* args, int index);
// A size, count or position that may grow a container: read as QVGI32 reads,
// except that a number outside the 32-bit range saturates to its nearest end
// instead of wrapping, so an enormous request stays enormous and meets the
// container's ceiling.
int32_t QVGSize(RValue* args, int index);
uint32_t QVGU32(RValue* args, int index);
int64_t QVGI64(RValue* args, int index);
bool QVGB(RValue* args, int index);
void* QVGPtr(RValue* args, int index);
int64_t QVGPtrOrInt(RValue* args, int index);
const char* QVGS(RValue* args, int index);
QVObjectBase* QVGStruct(RValue* args, int index);
ScriptArray* QVGArray(RValue* args, int index, bool mustBeMutable = false);
int32_t QVGRef(RValue* args, int index, RefKind refType, bool quiet = false);
int32_t QVGRefChecked(RValue* args, int index, RefKind refType, int32_t count, void* const* liveTable,
                      bool skipCheck = false, bool quiet = false);
using RefValidator = bool (*)(int32_t index);
int32_t QVGRefValidated(RValue* args, int index, RefKind refType, RefValidator validator, bool skipCheck = false,
                        bool quiet = false);
RValue* QVGCallable(RValue* args, int index, CInstance* self, CInstance* other);
void QVGInstanceContext(CInstance* self);
CInstance* GetInstanceFromValue(const RValue* value);

// For builtins that take any number of arguments: whether at least `least`
// were given. When not, reports "<name> :: needs at least N argument(s) to
// operate on" and the builtin must return before reading any argument.
bool ArgsAtLeast(int32_t argc, int32_t least, const char* name);
