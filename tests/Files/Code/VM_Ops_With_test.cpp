// The with statement: which instances a target names, in which order they
// run, what self and other are inside and after the block, and that the
// snapshot never outlives the block.
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Ops_With.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RefString.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "support/ReportCapture.h"
#include "support/VMTest.h"
#include "support/InstanceWorld.h"

namespace vmtest {
namespace {

using test::InstanceWorld;
using Visit = std::pair<CInstance*, CInstance*>;  // self, other

// Shared fixture: SetUp registers two recording builtins and lays out the objects, With writes the
// bytecode of one with block, and RunWith executes it under a fixed outer self and other. The
// tests then compare visits_ (one entry for each entry into a block) and after_self_ (what holds
// once the block is done) with what they expect.
class VMWith : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    // Both builtins capture this and note the context at the moment of the call. The bytecode
    // names them by the numbers kept in rec_ and after_, so these have to be assigned before With
    // builds any source.
    rec_ = AddBuiltin(
        [this](VMExecContext* ctx, int32_t, RValue*, RValue*) { visits_.emplace_back(ctx->self, ctx->other); });
    after_ = AddBuiltin([this](VMExecContext* ctx, int32_t, RValue*, RValue*) {
      after_self_ = {ctx->self, ctx->other};
    });
    world_.Object(0, "obj_parent");
    world_.Object(1, "obj_child", 0);
    world_.Object(2, "obj_empty");
    world_.Object(3, "obj_grandchild", 1);
    world_.Object(4, "obj_outer");
    // The outer pair belongs to an object that no test targets, and the placement 0 keeps it out
    // of the lists. An all target would otherwise visit these two as well and upset the expected
    // orders.
    outerSelf_ = world_.Instance(100900, 4, 0);
    outerOther_ = world_.Instance(100901, 4, 0);
  }
  void TearDown() override {
    // Runs after every test, including those that fault in the middle of a block, so a leak shows
    // even where the test itself doesn't look for one.
    EXPECT_EQ(VM_WithLiveSnapshots(), 0) << "a snapshot outlived its block";
    EXPECT_TRUE(g_WithGatherList.Empty()) << "the gathering list keeps entries between with statements";
    VMTest::TearDown();
  }

  // Pushes the target (an int32 constant unless `push` is given), runs the
  // block `body` (recording self and other on entry) and records self and
  // other after the block.
  std::string With(const std::string& push, const std::string& body = "", const std::string& form = "") {
    // pushenv jumps to end when there is nothing to visit, and popenv goes back to body while
    // instances remain. The label out sits behind popenv, so a body that has already left the
    // block can branch there and still reach the second builtin. The labels body, end and out are
    // taken: a nested block needs names of its own. Each popz.v drops the result of the call
    // before it.
    return push + "\npushenv " + form + " end\nbody:\ncall.i " + std::to_string(rec_) + " 0\npopz.v\n" + body +
           "\nend:\npopenv body\nout:\ncall.i " + std::to_string(after_) + " 0\npopz.v\n";
  }
  static std::string Target(int32_t t) { return "push.i " + std::to_string(t); }

  std::vector<CInstance*> Selves() const {
    std::vector<CInstance*> s;
    for (const Visit& v : visits_) s.push_back(v.first);
    return s;
  }

  void RunWith(const std::string& source) {
    // Both records are reset first, so one test can run many sources. A null pair left in
    // after_self_ means that the code behind the block was not reached, which ExpectRestored would
    // report as a mismatch.
    visits_.clear();
    after_self_ = {nullptr, nullptr};
    RValue result = Undefined();
    VM_Execute(Code(source), outerSelf_, outerOther_, &result, nullptr, 0, nullptr);
    FreeRValue(&result);
  }

  // The outer self and other are back after the block.
  void ExpectRestored() const { EXPECT_EQ(after_self_, Visit(outerSelf_, outerOther_)); }

  InstanceWorld world_;
  CInstance* outerSelf_ = nullptr;
  CInstance* outerOther_ = nullptr;
  int32_t rec_ = 0;
  int32_t after_ = 0;
  std::vector<Visit> visits_;
  Visit after_self_{nullptr, nullptr};
};

TEST_F(VMWith, AnObjectWithoutInstancesSkipsTheBlock) {
  RunWith(With(Target(2)));
  EXPECT_TRUE(visits_.empty());
  ExpectRestored();
}

// Up to two instances run in the order they were made; from three on the order is reversed. Made
// as 0, 1, 2 they run 2, 1, 0, while 0, 1 stays 0, 1. Both an object target and the all target
// have to agree on this.
TEST_F(VMWith, InstancesRunInCountingOrderUpToTwoAndLastFirstFromThree) {
  struct Case {
    int32_t count;
    std::vector<int> order;  // indices into the made instances
  };
  const Case cases[] = {
      {1, {0}},
      {2, {0, 1}},
      {3, {2, 1, 0}},
      {5, {4, 3, 2, 1, 0}},
  };
  // Each case takes a new object number, and ids keep counting up across the cases, so no instance
  // of an earlier case can answer for a later one.
  int32_t object = 5;
  int32_t id = 100000;
  for (const Case& c : cases) {
    world_.Object(object, "obj");
    world_.room.activeInstances = nullptr;  // the room holds this case's instances only
    std::vector<CInstance*> made;
    for (int32_t i = 0; i < c.count; ++i) made.push_back(world_.Instance(++id, object));
    std::vector<CInstance*> expected;
    for (int i : c.order) expected.push_back(made[static_cast<size_t>(i)]);
    // The list is built once, before the first pass, so object++ yields this case's number here
    // and leaves the next one ready for the following case. The cast gives both entries the same
    // type, which the braced list needs.
    for (int32_t target : {object++, static_cast<int32_t>(VM_TARGET_ALL)}) {
      RunWith(With(Target(target)));
      EXPECT_EQ(Selves(), expected) << c.count << " instances, target " << target;
      // Other stays the outer self for every visit; it is not the instance that ran just before.
      for (const Visit& v : visits_) EXPECT_EQ(v.second, outerSelf_) << "other is the outer self";
      ExpectRestored();
    }
  }
}

TEST_F(VMWith, AnObjectTargetVisitsDescendantsOnceEach) {
  // a: the parent object's, also in the activation set; b: a child's;
  // c: changed into a grandchild in this step, in no object's lists yet.
  const uint32_t listed = InstanceWorld::kObjectList;
  // This instance is offered twice, once by its object's list and once by the activation set. It
  // must still run once: the second offer moves its entry to the end instead of adding another.
  CInstance* a = world_.Instance(100001, 0, listed | InstanceWorld::kActivationSet);
  CInstance* b = world_.Instance(100002, 1, listed);
  CInstance* c = world_.Instance(100003, 3, InstanceWorld::kChanged);
  // Gathered as a, b from the with-descendants list, c from the changed
  // instances; then a moved last by the activation pass: b, c, a.
  // a runs first, then the others in reverse.
  RunWith(With(Target(0)));
  EXPECT_EQ(Selves(), (std::vector<CInstance*>{a, c, b}));

  // The child object names only its own line of descendants, two of them in
  // counting order.
  RunWith(With(Target(1)));
  // The parent's own instance a is left out, since descent is followed downwards only. c belongs
  // to object 3, whose parent is object 1, so it counts.
  EXPECT_EQ(Selves(), (std::vector<CInstance*>{b, c}));
  ExpectRestored();
}

TEST_F(VMWith, OnlyInstancesThatTakePartAreVisited) {
  struct Case {
    uint32_t flags;
    bool visited;
  };
  // Being alive is required but not enough: either of the destroyed and deactivated flags excludes
  // an instance that is still marked alive.
  const Case cases[] = {
      {INSTANCE_ALIVE, true},
      {INSTANCE_ALIVE | INSTANCE_DESTROYED, false},
      {INSTANCE_ALIVE | INSTANCE_DEACTIVATED, false},
      {0, false},
  };
  int32_t id = 100100;
  for (const Case& c : cases) {
    CInstance* instance = world_.Instance(++id, 2, InstanceWorld::kEverywhereButActivation);
    // The flags are overwritten after the instance has been placed, so it stays in the lists and
    // the flags alone decide. Each flag set is tried by id, by object and by all, because none of
    // these routes may let through an instance that another one refuses.
    instance->i_flags = c.flags;
    for (int32_t target : {id, 2, static_cast<int32_t>(VM_TARGET_ALL)}) {
      RunWith(With(Target(target)));
      EXPECT_EQ(Selves(), c.visited ? std::vector<CInstance*>{instance} : std::vector<CInstance*>{})
          << "flags " << c.flags << " target " << target;
      ExpectRestored();
    }
    instance->i_flags = 0;  // out of the way of the next case
  }
}

// Special targets change self, while other becomes the outer self in each visit. With the other
// target the two therefore swap: self is outerOther_ and other is outerSelf_. With the self target
// both are outerSelf_. Targets that name nothing skip the block quietly and raise no report.
TEST_F(VMWith, SelfOtherAndSkippedTargets) {
  struct Case {
    int32_t target;
    std::vector<Visit> visits;
  };
  const std::vector<Case> cases = {
      {VM_TARGET_SELF, {{outerSelf_, outerSelf_}}},
      {VM_TARGET_BUILTIN, {{outerSelf_, outerSelf_}}},
      {VM_TARGET_OTHER, {{outerOther_, outerSelf_}}},
      {VM_TARGET_NOONE, {}},
      {VM_TARGET_KEYED, {}},
      {VM_TARGET_STATIC, {}},
      {100777, {}},  // no such instance
      {15, {}},  // no such object
  };
  for (const Case& c : cases) {
    RunWith(With(Target(c.target)));
    EXPECT_EQ(visits_, c.visits) << "target " << c.target;
    ExpectRestored();
  }
}

TEST_F(VMWith, GlobalAndLocalTargetsAreInterpreterFaults) {
  const std::pair<int32_t, const char*> cases[] = {
      {VM_TARGET_GLOBAL, "Cannot use global in with statement"},
      {VM_TARGET_LOCAL, "Cannot use local in with statement"},
  };
  for (const auto& [target, message] : cases) {
    std::string source = With(Target(target));
    // With suppression off the report ends the run and its text is captured. The same source is
    // then run again with suppression on, to see what is left undone when execution returns
    // normally.
    EXPECT_EQ(ReportCapture::MessageOf([&] { RunWith(source); }), message);
    // Suppressed, the block is abandoned: neither the body nor what follows runs.
    g_ErrorSuppressed = true;
    // Cleared beforehand, so that finding the flag set afterwards proves this run raised it.
    g_ErrorFlag = false;
    RunWith(source);
    g_ErrorSuppressed = false;
    EXPECT_TRUE(g_ErrorFlag);
    EXPECT_TRUE(visits_.empty());
    // RunWith put the null pair here, and it is still there because the second builtin was not
    // called. Compare the invalid references further down, where the code behind the block does
    // run.
    EXPECT_EQ(after_self_, Visit(nullptr, nullptr));
  }
}

TEST_F(VMWith, BreakFreesTheSnapshotAndRestoresSelf) {
  int32_t object = 5;
  int32_t id = 100000;
  // Two instances run in counting order and three or four in reverse, so leaving early is tried
  // under both orders.
  for (int32_t count : {2, 3, 4}) {
    world_.Object(object, "obj");
    for (int32_t i = 0; i < count; ++i) world_.Instance(++id, object);
    // The body leaves at once through the exit form of popenv.
    RunWith(With(Target(object++), "popenv exit\nb out"));
    EXPECT_EQ(visits_.size(), 1u) << count;
    // Checked here as well as in TearDown, so a failure names the count that caused it.
    EXPECT_EQ(VM_WithLiveSnapshots(), 0) << count;
    ExpectRestored();
  }
}

TEST_F(VMWith, NestedBlocksRestoreTheirOwnSelf) {
  const uint32_t everywhere = InstanceWorld::kEverywhereButActivation;
  CInstance* a = world_.Instance(100001, 0, everywhere);
  CInstance* b = world_.Instance(100002, 0, everywhere);
  CInstance* c = world_.Instance(100003, 0, everywhere);
  // As an instance of the child object, d is a target of both blocks: it is the inner block's
  // single instance and also one of the four that the outer block visits.
  CInstance* d = world_.Instance(100010, 1, everywhere);
  // with (obj_parent) with (obj_child): inner visits record (d, outer instance).
  std::string inner =
      "push.i 1\npushenv iend\nibody:\ncall.i " + std::to_string(rec_) + " 0\npopz.v\niend:\npopenv ibody\n";
  // The outer visit is recorded before the inner block starts, so the records come in pairs, eight
  // for four outer instances. In the second of each pair other is the current outer instance. If
  // the inner popenv failed to put self back, the next pair would show it.
  RunWith(With(Target(0), inner));
  // The parent's list gathers a, b, c and then d as a descendant.
  const std::vector<Visit> expected = {
      {d, outerSelf_}, {d, d},  // d runs first: the block itself, then the inner block with other = d
      {c, outerSelf_}, {d, c}, {b, outerSelf_}, {d, b}, {a, outerSelf_}, {d, a},
  };
  EXPECT_EQ(visits_, expected);
  ExpectRestored();
}

TEST_F(VMWith, AnAbandonedBlockDoesNotKeepItsSnapshot) {
  for (int32_t i = 0; i < 3; ++i) world_.Instance(100001 + i, 0);
  g_ErrorSuppressed = true;
  // The index check faults on 40000 during the first visit, so one visit out of three is recorded
  // and the closing popenv is not reached. The snapshot has to be released by the way out of the
  // abandoned code.
  RunWith(With(Target(0), "push.i 40000\nchkindex\npopz.i"));
  g_ErrorSuppressed = false;
  EXPECT_EQ(visits_.size(), 1u);
  EXPECT_EQ(VM_WithLiveSnapshots(), 0);
}

// ---------------------------------------------------------------------------
// Targets given as values

class VMWithValue : public VMWith {
 protected:
  // The base SetUp comes first, since the builtin is added to the environment it prepares. value_
  // is read when the builtin is called, not when it is registered, so a test can change it between
  // runs of the same code.
  void SetUp() override {
    VMWith::SetUp();
    make_ = AddBuiltin([this](VMExecContext*, int32_t, RValue*, RValue* result) { AssignRValue(result, &value_); });
  }
  // The value `value_` is pushed by a builtin, then the stacktop target.
  std::string Stacktop() { return "call.i " + std::to_string(make_) + " 0\npush.i -9"; }
  // Leaves the value itself on top of the stack, for the struct form and for member reads.
  // Stacktop adds -9 above it, which tells pushenv to take its target from the value below.
  std::string Pushed() { return "call.i " + std::to_string(make_) + " 0"; }

  int32_t make_ = 0;
  RValue value_ = Undefined();
};

TEST_F(VMWithValue, StacktopValuesResolveByKind) {
  // The single instance of object 0, so the id 100001, the object index 0 and the text "100001"
  // must all lead to it.
  CInstance* a = world_.Instance(100001, 0);
  QVObjectBase* strukt = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  // A struct runs as self through the same pointer type as an instance. The test compares the
  // address and does not read instance fields through it.
  auto* asSelf = reinterpret_cast<CInstance*>(strukt);
  RValue id = Real(100001.0);
  RValue object = Real(0.0);
  RValue text = Undefined();
  SetRValueString(&text, "100001");
  RValue structValue;
  structValue.pObj = strukt;
  structValue.flags = 0;
  structValue.kind = VALUE_OBJECT;
  // The number -9 found under a stacktop target is not followed a second time: it names nothing
  // and the block is skipped.
  RValue stacktopAgain = Real(-9.0);
  struct Case {
    const char* name;
    RValue value;
    std::vector<Visit> visits;
  };
  const std::vector<Case> cases = {
      {"struct", structValue, {{asSelf, outerSelf_}}},
      {"instance id", id, {{a, outerSelf_}}},
      {"object index", object, {{a, outerSelf_}}},
      {"id as text", text, {{a, outerSelf_}}},
      {"undefined", Undefined(), {}},
      {"stacktop as a number", stacktopAgain, {}},
  };
  for (const Case& c : cases) {
    value_ = c.value;
    RunWith(With(Stacktop()));
    EXPECT_EQ(visits_, c.visits) << c.name;
    ExpectRestored();
  }
  // The text is owned here and freed once, after the loop. By then value_ holds the number of the
  // last case and no longer shares the string.
  FreeRValue(&text);
}

// push.v stacktop.m over the targets its reads take: an own member (of a
// struct, of an instance given as a struct or by id), an inherited one, one
// missing or unset, an accessor, an array whole or by index, and targets
// that name nothing or cannot be read through.
TEST_F(VMWithValue, StacktopReadsOfAMemberByTarget) {
  // The slot number of the member. It has to match the 100005 spelled out in the two code strings
  // below.
  constexpr int32_t m = 100005;
  // Stores with a plain assignment, which doesn't count a reference: the caller's value and the
  // slot then share one, and it may be freed through just one of them.
  auto member = [](QVObjectBase* o, const RValue& v) { *o->FindOrAllocSlot(m) = v; };
  auto asStruct = [](QVObjectBase* o) {
    RValue v = Undefined();
    v.pObj = o;
    v.kind = VALUE_OBJECT;
    return v;
  };
  QVObjectBase* number = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  member(number, Real(3));
  QVObjectBase* text = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  RValue seven = Undefined();
  SetRValueString(&seven, "seven");
  member(text, seven);
  QVObjectBase* inner = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* outer = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  member(outer, asStruct(inner));
  QVObjectBase* child = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  // child gets no member of its own, so its read has to go up to number and find 3.
  SetPrototype(child, number);
  QVObjectBase* empty = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* unset = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  // The slot exists but nothing is stored in it. Reading it must fault just like a member that is
  // absent.
  unset->FindOrAllocSlot(m);
  QVObjectBase* accessor = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  RValue property = Undefined();
  // A property with a getter and no setter. The read must call the getter and deliver 8, not hand
  // out the property value itself.
  AllocPropertyValue(
      &property, nullptr,
      [](QVObjectBase*, QVObjectBase*, RValue* result, int32_t, RValue**) -> RValue* {
        *result = Real(8);
        return result;
      },
      nullptr);
  member(accessor, property);
  QVObjectBase* array = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  RValue* elements = array->FindOrAllocSlot(m);
  // Storing the first element turns the unset slot into an array; the result is 10, 20, 30. The
  // pointer into the slot is still used at the end of the test, so no further member may be added
  // to this struct.
  for (int32_t i = 0; i < 3; ++i) {
    RValue n = Real(10.0 * (i + 1));
    SetVariableArrayElement(elements, &n, nullptr, i);
  }
  CInstance* a = world_.Instance(100001, 0);
  member(a, Real(5));
  RValue id = Real(100001.0);

  const std::string read = "\npush.v stacktop.100005\nret.v";
  // The index is pushed after the target and so lies above it. Index 1 selects the second element,
  // 20.
  const std::string second = "\npush.i 1\npush.v stacktop.100005[]\nret.v";
  struct Case {
    const char* what;
    RValue target;
    std::string code;
    uint32_t kind;  // of the result, when no message
    double real;
    bool faults;  // a report ends the run
  };
  const Case cases[] = {
      {"own number", asStruct(number), read, VALUE_REAL, 3, false},
      {"own string", asStruct(text), read, VALUE_STRING, 0, false},
      {"own struct", asStruct(outer), read, VALUE_OBJECT, 0, false},
      {"inherited", asStruct(child), read, VALUE_REAL, 3, false},
      {"missing", asStruct(empty), read, 0, 0, true},
      {"present but unset", asStruct(unset), read, 0, 0, true},
      {"accessor", asStruct(accessor), read, VALUE_REAL, 8, false},
      {"whole array", asStruct(array), read, VALUE_ARRAY, 0, false},
      {"array element", asStruct(array), second, VALUE_REAL, 20, false},
      {"instance as a struct", asStruct(a), read, VALUE_REAL, 5, false},
      {"instance id", id, read, VALUE_REAL, 5, false},
      {"an id naming nothing", Real(100999.0), read, 0, 0, true},
      {"undefined", Undefined(), read, 0, 0, true},
      {"null struct", asStruct(nullptr), read, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    value_ = c.target;
    RValue result = Undefined();
    const std::string message = ReportCapture::MessageOf(
        [&] { VM_Execute(Code(Pushed() + c.code), outerSelf_, outerOther_, &result, nullptr, 0, nullptr); });
    EXPECT_EQ(!message.empty(), c.faults) << message;
    // After a report nothing is said about the result, so its kind is not examined; it is still
    // released.
    if (c.faults) {
      FreeRValue(&result);
      continue;
    }
    // Stops the test on a wrong kind, because the checks below read the field that belongs to the
    // expected one.
    ASSERT_EQ(GetRValueKind(&result), c.kind);
    if (c.kind == VALUE_REAL) {
      EXPECT_EQ(result.val, c.real);
    }
    if (c.kind == VALUE_STRING) {
      EXPECT_STREQ(RValueStringText(&result), "seven");
      // The slot and the local variable share one reference and the result adds the second.
      // Releasing the result brings the count back to 1, which is checked after the loop.
      EXPECT_EQ(seven.pRefString->refCount.load(), 2) << "the slot's and the result's";
    }
    if (c.kind == VALUE_OBJECT) {
      // The same object comes back, not a copy; the array case below holds the read to the same
      // rule.
      EXPECT_EQ(result.pObj, inner);
    }
    if (c.kind == VALUE_ARRAY) {
      EXPECT_EQ(result.pArray, elements->pArray);
    }
    FreeRValue(&result);
  }
  EXPECT_EQ(seven.pRefString->refCount.load(), 1);
  value_ = Undefined();
  // Gives up the one remaining reference. Freeing the local variable too would release the string
  // twice.
  FreeRValue(text->FindOrAllocSlot(m));
}

// One decoded read run over several structs, and over one whose members
// change between runs: the slot a read keeps never answers for another struct
// or for a changed member map.
TEST_F(VMWithValue, AStacktopReadKeepsNoSlotAcrossStructsOrChanges) {
  constexpr int32_t m = 100005;
  auto make = [](double v) {
    QVObjectBase* o = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
    // A negative argument makes a struct without the member, as child needs in order to inherit
    // it.
    if (v >= 0) *o->FindOrAllocSlot(m) = Real(v);
    return o;
  };
  QVObjectBase* first = make(1);
  QVObjectBase* second = make(2);
  QVObjectBase* child = make(-1);
  SetPrototype(child, first);
  // Built once and run for every check below. The target comes from value_ at run time, so
  // whatever the read remembers from one run is still there in the next.
  CCode* code = Code(Pushed() + "\npush.v stacktop.100005\nret.v");
  auto run = [&](QVObjectBase* o) {
    value_ = Undefined();
    value_.pObj = o;
    value_.kind = VALUE_OBJECT;
    RValue r = Undefined();
    VM_Execute(code, outerSelf_, outerOther_, &r, nullptr, 0, nullptr);
    // -1 stands for a result that is not a real number; none of the stored values is negative.
    const double v = GetRValueKind(&r) == VALUE_REAL ? r.val : -1;
    FreeRValue(&r);
    return v;
  };
  EXPECT_EQ(run(first), 1);
  EXPECT_EQ(run(second), 2);
  EXPECT_EQ(run(first), 1);
  EXPECT_EQ(run(child), 1) << "inherited";
  *first->FindOrAllocSlot(m) = Real(3);
  EXPECT_EQ(run(first), 3) << "a store in place";
  // Forty more members make the map grow, which may move its slots. An address remembered from
  // before would then no longer be the member's.
  for (int32_t id = 100100; id < 100140; ++id) *first->FindOrAllocSlot(id) = Real(0);
  EXPECT_EQ(run(first), 3) << "after the map grew";
  *child->FindOrAllocSlot(m) = Real(4);
  // child used to answer with the value of first, which is now 3. Its own slot hides the inherited
  // one, so a remembered inherited slot would give 3 instead of 4.
  EXPECT_EQ(run(child), 4) << "now its own";
  EXPECT_EQ(run(second), 2);
  value_ = Undefined();
}

TEST_F(VMWithValue, OtherKindsAreInvalidReferences) {
  RValue array = Undefined();
  array.pArray = AllocScriptArray();
  array.kind = VALUE_ARRAY;
  RValue pointer = Undefined();
  pointer.ptr = &pointer;
  pointer.kind = VALUE_PTR;
  RValue null = Undefined();
  null.kind = VALUE_NULL;
  // An unset value is among the faulting kinds, while an undefined one skips the block quietly, as
  // the test of resolving by kind shows. The two must not be treated alike.
  for (const RValue& v : {array, pointer, null, Unset()}) {
    value_ = v;
    std::string source = With(Stacktop());
    EXPECT_EQ(ReportCapture::MessageOf([&] { RunWith(source); }), "invalid with reference") << v.kind;
    // A runtime error: when it only raises the flag the block is skipped and
    // the code goes on.
    g_ErrorSuppressed = true;
    g_ErrorFlag = false;
    RunWith(source);
    g_ErrorSuppressed = false;
    EXPECT_TRUE(g_ErrorFlag);
    EXPECT_TRUE(visits_.empty());
    ExpectRestored();
  }
  value_ = Undefined();
}

TEST_F(VMWithValue, TheStructFormTakesTheValueAsSelf) {
  QVObjectBase* strukt = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  value_.pObj = strukt;
  value_.flags = 0;
  value_.kind = VALUE_OBJECT;
  // The struct form is given the value directly, without the -9 above it.
  RunWith(With(Pushed(), "", "struct"));
  EXPECT_EQ(visits_, (std::vector<Visit>{{reinterpret_cast<CInstance*>(strukt), outerSelf_}}));
  ExpectRestored();

  // A number is refused here even when it looks like an instance id, whereas the stacktop form
  // resolves it. The report is compared letter for letter.
  value_ = Real(100001.0);
  std::string source = With(Pushed(), "", "struct");
  EXPECT_EQ(ReportCapture::MessageOf([&] { RunWith(source); }), "FOo");
  EXPECT_TRUE(visits_.empty());
  value_ = Undefined();
}

// ---------------------------------------------------------------------------
// Gathering list

TEST_F(VMWith, GatheringListKeepsOneEntryPerInstance) {
  // Placement 0 keeps both instances out of the world's lists, so the gathering list holds just
  // what this test puts in it.
  CInstance* a = world_.Instance(100001, 0, 0);
  CInstance* b = world_.Instance(100002, 0, 0);
  auto order = [] {
    std::vector<CInstance*> v;
    // The list is a ring closed by its sentinel, so the walk ends there and not at a null pointer.
    for (CInstance* i = g_WithGatherList.first; i != g_WithGatherList.Sentinel(); i = i->i_withLink.next)
      v.push_back(i);
    return v;
  };
  // The return value tells whether the instance was in the list already: false for a first entry,
  // true when an existing entry was moved. From a, b, moving a gives b, a.
  EXPECT_FALSE(WithList_MoveToEnd(a));
  EXPECT_FALSE(WithList_MoveToEnd(b));
  EXPECT_EQ(order(), (std::vector<CInstance*>{a, b}));
  EXPECT_TRUE(WithList_MoveToEnd(a));
  EXPECT_EQ(order(), (std::vector<CInstance*>{b, a}));
  EXPECT_EQ(g_WithGatherList.last, a);
  WithList_Append(a);  // already last
  EXPECT_EQ(order(), (std::vector<CInstance*>{b, a}));
  // b stays in the list: its entry goes behind the last one, turning b, a into a, b, as the links
  // checked next confirm.
  WithIterator_Unlink(b);
  EXPECT_EQ(order(), (std::vector<CInstance*>{a, b}));
  EXPECT_EQ(b->i_withLink.previous, a);
  EXPECT_EQ(b->i_withLink.next, g_WithGatherList.Sentinel());
  WithList_Clear();
  EXPECT_TRUE(g_WithGatherList.Empty());
  // Clearing also resets each entry: no owner, and a link that points back to its own instance.
  // The missing owner lets the next call take the instance as new.
  EXPECT_EQ(a->i_withLink.owner, nullptr);
  EXPECT_EQ(a->i_withLink.next, a);
  EXPECT_FALSE(WithList_MoveToEnd(a)) << "a cleared instance counts as new again";
  // The call above put a back in the list, and TearDown requires the list to be empty.
  WithList_Clear();
}

// ---------------------------------------------------------------------------
// Native form

TEST_F(VMWith, NativeFormSnapshotsInTheInterpretersOrder) {
  const uint32_t everywhere = InstanceWorld::kEverywhereButActivation;
  CInstance* a = world_.Instance(100001, 0, everywhere);
  CInstance* b = world_.Instance(100002, 0, everywhere);
  CInstance* c = world_.Instance(100003, 1, everywhere);
  struct Case {
    RValue target;
    std::vector<CInstance*> instances;
    CInstance* other;
  };
  const std::vector<Case> cases = {
      {Real(0), {c, b, a}, outerSelf_},
      {Real(100002), {b}, outerSelf_},
      {Real(VM_TARGET_OTHER), {outerOther_}, outerSelf_},
      {Real(VM_TARGET_NOONE), {}, outerSelf_},
      {Undefined(), {}, outerSelf_},
  };
  for (const Case& k : cases) {
    VMWithState state;
    VM_WithBegin(&state, &k.target, outerSelf_, outerOther_);
    EXPECT_EQ(std::vector<CInstance*>(state.instances, state.instances + state.count), k.instances);
    EXPECT_EQ(state.other, k.other);
    // Both start as null, so the values checked below can come only from VM_WithEnd. It isn't
    // handed the outer pair, which means that VM_WithBegin must have kept it in the state.
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    VM_WithEnd(&state, &self, &other);
    EXPECT_EQ(self, outerSelf_);
    EXPECT_EQ(other, outerOther_);
    EXPECT_EQ(state.instances, nullptr);
  }
  RValue bad = Unset();
  // No VM_WithEnd follows a begin that faults, so nothing may have been left allocated by then;
  // TearDown counts the live snapshots.
  VMWithState state;
  EXPECT_EQ(ReportCapture::MessageOf([&] { VM_WithBegin(&state, &bad, outerSelf_, outerOther_); }),
            "invalid with reference");
}

}  // namespace
}  // namespace vmtest
