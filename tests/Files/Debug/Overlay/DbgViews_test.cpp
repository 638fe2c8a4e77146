// Script-made debug views: references, the views/sections/controls model,
// the control kinds' pure parts, section copy and paste, and the builtins.
#include <json-c/json.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Debug/Overlay/DbgControls.h"
#include "Files/Debug/Overlay/DbgRef.h"
#include "Files/Debug/Overlay/DbgViews.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Host/Dialog/Clipboard.h"
#include "imgui.h"
#include "ImGuiTestFrame.h"
#include "support/InstanceWorld.h"
#include "support/StringFixture.h"
#include "support/Values.h"

namespace {

using stringtest::Num;
using test::ImGuiTestFrame;

// The fixture wraps one small game world: object 0, a global scope, empty name tables and the math
// and graphics builtins. Tests reach the code under test both directly and as a script would,
// through `call`, whose error texts they collect with TakeErrors. Values a test must keep alive
// until the end go into `held`.
class DbgViewsTest : public stringtest::StringTest {
 protected:
  void SetUp() override {
    StringTest::SetUp();
    world = std::make_unique<test::InstanceWorld>();
    world->Object(0, "obj_probe");
    world->Global();
    Variable_InitNameTables(0, 0);
    // The registry is emptied before the two init calls fill it. The other way round, lookups such
    // as Function_Find("abs") would find nothing.
    Function_ResetRegistry();
    Math_InitFunctions();
    InitGraphicFunctions();
    // Overlay state and mask are globals shared by all tests in the process. With the mask at 0, a
    // test can see that making a control raises the overlay bits by itself; the earlier mask is
    // put back in TearDown.
    g_DebugOverlay = DebugOverlayState{};
    savedMask_ = g_DebugOverlayMask;
    g_DebugOverlayMask = 0;
  }
  void TearDown() override {
    // Views go before references, because controls point straight into the reference table
    // (DbgText::ref is the same pointer that DbgRef_At gives). Values in `held` are released while
    // the world still exists.
    DbgViews_FreeAll();
    DbgRef_FreeAll();
    g_DbgNodeIdCounter = 0;
    g_DebugOverlayMask = savedMask_;
    g_DebugOverlay = DebugOverlayState{};
    for (RValue& v : held) FreeRValue(&v);
    held.clear();
    world.reset();
    Variable_FreeNameTables();
    StringTest::TearDown();
  }

  QVObjectBase* NewStruct() { return QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT); }
  int32_t Id(const char* name) { return Variable_GetOrAddId(name); }
  // Takes over `value`: it is released here once the variable has its own hold on it, so a caller
  // passes a fresh value and does not free or reuse it afterwards.
  void SetVar(QVObjectBase* obj, const char* name, RValue value) {
    Variable_SetValue(obj, Id(name), ARRAY_INDEX_NONE, &value);
    FreeRValue(&value);
  }
  // Starts from an array of length 0 and pushes through the builtin, so the pushes land in the one
  // array that `a` names. The result is not put in `held`; the caller passes it on to SetVar or
  // Keep.
  RValue Array(std::initializer_list<double> items) {
    RValue a = call.Call("array_create", {Num(0)});
    for (double d : items) call.Call("array_push", {a, Num(d)});
    return a;
  }
  // The value a reference reads, as a real; NaN when it does not evaluate.
  double Read(int32_t slot) {
    // The value is set to undefined first, so that freeing it is valid when evaluation fails and
    // writes nothing. NaN equals no number, so a failed read also fails an EXPECT_EQ against an
    // expected value.
    RValue v;
    SetRValueUndefined(&v);
    const bool ok = DbgRef_Evaluate(DbgRef_At(slot), &v);
    const double d = ok ? RValueToReal(&v) : std::nan("");
    FreeRValue(&v);
    return d;
  }
  // Tells whether the assignment was carried out. The value is a plain number, so there is nothing
  // to release afterwards.
  bool Write(int32_t slot, double d) {
    RValue v = Num(d);
    return DbgRef_Assign(DbgRef_At(slot), &v);
  }
  // The returned value and the one in `held` share the same payload. TearDown releases it once, so
  // the caller must not.
  RValue Keep(RValue v) {
    held.push_back(v);
    return v;
  }
  // A value of another kind gives an all-ones address instead of null, because null is itself a
  // valid answer: dbg_watch on an empty slot returns a null pointer.
  static void* Ptr(const RValue& v) { return GetRValueKind(&v) == VALUE_PTR ? v.ptr : reinterpret_cast<void*>(-1); }
  // Wraps the slot number without looking at the table, which lets tests pass slots that do not
  // exist, such as -2 or 50.
  RValue RefArg(int32_t slot) { return test::Ref(RefKind::DbgRef, slot); }

  std::unique_ptr<test::InstanceWorld> world;
  std::vector<RValue> held;
  uint32_t savedMask_ = 0;
};

// Each growth adds half, rounded down: 10 becomes 15 on the first reference, 15 becomes 22, and 22
// becomes 33. Slots 0 to 21 fill the first two sizes, so the 23rd reference is the one that brings
// the third.
TEST_F(DbgViewsTest, TableGrowsByHalfFromTenAndFillsSlotsInOrder) {
  EXPECT_EQ(g_DbgRefs.capacity, 0);
  std::vector<int32_t> capacities;
  QVObjectBase* s = NewStruct();
  for (int i = 0; i < 23; ++i) {
    EXPECT_EQ(DbgRef_Create("v", s, Id("v"), DBGREF_NO_INDEX), i);
    if (capacities.empty() || capacities.back() != g_DbgRefs.capacity) capacities.push_back(g_DbgRefs.capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{15, 22, 33}));
  EXPECT_EQ(g_DbgRefs.count, 23);
  // Slot 23 is inside the capacity of 33 but holds nothing yet. Both it and a negative slot give
  // null, so callers can look up a number without checking it first.
  EXPECT_EQ(DbgRef_At(23), nullptr);
  EXPECT_EQ(DbgRef_At(-1), nullptr);
}

TEST_F(DbgViewsTest, NamesFollowTheForms) {
  QVObjectBase* s = NewStruct();
  const int32_t speeds = DbgRef_Create("speeds", s, Id("speeds"), DBGREF_NO_INDEX);
  const int32_t i = DbgRef_Create("i", s, Id("i"), DBGREF_NO_INDEX);
  const int32_t cfg = DbgRef_Create("cfg", s, Id("cfg"), DBGREF_NO_INDEX);
  // An index is appended after "@", as a number or as the name of the reference that supplies it.
  // A member reference takes its parent's name and not the member's, so "volume" appears nowhere.
  // An index slot that does not exist, 999 here, adds no suffix.
  const struct {
    int32_t slot;
    const char* name;
  } cases[] = {
      {DbgRef_Create("speeds", s, Id("speeds"), 3), "speeds@3"},
      {speeds, "speeds"},
      {DbgRef_CreateIndexedVariable("speeds", s, Id("speeds"), i), "speeds@i"},
      {DbgRef_CreateMember(cfg, Id("volume"), DBGREF_NO_INDEX), "cfg"},
      {DbgRef_CreateMember(cfg, Id("volume"), 2), "cfg@2"},
      {DbgRef_CreateElement(speeds, 4), "speeds@4"},
      {DbgRef_CreateIndexed(speeds, i), "speeds@i"},
      {DbgRef_CreateIndexed(speeds, 999), "speeds"},
  };
  for (const auto& c : cases) EXPECT_EQ(DbgRef_At(c.slot)->name, c.name) << c.name;
}

TEST_F(DbgViewsTest, EveryFormReadsAndWritesTheGamesOwnValue) {
  QVObjectBase* s = NewStruct();
  QVObjectBase* inner = NewStruct();
  SetVar(s, "speeds", Array({10, 20, 30}));
  SetVar(s, "i", Num(2));
  SetVar(inner, "volume", Num(0.5));
  SetVar(s, "cfg", objtest::Struct(inner));
  const int32_t speeds = DbgRef_Create("speeds", s, Id("speeds"), DBGREF_NO_INDEX);
  const int32_t i = DbgRef_Create("i", s, Id("i"), DBGREF_NO_INDEX);
  const int32_t cfg = DbgRef_Create("cfg", s, Id("cfg"), DBGREF_NO_INDEX);
  // The order of the cases matters, since they all write to the same variables. The second case
  // turns element 2 from 30 into 31, which the "indexed" case then expects to read. The plain
  // variable comes last: its write changes i from 2 to 3, and an index of 3 is past the end of the
  // three elements.
  const struct {
    const char* what;
    int32_t slot;
    double before;
  } cases[] = {
      {"variable element", DbgRef_Create("speeds", s, Id("speeds"), 1), 20},
      {"variable indexed by a reference", DbgRef_CreateIndexedVariable("speeds", s, Id("speeds"), i), 30},
      {"element", DbgRef_CreateElement(speeds, 0), 10},
      {"member", DbgRef_CreateMember(cfg, Id("volume"), DBGREF_NO_INDEX), 0.5},
      {"indexed (the element written above)", DbgRef_CreateIndexed(speeds, i), 31},
      {"plain variable", i, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.slot), c.before) << c.what;
    ASSERT_TRUE(Write(c.slot, c.before + 1)) << c.what;
    EXPECT_EQ(Read(c.slot), c.before + 1) << c.what;
  }
  // The writes went into the struct's own array, not a copy.
  RValue whole;
  SetRValueUndefined(&whole);
  // An element reference without an index stands for the whole array. Its items show the earlier
  // writes: 10 became 11 through the "element" case and 20 became 21 through "variable element".
  ASSERT_TRUE(DbgRef_Evaluate(DbgRef_At(DbgRef_CreateElement(speeds, DBGREF_NO_INDEX)), &whole));
  ASSERT_EQ(GetRValueKind(&whole), VALUE_ARRAY);
  EXPECT_EQ(whole.pArray->items[0].val, 11);
  EXPECT_EQ(whole.pArray->items[1].val, 21);
  FreeRValue(&whole);
  // Past the end, or a member of a number: no value and no message.
  EXPECT_TRUE(std::isnan(Read(DbgRef_CreateElement(speeds, 7))));
  // Making a reference to a member of a number succeeds; the failure shows when it is read or
  // written.
  EXPECT_TRUE(std::isnan(Read(DbgRef_CreateMember(i, Id("volume"), DBGREF_NO_INDEX))));
  EXPECT_FALSE(Write(DbgRef_CreateMember(i, Id("volume"), DBGREF_NO_INDEX), 1));
  EXPECT_EQ(call.TakeErrors(), "");
}

// ref_create(r, r) over and over: each name would be twice the last, and
// each read twice the reads of the last.
TEST_F(DbgViewsTest, AReferenceBuiltOnItselfKeepsABoundedNameAndFailsToEvaluate) {
  QVObjectBase* s = NewStruct();
  SetVar(s, "i", Num(0));
  int32_t r = DbgRef_Create("i", s, Id("i"), DBGREF_NO_INDEX);
  // The name starts as one character and each round gives twice the length plus one: 1, 3, 7 and
  // so on. After nine rounds it has 1023 characters; the tenth would have 2047 and is cut to 1024,
  // dots included. Without the cut, round 20 would hold over two million.
  for (int n = 0; n < 20; ++n) {
    r = DbgRef_CreateIndexed(r, r);
    ASSERT_LE(DbgRef_At(r)->name.size(), 1024u) << n;
  }
  const std::string& name = DbgRef_At(r)->name;
  EXPECT_EQ(name.size(), 1024u);
  EXPECT_EQ(name.substr(0, 4), "i@i@");
  EXPECT_EQ(name.substr(name.size() - 3), "...");
  // Each link needs the one before it twice, as the array and as the index. Walking 20 links in
  // full would mean 2^20 reads of the variable, over a million, so evaluation has to give up and
  // report failure.
  EXPECT_TRUE(std::isnan(Read(r)));
  EXPECT_FALSE(Write(r, 1));
  EXPECT_EQ(Read(DbgRef_Create("i", s, Id("i"), DBGREF_NO_INDEX)), 0) << "the variable is untouched";
  EXPECT_EQ(call.TakeErrors(), "");

  // The cut never splits a character, and pasting matches the cut name.
  std::string wide;
  while (wide.size() < 1100) wide += "\xC3\xA9";  // e acute, two bytes
  // The text is 1100 bytes, or 550 characters of two bytes. The limit of 1024 leaves 1021 bytes
  // before the dots, which would end in the middle of a character, so the cut steps back to 1020
  // bytes: 510 characters, and 1023 bytes with the dots.
  const int32_t w = DbgRef_Create(wide.c_str(), s, Id("i"), DBGREF_NO_INDEX);
  const std::string& cut = DbgRef_At(w)->name;
  ASSERT_EQ(cut.substr(cut.size() - 3), "...");
  EXPECT_EQ(cut.size(), 1023u) << "510 whole characters, then the dots";
  json_object* seven = json_object_new_int(7);
  // A JSON key is compared with the stored name, so the key has to be the cut form and not the
  // full 1100 bytes. The test still owns the number and drops it after the call.
  DbgRef_ReadJson(DbgRef_At(w), cut.c_str(), seven);
  json_object_put(seven);
  EXPECT_EQ(Read(w), 7);
}

TEST_F(DbgViewsTest, ChainsOfReferencesReadUpToTheirDepthBound) {
  QVObjectBase* s = NewStruct();
  SetVar(s, "v", Array({4, 5}));
  // The bound is 64 references. 62 links make a chain of exactly 64 and still read; 63 make 65 and
  // fail. The chain of 5000 shows that a very long one is refused as well, instead of recursing
  // all the way down.
  const struct {
    int links;
    bool reads;
  } cases[] = {{1, true}, {62, true}, {63, false}, {5000, false}};
  for (const auto& c : cases) {
    // A root, then `links` element references with no index (each the
    // whole array again), then element 1: links + 2 references deep.
    int32_t r = DbgRef_Create("v", s, Id("v"), DBGREF_NO_INDEX);
    for (int n = 0; n < c.links; ++n) r = DbgRef_CreateElement(r, DBGREF_NO_INDEX);
    const int32_t second = DbgRef_CreateElement(r, 1);
    // Only whether a number comes back is compared, because the value itself changes on the way:
    // the first case reads 5 and writes 9, and later cases start from 9.
    EXPECT_EQ(!std::isnan(Read(second)), c.reads) << c.links;
    EXPECT_EQ(Write(second, 9), c.reads) << c.links;
  }
  RValue whole;
  SetRValueUndefined(&whole);
  ASSERT_TRUE(DbgRef_Evaluate(DbgRef_At(DbgRef_Create("v", s, Id("v"), DBGREF_NO_INDEX)), &whole));
  ASSERT_EQ(GetRValueKind(&whole), VALUE_ARRAY);
  EXPECT_EQ(whole.pArray->items[1].val, 9);
  FreeRValue(&whole);
}

TEST_F(DbgViewsTest, RegisteringHalfAMillionReferencesTakesASlotEachInOrder) {
  constexpr int32_t kCount = 500000;
  // Registering must not search the filled slots from the start: for 500000 references that would
  // add up to about 125 billion checks. ASSERT stops at the first wrong slot, which avoids a
  // failure message for each one after it.
  for (int32_t i = 0; i < kCount; ++i) ASSERT_EQ(DbgRef_Register(new DbgRef()), i);
  EXPECT_EQ(g_DbgRefs.count, kCount);
  // A slot that empties is taken again first.
  delete g_DbgRefs.items[7];
  g_DbgRefs.items[7] = nullptr;
  // The slot was emptied by hand, so the hint for the first free slot has to be moved back by hand
  // too. The next registration takes slot 7, and the one after that passes over the filled slots
  // to the end of the table.
  g_DbgRefs.firstFree = 7;
  EXPECT_EQ(DbgRef_Register(new DbgRef()), 7);
  EXPECT_EQ(DbgRef_Register(new DbgRef()), kCount);
}

TEST_F(DbgViewsTest, ADestroyedOwnerStaysDeadWhenItsIdIsReused) {
  CInstance* first = world->Instance(100001, 0);
  SetVar(reinterpret_cast<QVObjectBase*>(first), "hp", Num(7));
  RValue r = call.Call("ref_create", {Num(100001), S("hp")});
  ASSERT_EQ(GetRValueKind(&r), VALUE_REF);
  const int32_t slot = RefIndexOf(&r);
  // The child has no owner check of its own to rely on in this test; it reads through its parent
  // and is expected to stop working together with it.
  const int32_t child = DbgRef_CreateElement(slot, DBGREF_NO_INDEX);
  EXPECT_EQ(Read(slot), 7);
  CallReleaseWeakRefs(reinterpret_cast<QVObjectBase*>(first));  // what destruction does
  CInstance* second = world->Instance(100001, 0);
  // The new instance has the same id and the same variable but a different value, 9. A reference
  // that looked its owner up by id would read 9, and one that kept a stale pointer might still
  // read 7; the expected result is neither.
  SetVar(reinterpret_cast<QVObjectBase*>(second), "hp", Num(9));
  EXPECT_TRUE(std::isnan(Read(slot)));
  EXPECT_TRUE(std::isnan(Read(child)));
  EXPECT_FALSE(Write(slot, 1));
}

TEST_F(DbgViewsTest, RefCreateBuildsEachFormAndRefusesBadTargets) {
  QVObjectBase* s = NewStruct();
  SetVar(s, "speeds", Array({1, 2, 3, 4, 5, 6}));
  RValue r = call.Call("ref_create", {objtest::Struct(s), S("speeds")});
  ASSERT_EQ(GetRValueKind(&r), VALUE_REF);
  EXPECT_EQ(RefTypeOf(&r), RefKind::DbgRef);
  RValue again = call.Call("ref_create", {objtest::Struct(s), S("speeds")});
  // Equal arguments still make a new reference: ref_create does not look for an existing one with
  // the same target.
  EXPECT_NE(RefIndexOf(&again), RefIndexOf(&r));
  const auto name = [&](const RValue& v) { return DbgRef_At(RefIndexOf(&v))->name; };
  EXPECT_EQ(name(call.Call("ref_create", {r})), "speeds");
  // With a name between the reference and the index, the result is element 3 of member v. The
  // label is still built from the parent's name.
  EXPECT_EQ(name(call.Call("ref_create", {r, S("v"), Num(3)})), "speeds@3");
  // With two numbers the last one decides, so this is element 5, whose value is 6. With a single
  // number, as in `two`, that number is the index: element 2, whose value is 3.
  RValue five = call.Call("ref_create", {r, Num(2), Num(5)});
  EXPECT_EQ(name(five), "speeds@5");
  EXPECT_EQ(Read(RefIndexOf(&five)), 6);
  RValue two = call.Call("ref_create", {r, Num(2)});
  EXPECT_EQ(Read(RefIndexOf(&two)), 3);
  // A last argument of -1 means no index at all. It does not fall back to the 2 before it.
  RValue whole = call.Call("ref_create", {r, Num(2), Num(-1)});
  EXPECT_EQ(DbgRef_At(RefIndexOf(&whole))->arrayIndex, DBGREF_NO_INDEX);
  EXPECT_EQ(name(call.Call("ref_create", {r, RefArg(RefIndexOf(&five))})), "speeds@speeds@5");
  EXPECT_EQ(call.TakeErrors(), "");

  // A new name gets a game id once; a later reference reuses it.
  RValue fresh = call.Call("ref_create", {objtest::Struct(s), S("never_used")});
  RValue fresh2 = call.Call("ref_create", {objtest::Struct(s), S("never_used")});
  EXPECT_GE(DbgRef_At(RefIndexOf(&fresh))->variableId, VARIABLE_ID_GAME_BASE);
  EXPECT_EQ(DbgRef_At(RefIndexOf(&fresh))->variableId, DbgRef_At(RefIndexOf(&fresh2))->variableId);

  // Taken before the refused calls and compared after them, so that a failed ref_create is seen to
  // use up no slot.
  const int32_t count = g_DbgRefs.count;
  EXPECT_EQ(call.Call("ref_create", {Num(100099), S("hp")}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(call.Call("ref_create", {Num(100099), S("hp"), Num(1)}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(call.TakeErrors(), "Unable to create a ref|Unable to create a ref");
  EXPECT_EQ(call.Call("ref_create", {r, test::Ref(RefKind::Sprite, 0)}).kind, VALUE_UNDEFINED);
  // Two numbering styles meet in these messages. "Invalid handle" counts arguments from 0, so the
  // second one is argument 1; "invalid reference" counts from 1, so the first one is argument 1
  // there.
  EXPECT_EQ(call.TakeErrors(), "argument 1 invalid handle, expecting dbgref got sprite");
  EXPECT_EQ(call.Call("ref_create", {RefArg(50), Num(1)}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(call.TakeErrors(), "ref_create argument 1 invalid reference to (dbgref) - requested 50 max is " +
                                   std::to_string(count));
  EXPECT_EQ(g_DbgRefs.count, count);
  // Another kind of reference is reported, then still read as an instance target.
  call.Call("ref_create", {test::Ref(RefKind::Sprite, 100099), S("hp")});
  EXPECT_EQ(call.TakeErrors(), "argument 0 invalid handle, expecting dbgref got sprite|Unable to create a ref");
}

TEST_F(DbgViewsTest, AControlWithoutViewsMakesTheDefaults) {
  QVObjectBase* s = NewStruct();
  const int32_t slot = DbgRef_Create("x", s, Id("x"), DBGREF_NO_INDEX);
  RValue c = call.Call("dbg_slider", {RefArg(slot)});
  // SetUp cleared the mask, so both bits come from making the control. A script that only adds a
  // control therefore also gets the overlay and its view host switched on.
  EXPECT_EQ(g_DebugOverlayMask, DEBUG_OVERLAY_WINDOW | DEBUG_OVERLAY_DEBUG_VIEW);
  DbgView* view = g_DbgViews.views.first;
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view, g_DbgViews.views.last);
  EXPECT_EQ(view->name, "Default");
  EXPECT_EQ(view->visible, 1);
  EXPECT_EQ((std::vector<int32_t>{view->x, view->y, view->width, view->height}),
            (std::vector<int32_t>{-1, -1, 500, 400}));
  ASSERT_NE(view->currentSection, nullptr);
  EXPECT_EQ(view->currentSection->name, "Default");
  EXPECT_EQ(view->currentSection->openByDefault, 1);
  auto* slider = dynamic_cast<DbgSlider*>(view->currentSection->controls.first);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(Ptr(c), slider);
  EXPECT_EQ(slider->name, "x");
  // DBL_MIN is the smallest positive normal double, not the most negative one, so the default
  // range starts just above zero. A step of -1 means that the slider moves freely.
  EXPECT_EQ(slider->minimum, DBL_MIN);
  EXPECT_EQ(slider->maximum, DBL_MAX);
  EXPECT_EQ(slider->step, -1);
  // Undefined arguments count as left out, which lets a script name the control without choosing a
  // range. The integer slider has its own defaults, from 0 to the largest 32-bit integer.
  auto* ints = static_cast<DbgSlider*>(Ptr(call.Call("dbg_slider_int", {RefArg(slot), objtest::Undefined(),
                                                                          objtest::Undefined(), S("n")})));
  EXPECT_EQ((std::vector<double>{ints->minimum, ints->maximum, ints->step}),
            (std::vector<double>{0, 2147483647, -1}));
  EXPECT_EQ(ints->name, "n");
  // Two views of one name are two views.
  call.Call("dbg_view", {S("Tools"), test::Bool(true)});
  call.Call("dbg_view", {S("Tools"), test::Bool(true)});
  EXPECT_NE(g_DbgViews.views.last, g_DbgViews.views.last->prev);
  EXPECT_EQ(static_cast<DbgView*>(g_DbgViews.views.last->prev)->name, "Tools");
  // A section without a view goes into a new "Default" view.
  DbgViews_FreeAll();
  RValue sec = call.Call("dbg_section", {S("s")});
  ASSERT_NE(g_DbgViews.currentView, nullptr);
  EXPECT_EQ(g_DbgViews.currentView->name, "Default");
  EXPECT_EQ(g_DbgViews.currentView->currentSection, Ptr(sec));
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(DbgViewsTest, DeletingTheCurrentNodeSelectsItsNeighbour) {
  auto view = [&](const char* n) { return Ptr(call.Call("dbg_view", {S(n), test::Bool(true)})); };
  void* a = view("a");
  void* b = view("b");
  void* c = view("c");
  // The cases run on one shrinking list. Deleting the current view selects the next one, so b
  // gives c; at the end of the list it selects the previous one, so c gives a, as b is already
  // gone. Deleting the last view left selects nothing.
  const struct {
    void* current;
    void* deleted;
    void* after;
  } cases[] = {{b, b, c}, {c, c, a}, {a, a, nullptr}};
  for (const auto& k : cases) {
    ASSERT_EQ(call.Number("dbg_set_view", {test::Ptr(k.current)}), 1.0);
    EXPECT_EQ(call.Number("dbg_view_delete", {test::Ptr(k.deleted)}), 1.0);
    EXPECT_EQ(g_DbgViews.currentView, k.after);
    EXPECT_EQ(call.Number("dbg_view_exists", {test::Ptr(k.deleted)}), 0.0);
  }
  EXPECT_EQ(g_DbgViews.views.first, nullptr);
  // The next control makes a fresh "Default" view.
  call.Call("dbg_same_line", {});
  ASSERT_NE(g_DbgViews.currentView, nullptr);
  EXPECT_EQ(g_DbgViews.currentView->name, "Default");

  // The new view becomes the current one, so the three sections below go into it. They follow the
  // same rule: s3 is at the end and gives s2, s1 gives its next neighbour s2, and deleting s2
  // leaves none.
  void* other = view("other");
  void* s1 = Ptr(call.Call("dbg_section", {S("s1")}));
  void* s2 = Ptr(call.Call("dbg_section", {S("s2")}));
  void* s3 = Ptr(call.Call("dbg_section", {S("s3")}));
  DbgView* owner = static_cast<DbgView*>(other);
  EXPECT_EQ(call.Number("dbg_section_delete", {test::Ptr(s3)}), 1.0);
  EXPECT_EQ(owner->currentSection, s2);
  ASSERT_EQ(call.Number("dbg_set_section", {test::Ptr(s1)}), 1.0);
  EXPECT_EQ(call.Number("dbg_section_delete", {test::Ptr(s1)}), 1.0);
  EXPECT_EQ(owner->currentSection, s2);
  EXPECT_EQ(call.Number("dbg_section_exists", {test::Ptr(s1)}), 0.0);
  EXPECT_EQ(call.Number("dbg_section_delete", {test::Ptr(s2)}), 1.0);
  EXPECT_EQ(owner->currentSection, nullptr);
  // A control then makes a "Default" section in that view.
  void* line = Ptr(call.Call("dbg_same_line", {}));
  ASSERT_NE(owner->currentSection, nullptr);
  EXPECT_EQ(owner->currentSection->name, "Default");
  EXPECT_EQ(call.Number("dbg_control_exists", {test::Ptr(line)}), 1.0);
  // The call answers false even though the control is removed, unlike the deletes for views and
  // sections, which answer true. Whether it worked is therefore checked with dbg_control_exists.
  RValue deleted = call.Call("dbg_control_delete", {test::Ptr(line)});
  EXPECT_EQ(deleted.kind, VALUE_BOOL);
  EXPECT_EQ(deleted.val, 0.0);
  EXPECT_EQ(call.Number("dbg_control_exists", {test::Ptr(line)}), 0.0);
  EXPECT_EQ(call.Number("dbg_control_delete", {test::Ptr(line)}), 0.0);

  // A section of another view switches the current view.
  void* defaultSection = static_cast<DbgView*>(g_DbgViews.views.first)->currentSection;
  ASSERT_EQ(call.Number("dbg_set_section", {test::Ptr(defaultSection)}), 1.0);
  EXPECT_EQ(g_DbgViews.currentView, g_DbgViews.views.first);

  // Anything but a node's pointer gives false and changes nothing.
  DbgView* current = g_DbgViews.currentView;
  // A valid address that belongs to no node. The builtins have to look a pointer up in their own
  // lists before using it, since a script can pass any pointer at all.
  int stray = 0;
  for (const char* name : {"dbg_view_delete", "dbg_view_exists", "dbg_section_delete", "dbg_section_exists",
                           "dbg_control_delete", "dbg_control_exists", "dbg_set_view", "dbg_set_section"}) {
    // The last argument is a live section, handed to the view and control builtins to show that a
    // node of the wrong type is refused too. The section builtins skip it, because for them it is
    // a valid argument.
    for (RValue arg : {Num(1), test::Ptr(&stray), test::Ptr(nullptr), objtest::Undefined(), test::Ptr(defaultSection)}) {
      if (std::string(name).find("section") != std::string::npos && arg.ptr == defaultSection) continue;
      EXPECT_EQ(call.Number(name, {arg}), 0.0) << name;
    }
  }
  EXPECT_EQ(g_DbgViews.currentView, current);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(DbgViewsTest, ReferenceArgumentsAreCheckedAgainstTheTable) {
  QVObjectBase* s = NewStruct();
  const int32_t slot = DbgRef_Create("x", s, Id("x"), DBGREF_NO_INDEX);  // count 1, capacity 15
  // Slot 5 is above the count of 1 but below the capacity of 15. That range is no error: the
  // result is a null pointer and no message. Errors start at 15, and the message gives the
  // capacity as the maximum.
  RValue between = call.Call("dbg_watch", {RefArg(5)});
  EXPECT_EQ(GetRValueKind(&between), VALUE_PTR);
  EXPECT_EQ(between.ptr, nullptr);
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(call.Call("dbg_watch", {RefArg(15)}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(call.TakeErrors(), "dbg_watch argument 1 invalid reference to (dbgref) - requested 15 max is 15");
  EXPECT_EQ(call.Call("dbg_checkbox", {RefArg(-2)}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(call.TakeErrors(), "dbg_checkbox argument 1 invalid reference to (dbgref) - requested -2 max is 15");
  // None of the calls above got as far as creating a default view, so refused arguments leave the
  // view list as it was.
  EXPECT_EQ(g_DbgViews.views.first, nullptr);
  // An array makes one control per element and returns the last; a bad
  // element names its position.
  RValue list = Keep(call.Call("array_create", {Num(0)}));
  call.Call("array_push", {list, RefArg(slot), RefArg(40), RefArg(slot)});
  // The array holds a good slot, a bad one and a good one. The bad one at index 1 is reported as
  // argument 2 and passed over, and the other two still become controls, linked one after the
  // other.
  RValue last = call.Call("dbg_colour", {list, S("c")});
  EXPECT_EQ(call.TakeErrors(), "dbg_colour argument 2 invalid reference to (dbgref) - requested 40 max is 15");
  DbgSection* section = g_DbgViews.currentView->currentSection;
  EXPECT_EQ(Ptr(last), section->controls.last);
  EXPECT_EQ(section->controls.first->next, section->controls.last);
  EXPECT_EQ(section->controls.first->name, "c");
}

TEST_F(DbgViewsTest, ControlBuildersReadTheirArguments) {
  QVObjectBase* s = NewStruct();
  const int32_t slot = DbgRef_Create("x", s, Id("x"), DBGREF_NO_INDEX);
  // "double" selects whole numbers; a script that wants fractions has to pass something like "f",
  // "g" or "real". The empty text gives plain text input, as does leaving the argument out.
  const struct {
    const char* type;
    uint32_t kind;
  } inputs[] = {{"i", DBG_INPUT_INTEGER}, {"double", DBG_INPUT_INTEGER}, {"f", DBG_INPUT_REAL},
                {"g", DBG_INPUT_REAL},    {"real", DBG_INPUT_REAL},       {"t", DBG_INPUT_TEXT}, {"", DBG_INPUT_TEXT}};
  for (const auto& c : inputs) {
    auto* input = static_cast<DbgTextInput*>(Ptr(call.Call("dbg_text_input", {RefArg(slot), S("l"), S(c.type)})));
    EXPECT_EQ(input->type, c.kind) << c.type;
  }
  EXPECT_EQ(static_cast<DbgTextInput*>(Ptr(call.Call("dbg_text_input", {RefArg(slot)})))->type, DBG_INPUT_TEXT);
  // Code 1 centres the text and 2 puts it at the right end. A code without a meaning, such as 7,
  // is treated like 0 and keeps the text at the left.
  const std::pair<double, float> aligns[] = {{1, 0.5f}, {2, 1.0f}, {7, 0.0f}, {0, 0.0f}};
  for (const auto& [code, align] : aligns) {
    auto* sep = static_cast<DbgTextSeparator*>(Ptr(call.Call("dbg_text_separator", {S("t"), Num(code)})));
    EXPECT_EQ(sep->alignment, align);
    EXPECT_EQ(sep->fullWidth, 1u);
  }
  // Plain values are fixed text; a reference binds the text.
  auto* fixed = static_cast<DbgText*>(Ptr(call.Call("dbg_text", {Num(12)})));
  EXPECT_EQ(fixed->name, "12");
  EXPECT_EQ(fixed->ref, nullptr);
  auto* bound = static_cast<DbgText*>(Ptr(call.Call("dbg_text", {RefArg(slot)})));
  EXPECT_EQ(bound->ref, DbgRef_At(slot));

  // Drop-downs: a text of items, a values array with fewer labels.
  auto* dropDown = static_cast<DbgDropDown*>(Ptr(call.Call("dbg_drop_down", {RefArg(slot), S("a,b,c")})));
  EXPECT_EQ(dropDown->count, 3);
  RValue values = Keep(Array({1, 2, 3}));
  RValue labels = Keep(call.Call("array_create", {Num(0)}));
  call.Call("array_push", {labels, S("one"), S("two")});
  // The values array decides the number of items. With three values and two labels, the third item
  // stays in the list with no name instead of being dropped.
  auto* arrays = static_cast<DbgDropDown*>(Ptr(call.Call("dbg_drop_down", {RefArg(slot), values, labels, S("pick")})));
  ASSERT_EQ(arrays->count, 3);
  EXPECT_EQ(arrays->names[0], "one");
  EXPECT_EQ(arrays->names[1], "two");
  EXPECT_FALSE(arrays->names[2].has_value());
  EXPECT_EQ(arrays->name, "pick");
  EXPECT_EQ(arrays->values[2].val, 3);
  // A text in third place is the control's own label and not a list of item names. The items are
  // then named after their values, so the value 3 shows as "3".
  auto* selfNamed = static_cast<DbgDropDown*>(Ptr(call.Call("dbg_drop_down", {RefArg(slot), values, S("lbl")})));
  EXPECT_EQ(selfNamed->names[2], "3");
  EXPECT_EQ(selfNamed->name, "lbl");
  EXPECT_EQ(call.TakeErrors(), "");
  call.Call("dbg_drop_down", {RefArg(slot), S("a,b"), labels});
  EXPECT_EQ(call.TakeErrors(), "dbg_drop_down :: when value array is not provided, label array is not supported.");
  EXPECT_EQ(call.Call("dbg_drop_down", {RefArg(slot), Keep(call.Call("array_create", {Num(0)}))}).kind,
            VALUE_UNDEFINED);

  // Sprites pair two arrays up to the shorter one.
  RValue sprites = Keep(call.Call("array_create", {Num(0)}));
  RValue images = Keep(call.Call("array_create", {Num(0)}));
  call.Call("array_push", {sprites, RefArg(slot), RefArg(slot), RefArg(slot)});
  call.Call("array_push", {images, RefArg(slot), RefArg(slot)});
  DbgSection* section = g_DbgViews.currentView->currentSection;
  // Remembered so that the new controls can be counted from here. Three sprites and two images
  // make two pairs, so the returned control is the second node after this one and the last in the
  // section.
  DbgNode* before = section->controls.last;
  auto* sprite = static_cast<DbgSprite*>(Ptr(call.Call("dbg_sprite", {sprites, images, S("s"), Num(64)})));
  EXPECT_EQ(before->next->next, sprite);
  EXPECT_EQ(sprite->next, nullptr);
  EXPECT_EQ(sprite->width, 64);
  EXPECT_EQ(sprite->height, -1);
}

TEST_F(DbgViewsTest, ButtonsKeepTheirCallbacksInHiddenGlobals) {
  int32_t absId = -1;
  ASSERT_TRUE(Function_Find("abs", &absId));
  auto* first = static_cast<DbgButton*>(Ptr(call.Call("dbg_button", {S("Go"), Num(absId)})));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "Go");
  EXPECT_EQ(first->fullWidth, 1u);
  EXPECT_EQ((std::pair{first->width, first->height}), (std::pair{150, 25}));
  // The button does not hold the function itself. It is stored in a global variable with a
  // generated name, numbered for each button, and the control keeps a reference to that variable.
  EXPECT_EQ(first->ref->name, "@@DbgRef0@@");
  RValue stored;
  SetRValueUndefined(&stored);
  ASSERT_TRUE(Variable_GetValue(GlobalObject, Variable_GetOrAddId("@@DbgRef0@@"), ARRAY_INDEX_NONE, &stored, 0, 0));
  EXPECT_EQ(stored.val, absId);
  FreeRValue(&stored);
  // Slot 0 is the reference the first button made. It serves as both sprite and image here because
  // the builder only needs slots that exist; nothing is drawn in this test.
  auto* spriteButton = static_cast<DbgSpriteButton*>(
      Ptr(call.Call("dbg_sprite_button", {Num(absId), RefArg(0), RefArg(0), Num(32)})));
  ASSERT_NE(spriteButton, nullptr);
  EXPECT_EQ(spriteButton->functionRef->name, "@@DbgRef1@@");
  char label[32];
  // A sprite button has no text label, so its name is made from its own address, which keeps two
  // such buttons apart.
  std::snprintf(label, sizeof label, "#%p", static_cast<void*>(spriteButton));
  EXPECT_EQ(spriteButton->name, label);
  EXPECT_EQ((std::pair{spriteButton->background, spriteButton->tint}), (std::pair{0xFF000000u, 0xFFFFFFFFu}));
  // A dbgref names a function held elsewhere; a label-less button takes its name.
  auto* byRef = static_cast<DbgButton*>(Ptr(call.Call("dbg_button", {Num(0), RefArg(0), Num(80), Num(30)})));
  EXPECT_EQ(byRef->name, "@@DbgRef0@@");
  EXPECT_EQ((std::pair{byRef->width, byRef->height}), (std::pair{80, 30}));
  EXPECT_EQ(call.TakeErrors(), "");
  const int32_t count = g_DbgRefs.count;
  EXPECT_EQ(call.Call("dbg_button", {S("x"), S("not a function")}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(call.Call("dbg_button", {S("x"), Num(-5)}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(call.Call("dbg_sprite_button", {Num(-5), RefArg(0), RefArg(0)}).kind, VALUE_UNDEFINED);
  // Three calls are refused but two messages arrive: one of the two dbg_button calls returns
  // undefined without a message. The reference count afterwards shows that no hidden global was
  // made for any of them.
  EXPECT_EQ(call.TakeErrors(), "argument 1 needs to be function|argument 0 needs to be function");
  EXPECT_EQ(g_DbgRefs.count, count);
}

TEST_F(DbgViewsTest, SectionCopyAndPasteGoThroughTheClipboard) {
  QVObjectBase* s = NewStruct();
  SetVar(s, "a", Num(1.5));
  SetVar(s, "b", Num(4));
  const int32_t a = DbgRef_Create("a", s, Id("a"), DBGREF_NO_INDEX);
  const int32_t b = DbgRef_Create("b", s, Id("b"), DBGREF_NO_INDEX);
  call.Call("dbg_slider", {RefArg(a)});
  call.Call("dbg_slider", {RefArg(b)});
  call.Call("dbg_watch", {RefArg(a)});  // watches copy nothing
  DbgSection* section = g_DbgViews.currentView->currentSection;
  DbgSection_Copy(section);
  // The keys are the names of the references, in the order of the controls. A real keeps its
  // decimal point, so 4 is written as 4.0.
  EXPECT_EQ(host::dialog::ClipboardText(), "{\n  \"a\":1.5,\n  \"b\":4.0\n}");

  // Puts the text on the clipboard, pastes it into the section and returns a and b together. State
  // carries over between calls, so the first three texts, which match no control or are no JSON
  // object, have to leave 1.5 and 4.
  const auto paste = [&](const char* text) {
    host::dialog::SetClipboardText(text);
    DbgSection_Paste(section);
    return std::pair{Read(a), Read(b)};
  };
  EXPECT_EQ(paste("{\"zzz\": 9}"), (std::pair{1.5, 4.0}));
  EXPECT_EQ(paste("[1, 2]"), (std::pair{1.5, 4.0}));
  EXPECT_EQ(paste("plain words"), (std::pair{1.5, 4.0}));
  // Values are matched by key and not by position, so b may come before a.
  EXPECT_EQ(paste("{\"b\": 8, \"a\": 2}"), (std::pair{2.0, 8.0}));
  // One key reaches every control of that name.
  SetVar(s, "c", Num(0));
  const int32_t c1 = DbgRef_Create("c", s, Id("c"), DBGREF_NO_INDEX);
  QVObjectBase* t = NewStruct();
  // The second struct has no variable c yet. Pasting creates it, and the one key sets the
  // variables of both structs.
  const int32_t c2 = DbgRef_Create("c", t, Id("c"), DBGREF_NO_INDEX);
  call.Call("dbg_checkbox", {RefArg(c1)});
  call.Call("dbg_text_input", {RefArg(c2)});
  paste("{\"c\": 5}");
  EXPECT_EQ(Read(c1), 5);
  EXPECT_EQ(Read(c2), 5);
  // An empty section copies an empty object.
  DbgSection_Copy(static_cast<DbgSection*>(Ptr(call.Call("dbg_section", {S("empty")}))));
  EXPECT_EQ(host::dialog::ClipboardText(), "{\n}");
}

TEST_F(DbgViewsTest, SteppedSlidersMoveOverWholeSteps) {
  // The range 0 to 10 in steps of 2 has 5 steps. The value 5 lies 2.5 steps in, which rounds down
  // to position 2, while the text still shows the exact value.
  const DbgSliderSteps real = DbgSlider_Steps(5, 0, 10, 2);
  EXPECT_EQ(real.text, "5.000");
  EXPECT_EQ((std::pair{real.position, real.count}), (std::pair{2, 5}));
  EXPECT_EQ(DbgSlider_StepValue(3, 0, 2), 6.0f);
  EXPECT_EQ(DbgSlider_StepValue(1, 0.5, 0.25), 0.75f);
  // From 1 to 11 in steps of 3 only 3 whole steps fit, so the highest value the slider can reach
  // is 1 + 3 * 3 = 10, not 11. The value 7 is two steps in.
  const DbgSliderSteps ints = DbgSliderInt_Steps(7, 1, 11, 3);
  EXPECT_EQ(ints.text, "7");
  EXPECT_EQ((std::pair{ints.position, ints.count}), (std::pair{2, 3}));
  EXPECT_EQ(DbgSliderInt_StepValue(2, 1.9, 1.5), 4);  // trunc(3.0) + trunc(1.9)
  // Zero and negative steps mean a slider that moves freely. This is how the default step of -1
  // turns stepping off.
  EXPECT_FALSE(DbgSlider_IsStepped(0));
  EXPECT_FALSE(DbgSlider_IsStepped(-1));
  EXPECT_TRUE(DbgSlider_IsStepped(0.5));
}

TEST_F(DbgViewsTest, DropDownItemsAndTheirSelection) {
  const struct {
    const char* text;
    std::vector<std::string> names;
    std::vector<int64_t> values;
  } cases[] = {
      {"off,low:10,high", {"off", "low", "high"}, {0, 10, 11}},
      {"low,mid:5,high", {"low", "mid", "high"}, {0, 5, 6}},
      {"a", {"a"}, {0}},
      {"a,,b:-2,c", {"a", "", "b", "c"}, {0, 1, -2, -1}},
      {"", {""}, {0}},
  };
  for (const auto& c : cases) {
    std::vector<std::optional<std::string>> names;
    std::vector<int64_t> values;
    DbgDropDown_ParseItems(c.text, &names, &values);
    ASSERT_EQ(names.size(), c.names.size()) << c.text;
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], c.names[i]) << c.text;
    EXPECT_EQ(values, c.values) << c.text;
  }
  DbgDropDown dropDown("d", nullptr);
  DbgDropDown_ParseItems("off,low:10,high", &dropDown.names, &dropDown.intValues);
  // Numbers of different kinds are compared by value, so the int64 10 and the real 10 both pick
  // "low". A value that matches no item, such as 3, shows the first one.
  const std::pair<RValue, int32_t> picks[] = {
      {Num(10), 1}, {Num(3), 0}, {Num(11), 2}, {test::Int64(10), 1}, {test::Bool(false), 0}};
  for (const auto& [value, item] : picks) EXPECT_EQ(DbgDropDown_CurrentItem(dropDown, &value), item);
  DbgDropDown arrays("d", nullptr);
  arrays.values = {Num(4), S("x")};
  RValue x = S("x");
  EXPECT_EQ(DbgDropDown_CurrentItem(arrays, &x), 1);
  RValue four = Num(4.0000000001);
  EXPECT_EQ(DbgDropDown_CurrentItem(arrays, &four), 0);
  arrays.values.clear();  // held by the test
}

TEST_F(DbgViewsTest, ColoursTextInputsAndSeparators) {
  float channels[4];
  // Red is in the lowest byte and alpha in the highest, so 0x800000FF is full red with an alpha of
  // 128.
  DbgColour_ToChannels(0x800000FFu, channels);
  EXPECT_EQ((std::vector<float>(channels, channels + 4)), (std::vector<float>{1.0f, 0.0f, 0.0f, 128 / 255.0f}));
  // The way back has to round to the nearest byte: 128 / 255 is not exact as a float, and cutting
  // off the fraction could give 127.
  EXPECT_EQ(DbgColour_FromChannels(channels), 0x800000FF);
  const float green[4] = {0.0f, 1.0f, 0.0f, 128 / 255.0f};
  EXPECT_EQ(DbgColour_FromChannels(green), 0x8000FF00);

  // An empty field is a valid entry and becomes 0. The result has the kind the control was made
  // for, so clearing an integer field does not turn the variable into a real or a text.
  const struct {
    uint32_t type;
    const char* text;
    uint32_t kind;
    double value;
  } inputs[] = {
      {DBG_INPUT_INTEGER, "12", VALUE_INT64, 12}, {DBG_INPUT_INTEGER, "", VALUE_INT64, 0},
      {DBG_INPUT_REAL, "2.5", VALUE_REAL, 2.5},   {DBG_INPUT_REAL, "", VALUE_REAL, 0},
  };
  for (const auto& c : inputs) {
    RValue v;
    SetRValueUndefined(&v);
    DbgTextInput_ValueOf(c.type, c.text, &v);
    EXPECT_EQ(GetRValueKind(&v), c.kind) << c.text;
    EXPECT_EQ(RValueToReal(&v), c.value) << c.text;
    FreeRValue(&v);
  }
  RValue text;
  SetRValueUndefined(&text);
  DbgTextInput_ValueOf(DBG_INPUT_TEXT, "hello", &text);
  ASSERT_EQ(GetRValueKind(&text), VALUE_STRING);
  EXPECT_STREQ(RValueStringText(&text), "hello");
  FreeRValue(&text);
  EXPECT_EQ(DbgTextInput_TypeFromText(nullptr), DBG_INPUT_TEXT);
}

TEST_F(DbgViewsTest, GamepadInputFollowsTheOverlaysSettings) {
  EXPECT_EQ(call.Number("dbg_get_gamepad_input", {}), -3.0);
  g_DebugOverlay.gamepadIndex = 2;
  EXPECT_EQ(call.Number("dbg_get_gamepad_input", {}), 2.0);
  // The index is still 2 here. Switching gamepad input off takes priority over it, and the builtin
  // answers -1.
  g_DebugOverlay.gamepadInput = false;
  EXPECT_EQ(call.Number("dbg_get_gamepad_input", {}), -1.0);
}

TEST_F(DbgViewsTest, SpriteFramesAreSizedFromTheirPageRectangle) {
  // A 32 x 16 frame at (64, 32) on a 256 x 128 page, drawn 2 pixels in.
  TexturePageEntry entry{};
  entry.sourceX = 64;
  entry.sourceY = 32;
  entry.sourceWidth = 32;
  entry.sourceHeight = 16;
  entry.targetX = 2;
  entry.targetY = 1;
  const float tw = 1.0f / 256, th = 1.0f / 128;
  // A width alone scales the height with it: 64 is twice 32, so 16 becomes 32, and 33 would give
  // 16.5, which is cut to 16. A height alone does not scale the width, so 40 leaves it at 32. Zero
  // and negative sizes use the frame's own.
  const struct {
    int32_t width, height;
    float drawnWidth, drawnHeight;
  } sizes[] = {{64, 0, 64, 32}, {0, 0, 32, 16}, {-1, -1, 32, 16}, {20, 0, 20, 10}, {0, 40, 32, 40}, {33, 0, 33, 16}};
  for (const auto& c : sizes) {
    const DbgSpriteQuad q = DbgSprite_Quad(entry, tw, th, c.width, c.height);
    EXPECT_EQ((std::pair{q.width, q.height}), (std::pair{c.drawnWidth, c.drawnHeight})) << c.width << "x" << c.height;
  }
  const DbgSpriteQuad q = DbgSprite_Quad(entry, tw, th, 64, 0);
  // Texture corners depend on the frame and not on the drawn size: 64 / 256 and 32 / 128 are both
  // 0.25, and the far corner is 96 / 256 and 48 / 128, both 0.375.
  EXPECT_EQ((std::vector<float>{q.u0, q.v0, q.u1, q.v1}), (std::vector<float>{0.25f, 0.25f, 0.375f, 0.375f}));
  EXPECT_EQ((std::pair{q.offsetX, q.offsetY}), (std::pair{2.0f, 1.0f}));

  // Button crops: defaults to the frame, cut to it, offsets past it placed at 0.
  DbgSpriteButton button("b", nullptr, nullptr, 0, 0);
  // The texel size passed below is 1, so the corners read as page pixels. The second crop starts
  // at 64 + 8 = 72 and is placed at 2 + 8 = 10. The third has 8 columns left from column 24, so
  // its width of 100 is cut to 8. The fourth starts past the frame's 32 columns and ends up with
  // no width, placed back at 2.
  const struct {
    int32_t x, y, w, h;
    float offsetX, u0, u1, v1;
  } crops[] = {
      {0, 0, 0, 0, 2, 64, 96, 48},
      {8, 4, 8, 8, 10, 72, 80, 44},
      {24, 0, 100, 0, 26, 88, 96, 48},
      {40, 0, 0, 0, 2, 104, 104, 48},
  };
  for (const auto& c : crops) {
    button.cropX = c.x;
    button.cropY = c.y;
    button.cropWidth = c.w;
    button.cropHeight = c.h;
    const DbgSpriteQuad b = DbgSpriteButton_Quad(entry, 1, 1, button);
    EXPECT_EQ((std::vector<float>{b.offsetX, b.u0, b.u1, b.v1}), (std::vector<float>{c.offsetX, c.u0, c.u1, c.v1}))
        << c.x << "," << c.w;
  }

  // Frame numbers wrap around in both directions: 5 of 4 gives 1 and -1 gives the last frame, 3. A
  // sprite without frames gives -1, which also avoids dividing by zero.
  const struct {
    int32_t image, count, frame;
  } frames[] = {{0, 4, 0}, {5, 4, 1}, {-1, 4, 3}, {-8, 4, 0}, {3, 0, -1}, {0, 0, -1}};
  for (const auto& c : frames) EXPECT_EQ(DbgSprite_FrameOf(c.image, c.count), c.frame) << c.image << "/" << c.count;
}

TEST_F(DbgViewsTest, TheTextInputBufferHoldsLongValuesWhole) {
  std::string buffer;
  // The returned room is one less than the buffer size, so the terminator always fits. The
  // smallest buffer is 1024 bytes; the long text below gets at least 512 bytes beyond its own
  // length, so there is space to go on typing.
  EXPECT_EQ(DbgTextInput_Fill(&buffer, "short"), 1023u);
  EXPECT_STREQ(buffer.c_str(), "short");
  const std::string longText(3000, 'x');
  const size_t room = DbgTextInput_Fill(&buffer, longText.c_str());
  EXPECT_EQ(buffer.c_str(), longText);
  EXPECT_GE(room, longText.size() + 512);
  EXPECT_LT(room, buffer.size());
  EXPECT_EQ(DbgTextInput_Fill(&buffer, nullptr), 1023u);
  EXPECT_STREQ(buffer.c_str(), "");
}

// Frames of a test's own ImGui context drawing the views, with the mouse
// placed and pressed as a user would.
class ViewFrames {
 public:
  ViewFrames() {
    // Swaps in a queue that records what buttons hand over. The hook is a plain function and
    // cannot reach an object, so the record is static and has to be emptied at both ends of each
    // ViewFrames lifetime.
    previous_ = DbgViews_SetCallQueue(&Record);
    queued.clear();
  }
  ~ViewFrames() {
    DbgViews_SetCallQueue(previous_);
    for (RValue& v : queued) FreeRValue(&v);
    queued.clear();
  }
  void Frame(float x, float y, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    // The mouse is set before the frame begins, since ImGui works out hovering and clicks from
    // these fields at that point.
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
    frame_.Begin();
    DbgViews_Draw();
    frame_.End();
  }
  // Takes three frames because ImGui reacts to changes: one to hover the spot, one for the press
  // and one for the release, on which a button normally fires.
  void Click(float x, float y) {
    Frame(x, y, false);
    Frame(x, y, true);
    Frame(x, y, false);
  }
  // Clicks up the window's column at x until `done` holds: the height it
  // held at, or -1 when it never did.
  template <class Done>
  float ClickUpwards(float x, Done done) {
    // Goes from the bottom of a 400 high window up to just below its title bar. Steps of 3 pixels
    // are smaller than a control is tall, so none is jumped over, and tests need not know the
    // exact layout.
    for (float y = 390; y > 20; y -= 3) {
      Click(x, y);
      if (done()) return y;
    }
    return -1;
  }
  static std::vector<RValue> queued;

 private:
  // The value belongs to the caller and may be gone after the call, so an own copy is stored. The
  // destructor frees the copies.
  static void Record(const RValue* f) {
    RValue copy;
    SetRValueUndefined(&copy);
    DuplicateRValue(&copy, f);
    queued.push_back(copy);
  }
  ImGuiTestFrame frame_;
  DbgCallQueue previous_ = nullptr;
};
std::vector<RValue> ViewFrames::queued;

TEST_F(DbgViewsTest, ASteppedSliderMovedByTheMouseAssignsWholeSteps) {
  QVObjectBase* s = NewStruct();
  SetVar(s, "speed", Num(5));
  const int32_t speed = DbgRef_Create("speed", s, Id("speed"), DBGREF_NO_INDEX);
  // At position 0, 0 the window's coordinates are also the mouse's. Without a given size it is 500
  // wide and 400 high, which the search ranges below depend on.
  call.Call("dbg_view", {S("Tune"), test::Bool(true), Num(0), Num(0)});
  call.Call("dbg_slider", {RefArg(speed), Num(0), Num(10), S("speed"), Num(2)});
  ViewFrames frames;
  frames.Frame(0, 0, false);
  EXPECT_EQ(Read(speed), 5);  // drawing alone changes nothing
  // The left end of the slider, at the start of the second column, is its first step.
  const float y = frames.ClickUpwards(258, [&] { return Read(speed) != 5; });
  ASSERT_GT(y, 0);
  EXPECT_EQ(Read(speed), 0);
  // Further right the value moves by whole steps only.
  for (float x = 262; x < 500 && Read(speed) == 0; x += 4) frames.Click(x, y);
  EXPECT_EQ(Read(speed), 2);
  RValue v;
  SetRValueUndefined(&v);
  ASSERT_TRUE(DbgRef_Evaluate(DbgRef_At(speed), &v));
  EXPECT_EQ(GetRValueKind(&v), VALUE_REAL);
  FreeRValue(&v);
}

TEST_F(DbgViewsTest, SlidersWithTheWidestDefaultRangesDrawAndMove) {
  QVObjectBase* s = NewStruct();
  SetVar(s, "n", Num(3));
  const int32_t n = DbgRef_Create("n", s, Id("n"), DBGREF_NO_INDEX);
  call.Call("dbg_view", {S("Wide"), test::Bool(true), Num(0), Num(0)});
  call.Call("dbg_slider_int", {RefArg(n)});
  ViewFrames frames;
  const float y = frames.ClickUpwards(258, [&] { return Read(n) != 3; });
  ASSERT_GT(y, 0);
  EXPECT_EQ(Read(n), 0);  // the left end is the minimum
  // Frees only the views. The reference n stays in its table and is used again by the next slider,
  // with the value 0 left by the click.
  DbgViews_FreeAll();
  call.Call("dbg_view", {S("Wider"), test::Bool(true), Num(0), Num(0)});
  call.Call("dbg_slider", {RefArg(n)});
  frames.Frame(0, 0, false);
  // Clicks in the middle of the slider and not at its left end, so the new value comes from
  // computing with a range up to DBL_MAX. The two checks below make sure that this does not
  // overflow to infinity.
  ASSERT_GT(frames.ClickUpwards(400, [&] { return Read(n) != 0; }), 0);
  EXPECT_TRUE(std::isfinite(Read(n)));
  EXPECT_GT(Read(n), 0);
}

TEST_F(DbgViewsTest, PressedButtonsQueueTheirFunctionAndDisabledOnesNothing) {
  int32_t absId = -1;
  ASSERT_TRUE(Function_Find("abs", &absId));
  QVObjectBase* s = NewStruct();
  SetVar(s, "label", objtest::String("not a function"));
  const int32_t text = DbgRef_Create("label", s, Id("label"), DBGREF_NO_INDEX);
  call.Call("dbg_view", {S("Buttons"), test::Bool(true), Num(0), Num(0)});
  call.Call("dbg_button", {S("Run"), Num(absId)});
  // Its reference leads to a text and not to a function, so the button is disabled. The large size
  // makes sure that the clicks moving upwards hit it before they reach the working button.
  call.Call("dbg_button", {S("Broken"), RefArg(text), Num(400), Num(40)});
  ViewFrames frames;
  frames.Frame(0, 0, false);
  // The disabled button lies below the working one: clicking upwards meets it first.
  ASSERT_GT(frames.ClickUpwards(30, [&] { return !ViewFrames::queued.empty(); }), 0);
  // The clicks on the disabled button came first, so a single entry, holding abs, shows that they
  // queued nothing.
  ASSERT_EQ(ViewFrames::queued.size(), 1u);
  EXPECT_EQ(ViewFrames::queued[0].val, absId);
}

TEST_F(DbgViewsTest, AViewClosedByItsCloseBoxStaysListedHidden) {
  auto* view = static_cast<DbgView*>(Ptr(call.Call("dbg_view", {S("Closing"), test::Bool(true), Num(0), Num(0),
                                                                Num(300), Num(200)})));
  call.Call("dbg_text", {S("hello")});
  ViewFrames frames;
  frames.Frame(0, 0, false);
  // The close box sits at the right end of the title bar.
  for (float x = 299; x > 250 && view->visible != 0; x -= 2) frames.Click(x, 9);
  EXPECT_EQ(view->visible, 0);
  EXPECT_EQ(g_DbgViews.views.first, view);
  frames.Frame(0, 0, false);  // a hidden view draws nothing
  view->visible = 1;
  // After being shown again the view has to survive a frame: the earlier click on the close box
  // must not hide it a second time.
  frames.Frame(0, 0, false);
  EXPECT_EQ(view->visible, 1);
}

}  // namespace
