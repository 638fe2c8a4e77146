// Variable and struct builtins, deep copy, struct text, collector builtins
// and the console value dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <json-c/json.h>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Clone.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Text.h"
#include "Files/Debug/Debug_ValueDump.h"
#include "Files/Function/Function_Core.h"
#include "Files/Function/Function_GC.h"
#include "Files/Function/Function_Json.h"
#include "Files/Function/Function_Variable.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/ScriptObject/StructText.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "support/FunctionsTestSupport.h"
#include "support/RecordingBuiltins.h"
#include "support/StateGuard.h"

namespace {

using objtest::Number;
using objtest::String;
using objtest::Struct;

// Exercises struct, copy, text, collector and dump code partly through the builtins' handlers and
// partly through the functions beneath them. The static helpers build nested values and read them
// back without going through a script, and reported errors gather in one list per test. Ownership
// runs through all of it: Set and Push use up the value they are given, while results of Clone and
// of the handlers belong to the test. Tests that look a builtin up by name must first register the
// variable functions, and they reset the registry when done.
class StructBuiltinsTest : public fntest::FunctionsTest {
 protected:
  // Stores the value and then releases it, so the caller's reference is used up. A string or array
  // passed in must not be freed again by the test.
  static void Set(QVObjectBase* obj, const char* name, RValue value) {
    Variable_SetValue(obj, Variable_GetOrAddId(name), ARRAY_INDEX_NONE, &value);
    FreeRValue(&value);
  }
  // Looks at the object's own members and not at its prototype. Null means that the member is
  // missing or that the object has no member table yet. Asking for an unknown name also registers
  // an id for it.
  static RValue* Member(QVObjectBase* obj, const char* name) {
    return obj->m_members != nullptr ? obj->m_members->Find(Variable_GetOrAddId(name)) : nullptr;
  }
  // The caller owns the array and must either free it or hand it on through Set or Push.
  static RValue NewArray() {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.pArray = AllocScriptArray();
    v.kind = VALUE_ARRAY;
    return v;
  }
  // Writes at index length, which is one past the end, so the array grows by one.
  static void Push(RValue* array, RValue value) {
    SetArrayElement(array, &value, nullptr, array->pArray->length);
    FreeRValue(&value);
  }
  // The result starts as undefined, so a clone that is refused does not leave stale data behind.
  static RValue Clone(const RValue& v, int32_t depth) {
    RValue out = objtest::Undefined();
    VariableClone(&out, nullptr, nullptr, &v, depth);
    return out;
  }
  // Errors add up during a test, so loops over several cases clear the list after each case.
  fntest::Errors errors_;
};

// Captures console output.
class StringConsole : public IConsole {
 public:
  // One call adds at most 511 characters, and the pieces of several calls are joined in order.
  void Output(const char* format, ...) override {
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    text += buffer;
  }
  std::string text;
};

TEST_F(StructBuiltinsTest, VariableGetHashGivesStableIdsAndRefusesDispose) {
  RValue result = objtest::Undefined();
  // This name is refused with -1 in place of an id.
  RValue arg = String("@@Dispose@@");
  F_VariableGetHash(&result, nullptr, nullptr, 1, &arg);
  EXPECT_EQ(result.val, -1.0);
  FreeRValue(&arg);

  arg = String("brand_new_name");
  F_VariableGetHash(&result, nullptr, nullptr, 1, &arg);
  const double first = result.val;
  EXPECT_GE(first, 100000.0);
  // The second request for the same name must return the same id, and so must Variable_GetOrAddId,
  // because scripts and native code have to reach the same member.
  F_VariableGetHash(&result, nullptr, nullptr, 1, &arg);
  EXPECT_EQ(result.val, first);
  EXPECT_EQ(Variable_GetOrAddId("brand_new_name"), static_cast<int32_t>(first));
  FreeRValue(&arg);
}

TEST_F(StructBuiltinsTest, StaticSetRefusesLoopsAndSetsPrototype) {
  QVObjectBase* a = NewStruct();
  QVObjectBase* b = NewStruct();
  QVObjectBase* c = NewStruct();
  // Making b the prototype of a would now close the loop a, b, a, and a lookup along it would have
  // no end.
  SetPrototype(b, a);  // b already inherits from a
  RValue args[2] = {Struct(a), Struct(b)};
  RValue result = objtest::Undefined();
  F_StaticSet(&result, nullptr, nullptr, 2, args);
  EXPECT_EQ(errors_.Last(), "static_set :: infinite loop detected, unable to set");
  EXPECT_EQ(a->m_prototype, nullptr);

  // The shortest loop is an object that is its own prototype. It is refused in the same way and
  // leaves the prototype null.
  RValue self[2] = {Struct(a), Struct(a)};
  F_StaticSet(&result, nullptr, nullptr, 2, self);
  EXPECT_EQ(errors_.Count(), 2u);
  EXPECT_EQ(a->m_prototype, nullptr);

  // Nothing inherits from c yet, so the chain c, b, a is legal and the error count stays at 2.
  RValue ok[2] = {Struct(c), Struct(b)};
  F_StaticSet(&result, nullptr, nullptr, 2, ok);
  EXPECT_EQ(errors_.Count(), 2u);
  EXPECT_EQ(c->m_prototype, b);
}

TEST_F(StructBuiltinsTest, CloneKeepsSharingAndSurvivesCycles) {
  QVObjectBase* shared = NewStruct();
  Set(shared, "n", Number(7));
  // The struct holds itself and also stands twice in the array, so both a cycle and a shared
  // reference have to survive the copy.
  Set(shared, "self", Struct(shared));
  RValue array = NewArray();
  Push(&array, Struct(shared));
  Push(&array, Struct(shared));

  RValue copy = Clone(array, 128);
  ASSERT_EQ(copy.kind, VALUE_ARRAY);
  ASSERT_NE(copy.pArray, array.pArray);
  ASSERT_EQ(copy.pArray->length, 2);
  QVObjectBase* first = copy.pArray->items[0].pObj;
  EXPECT_NE(first, shared);
  EXPECT_EQ(copy.pArray->items[1].pObj, first);  // copied once, still shared
  EXPECT_EQ(Member(first, "self")->pObj, first);  // the cycle points at the copy
  EXPECT_EQ(Member(first, "n")->val, 7.0);
  // Nothing may be left pending once the outermost clone has returned.
  EXPECT_EQ(Clone_PendingCount(), 0);
  FreeRValue(&copy);

  // Depth 0: only the top level is new.
  copy = Clone(array, 0);
  EXPECT_NE(copy.pArray, array.pArray);
  // The new array still points at the original struct, since depth 0 does not reach into the
  // elements.
  EXPECT_EQ(copy.pArray->items[0].pObj, shared);
  FreeRValue(&copy);
  FreeRValue(&array);
}

TEST_F(StructBuiltinsTest, CloneStopsAtTheDepthLimit) {
  // A chain of 131 nested arrays: levels 0..128 are copied, deeper ones shared.
  RValue root = NewArray();
  RValue* cursor = &root;
  // The root and 130 pushes make levels 0 to 130. The cursor points into the items of the parent
  // array, which gets no second element and so does not move them.
  for (int i = 0; i < 130; ++i) {
    Push(cursor, NewArray());
    cursor = &cursor->pArray->items[0];
  }
  RValue arg[1] = {root};
  RValue copy = objtest::Undefined();
  // Registers the variable builtins alone, so the lookup below finds the handler that a script
  // would call.
  Function_ResetRegistry();
  Function_Variable_RegisterFunctions();
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("variable_clone", &id));
  g_BuiltinTable[id].handler(&copy, nullptr, nullptr, 1, arg);  // default depth
  const RValue* s = &root;
  const RValue* c = &copy;
  int level = 0;
  // Walks down both sides until they meet in the same array. Levels 0 to 128 differ, which takes
  // 129 steps, so the first shared level is 129. If everything had been copied, the length check
  // would fail at the empty innermost array and end the walk.
  while (s->pArray != c->pArray) {
    ASSERT_EQ(c->pArray->length, 1);
    s = &s->pArray->items[0];
    c = &c->pArray->items[0];
    ++level;
  }
  EXPECT_EQ(level, 129);
  FreeRValue(&copy);
  FreeRValue(&root);
  Function_ResetRegistry();
}

// A deep copy goes thousands of levels deep; nesting deeper than the stack
// holds (a short loop builds any depth) is refused with a report instead of
// recursing on, for arrays and structs alike.
TEST_F(StructBuiltinsTest, CloneGoesAsDeepAsTheStackHoldsAndRefusesDeeper) {
  const struct {
    int32_t levels;
    bool copied;
  } cases[] = {{1100, true}, {5000, true}, {300000, false}};
  // Structs: each holds the next as its member "c".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    QVObjectBase* top = NewStruct();
    // Keeping the innermost struct at hand makes each step constant work and needs no recursion to
    // build the chain.
    QVObjectBase* last = top;
    for (int32_t i = 1; i < c.levels; ++i) {
      QVObjectBase* next = NewStruct();
      Set(last, "c", Struct(next));
      last = next;
    }
    RValue root = Struct(top);
    RValue copy = Clone(root, 1000000);
    if (c.copied) {
      EXPECT_EQ(errors_.Count(), 0u);
      // Each level a new struct, the source's level beside it.
      int32_t levels = 0;
      // Follows the source in step with the copy. It turns null when the source ends, so a copy
      // that is too long is counted and then fails the comparison below.
      QVObjectBase* s = top;
      for (const RValue* v = &copy; v != nullptr; v = Member(v->pObj, "c")) {
        ASSERT_EQ(GetRValueKind(v), static_cast<uint32_t>(VALUE_OBJECT));
        ASSERT_NE(v->pObj, s);
        ++levels;
        const RValue* next = s != nullptr ? Member(s, "c") : nullptr;
        s = next != nullptr ? next->pObj : nullptr;
      }
      EXPECT_EQ(levels, c.levels);
    } else {
      // A refused copy yields undefined and not a partly copied value.
      EXPECT_EQ(GetRValueKind(&copy), static_cast<uint32_t>(VALUE_UNDEFINED));
      EXPECT_EQ(errors_.Last(), "variable_clone :: value nests too deeply");
    }
    EXPECT_EQ(Clone_PendingCount(), 0);
    FreeRValue(&copy);
    // The next case expects a count of 0 and must not see this case's message.
    errors_.List().clear();
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    RValue root = NewArray();
    RValue* cursor = &root;
    for (int32_t i = 1; i < c.levels; ++i) {
      Push(cursor, NewArray());
      cursor = &cursor->pArray->items[0];
    }
    RValue copy = Clone(root, 1000000);
    if (c.copied) {
      EXPECT_EQ(errors_.Count(), 0u);
      int32_t levels = 0;
      const RValue* s = &root;
      for (const RValue* v = &copy; GetRValueKind(v) == VALUE_ARRAY; ++levels) {
        ASSERT_NE(v->pArray, s->pArray);
        // The innermost array is empty and has no element to step to. It is counted here because
        // break skips the loop's own increment: for 1100 levels, 1099 come from the loop and one
        // from this line.
        if (v->pArray->length == 0) {
          ++levels;
          break;
        }
        v = &v->pArray->items[0];
        s = &s->pArray->items[0];
      }
      EXPECT_EQ(levels, c.levels);
    } else {
      EXPECT_EQ(GetRValueKind(&copy), static_cast<uint32_t>(VALUE_UNDEFINED));
      EXPECT_EQ(errors_.Last(), "variable_clone :: value nests too deeply");
    }
    EXPECT_EQ(Clone_PendingCount(), 0);
    FreeRValue(&copy);
    // Frees the source as well, which for the last case is an array nested 300,000 deep.
    FreeRValue(&root);
    errors_.List().clear();
  }
}

// A list of 2,000 nodes, each struct holding the next as "next" and its place
// as "n", copied with a depth of 100,000: every node is copied once, in
// order, and a ring (the last node holding the first) closes on the copy's
// first node.
TEST_F(StructBuiltinsTest, CloneOfALongListCopiesEveryNodeOnce) {
  constexpr int32_t kNodes = 2000;
  for (const bool ring : {false, true}) {
    SCOPED_TRACE(ring ? "ring" : "chain");
    std::vector<QVObjectBase*> nodes;
    for (int32_t i = 0; i < kNodes; ++i) {
      nodes.push_back(NewStruct());
      Set(nodes.back(), "n", Number(i));
    }
    // The links are set after all nodes exist, so each node already has its "n" and can be pointed
    // to.
    for (int32_t i = 0; i + 1 < kNodes; ++i) Set(nodes[i], "next", Struct(nodes[i + 1]));
    if (ring) Set(nodes.back(), "next", Struct(nodes.front()));
    // The depth of 100,000 is far above the 2,000 nodes, so no node may be shared with the source.
    RValue copy = Clone(Struct(nodes.front()), 100000);
    EXPECT_EQ(errors_.Count(), 0u);
    ASSERT_EQ(GetRValueKind(&copy), static_cast<uint32_t>(VALUE_OBJECT));
    const RValue* v = &copy;
    for (int32_t i = 0; i < kNodes; ++i) {
      ASSERT_EQ(GetRValueKind(v), static_cast<uint32_t>(VALUE_OBJECT)) << i;
      ASSERT_NE(v->pObj, nodes[i]) << i;
      const RValue* n = Member(v->pObj, "n");
      ASSERT_NE(n, nullptr) << i;
      EXPECT_EQ(n->val, i);
      const RValue* next = Member(v->pObj, "next");
      // The last node decides between the two forms: a chain has no "next" here, while a ring must
      // lead to the first copied node and not to the first original.
      if (i + 1 == kNodes) {
        if (ring) {
          ASSERT_NE(next, nullptr);
          EXPECT_EQ(next->pObj, copy.pObj);
        } else {
          EXPECT_EQ(next, nullptr);
        }
        break;
      }
      ASSERT_NE(next, nullptr) << i;
      v = next;
    }
    EXPECT_EQ(Clone_PendingCount(), 0);
    FreeRValue(&copy);
  }
}

TEST_F(StructBuiltinsTest, CloneRebindsMethodsBoundInsideTheCopy) {
  QVObjectBase* inner = NewStruct();
  QVObjectBase* outside = NewStruct();
  RValue own, foreign;
  CreateRValueFunctionObject(&own);
  CreateRValueFunctionObject(&foreign);
  // One method is bound to the struct being cloned and the other to a struct outside it, and both
  // are members of the cloned struct.
  static_cast<FunctionObject*>(own.pObj)->m_boundSelf = Struct(inner);
  static_cast<FunctionObject*>(foreign.pObj)->m_boundSelf = Struct(outside);
  Set(inner, "own", own);
  Set(inner, "foreign", foreign);

  RValue copy = Clone(Struct(inner), 128);
  ASSERT_NE(copy.pObj, inner);
  auto* ownCopy = static_cast<FunctionObject*>(Member(copy.pObj, "own")->pObj);
  auto* foreignCopy = static_cast<FunctionObject*>(Member(copy.pObj, "foreign")->pObj);
  EXPECT_NE(ownCopy, own.pObj);
  // The binding follows the copy, so calling the copied method works on the new struct.
  EXPECT_EQ(ownCopy->m_boundSelf.pObj, copy.pObj);
  // The outside struct is not part of what is being copied, so the copied method keeps pointing at
  // the original.
  EXPECT_EQ(foreignCopy->m_boundSelf.pObj, outside);
  EXPECT_EQ(static_cast<FunctionObject*>(own.pObj)->m_boundSelf.pObj, inner);  // source untouched
  EXPECT_EQ(ownCopy->m_flags & OBJFLAG_CONSTRUCTOR, 0u);
}

// Member copies between objects (instance assignment, element variables):
// values cloned one level, shared sub-objects shared in the copy, and the
// source itself standing for the target.
TEST_F(StructBuiltinsTest, CopyMembersFromMergesOrReplacesAndMapsTheSourceToTheTarget) {
  for (const bool merge : {true, false}) {
    SCOPED_TRACE(merge ? "merge" : "replace");
    QVObjectBase* source = NewStruct();
    QVObjectBase* shared = NewStruct();
    Set(shared, "n", Number(7));
    RValue list = NewArray();
    Push(&list, Number(1));
    RValue method;
    CreateRValueFunctionObject(&method);
    // Bound to the source, so the copied method has to end up bound to the target.
    static_cast<FunctionObject*>(method.pObj)->m_boundSelf = Struct(source);
    Set(source, "x", Number(2));
    Set(source, "list", list);
    Set(source, "a", Struct(shared));
    Set(source, "b", Struct(shared));
    Set(source, "me", Struct(source));
    Set(source, "m", method);
    // The slot exists but holds no value, and it must not turn up as a member of the target.
    source->FindOrAllocSlot(Variable_GetOrAddId("never_set"));  // made, never assigned

    QVObjectBase* target = NewStruct();
    Set(target, "x", Number(1));
    Set(target, "keep", Number(5));
    // With merge the target's other members stay; without it they are dropped, so "keep" is there
    // exactly when merge is true.
    target->CopyMembersFrom(source, merge);

    EXPECT_EQ(Member(target, "x")->val, 2.0);
    EXPECT_EQ(Member(target, "keep") != nullptr, merge);
    EXPECT_EQ(Member(target, "never_set"), nullptr);
    const RValue* copiedList = Member(target, "list");
    ASSERT_EQ(copiedList->kind, VALUE_ARRAY);
    // The array is cloned and not shared, so a later change to one list does not show in the
    // other.
    EXPECT_NE(copiedList->pArray, Member(source, "list")->pArray);
    ASSERT_EQ(copiedList->pArray->length, 1);
    EXPECT_EQ(copiedList->pArray->items[0].val, 1.0);
    QVObjectBase* a = Member(target, "a")->pObj;
    EXPECT_NE(a, shared);
    EXPECT_EQ(Member(target, "b")->pObj, a);  // one copy for both
    EXPECT_EQ(Member(a, "n")->val, 7.0);
    // A reference to the source becomes a reference to the target; a separate copy of the source
    // would cut the target off from itself.
    EXPECT_EQ(Member(target, "me")->pObj, target);
    auto* copiedMethod = static_cast<FunctionObject*>(Member(target, "m")->pObj);
    EXPECT_EQ(copiedMethod->m_boundSelf.pObj, target);
    EXPECT_EQ(Member(source, "x")->val, 2.0);  // the source is left as it was
    EXPECT_EQ(Member(source, "me")->pObj, source);
    EXPECT_EQ(static_cast<FunctionObject*>(method.pObj)->m_boundSelf.pObj, source);
  }

  // Nothing to copy, or copying onto itself, changes nothing.
  QVObjectBase* empty = NewStruct();
  QVObjectBase* target = NewStruct();
  Set(target, "keep", Number(5));
  // Merge is false here and "keep" still survives, because a source without members leaves the
  // target alone and does not empty it.
  target->CopyMembersFrom(empty, false);
  target->CopyMembersFrom(nullptr, false);
  target->CopyMembersFrom(target, false);
  ASSERT_NE(Member(target, "keep"), nullptr);
  EXPECT_EQ(Member(target, "keep")->val, 5.0);
  EXPECT_TRUE(errors_.Last().empty()) << errors_.Last();
}

TEST_F(StructBuiltinsTest, CloneOfInstancesAndUnsetValues) {
  test::ConsoleCapture console;
  // An object of the instance kind cannot be cloned: the same pointer comes back, and the console
  // gets a warning while the error list is not involved.
  QVObjectBase* instance = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_INSTANCE);
  RValue copy = Clone(Struct(instance), 128);
  EXPECT_EQ(copy.pObj, instance);
  EXPECT_NE(console.Text().find(
                "variable_clone(): Trying to clone unsupported object type - object will only be shallow copied\n"),
            std::string::npos);

  RValue unset;
  unset.v64 = 0;
  unset.flags = 0;
  unset.kind = VALUE_UNSET;
  RValue out = unset;
  // Called directly because Clone would start with an undefined result, and the check below
  // expects unset.
  VariableClone(&out, nullptr, nullptr, &unset, 128);
  EXPECT_EQ(errors_.Last(), "variable_clone :: argument is unset");
  EXPECT_EQ(out.kind, VALUE_UNSET);
}

TEST_F(StructBuiltinsTest, StructTextListsMembersAndGuardsRecursion) {
  QVObjectBase* s = NewStruct();
  RValue text = objtest::Undefined();
  StructText_Build(&text, s);
  // The two spaces are the one after the opening brace and the one before the closing brace, with
  // no member between them.
  EXPECT_EQ(std::string(RValueStringText(&text)), "{  }");
  FreeRValue(&text);

  Set(s, "num", Number(2));
  // A name that starts with "@@" is left out of the text, while a member holding undefined is
  // listed.
  Set(s, "@@hidden", Number(1));
  Set(s, "und", objtest::Undefined());
  StructText_Build(&text, s);
  // The members are searched for one by one, so the test does not depend on their order.
  const std::string t = RValueStringText(&text);
  FreeRValue(&text);
  EXPECT_EQ(t.substr(0, 2), "{ ");
  EXPECT_EQ(t.substr(t.size() - 2), " }");
  EXPECT_NE(t.find("num : 2"), std::string::npos);
  EXPECT_NE(t.find("und : undefined"), std::string::npos);
  EXPECT_EQ(t.find("@@hidden"), std::string::npos);
  EXPECT_NE(t.find(", "), std::string::npos);

  QVObjectBase* loop = NewStruct();
  RValue outer = Struct(loop);
  JS_InitStructObject(&outer);
  Set(loop, "me", Struct(loop));
  // The expected text has 42 characters and a terminator, so 16 bytes are too few and
  // RValueToString has to enlarge the buffer. That is why buffer, cursor and capacity are passed
  // by address, and why data is read and freed afterwards through the updated pointer.
  int32_t capacity = 16;
  char* data = static_cast<char*>(MemoryManager::Alloc(16, __FILE__, __LINE__, true));
  char* cursor = data;
  RValueToString(&cursor, &data, &capacity, &outer);
  EXPECT_STREQ(data, "{ me : \"Warning: recursive struct found\" }");
  MemoryManager::Free(data);
}

TEST_F(StructBuiltinsTest, NamesCountAndRemove) {
  QVObjectBase* s = NewStruct();
  Set(s, "a", objtest::Undefined());
  Set(s, "b", Number(1));
  Function_ResetRegistry();
  Function_Variable_RegisterFunctions();
  // Looks the builtin up by name and calls its handler without a self or other instance. The
  // caller owns the result and has to free it when it is a string or an array.
  auto call = [](const char* name, int32_t argc, RValue* args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    RValue r = objtest::Undefined();
    g_BuiltinTable[id].handler(&r, nullptr, nullptr, argc, args);
    return r;
  };
  // With argc 1 the handler sees the struct alone; with 2 the name goes along as the second
  // argument.
  RValue target[2] = {Struct(s), String("a")};
  EXPECT_EQ(call("struct_names_count", 1, target).val, 2.0);  // undefined counts
  EXPECT_EQ(call("struct_exists", 2, target).val, 1.0);
  call("struct_remove", 2, target);
  EXPECT_EQ(call("struct_names_count", 1, target).val, 1.0);
  EXPECT_EQ(call("struct_exists", 2, target).val, 0.0);
  RValue names = call("struct_get_names", 1, target);
  ASSERT_EQ(names.kind, VALUE_ARRAY);
  ASSERT_EQ(names.pArray->length, 1);
  EXPECT_STREQ(RValueStringText(&names.pArray->items[0]), "b");
  FreeRValue(&names);
  FreeRValue(&target[1]);

  RValue empty[2] = {Struct(NewStruct()), Number(0)};
  errors_.List().clear();
  call("struct_foreach", 2, empty);  // nothing to call, no error
  EXPECT_EQ(errors_.Count(), 0u);
  RValue notStruct[2] = {Number(3), Number(0)};
  // Argument positions in the message count from 0.
  call("struct_foreach", 2, notStruct);
  EXPECT_EQ(errors_.Last(), "struct_foreach :: argument 0 should be of type struct");
  Function_ResetRegistry();
}

// The callback gets rid of the very member whose value it was handed. The value must stay readable
// until the callback returns, so struct_foreach has to hold a reference of its own during the
// call.
TEST_F(StructBuiltinsTest, ForeachKeepsTheValueItPassesWhileTheCallbackDropsTheMember) {
  const std::string text(40, 'v');
  // Covers both ways to lose the stored string: removing the member, and overwriting it with a
  // number.
  for (const bool remove : {true, false}) {
    SCOPED_TRACE(remove ? "struct_remove" : "the member overwritten");
    // The registry is emptied and filled first, and "visit" is added afterwards; a reset after the
    // add would remove it again.
    Function_ResetRegistry();
    Function_Variable_RegisterFunctions();
    test::RecordingBuiltins builtins;
    QVObjectBase* s = NewStruct();
    Set(s, "name", String(text.c_str()));
    auto call = [](const char* name, RValue* args) {
      int32_t id = -1;
      EXPECT_TRUE(Function_Find(name, &id)) << name;
      RValue r = objtest::Undefined();
      if (id >= 0) g_BuiltinTable[id].handler(&r, nullptr, nullptr, 2, args);
      FreeRValue(&r);
    };
    std::string seen;
    const int32_t visit = builtins.add("visit", 2, [&](RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
      if (remove) {
        RValue target[2] = {Struct(s), String("name")};
        call("struct_remove", target);
        FreeRValue(&target[1]);
      } else {
        Set(s, "name", Number(0));
      }
      // Read after the member is gone. Had the callback been given the member's own storage, the
      // text would already be released or replaced by 0.
      seen = RValueStringText(&args[1]);
    });
    // An undefined self and the builtin's index make a method value that struct_foreach can call.
    RValue bind[2] = {objtest::Undefined(), Number(visit)};
    RValue method = objtest::Undefined();
    F_Method(&method, nullptr, nullptr, 2, bind);
    ASSERT_EQ(method.kind, VALUE_OBJECT);
    RValue walk[2] = {Struct(s), method};
    call("struct_foreach", walk);
    EXPECT_EQ(seen, text);
    FreeRValue(&method);
    Function_ResetRegistry();
  }
}

TEST_F(StructBuiltinsTest, CollectorBuiltins) {
  test::StateGuard guard;  // the collector switches the builtins change
  RValue result = objtest::Undefined();
  RValue arg = Number(-5);
  F_GCTargetFrameTime(&result, nullptr, nullptr, 1, &arg);
  // A negative time is raised to 0, and the getter returns it as a 64-bit integer.
  EXPECT_EQ(g_GCTimeBudget, 0);
  F_GCGetTargetFrameTime(&result, nullptr, nullptr, 1, &arg);
  EXPECT_EQ(result.kind, VALUE_INT64);
  EXPECT_EQ(result.v64, 0);
  arg = Number(250);
  F_GCTargetFrameTime(&result, nullptr, nullptr, 1, &arg);
  EXPECT_EQ(g_GCTimeBudget, 250);

  // The call does not collect at once; it sets a request flag and the generation that the
  // collector reads later.
  F_GCCollect(&result, nullptr, nullptr, 0, nullptr);
  EXPECT_TRUE(g_GCForceCollect);
  EXPECT_EQ(g_GCNextGeneration, 3);
  // Withdraws the request, so it does not carry over into the steps below.
  g_GCForceCollect = false;

  // Ends with true, which leaves the collector switched on.
  for (bool on : {false, true}) {
    RValue b = Number(on ? 1 : 0);
    F_GCEnable(&result, nullptr, nullptr, 1, &b);
    F_GCIsEnabled(&result, nullptr, nullptr, 0, nullptr);
    // The answer is a real number, 1 or 0, and not a bool.
    EXPECT_EQ(result.kind, VALUE_REAL);
    EXPECT_EQ(result.val, on ? 1.0 : 0.0);
  }

  NewStruct();
  NewStruct();
  // With no collection finished in this frame, the touched, collected and time values have to read
  // 0.
  g_GCFinishedThisFrame = false;
  F_GCGetStats(&result, nullptr, nullptr, 0, nullptr);
  ASSERT_EQ(result.kind, VALUE_OBJECT);
  EXPECT_EQ(Member(result.pObj, "objects_touched")->val, 0.0);
  EXPECT_EQ(Member(result.pObj, "objects_collected")->val, 0.0);
  EXPECT_EQ(Member(result.pObj, "traversal_time")->val, 0.0);
  EXPECT_EQ(Member(result.pObj, "num_generations")->val, 5.0);
  RValue* counts = Member(result.pObj, "num_objects_in_generation");
  ASSERT_NE(counts, nullptr);
  ASSERT_EQ(counts->kind, VALUE_ARRAY);
  // One count for each of the five generations; newly made objects are counted in the first.
  ASSERT_EQ(counts->pArray->length, 5);
  EXPECT_GE(counts->pArray->items[0].val, 3.0);  // two structs and the stats struct
}

TEST(ValueDump, Table) {
  struct Case {
    RValue value;
    const char* text;
  } cases[] = {
      {Number(3.0), "3"},   {Number(2.5), "2.500000"},           {Number(1e10), "10000000000.000000"},
      {Number(-7.0), "-7"}, {objtest::Undefined(), "undefined"},
  };
  for (const Case& c : cases) {
    StringConsole console;
    DumpRValue(&console, &c.value);
    EXPECT_EQ(console.text, c.text);
  }
  RValue kinds[] = {{}, {}, {}, {}};
  // A bool keeps its value in val as a real, while the other kinds here use the integer field.
  kinds[0].val = 1.0, kinds[0].kind = VALUE_BOOL;
  kinds[1].v64 = 0, kinds[1].kind = VALUE_UNSET;
  kinds[2].v64 = 0, kinds[2].kind = VALUE_VEC4;
  // 1 << 40 is 1099511627776, which does not fit in 32 bits and would print wrongly if it were cut
  // to an int.
  kinds[3].v64 = 1LL << 40, kinds[3].kind = VALUE_INT64;
  const char* expected[] = {"true", "unset", "UNKNOWN TYPE!!!", "1099511627776"};
  for (int i = 0; i < 4; ++i) {
    StringConsole console;
    DumpRValue(&console, &kinds[i]);
    EXPECT_EQ(console.text, expected[i]);
  }
}

TEST_F(StructBuiltinsTest, ValueDumpOfArrays) {
  RValue empty = NewArray();
  RValue nested = NewArray();
  Push(&nested, Number(1));
  RValue inner = NewArray();
  Push(&inner, Number(2));
  // Push uses up inner, so only nested is freed at the end.
  Push(&nested, inner);
  RValue big = NewArray();
  // 31 elements are one more than the dump prints: it shows 0 to 29 and then " ... " in place of
  // the last.
  for (int i = 0; i < 31; ++i) Push(&big, Number(i));
  struct Case {
    RValue* value;
    std::string text;
  };
  std::string bigText = "{ 0";
  // The separator is a space followed by a comma, written before each element but the first.
  for (int i = 1; i < 30; ++i) bigText += " ," + std::to_string(i);
  bigText += " ...  }";
  const Case cases[] = {{&empty, "{  }"}, {&nested, "{ 1 ,{ 2 } }"}, {&big, bigText}};
  for (const Case& c : cases) {
    StringConsole console;
    DumpRValue(&console, c.value);
    EXPECT_EQ(console.text, c.text);
  }
  FreeRValue(&empty);
  FreeRValue(&nested);
  FreeRValue(&big);
}

}  // namespace

namespace {

class StructJsonTest : public StructBuiltinsTest {};

TEST_F(StructJsonTest, MembersBecomeJsonWithTheSpecialForms) {
  QVObjectBase* s = NewStruct();
  QVObjectBase* inner = NewStruct();
  Set(inner, "deep", String("yes"));
  Set(s, "num", Number(2.5));
  Set(s, "text", String("hi"));
  RValue big;
  // 0x1234 is 4660, the decimal form expected in the text below.
  big.v64 = 0x1234;
  big.flags = 0;
  big.kind = VALUE_INT64;
  Set(s, "big", big);
  // JSON has no number for infinity, so both signs are written as marker strings.
  Set(s, "far", Number(HUGE_VAL));
  Set(s, "near", Number(-HUGE_VAL));
  RValue list = NewArray();
  Push(&list, Number(1));
  Push(&list, String("a"));
  Set(s, "list", list);
  Set(s, "inner", Struct(inner));
  Set(s, "@@hidden", Number(9));
  Set(s, "gone", objtest::Undefined());

  json_object* json = JS_ObjectToJson(s, json_object_new_object());
  // The returned text belongs to the json object, so it is copied into a string before
  // json_object_put releases the object.
  const std::string text = json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN);
  json_object_put(json);

  struct Case {
    const char* member;
    const char* json;
  } cases[] = {
      {"num", "\"num\":2.5"},
      {"text", "\"text\":\"hi\""},
      {"int64", "\"big\":4660"},  // exact in a JSON integer: no marker needed
      {"infinity", "\"far\":\"@@infinity$$\""},
      {"-infinity", "\"near\":\"@@-infinity$$\""},
      {"array", "\"list\":[1.0,\"a\"]"},
      {"struct", "\"inner\":{\"deep\":\"yes\"}"},
      {"undefined", "\"gone\":null"},
  };
  // Each fragment is searched for on its own, so the order of the members does not matter. The
  // real number 1 inside the list is written as 1.0.
  for (const Case& c : cases) EXPECT_NE(text.find(c.json), std::string::npos) << c.member << " in " << text;
  EXPECT_EQ(text.find("@@hidden"), std::string::npos) << text;
}

TEST_F(StructJsonTest, MethodsAreLeftOutAndNearerMembersHideFartherOnes) {
  QVObjectBase* root = NewStruct();
  Set(root, "own", Number(8));
  Set(root, "middle", Number(8));
  Set(root, "act", Number(8));
  // Present on the root alone, two links above s, so it appears only if the whole chain is walked.
  Set(root, "deep", Number(5));
  QVObjectBase* proto = NewStruct();
  SetPrototype(proto, root);
  Set(proto, "shared", Number(1));
  Set(proto, "own", Number(7));
  Set(proto, "middle", Number(6));
  QVObjectBase* s = NewStruct();
  SetPrototype(s, proto);
  // "own" now exists on three levels with 3, 7 and 8, and the nearest one, 3, has to win. "middle"
  // starts one level up and gives 6.
  Set(s, "own", Number(3));
  FunctionObject* fn = new FunctionObject();
  RValue method = Struct(fn);
  Set(s, "act", method);

  json_object* json = JS_ObjectToJson(s, json_object_new_object());
  json_object* value = nullptr;
  // The own method hides the root's data member of that name as well.
  EXPECT_FALSE(json_object_object_get_ex(json, "act", &value)) << "a method is not data";
  struct Case {
    const char* member;
    double value;
  } cases[] = {{"own", 3.0}, {"middle", 6.0}, {"shared", 1.0}, {"deep", 5.0}};
  for (const Case& c : cases) {
    // The value obtained is borrowed from json and is read before json_object_put below.
    ASSERT_TRUE(json_object_object_get_ex(json, c.member, &value)) << c.member;
    EXPECT_EQ(json_object_get_double(value), c.value) << c.member;
  }
  json_object_put(json);
  // Takes the prototype links apart again before the test ends.
  SetPrototype(s, nullptr);
  SetPrototype(proto, nullptr);
}

}  // namespace
