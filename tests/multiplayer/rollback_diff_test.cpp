// The field-by-field explanation of two snapshots of one frame: pairs of
// saved states that differ in one way each, and the lines they print.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Platform/MemoryManager.h"
#include "multiplayer/RollbackWorld.h"
#include "multiplayer/rollback_diff.h"
#include "multiplayer/rollback_snapshot.h"
#include "support/ConsoleCapture.h"

namespace {

// The search resumes one character past the last hit, so overlapping matches count too: "aa"
// occurs twice in "aaa". An empty part would match at every position, so callers with nothing to
// count must skip the call.
int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class RollbackDiff : public test::RollbackWorld {
 protected:
  // The save call hands back two buffers, which are released here with MemoryManager::Free. Only
  // the state bytes are copied out, so the ids buffer plays no part in the comparisons.
  static std::vector<uint8_t> Save() {
    uint8_t *state = nullptr, *ids = nullptr;
    int32_t length = 0, idLength = 0;
    EXPECT_TRUE(Rollback_SaveGameState(&state, &length, &ids, &idLength));
    std::vector<uint8_t> s(state, state + length);
    MemoryManager::Free(state);
    MemoryManager::Free(ids);
    return s;
  }
  static std::string Diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // The capture has to exist before the diff runs, because the explanation is printed to the
    // console and not returned.
    test::ConsoleCapture console;
    RollbackStateDiff diff;
    diff.Diff(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
    return console.Text();
  }
  static QVObjectBase* Struct(RValue* holder) { return JS_NewEmptyStruct(holder); }
  static void Store(CInstance* i, const char* name, RValue* value) {
    QVObjectBase::AddRValue(i, name, value, ERV_Default);
  }
  // An array of n structs, each with count = k * scale.
  static void Inventory(CInstance* i, int32_t n, double scale) {
    RValue holder;
    SetRValueUndefined(&holder);
    ScriptArray* a = NewResultArray(&holder);
    ResizeRValueArray(a, n);
    for (int32_t k = 0; k < n; ++k) {
      QVObjectBase* s = Struct(&a->items[k]);
      // Element 0 gets count 0 whatever the scale: scale 1 gives 0, 1, 2 and scale 2 gives 0, 2,
      // 4. Rescaling an inventory of three therefore changes elements 1 and 2 only.
      QVObjectBase::AddReal(s, "count", k * scale);
    }
    Store(i, "inventory", &holder);
    // Drops the local reference only after the instance has its member, since the snapshots taken
    // later reach the array through the instance.
    FreeRValue(&holder);
  }
};

TEST_F(RollbackDiff, EachKindOfDifferencePrintsItsOwnLines) {
  using Change = std::function<void(RollbackDiff*, CInstance*)>;
  // Printed lines show the first snapshot's value before the second's, so before decides the left
  // number and after the right one. An empty counted turns the counting check off.
  struct Case {
    const char* name;
    Change before;  // applied before the first snapshot
    Change after;  // applied between the two
    std::vector<std::string> present;
    std::vector<std::string> absent;
    std::string counted;  // a line that must appear exactly `count` times
    int count;
  };
  const auto nothing = [](RollbackDiff*, CInstance*) {};
  const auto hp = [](double v) { return [v](RollbackDiff*, CInstance* i) { QVObjectBase::AddReal(i, "hp", v); }; };
  // Some rows expect silence although bytes differ. 1 + 2^-40 is a different double from 1, but
  // floats near 1 are about 2^-23 apart, so both round to the same float and no instance line may
  // appear. The NaN row is the reverse: nothing changes between the snapshots, yet i_y must be
  // printed, because NaN is unequal even to itself.
  const Case cases[] = {
      {"two differing alarms", nothing,
       [](RollbackDiff*, CInstance* i) {
         // The line names timer[] without a slot number, so two changed slots give two lines that
         // differ only in their values. The count of 2 makes sure neither is swallowed.
         i->i_timer[2] = 5;
         i->i_timer[7] = 9;
       },
       {"Instance 0 (oPlayer) diff in timer[]: -1 5\n", "Instance 0 (oPlayer) diff in timer[]: -1 9\n"},
       {},
       "diff in timer[]",
       2},
      {"a number beyond single precision", hp(1.0), hp(1.0 + std::ldexp(1.0, -40)), {}, {"Instance "}, "", 0},
      {"0.1 against 0.2", hp(0.1), hp(0.2), {"Instance 0 (oPlayer) diff in varMap.hp: 0.100000 0.200000\n"}, {}, "",
       0},
      {"a number against a string", hp(3.0),
       [](RollbackDiff*, CInstance* i) { QVObjectBase::AddString(i, "hp", "three"); },
       {"Instance 0 (oPlayer) diff in kind of rvalues of varMap.hp: 0 1\n"}, {"diff in varMap.hp:"}, "Instance ", 1},
      {"a bool stored as 0.5 against 0",
       [](RollbackDiff*, CInstance* i) {
         // The fields are set by hand to get a bool whose number is 0.5. The later snapshot holds
         // 0.0 under the same kind, and the row demands no line, so the two must compare as equal
         // truth values and not as numbers.
         RValue b;
         b.val = 0.5;
         b.flags = 0;
         b.kind = VALUE_BOOL;
         Store(i, "flag", &b);
       },
       [](RollbackDiff*, CInstance* i) { QVObjectBase::FindMember(i, "flag")->val = 0.0; }, {}, {"Instance "}, "", 0},
      {"a path record in one snapshot only", nothing, [](RollbackDiff*, CInstance* i) { i->SetPathIndex(3); },
       {"Diff in paths 0: orig path exists: 0 rollback path exists: 1\n"}, {"pPath->"}, "", 0},
      {"NaN on both sides", [](RollbackDiff*, CInstance* i) { i->i_y = std::nanf(""); }, nothing,
       {"Instance 0 (oPlayer) diff in i_y: "}, {}, "", 0},
      {"a field deep in an array of structs", [](RollbackDiff*, CInstance* i) { Inventory(i, 3, 1.0); },
       [](RollbackDiff*, CInstance* i) { Inventory(i, 3, 2.0); },
       {"Instance 0 (oPlayer) diff in varMap.inventory[1].varMap.count: 1.000000 2.000000\n",
        "Instance 0 (oPlayer) diff in varMap.inventory[2].varMap.count: 2.000000 4.000000\n"},
       {"inventory[0]"}, "", 0},
      {"arrays of lengths 3 and 4", [](RollbackDiff*, CInstance* i) { Inventory(i, 3, 1.0); },
       [](RollbackDiff*, CInstance* i) { Inventory(i, 4, 1.0); },
       {"Instance 0 (oPlayer) diff in varMap.inventory array lengths: 3 4\n"}, {"inventory["}, "", 0},
      {"a shared struct against two equal ones",
       [](RollbackDiff*, CInstance* i) {
         RValue s;
         QVObjectBase::AddReal(Struct(&s), "n", 1);
         QVObjectBase::AddReal(s.pObj, "m", 2);
         Store(i, "a", &s);
         Store(i, "b", &s);
       },
       [](RollbackDiff*, CInstance* i) {
         // Here a and b get a struct each, with the same contents as the one they shared before.
         // Values agree everywhere, so no varMap line may appear; what differs is that the second
         // visit meets a known object on one side and a new one on the other.
         for (const char* name : {"a", "b"}) {
           RValue s;
           QVObjectBase::AddReal(Struct(&s), "n", 1);
           QVObjectBase::AddReal(s.pObj, "m", 2);
           Store(i, name, &s);
         }
       },
       {}, {"diff in varMap."},
       "Instance 0 (oPlayer) diff in graph structure: orig instance seen: 1 rollback instance seens: 0\n", 2},
      {"a struct that holds itself",
       [](RollbackDiff*, CInstance* i) {
         // The struct is its own member, so a walk that did not remember visited objects would
         // never end. The loop is the same in both snapshots and must print nothing.
         RValue s;
         QVObjectBase::AddReal(Struct(&s), "n", 1);
         QVObjectBase::AddRValue(s.pObj, "me", &s, ERV_Default);
         Store(i, "loop", &s);
       },
       nothing, {}, {"Instance "}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row has a single new instance, which is why the expected lines can say Instance 0; the
    // clearing at the end of the loop body keeps that true for the next row.
    CInstance* i = Make(kManaged, 3.0f, 4.0f);
    c.before(this, i);
    const std::vector<uint8_t> first = Save();
    c.after(this, i);
    const std::vector<uint8_t> second = Save();
    const std::string text = Diff(first, second);
    EXPECT_EQ(text.rfind("============= Diff =============\nDiff at byte position ", 0), 0u) << text;
    EXPECT_EQ(Occurrences(text, "=========== End Diff ===========\n"), 1) << text;
    for (const std::string& line : c.present) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    for (const std::string& part : c.absent) EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
    if (!c.counted.empty()) EXPECT_EQ(Occurrences(text, c.counted), c.count) << text;
    EXPECT_TRUE(Reports().empty());
    Room_ClearManagedInstances();
  }
}

TEST_F(RollbackDiff, WholeSnapshotsCompareByBytesLengthAndInstanceCount) {
  CInstance* i = Make(kManaged, 3.0f, 4.0f);
  QVObjectBase::AddReal(i, "hp", 5);
  const std::vector<uint8_t> one = Save();
  const std::string len = std::to_string(one.size());

  EXPECT_EQ(Diff(one, one), "============= Diff =============\nDiff at byte position " + len +
                                "\n=========== End Diff ===========\n");

  // The random state is the snapshot's last part: only the byte position says so.
  std::vector<uint8_t> reseeded = one;
  // Flipping the lowest bit changes the byte whatever its value, which puts the first mismatch at
  // size - 1.
  reseeded.back() ^= 1;
  EXPECT_EQ(Diff(one, reseeded), "============= Diff =============\nDiff at byte position " +
                                     std::to_string(one.size() - 1) + "\n=========== End Diff ===========\n");

  // The 40 bytes agree with the start of the full snapshot, so the mismatch position is where the
  // shorter one ends. The cut side can't be rebuilt into instances while the full side still can,
  // and only the cut one may be reported.
  const std::vector<uint8_t> prefix(one.begin(), one.begin() + 40);
  const std::string cut = Diff(one, prefix);
  EXPECT_NE(cut.find("Diff at byte position 40\n"), std::string::npos) << cut;
  EXPECT_NE(cut.find("Diff in state len: base: " + len + " rollback: 40\n"), std::string::npos) << cut;
  EXPECT_NE(cut.find("Couldn't deserialize rollback instances\n"), std::string::npos) << cut;
  EXPECT_EQ(cut.find("Couldn't deserialize orig instances\n"), std::string::npos) << cut;

  Make(kManaged, 7.0f, 8.0f);
  // Changing the frame along with the instance count shows that both lines are printed in one
  // pass. With counts of 1 and 2 the instances are not compared one by one, hence no Instance
  // line.
  RollbackState.currentFrame = 3;
  const std::vector<uint8_t> two = Save();
  const std::string more = Diff(one, two);
  EXPECT_NE(more.find("Diff in number of instances: 1 != 2\n"), std::string::npos) << more;
  EXPECT_NE(more.find("Diff in current frame: base: 0 rollback: 3\n"), std::string::npos) << more;
  EXPECT_EQ(more.find("Instance "), std::string::npos) << more;

  // Too short even for its header: every line still comes, nothing is read past the end.
  const std::vector<uint8_t> stub(one.begin(), one.begin() + 5);
  const std::string tiny = Diff(stub, two);
  EXPECT_NE(tiny.find("Couldn't deserialize orig instances\n"), std::string::npos) << tiny;
  EXPECT_NE(tiny.find("Diff in number of instances: 0 != 2\n"), std::string::npos) << tiny;
  EXPECT_NE(tiny.find("=========== End Diff ===========\n"), std::string::npos) << tiny;
  EXPECT_TRUE(Reports().empty());
}

TEST_F(RollbackDiff, ADumpPrintsEveryFieldWithEqualSides) {
  CInstance* i = Make(kManaged, 3.0f, 4.0f);
  QVObjectBase::AddReal(i, "hp", 5);
  RValue undefined;
  SetRValueUndefined(&undefined);
  Store(i, "nothing", &undefined);
  const std::vector<uint8_t> one = Save();
  test::ConsoleCapture console;
  RollbackStateDiff diff;
  diff.Dump(one.data(), static_cast<int32_t>(one.size()));
  // The print-everything setting must not outlast the dump, or a later diff with the same object
  // would list equal fields too.
  EXPECT_FALSE(diff.m_printAll);
  const std::string text = console.Text();
  EXPECT_NE(text.find("Diff at byte position " + std::to_string(one.size()) + "\n"), std::string::npos) << text;
  for (const char* line : {"Instance 0 (oPlayer) diff in m_Instflags: ", "Instance 0 (oPlayer) diff in i_x: 3.000000 3.000000\n",
                           "Instance 0 (oPlayer) diff in i_lastSequencePos: 0.000000 0.000000\n",
                           "Instance 0 (oPlayer) diff in m_nMouseOver: ",
                           "Instance 0 (oPlayer) diff in varMap.hp: 5.000000 5.000000\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // No timer was set on this instance, so the dump prints twelve lines, each with -1 on both
  // sides.
  EXPECT_EQ(Occurrences(text, "diff in timer[]: -1 -1\n"), 12) << text;
  EXPECT_EQ(text.find("varMap.nothing"), std::string::npos) << "undefined prints nothing, even in a dump\n" << text;
}

// Values compared directly, where no snapshot could lay them out: maps
// whose entries sit in other slots, and methods.
TEST_F(RollbackDiff, ValuesAndMapsWalkedSideBySide) {
  // A throwaway struct turns the two names into variable ids. ForEach decides the order they
  // arrive in, so ids[0] may belong to either name, and the paths below are built by asking for
  // each id's name.
  RValue names;
  QVObjectBase* named = Struct(&names);
  QVObjectBase::AddReal(named, "alpha", 1);
  QVObjectBase::AddReal(named, "beta", 2);
  std::vector<int32_t> ids;
  named->m_members->ForEach([&](int32_t id, RValue*) { ids.push_back(id); });
  ASSERT_EQ(ids.size(), 2u);
  RValue one, two;
  SetRValueReal(&one, 1);
  SetRValueReal(&two, 2);
  // Entries placed by hand: slot order is what the walk pairs by.
  auto map = [](VarSlotMap* m, std::vector<std::pair<int32_t, RValue*>> entries) {
    m->Init(4);
    int32_t k = 0;
    for (auto& [id, value] : entries) m->slots[k++] = {value, id, VarSlotMap::HashKey(id)};
    m->count = k;
  };
  const std::string alpha = std::string("varMap.") + Variable_GetName(ids[0]);
  const std::string beta = std::string("varMap.") + Variable_GetName(ids[1]);
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, RValue*>> orig, rollback;
    std::vector<std::string> present;
    std::string counted;
    int count;
  };
  // Swapped slots hold the same ids and values, but slot 0 pairs ids[0] with ids[1], so each pair
  // prints an id line and no value line: two Instance lines in all. When one map runs out first,
  // its iteration state is printed as 0 and a single line covers the mismatch.
  const Case cases[] = {
      {"the same entries in swapped slots",
       {{ids[0], &one}, {ids[1], &two}},
       {{ids[1], &two}, {ids[0], &one}},
       {"Instance 0 (oPlayer) diff in variable ids " + alpha + ": " + std::to_string(ids[0]) + " " +
            std::to_string(ids[1]) + "\n",
        "Instance 0 (oPlayer) diff in variable ids " + beta + ": " + std::to_string(ids[1]) + " " +
            std::to_string(ids[0]) + "\n"},
       "Instance ",
       2},
      {"an empty map against one entry",
       {},
       {{ids[0], &one}},
       {"Diff in number of hashmap elements [0]: orig iter state: 0 rollback iter state: "},
       "Diff in number",
       1},
      {"one entry against an empty map",
       {{ids[0], &one}},
       {},
       {"rollback iter state: 0\n"},
       "Diff in number",
       1},
      {"a differing value in paired slots",
       {{ids[0], &one}},
       {{ids[0], &two}},
       {"Instance 0 (oPlayer) diff in " + alpha + ": 1.000000 2.000000\n"},
       "Instance ",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VarSlotMap o, r;
    map(&o, c.orig);
    map(&r, c.rollback);
    test::ConsoleCapture console;
    RollbackStateDiff diff;
    diff.DiffVarMaps(0, "oPlayer", "varMap", &o, &r);
    const std::string text = console.Text();
    for (const std::string& line : c.present) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(Occurrences(text, c.counted), c.count) << text;
  }

  // Methods compare through what they are bound to, under their own path.
  int32_t function = -1;
  ASSERT_TRUE(Function_Find("cleanup", &function));
  RValue methods[2], owners[2];
  for (int k = 0; k < 2; ++k) {
    QVObjectBase::AddReal(Struct(&owners[k]), "k", k + 1);
    // The owner goes first and the function number second. Both methods use the same function and
    // differ only in their owner, whose k is 1 or 2, so a printed difference can only come from
    // the owner.
    RValue args[2];
    SetRValueObject(&args[0], owners[k].pObj);
    SetRValueReal(&args[1], function);
    SetRValueUndefined(&methods[k]);
    BindMethod(&methods[k], nullptr, nullptr, args);
    ASSERT_EQ(GetRValueKind(&methods[k]), VALUE_OBJECT);
  }
  {
    test::ConsoleCapture console;
    RollbackStateDiff diff;
    diff.DiffRValue(0, "oPlayer", "varMap.call", &methods[0], &methods[1]);
    EXPECT_NE(console.Text().find("Instance 0 (oPlayer) diff in varMap.call.varMap.k: 1.000000 2.000000\n"),
              std::string::npos)
        << console.Text();
  }

  // A kind that cannot be compared is a runtime error, and nothing else.
  RValue vec[2];
  for (RValue& v : vec) {
    // Both values are identical down to the zeroed bits, so the report is caused by the kind
    // itself and not by a difference.
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_VEC3;
  }
  test::ConsoleCapture console;
  RollbackStateDiff diff;
  diff.DiffRValue(0, "oPlayer", "varMap.v", &vec[0], &vec[1]);
  EXPECT_EQ(console.Text().find("Instance "), std::string::npos) << console.Text();
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "Type unknown\n");
  Reports().clear();
}

}  // namespace
