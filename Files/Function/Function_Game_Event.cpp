// Running an event of self's object, or of another object, at once, and
// queueing an asynchronous event.
#include <cstdint>

#include "Files/Base/AsyncRequest.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Game_Handlers.h"
#include "Files/Object/Object_Event.h"

void F_EventPerform(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  const int32_t number = QVGI32(args, 1);
  const int32_t type = QVGI32(args, 0);
  SetRValueBool(result, false);
  // A struct self has no object: nothing runs (its instance fields do not exist).
  result->val = RunInstanceEvent(InstanceOf(self), other, type, number) ? 1.0 : 0.0;
}

void F_EventUser(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args) {
  // Summed in 64 bits: a number past the 32-bit range names no event.
  const int64_t number = int64_t(EVENT_OTHER_USER_0) + QVGI32(args, 0);
  if (number > INT32_MAX) return;
  RunInstanceEvent(InstanceOf(self), other, EVENT_OTHER, static_cast<int32_t>(number));
}

void F_EventPerformObject(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  const int32_t number = QVGI32(args, 2);
  const int32_t type = QVGI32(args, 1);
  const int32_t object = QVGI32(args, 0);
  SetRValueBool(result, false);
  result->val = PerformObjectEvent(self, other, object, type, number) ? 1.0 : 0.0;
}

void F_EventPerformAsync(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t type = QVGI32(args, 0);
  PostAsyncEvent(QVGI32(args, 1), type);
}
