// Finding, counting, creating, copying and destroying instances.
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_State.h"
#include "Files/Collision/Collision_Query.h"
#include "Files/Function/Function_Game_Handlers.h"
#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Command.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_Main.h"

namespace {

// Having one of these flags is enough to hide an instance from the lookups here.
constexpr uint32_t kNotLive = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED;

bool Live(const CInstance* i) { return (i->i_flags & kNotLive) == 0; }

// A null instance becomes a reference to TARGET_NOONE, so the result has the same kind whether or
// not something was found.
void SetInstanceResult(RValue* result, const CInstance* instance) {
  SetRValueRef(result, RefKind::Instance, instance != nullptr ? instance->i_id : TARGET_NOONE);
}

// The optional fifth argument of the create builtins.
QVObjectBase* CreateStruct(int32_t argc, RValue* args) {
  // The struct is args[4], so it exists from five arguments on. A wrong kind is reported, and if
  // the report returns, creation goes on without variables.
  if (argc <= 4) return nullptr;
  if (args[4].kind != VALUE_OBJECT || args[4].pObj == nullptr) {
    QVError("argument 5 needs to be a struct");
    return nullptr;
  }
  return args[4].pObj;
}

}  // namespace

int32_t CallerCollisionSpace(CInstance* self) {
  if (CInstance* s = InstanceOf(self)) return Instance_CollisionSpace(s);
  if (g_pCurrentExec != nullptr)
    if (CInstance* s = InstanceOf(g_pCurrentExec->self)) return Instance_CollisionSpace(s);
  return 0;
}

// Stops at the first live match. The InstanceOf test drops whatever the iterator yields that is
// not an instance, such as a struct.
bool InstanceExistsTarget(CInstance* self, CInstance* other, int32_t target) {
  WithIterator it;
  WithIterator_Init(&it, target, self, other, 0);
  for (CInstance* i; (i = WithIterator_Next(&it)) != nullptr; WithIterator_Skip(&it))
    if (InstanceOf(i) != nullptr && Live(i)) return true;
  return false;
}

// Two ways to destroy: with runDestroy the whole job goes to DestroyInstance, without it just the
// clean-up event runs and the bookkeeping is done by hand below.
void InstanceDestroyTarget(CInstance* self, CInstance* other, int32_t target, bool runDestroy, bool immediate) {
  WithIterator it;
  WithIterator_Init(&it, target, self, other, 0);
  for (CInstance* i; (i = WithIterator_Next(&it)) != nullptr; WithIterator_Skip(&it)) {
    if (InstanceOf(i) == nullptr) continue;
    // This check precedes the flag test, so a managed instance is reported even if it is already
    // destroyed. When the report returns, the loop goes on with the same instance.
    if (ManagedObjectGuard > 0 && i->i_objectType != nullptr && (i->i_objectType->m_flags & OBJECT_TYPE_MANAGED) != 0)
      QVError("Unable to destroy managed object during draw or destroy event and before the rollback start event.");
    // Keeps an instance from running its events and being counted twice. INSTANCE_EXCLUDED is not
    // in this mask, unlike kNotLive, so excluded instances can still be destroyed.
    if ((i->i_flags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) != 0) continue;
    // A true answer means the destruction was put off, so nothing more happens to the instance in
    // this loop. Immediate callers bypass this.
    if (!immediate && Room_DeferManagedDestroy(i, runDestroy)) continue;
    if (runDestroy) {
      DestroyInstance(i);
      continue;
    }
    // The event runs before the flag is set, so its code still sees an instance that is not marked
    // destroyed.
    RunInstanceEvent(i, i, EVENT_CLEAN_UP, 0);
    i->i_flags |= INSTANCE_DESTROYED;
    g_DeletedInstanceCount += 1;
    // The instance is not unlinked here, which keeps the iteration going; both lists are marked as
    // changed instead.
    InstanceListsChanged.active = true;
    InstanceListsChanged.inactive = true;
  }
}

// The index is zero-based and counts live instances. The result is set to noone first, which
// covers a negative n and an n past the end.
void F_InstanceFind(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  const int32_t target = QVGI32(args, 0);
  const int32_t n = QVGI32(args, 1);
  SetInstanceResult(result, nullptr);
  if (n < 0) return;
  // Starts at -1 so that the first live instance gets index 0. With a live, a destroyed and a live
  // instance, n = 1 yields the third.
  int32_t count = -1;
  WithIterator it;
  WithIterator_Init(&it, target, self, other, 0);
  for (CInstance* i; (i = WithIterator_Next(&it)) != nullptr; WithIterator_Skip(&it)) {
    if (InstanceOf(i) == nullptr || !Live(i)) continue;
    if (++count == n) return SetInstanceResult(result, i);
  }
}

void F_InstanceExists(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  SetRValueReal(result, 0.0);
  int32_t target;
  switch (GetRValueKind(&args[0])) {
    case VALUE_OBJECT: {
      // An instance passed as an object is looked up by its id. A plain struct or a null pointer
      // leaves the answer at 0.
      CInstance* i = InstanceOf(reinterpret_cast<CInstance*>(args[0].pObj));
      if (i == nullptr) return;
      target = i->i_id;
      break;
    }
    case VALUE_REF:
      // References of other types must not have their index read as an instance id or object
      // index, so they answer 0.
      if (RefTypeOf(&args[0]) != RefKind::Instance && RefTypeOf(&args[0]) != RefKind::Object) return;
      target = RefIndexOf(&args[0]);
      break;
    case VALUE_UNDEFINED:
    case VALUE_ARRAY: return;
    default: target = QVGI32(args, 0);
  }
  SetRValueReal(result, InstanceExistsTarget(self, other, target) ? 1.0 : 0.0);
}

void F_InstanceNumber(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
  const int32_t target = QVGI32(args, 0);
  // Self and other are settled here because Command_InstanceNumber is not given the caller. The
  // answer for them is 1 or 0.
  if (target == TARGET_SELF || target == TARGET_OTHER) {
    CInstance* i = InstanceOf(target == TARGET_SELF ? self : other);
    return SetRValueReal(result, i != nullptr && Live(i) ? 1.0 : 0.0);
  }
  SetRValueReal(result, Room_GetCurrent() != nullptr ? Command_InstanceNumber(target) : 0.0);
}

void F_InstanceNearest(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1);
  const int32_t target = QVGI32(args, 2);
  SetInstanceResult(result, Room_GetCurrent() != nullptr ? Command_InstanceNearest(target, x, y) : nullptr);
}

void F_InstanceFurthest(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float x = QVGF(args, 0), y = QVGF(args, 1);
  const int32_t target = QVGI32(args, 2);
  SetInstanceResult(result, Room_GetCurrent() != nullptr ? Command_InstanceFurthest(target, x, y) : nullptr);
}

void F_InstanceCreateDepth(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The struct is checked before the other arguments are read and before anything is created.
  QVObjectBase* variables = CreateStruct(argc, args);
  const float x = QVGF(args, 0), y = QVGF(args, 1);
  const int32_t depth = QVGI32(args, 2);
  const int32_t object = QVGI32(args, 3);
  CInstance* made = Command_InstanceCreateDepth(object, depth, x, y, nullptr, variables);
  SetRValueRef(result, RefKind::Instance, made != nullptr ? made->i_id : -1);
}

void F_InstanceCreateLayer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  QVObjectBase* variables = CreateStruct(argc, args);
  const float x = QVGF(args, 0), y = QVGF(args, 1);
  const int32_t object = QVGI32(args, 3);
  // The kind decides between a layer name and a layer number, so a string of digits is still a
  // name.
  CInstance* made = args[2].kind == VALUE_STRING
                        ? Command_InstanceCreateLayerByName(object, QVGS(args, 2), x, y, variables)
                        : Command_InstanceCreateLayer(object, QVGI32(args, 2), x, y, nullptr, variables);
  SetInstanceResult(result, made);
}

void F_InstanceCopy(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  // The early returns leave the plain number -1; success replaces it with an instance reference.
  SetRValueReal(result, -1.0);
  if (Room_GetCurrent() == nullptr) return;
  CInstance* source = InstanceOf(self);
  if (source == nullptr) {
    QVError("instance_copy : source is not an instance");
    return;
  }
  const bool performEvents = QVGB(args, 0);
  // The id is used up even if creation then fails, so ids may have gaps.
  const int32_t id = static_cast<int32_t>(++GeneralInfo.lastInstanceId);
  CInstance* copy = CInstance::Create(id, source->i_objindex, true, source->i_x, source->i_y);
  if (copy == nullptr) return;
  copy->Assign(source, true);
  // The id and the layer flag are written after Assign, so values taken over from the source
  // cannot stand. The copy must not claim to be on a layer already.
  copy->i_id = id;
  copy->i_flags &= ~INSTANCE_ON_LAYER;
  // The copy joins the room before its events run, so their code can find it there.
  Room_AddInstance(copy);
  if (performEvents) {
    RunInstanceEvent(copy, copy, EVENT_PRE_CREATE, 0);
    // The alive flag is set between the two events: pre-create runs before it is set here, create
    // after.
    copy->i_flags |= INSTANCE_ALIVE;
    RunInstanceEvent(copy, copy, EVENT_CREATE, 0);
  }
  SetInstanceResult(result, copy);
}

void F_InstanceDestroy(RValue*, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  int32_t target = TARGET_SELF;
  if (argc > 0) {
    // An instance passed as an object is turned into its id, since InstanceDestroyTarget works on
    // numeric targets. With no argument the target is self.
    CInstance* i = args[0].kind == VALUE_OBJECT ? InstanceOf(reinterpret_cast<CInstance*>(args[0].pObj)) : nullptr;
    target = i != nullptr ? i->i_id : QVGI32(args, 0);
  }
  const bool run = argc >= 2 ? QVGB(args, 1) : true;
  // Not immediate, so Room_DeferManagedDestroy gets its say.
  InstanceDestroyTarget(self, other, target, run, false);
}
