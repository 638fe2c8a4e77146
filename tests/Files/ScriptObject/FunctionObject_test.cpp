// Function objects, weak references, struct prototypes, native structs and
// the root set.
#include "Files/Script/Script_Class.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/ObjectMembers.h"
#include "Files/ScriptObject/WeakRef.h"
#include "support/FunctionsTestSupport.h"

namespace {

using fntest::FunctionsTest;

// Walks the full capacity of the object table and compares addresses only. obj is not
// dereferenced, so a test can ask about an object that a collection has already freed.
bool InTable(const void* obj) {
  const GCObjectTable& t = g_GCObjectTable;
  for (int32_t i = 0; i < t.capacity; ++i)
    if (t.objects[i] == obj) return true;
  return false;
}

// Counts the non-null entries over the whole capacity, because freed entries can leave gaps. The
// difference between two calls is the number of objects created in between, provided nothing was
// freed.
int32_t LiveObjects() {
  int32_t n = 0;
  for (int32_t i = 0; i < g_GCObjectTable.capacity; ++i) n += g_GCObjectTable.objects[i] != nullptr;
  return n;
}

// Reads the "ref" member through its accessor, as a script read would. The result starts at -7, so
// a getter that wrote undefined can be told apart from one that wrote nothing.
RValue ReadRef(QVObjectBase* weak, int32_t index) {
  RValue* member = QVObjectBase::FindMember(weak, "ref");
  EXPECT_NE(member, nullptr);
  RValue out = objtest::Number(-7);
  if (member != nullptr) GetAccessorProperty(&out, member, nullptr, index);
  return out;
}

// Aims a weak reference at a target as weak_ref_create does.
void Aim(WeakRef* weak, QVObjectBase* target) {
  // Both halves are needed. m_target is what a read follows, and the entry in the target's own
  // list is how the target's death finds this reference and clears it. Without that entry m_target
  // would dangle.
  weak->m_target = target;
  AddWeakRef(target, weak);
}

TEST_F(FunctionsTest, ANewFunctionObjectIsEmptyAndSharesTheMethodPrototype) {
  auto* fn = new FunctionObject();
  EXPECT_EQ(fn->m_kind, OBJECT_KIND_FUNCTION);
  EXPECT_EQ(fn->m_script, nullptr);
  EXPECT_EQ(fn->m_builtin, nullptr);
  EXPECT_EQ(fn->m_nativeMethod, nullptr);
  EXPECT_EQ(fn->m_instancePrototype, nullptr);
  EXPECT_EQ(fn->m_scope.kind, VALUE_UNSET);
  EXPECT_EQ(fn->m_boundSelf.kind, VALUE_UNSET);
  EXPECT_EQ(fn->m_slotCapacity, g_DefaultSlotCapacity);
  ASSERT_NE(fn->m_prototype, nullptr);
  // Compared by address: function objects share one prototype instead of each getting an equal
  // copy.
  EXPECT_EQ(fn->m_prototype, GetMethodPrototype());
  EXPECT_STREQ(fn->m_prototype->m_class, "[[Method]]");
  EXPECT_TRUE(InTable(fn));

  RValue value;
  CreateRValueFunctionObject(&value);
  ASSERT_EQ(GetRValueKind(&value), VALUE_OBJECT);
  EXPECT_EQ(value.pObj->m_kind, OBJECT_KIND_FUNCTION);
  EXPECT_NE(value.pObj, fn);
}

// The text is "function" plus the script name without its "krl_Script_" prefix, so
// "krl_Script_move_to" gives "function move_to". An empty name, a function object without a script
// and a null self all fall back to the bare word, with no trailing space.
TEST_F(FunctionsTest, FunctionTextNamesTheScript) {
  CScript named;
  named.name = "krl_Script_move_to";
  CScript unnamed;
  unnamed.name = "";
  auto* withName = new FunctionObject();
  withName->m_script = &named;
  auto* withoutName = new FunctionObject();
  withoutName->m_script = &unnamed;
  auto* native = new FunctionObject();
  struct Case {
    QVObjectBase* self;
    const char* text;
  } cases[] = {
      {withName, "function move_to"},
      {withoutName, "function"},
      {native, "function"},
      {nullptr, "function"},
  };
  for (const Case& c : cases) {
    RValue result = objtest::Undefined();
    FunctionToString(&result, reinterpret_cast<CInstance*>(c.self), nullptr, 0, nullptr);
    EXPECT_STREQ(RValueStringText(&result), c.text);
    // The result holds a string, so it is released in each round before the next one declares a
    // new value.
    FreeRValue(&result);
  }
  // The scripts live on this stack frame, while the function objects stay in the object table
  // after the test body ends. Clearing the pointers keeps them from referring to dead scripts.
  withName->m_script = nullptr;
  withoutName->m_script = nullptr;
}

TEST_F(FunctionsTest, WeakReferenceReadsItsTargetUntilTheTargetDies) {
  auto* weak = new WeakRef();
  EXPECT_EQ(weak->m_kind, OBJECT_KIND_WEAKREF);
  EXPECT_STREQ(weak->m_class, "WeakRef");
  EXPECT_TRUE(weak->m_flags & OBJFLAG_EXTENSIBLE);
  ASSERT_NE(weak->m_prototype, nullptr);
  EXPECT_STREQ(weak->m_prototype->m_class, "___struct___");

  EXPECT_EQ(ReadRef(weak, ARRAY_INDEX_NONE).kind, VALUE_UNDEFINED);  // no target yet
  QVObjectBase* target = NewStruct();
  Aim(weak, target);
  RValue read = ReadRef(weak, ARRAY_INDEX_NONE);
  ASSERT_EQ(read.kind, VALUE_OBJECT);
  EXPECT_EQ(read.pObj, target);
  EXPECT_EQ(read.flags, 0u);

  {
    fntest::Errors errors;
    // Index 0 asks for an array element, while ARRAY_INDEX_NONE asks for the plain value. The
    // property is no array, so the error is reported and the result keeps its starting -7.
    RValue indexed = ReadRef(weak, 0);
    EXPECT_EQ(errors.Last(), "trying to index a property which is not an array");
    EXPECT_EQ(indexed.val, -7.0);  // left alone
  }

  // Freeing the slot directly, with no collection, is enough to clear the reference, because the
  // target's death works through its own list of weak references.
  GC_FreeObjectSlot(target, false);
  EXPECT_EQ(weak->m_target, nullptr);
  EXPECT_EQ(ReadRef(weak, ARRAY_INDEX_NONE).kind, VALUE_UNDEFINED);
}

TEST_F(FunctionsTest, AWeakReferenceThatDiesFirstLeavesItsTargetsList) {
  QVObjectBase* target = NewStruct();
  WeakRef* refs[3] = {new WeakRef(), new WeakRef(), new WeakRef()};
  for (WeakRef* r : refs) Aim(r, target);
  ASSERT_EQ(target->m_weakRefCount, 3u);
  GC_FreeObjectSlot(refs[0], false);
  ASSERT_EQ(target->m_weakRefCount, 2u);
  // The last entry moved into the freed place.
  EXPECT_EQ(target->m_weakRefs[0], refs[2]);
  // The list went from {0, 1, 2} to {2, 1}. Removal does not keep the order, so nothing may rely
  // on the position of an entry.
  EXPECT_EQ(target->m_weakRefs[1], refs[1]);
  // The target's own death clears the rest without touching the freed one.
  GC_FreeObjectSlot(target, false);
  EXPECT_EQ(refs[1]->m_target, nullptr);
  EXPECT_EQ(refs[2]->m_target, nullptr);
}

TEST_F(FunctionsTest, WeakReferencesFollowTheCollector) {
  QVObjectBase* holder = NewStruct();
  QVObjectBase* target = NewStruct();
  auto* weak = new WeakRef();
  Aim(weak, target);
  GC_AddRoot(holder);
  // The weak reference is reachable through the rooted holder. The target has no root and no
  // member pointing at it, and m_target does not count as a reference that keeps it alive.
  QVObjectBase::AddObject(holder, "w", weak, 0);
  GC_Collect(-1);
  GC_Collect(-1);
  // Only the weak reference pointed at the target: it died and reads undefined.
  EXPECT_TRUE(InTable(weak));
  EXPECT_FALSE(InTable(target));
  EXPECT_EQ(ReadRef(weak, ARRAY_INDEX_NONE).kind, VALUE_UNDEFINED);
}

TEST_F(FunctionsTest, RootedObjectsSurviveCollectionsUntilRemoved) {
  QVObjectBase* kept = NewStruct();
  QVObjectBase* child = NewStruct();
  // The child gets no root of its own. It survives the first collection only through this member,
  // and so goes together with its parent once that is unrooted.
  QVObjectBase::AddObject(kept, "child", child, 0);
  QVObjectBase* loose = NewStruct();
  GC_AddRoot(kept);
  EXPECT_TRUE(GC_IsRooted(kept));
  GC_Collect(-1);
  EXPECT_TRUE(InTable(kept));
  EXPECT_TRUE(InTable(child));
  EXPECT_FALSE(InTable(loose));
  GC_RemoveRoot(kept);
  EXPECT_FALSE(GC_IsRooted(kept));
  GC_Collect(-1);
  EXPECT_FALSE(InTable(kept));
  EXPECT_FALSE(InTable(child));
}

TEST_F(FunctionsTest, RemovingRootsShrinksAnOversizedMap) {
  QVObjectBase* objs[40];
  for (QVObjectBase*& o : objs) {
    o = NewStruct();
    GC_AddRoot(o);
  }
  // Forty entries need a map of at least 64 places. After 38 removals two are left and the
  // capacity is down to 8, so removal has to shrink the map as well as growth enlarging it.
  const int32_t grown = g_pGCRootSet->m_roots.capacity;
  EXPECT_GE(grown, 64);
  for (int i = 0; i < 38; ++i) GC_RemoveRoot(objs[i]);
  EXPECT_EQ(g_pGCRootSet->m_roots.count, 2);
  EXPECT_EQ(g_pGCRootSet->m_roots.capacity, 8);
  // Shrinking moves the remaining entries into a smaller map, so a survivor must still be found
  // afterwards.
  EXPECT_TRUE(GC_IsRooted(objs[39]));
  // Removing an object that was never rooted changes nothing.
  QVObjectBase* never = NewStruct();
  GC_RemoveRoot(never);
  EXPECT_EQ(g_pGCRootSet->m_roots.count, 2);
  // Without a root set, rooting does nothing.
  GC_DestroyRootSet();
  GC_AddRoot(never);
  EXPECT_FALSE(GC_IsRooted(never));
}

TEST_F(FunctionsTest, PlainStructsShareTheRootedStructPrototype) {
  QVObjectBase* a = NewStruct();
  QVObjectBase* b = NewStruct();
  RValue va = objtest::Struct(a);
  RValue vb = objtest::Struct(b);
  JS_InitStructObject(&va);
  JS_InitStructObject(&vb);
  EXPECT_STREQ(a->m_class, "Object");
  EXPECT_NE(a->m_getOwnProperty, nullptr);
  QVObjectBase* proto = a->m_prototype;
  ASSERT_NE(proto, nullptr);
  EXPECT_EQ(b->m_prototype, proto);
  EXPECT_STREQ(proto->m_class, "___struct___");
  EXPECT_EQ(proto->m_kind, OBJECT_KIND_NATIVE_PROTOTYPE);
  // The root keeps the shared prototype alive even while no struct points at it.
  EXPECT_TRUE(GC_IsRooted(proto));
  RValue* toString = QVObjectBase::FindMember(proto, "toString");
  ASSERT_NE(toString, nullptr);
  EXPECT_EQ(toString->flags, ERV_BuiltinMember);
  ASSERT_EQ(GetRValueKind(toString), VALUE_OBJECT);
  EXPECT_EQ(toString->pObj->m_kind, OBJECT_KIND_FUNCTION);
  // The cast relies on the kind checked just above: only a function object has m_builtin.
  EXPECT_NE(static_cast<FunctionObject*>(toString->pObj)->m_builtin, nullptr);
}

// Getter for the accessor tests. It returns the slot capacity of self, so the number read shows
// which object the getter ran on.
RValue* ReadWidth(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue**) {
  *result = objtest::Number(self->m_slotCapacity);
  return result;
}

TEST_F(FunctionsTest, EngineStructsShareOneCachedPrototypeAndMethodObjectsAreRooted) {
  static const QVObjectBase::NativeProperty table[] = {
      {"width", reinterpret_cast<void*>(&ReadWidth), nullptr},
      {"height", reinterpret_cast<void*>(&ReadWidth), nullptr},
  };
  // The cache stays registered until its prototype goes, after the test.
  static QVObjectBase* cache;
  // A static keeps its value if the test is repeated in the same process. InitNativeStruct reuses
  // a cache that is not null, so it must start out null for the prototype to be built here.
  cache = nullptr;
  QVObjectBase* first = QVObjectBase::Alloc(5, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase::InitNativeStruct(first, &cache, "Box", "BoxPrototype", table, 2);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(first->m_prototype, cache);
  EXPECT_STREQ(first->m_class, "Box");
  EXPECT_STREQ(cache->m_class, "BoxPrototype");
  EXPECT_EQ(cache->m_kind, OBJECT_KIND_NATIVE_PROTOTYPE);
  EXPECT_TRUE(GC_IsRooted(cache));
  RValue* width = QVObjectBase::FindMember(cache, "width");
  ASSERT_NE(width, nullptr);
  ASSERT_TRUE(IsPropertyAccessorValue(width));
  RValue out = objtest::Undefined();
  // The accessor lives on the prototype, but the getter runs with the struct as self. The struct
  // was allocated with 5 slots, so the read gives 5.
  GetAccessorProperty(&out, width, first, ARRAY_INDEX_NONE);
  EXPECT_EQ(out.val, 5.0);
  // Read on the prototype itself, nothing is called.
  out = objtest::Number(-1);
  GetAccessorProperty(&out, width, cache, ARRAY_INDEX_NONE);
  EXPECT_EQ(out.val, -1.0);

  const int32_t before = LiveObjects();
  QVObjectBase* second = QVObjectBase::Alloc(5, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* cached = cache;
  QVObjectBase::InitNativeStruct(second, &cache, "Box", "BoxPrototype", table, 2);
  EXPECT_EQ(cache, cached);
  EXPECT_EQ(second->m_prototype, cache);
  // Had the second call built another prototype or new accessors for "width" and "height", the
  // count would have risen by more than one.
  EXPECT_EQ(LiveObjects(), before + 1);  // only the struct itself

  // Method objects (static structs) hang under the same root struct
  // prototype and stay rooted. (Only this test may make that prototype.)
  QVObjectBase* method = AllocMethodObject();
  ASSERT_NE(method, nullptr);
  EXPECT_STREQ(method->m_class, "[[Method]]");
  EXPECT_EQ(method->m_kind, OBJECT_KIND_STRUCT);
  EXPECT_TRUE(GC_IsRooted(method));
  EXPECT_EQ(method->m_prototype, cache->m_prototype);
  CCode code(-1);
  QVObjectBase* staticStruct = Code_GetStaticStruct(&code);
  ASSERT_NE(staticStruct, nullptr);
  // The first call creates the struct and stores it in the code object. Later calls return that
  // same one.
  EXPECT_EQ(Code_GetStaticStruct(&code), staticStruct);
  EXPECT_EQ(code.staticStruct, staticStruct);
  code.staticStruct = nullptr;

  // Without a cache only the struct is set up.
  QVObjectBase* bare = NewStruct();
  QVObjectBase::InitNativeStruct(bare, nullptr, "Bare", "BarePrototype", table, 2);
  EXPECT_STREQ(bare->m_class, "Bare");
  // With no cache there is nowhere to keep a shared prototype, so the property table is passed but
  // no prototype is attached.
  EXPECT_EQ(bare->m_prototype, nullptr);
}

TEST_F(FunctionsTest, AccessorsAreRecycledAndLocalsObjectsPlain) {
  QVObjectBase* accessor = AllocPropertyObject(nullptr, &ReadWidth, nullptr);
  ASSERT_NE(accessor, nullptr);
  EXPECT_EQ(accessor->m_kind, OBJECT_KIND_PROPERTY);
  EXPECT_EQ(accessor->m_slotCapacity, 3u);
  EXPECT_EQ(accessor->m_prototype, nullptr);
  GC_FreeObjectSlot(accessor, true);
  // The freed object comes back at the same address. The old pointer therefore names a live object
  // again, and the code below can go on using it.
  EXPECT_EQ(AllocPropertyObject(nullptr, nullptr, nullptr), accessor);  // from the kind-4 free list

  RValue value;
  AllocPropertyValue(&value, accessor, nullptr, nullptr);
  ASSERT_TRUE(IsPropertyAccessorValue(&value));
  EXPECT_EQ(value.flags, 0u);

  // Zero locals give null and not an empty object, so callers must be ready for null.
  EXPECT_EQ(AllocLocalsObject(0), nullptr);
  QVObjectBase* locals = AllocLocalsObject(6);
  ASSERT_NE(locals, nullptr);
  EXPECT_STREQ(locals->m_class, "Locals");
  EXPECT_EQ(locals->m_slotCapacity, 6u);
  EXPECT_EQ(locals->m_prototype, nullptr);

  RValue asset = objtest::Undefined();
  // A failed lookup still writes its result: the value changes from undefined to the real number
  // -1.
  EXPECT_FALSE(AssetRefByName("spr_nothing", &asset));
  EXPECT_EQ(asset.kind, VALUE_REAL);
  EXPECT_EQ(asset.val, -1.0);
}

}  // namespace
