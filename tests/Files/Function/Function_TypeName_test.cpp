// Type names, instanceof and weak references.
#include <string>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Script/Script_Class.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/ScriptObject/WeakRef.h"
#include "support/InstanceWorld.h"
#include "support/StringFixture.h"
#include "support/Values.h"

namespace {

using stringtest::Num;
using stringtest::StringTest;

// Checks how builtins name a value's type, match it against constructors and track whether a
// weakly referenced object still exists. The tests build their structs here, with a prototype and
// a class name given separately, because the name that instanceof returns for a struct comes from
// its prototype and not from the struct itself. Values then go through the builtins by name, and
// the result is compared together with the error text, which TakeErrors hands over and clears.
// Instances are passed to the same builtins by casting them to the common object base.
QVObjectBase* NewStruct(QVObjectBase* prototype, const char* className) {
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  SetPrototype(obj, prototype);
  obj->m_class = className;
  return obj;
}

class TypeNameTest : public StringTest {
 protected:
  // Binds the builtin to an undefined self. The lookup uses EXPECT and not ASSERT because the
  // method returns a value, so a failed lookup goes on with id -1.
  RValue MethodOf(const char* builtin) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(builtin, &id));
    return Keep(call.Call("method", {objtest::Undefined(), Num(id)}));
  }
};

TEST_F(TypeNameTest, TypeofNamesTheKind) {
  const std::pair<RValue, const char*> cases[] = {
      {Num(1), "number"},
      {test::Int64(5), "int64"},
      {test::Bool(true), "bool"},
      {test::Ref(RefKind::Sprite, 3), "ref"},
      {objtest::Undefined(), "undefined"},
      {test::Int32(2), "int32"},
  };
  for (const auto& [value, name] : cases) EXPECT_EQ(Text("typeof", {value}), name);
  EXPECT_EQ(Text("typeof", {MethodOf("abs")}), "method");
  EXPECT_EQ(Text("typeof", {objtest::Struct(NewStruct(nullptr, "Object"))}), "struct");
  EXPECT_EQ(Text("typeof", {S("s")}), "string");
  // An unset value is reported as an error and still yields a text.
  RValue unset;
  SetRValueUnset(&unset);
  EXPECT_EQ(Text("typeof", {unset}), "<5>");
  EXPECT_EQ(call.TakeErrors(), "typeof : argument is unset");
}

TEST_F(TypeNameTest, InstanceofAndThePrototypeChain) {
  test::InstanceWorld world;
  world.Object(0, "obj_player");
  CInstance* player = world.Instance(100001, 0);
  // The chain is vec, vecProto, shapeProto, structProto; the class name on each prototype is what
  // instanceof and is_instanceof read.
  QVObjectBase* structProto = NewStruct(nullptr, "___struct___");
  QVObjectBase* shapeProto = NewStruct(structProto, "krl_Script_Shape");
  QVObjectBase* vecProto = NewStruct(shapeProto, "krl_Script_Vec2");
  QVObjectBase* vec = NewStruct(vecProto, "krl_Script_Vec2");
  // Eleven characters of prefix: a name that differs only in the last one keeps it.
  QVObjectBase* near = NewStruct(NewStruct(nullptr, "krl_ScriptXName"), nullptr);
  // The struct's own class name, "Object", plays no part here; its prototype's does.
  EXPECT_EQ(Text("instanceof", {objtest::Struct(NewStruct(structProto, "Object"))}), "struct");
  // The prefix "krl_Script_" is cut off, which leaves "Vec2".
  EXPECT_EQ(Text("instanceof", {objtest::Struct(vec)}), "Vec2");
  EXPECT_EQ(Text("instanceof", {objtest::Struct(near)}), "krl_ScriptXName");
  // Neither the struct nor a prototype supplies a name.
  EXPECT_EQ(Text("instanceof", {objtest::Struct(NewStruct(nullptr, nullptr))}), "<unknown>");
  EXPECT_EQ(Text("instanceof", {objtest::Struct(reinterpret_cast<QVObjectBase*>(player))}), "instance");
  EXPECT_EQ(Text("instanceof", {MethodOf("abs")}), "function");
  EXPECT_EQ(Text("instanceof", {Num(3)}), "<5>");
  EXPECT_EQ(call.TakeErrors(), "");

  CScript vecScript, shapeScript, otherScript;
  vecScript.name = "krl_Script_Vec2";
  shapeScript.name = "krl_Script_Shape";
  otherScript.name = "krl_Script_Other";
  auto constructor = [&](CScript* script) {
    auto* f = new FunctionObject();
    f->m_script = script;
    return objtest::Struct(f);
  };
  RValue vecCtor = constructor(&vecScript), shapeCtor = constructor(&shapeScript),
         otherCtor = constructor(&otherScript);
  EXPECT_EQ(call.Number("is_instanceof", {objtest::Struct(vec), vecCtor}), 1.0);
  // The match is found one link further up, at shapeProto.
  EXPECT_EQ(call.Number("is_instanceof", {objtest::Struct(vec), shapeCtor}), 1.0);
  EXPECT_EQ(call.Number("is_instanceof", {objtest::Struct(vec), otherCtor}), 0.0);
  EXPECT_EQ(call.Number("is_instanceof", {Num(1), vecCtor}), 0.0);
  EXPECT_EQ(call.Number("is_instanceof", {objtest::Struct(vec), Num(-1)}), 0.0);
  // A builtin index names that builtin; an instance is matched by its object's name.
  int32_t absId = -1;
  ASSERT_TRUE(Function_Find("abs", &absId));
  // The inner struct is the prototype that carries the name "abs"; the outer one has no name of
  // its own.
  EXPECT_EQ(call.Number("is_instanceof", {objtest::Struct(NewStruct(NewStruct(nullptr, "abs"), nullptr)), Num(absId)}),
            1.0);
  EXPECT_EQ(call.Number("is_instanceof", {objtest::Struct(reinterpret_cast<QVObjectBase*>(player)), Num(absId)}), 0.0);
  // The scripts live on this test's stack, while the function objects are on the heap and can
  // outlast them, so the pointers are cleared before the scripts go.
  for (RValue* ctor : {&vecCtor, &shapeCtor, &otherCtor}) static_cast<FunctionObject*>(ctor->pObj)->m_script = nullptr;
  UnboundMethodCache_Clear();  // before the world takes the objects down
}

TEST_F(TypeNameTest, WeakReferencesFollowTheirTargets) {
  test::InstanceWorld world;
  world.Object(0, "obj_enemy");
  CInstance* enemy = world.Instance(100002, 0);
  QVObjectBase* target = NewStruct(nullptr, "Object");
  RValue weak = Keep(call.Call("weak_ref_create", {objtest::Struct(target)}));
  ASSERT_EQ(weak.kind, VALUE_OBJECT);
  EXPECT_EQ(Text("instanceof", {weak}), "weakref");
  RValue alive = call.Call("weak_ref_alive", {weak});
  EXPECT_EQ(alive.kind, VALUE_BOOL);
  EXPECT_EQ(alive.val, 1.0);
  // A plain number is looked up as well: 100002 is an instance id, and the 0 below is an object
  // index.
  RValue byId = Keep(call.Call("weak_ref_create", {Num(100002)}));
  ASSERT_EQ(byId.kind, VALUE_OBJECT);
  EXPECT_EQ(static_cast<WeakRef*>(byId.pObj)->m_target, reinterpret_cast<QVObjectBase*>(enemy));
  RValue byObject = Keep(call.Call("weak_ref_create", {Num(0)}));  // the first instance of object 0
  ASSERT_EQ(byObject.kind, VALUE_OBJECT);
  EXPECT_EQ(static_cast<WeakRef*>(byObject.pObj)->m_target, reinterpret_cast<QVObjectBase*>(enemy));
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(call.Call("weak_ref_create", {Num(100099)}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(call.TakeErrors(), "invalid argument passed to weak_ref_create");
  // Something that is not a weak reference gives undefined and not false.
  EXPECT_EQ(call.Call("weak_ref_alive", {Num(1)}).kind, VALUE_UNDEFINED);

  // The weak reference is rooted, its target is not: a full collection frees it.
  GC_CreateRootSet();
  // The root keeps the weak reference itself alive through the collection, so it can still be
  // asked afterwards; the root is removed again at the end.
  GC_AddRoot(weak.pObj);
  GC_Collect(4);
  EXPECT_EQ(call.Number("weak_ref_alive", {weak}), 0.0);
  GC_RemoveRoot(weak.pObj);
}

TEST_F(TypeNameTest, AnyAliveOverARange) {
  QVObjectBase* live = NewStruct(nullptr, "Object");
  QVObjectBase* doomed = NewStruct(nullptr, "Object");
  RValue a = Keep(call.Call("weak_ref_create", {objtest::Struct(live)}));
  RValue d = Keep(call.Call("weak_ref_create", {objtest::Struct(doomed)}));
  // Frees the struct directly, without a collection, so d is left with a dead target.
  GC_FreeObjectSlot(doomed, false);
  RValue list = Keep(call.Call("array_create", {Num(0)}));
  // The array is now dead, alive, number, and the ranges below pick from these three.
  call.Call("array_push", {list, d, a, Num(7)});
  // The arguments are start and count: 0 and 2 cover the dead and the live reference, and one live
  // reference is enough.
  RValue r = call.Call("weak_ref_any_alive", {list, Num(0), Num(2)});
  EXPECT_EQ(r.kind, VALUE_BOOL);
  EXPECT_EQ(r.val, 1.0);
  EXPECT_EQ(call.Number("weak_ref_any_alive", {list, Num(0), Num(1)}), 0.0);
  // Start -2 with count 3 covers positions -2, -1 and 0, and only position 0 exists.
  EXPECT_EQ(call.Call("weak_ref_any_alive", {list, Num(-2), Num(3)}).kind, VALUE_BOOL);  // the first element only
  EXPECT_EQ(call.Number("weak_ref_any_alive", {list, Num(-2), Num(3)}), 0.0);
  // The number spoils the answer even though a live reference stands before it.
  EXPECT_EQ(call.Call("weak_ref_any_alive", {list}).kind, VALUE_UNDEFINED);  // holds a number
  // Start 3 is just past the end, and -5 with count 2 stops before the first element. A range that
  // holds no element gives undefined without a message.
  EXPECT_EQ(call.Call("weak_ref_any_alive", {list, Num(3)}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(call.Call("weak_ref_any_alive", {list, Num(-5), Num(2)}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(call.TakeErrors(), "");
  call.Call("weak_ref_any_alive", {Num(1)});
  EXPECT_EQ(call.TakeErrors(), "first argument to weak_ref_any_alive is not an array");
  // An empty array is refused with a message of its own, unlike an empty range.
  call.Call("weak_ref_any_alive", {Keep(call.Call("array_create", {Num(0)}))});
  EXPECT_EQ(call.TakeErrors(), "array passed to weak_ref_any_alive is invalid");
  call.Call("weak_ref_any_alive", {});
  EXPECT_EQ(call.TakeErrors(), "incorrect number of arguments to weak_ref_any_alive");
}

}  // namespace
