/*
 * Checks the translation of flexpanel data between its forms: constant names and numbers,
 * value-and-unit pairs, a packed block of style bytes, script structs and layout nodes. The
 * constant, dispatch and block tests are plain tests that need no script state. The struct tests
 * use a fixture that sets a current builtin, because the readers report wrong types under that
 * builtin's name. Readers mark the keys they find in a FlexUsedKeys, and the tests compare that
 * record as well as the result and the last error.
 */
#include "Files/FlexPanel/FlexPanel_Values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Function.h"
#include "support/FunctionsTestSupport.h"

namespace {

void Noop(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// Struct readers run inside the builtin "fn", so getter reports name it.
class FlexValuesTest : public fntest::FunctionsTest {
 protected:
  void SetUp() override {
    fntest::FunctionsTest::SetUp();
    // The reset comes first so that "fn" is the first function added and lands in slot 0, which
    // the current builtin is then pointed at.
    Function_ResetRegistry();
    Function_Add("fn", Noop, -1);
    g_pCurrentBuiltin = &g_BuiltinTable[0];
  }
  void TearDown() override {
    // The pointer into the table is dropped before the table itself is reset.
    g_pCurrentBuiltin = nullptr;
    Function_ResetRegistry();
    fntest::FunctionsTest::TearDown();
  }
  // No collection runs in these tests; the object layer frees everything
  // at the end.
  static QVObjectBase* Keep(QVObjectBase* obj) { return obj; }
  fntest::Errors errors_;
};

TEST(FlexConstants, NamesAndValues) {
  struct Read {
    const FlexConstantTable* table;
    const char* name;
    int32_t value;  // -1: not a name of the table
  };
  // Two names may share a number: "initial" and "stretch" both read as 4 in the align table.
  // Matching is by exact case, so "Stretch" finds nothing.
  const Read reads[] = {
      {&kFlexAlignNames, "auto", 0},           {&kFlexAlignNames, "stretch", 4},
      {&kFlexAlignNames, "initial", 4},        {&kFlexAlignNames, "space-evenly", 8},
      {&kFlexAlignNames, "baseline", -1},      {&kFlexAlignNames, "Stretch", -1},
      {&kFlexDirectionNames, "rtl", 2},        {&kFlexDirectionNames, "inherit", 0},
      {&kFlexWrapNames, "no-wrap", 0},         {&kFlexWrapNames, "wrap-reverse", 2},
      {&kFlexDisplayNames, "none", 1},         {&kFlexJustifyNames, "center", 1},
      {&kFlexJustifyNames, "space-evenly", 5}, {&kFlexFlexDirectionNames, "column-reverse", 1},
      {&kFlexFlexDirectionNames, "row", 2},    {&kFlexPositionTypeNames, "absolute", 2},
      {&FlexAnchorTable, "MiddleCentre", 4},   {&FlexAnchorTable, "middlecentre", -1},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.name);
    // Starting from -1 makes the rows with value -1 check two things: the lookup returns false,
    // and it leaves the output as it was.
    int32_t value = -1;
    EXPECT_EQ(FlexConstant_FromName(r.name, *r.table, &value), r.value >= 0);
    EXPECT_EQ(value, r.value);
  }

  struct Write {
    const FlexConstantTable* table;
    int32_t value;
    const char* name;  // null: no row
  };
  // The way back yields one name per number. In the wrap table 0 gives "initial", although
  // "no-wrap" reads as 0 too, so a name does not always survive a round trip. In the align table 4
  // gives "stretch", not "initial".
  const Write writes[] = {
      {&kFlexWrapNames, 0, "initial"},      {&kFlexAlignNames, 4, "stretch"},
      {&kFlexAlignNames, 5, nullptr},       {&kFlexJustifyNames, 2, "flex-end"},
      {&kFlexDirectionNames, 0, "inherit"}, {&kFlexFlexDirectionNames, 3, "row-reverse"},
      {&FlexAnchorTable, 8, "BottomRight"}, {&FlexAnchorTable, 10, nullptr},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.value);
    const char* name = FlexConstant_ToName(w.value, *w.table);
    if (w.name == nullptr) {
      EXPECT_EQ(name, nullptr);
    } else {
      EXPECT_STREQ(name, w.name);
    }
  }
}

// What the handlers of one dispatch saw.
std::string g_dispatched;
// The four handlers append to one string, so it shows which of them ran, in what order and how
// often. The float is cut to an int to print "7" and not "7.000000".
void OnUndefined(flex::Node*) { g_dispatched += "undefined;"; }
void OnAuto(flex::Node*) { g_dispatched += "auto;"; }
void OnPoint(flex::Node*, float v) { g_dispatched += "point " + std::to_string(static_cast<int>(v)) + ";"; }
void OnPercent(flex::Node*, float v) { g_dispatched += "percent " + std::to_string(static_cast<int>(v)) + ";"; }

TEST(FlexStyleDispatch, ByUnit) {
  // With every handler given, units 0 to 3 call exactly one of them. Units 4 and 0xffffffff call
  // none and are passed over silently.
  const struct {
    uint32_t unit;
    const char* all;  // every handler given
    const char* pointOnly;
  } rows[] = {{0, "undefined;", ""}, {1, "point 7;", "point 7;"}, {2, "percent 7;", ""}, {3, "auto;", ""},
              {4, "", ""},           {0xffffffffu, "", ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.unit);
    g_dispatched.clear();
    // The node is null because these handlers ignore it. The handler order is undefined, point,
    // percent, auto, which differs from the order of the unit numbers, where auto is last but
    // undefined is 0.
    FlexStyle_DispatchValue({7, row.unit}, nullptr, OnUndefined, OnPoint, OnPercent, OnAuto);
    EXPECT_EQ(g_dispatched, row.all);
    g_dispatched.clear();
    // A null handler means the unit is ignored, so with just the point handler unit 2 leaves the
    // log empty.
    FlexStyle_DispatchValue({7, row.unit}, nullptr, nullptr, OnPoint, nullptr, nullptr);
    EXPECT_EQ(g_dispatched, row.pointOnly);
  }
}

struct Block {
  uint8_t bytes[kFlexContainerBlockSize] = {};
  // Stores the low byte first whatever the host's byte order: 0x0302 at offset 0 becomes 02 03 00
  // 00, so the first byte alone reads as 2.
  void Word(int offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // Keeps the float's bit pattern; a plain conversion to an integer would store 4 as the number 4
  // and not as a float.
  void Real(int offset, float v) { Word(offset, std::bit_cast<uint32_t>(v)); }
  // A length takes eight bytes, the value and then its unit. The left padding at 24 therefore
  // fills 24 to 31, and the next length starts at 32.
  void Length(int offset, float v, uint32_t unit) {
    Real(offset, v);
    Word(offset + 4, unit);
  }
};

TEST(FlexStyleContainerBlock, AppliesEveryField) {
  Block b;
  b.Word(0, 0x0302);  // alignItems: only the low byte, center
  b.Word(4, 2);  // row
  b.Word(8, 1);  // wrap
  b.Word(12, 6);  // space-between
  b.Real(16, 4);  // row gap
  b.Real(20, 6);  // column gap
  b.Length(24, 1, 1);  // left padding in points
  b.Length(32, 50, 2);  // right padding in percent
  b.Length(40, 9, 3);  // top: auto sets nothing
  b.Length(48, 9, 0);  // bottom: undefined sets nothing
  b.Word(56, 5);  // space-evenly
  b.Word(60, 2);  // rtl
  flex::Node* node = flex::NewNode();
  // Top gets a value beforehand so that "sets nothing" can be told from "sets undefined": after
  // the block with unit auto it must still be 3. Bottom starts unset and must stay so.
  node->SetPadding(flex::Edge::Top, flex::Points(3));
  FlexStyle_ApplyContainerBlock(b.bytes, node);
  EXPECT_EQ(node->GetAlignItems(), flex::Align::Center);
  EXPECT_EQ(node->GetFlexDirection(), flex::FlexDirection::Row);
  EXPECT_EQ(node->GetFlexWrap(), flex::Wrap::Wrap);
  EXPECT_EQ(node->GetAlignContent(), flex::Align::SpaceBetween);
  EXPECT_EQ(node->GetGap(flex::Gutter::Row), 4);
  EXPECT_EQ(node->GetGap(flex::Gutter::Column), 6);
  EXPECT_EQ(node->GetPadding(flex::Edge::Left).unit, flex::Unit::Point);
  EXPECT_EQ(node->GetPadding(flex::Edge::Left).value, 1);
  EXPECT_EQ(node->GetPadding(flex::Edge::Right).unit, flex::Unit::Percent);
  EXPECT_EQ(node->GetPadding(flex::Edge::Right).value, 50);
  EXPECT_EQ(node->GetPadding(flex::Edge::Top).value, 3);
  EXPECT_EQ(node->GetPadding(flex::Edge::Bottom).unit, flex::Unit::Undefined);
  EXPECT_EQ(node->GetJustifyContent(), flex::Justify::SpaceEvenly);
  EXPECT_EQ(node->GetDirection(), flex::Direction::RTL);

  // Laid out and given the same block again, the node stays clean.
  flex::CalculateLayout(node, 100, 100, flex::Direction::LTR);
  EXPECT_FALSE(node->IsDirty());
  // Writing equal values must not mark the node dirty, or applying the same block repeatedly would
  // force a new layout each time.
  FlexStyle_ApplyContainerBlock(b.bytes, node);
  EXPECT_FALSE(node->IsDirty());
  // An unchecked byte is stored as it is and lays out without harm.
  b.Word(4, 0xff);
  FlexStyle_ApplyContainerBlock(b.bytes, node);
  // One changed byte is enough to make the node dirty again.
  EXPECT_TRUE(node->IsDirty());
  // The direction holds 255, which is no named direction, so code that switches on it has to cope
  // with values outside the enum.
  EXPECT_EQ(static_cast<int>(node->GetFlexDirection()), 0xff);
  flex::CalculateLayout(node, 100, 100, flex::Direction::LTR);
  EXPECT_EQ(node->LayoutWidth(), 100);
  flex::FreeNode(node);
}

TEST_F(FlexValuesTest, PlacementRead) {
  // One row of the table: fill adds members to an empty struct, used is the number of keys the
  // reader should have marked, and want is compared just when ok is true.
  struct Case {
    const char* name;
    void (*fill)(QVObjectBase*);
    bool ok;
    FlexPlacement want;
    const char* error;
    size_t used;
  };
  const Case cases[] = {
      {"empty struct gives the defaults", [](QVObjectBase*) {}, true, {}, "", 0},
      {"anchor by name",
       [](QVObjectBase* s) { QVObjectBase::AddString(s, "flexAnchor", "MiddleCentre"); },
       true,
       {true, 4, false, false, false, false, false},
       "",
       1},
      {"anchor names are exact",
       [](QVObjectBase* s) { QVObjectBase::AddString(s, "flexAnchor", "middlecentre"); },
       false,
       {},
       "Invalid enum constant 'middlecentre' in flexpanel struct",
       1},
      {"a number is no anchor",
       [](QVObjectBase* s) { QVObjectBase::AddReal(s, "flexAnchor", 4); },
       false,
       {},
       "Invalid enum constant '4' in flexpanel struct",
       1},
      {"hidden and nothing else",
       [](QVObjectBase* s) { QVObjectBase::AddBool(s, "flexVisible", false); },
       true,
       {false, 0, false, false, false, false, false},
       "",
       1},
      {"every flag",
       [](QVObjectBase* s) {
         QVObjectBase::AddBool(s, "flexStretchWidth", true);
         QVObjectBase::AddBool(s, "flexStretchHeight", true);
         QVObjectBase::AddBool(s, "flexTileHorizontal", true);
         QVObjectBase::AddBool(s, "flexTileVertical", true);
         QVObjectBase::AddBool(s, "flexStretchKeepAspect", true);
         // The reader does not ask for "other", so it is neither an error nor counted: six
         // members, five used keys.
         QVObjectBase::AddBool(s, "other", true);
       },
       true,
       {true, 0, true, true, true, true, true},
       "",
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error list outlives a row, so without this a report from the row before would show up
    // where "" is expected.
    fntest::Errors::List().clear();
    QVObjectBase* s = Keep(NewStruct());
    c.fill(s);
    FlexUsedKeys used;
    FlexPlacement got;
    EXPECT_EQ(FlexPlacement_Read(s, &used, &got), c.ok);
    EXPECT_EQ(errors_.Last(), c.error);
    // A key counts as used once it is found, even if its value is refused: both bad anchor rows
    // fail and still expect 1.
    EXPECT_EQ(used.Count(), c.used);
    if (!c.ok) continue;
    EXPECT_EQ(got.visible, c.want.visible);
    EXPECT_EQ(got.anchor, c.want.anchor);
    EXPECT_EQ(got.stretchWidth, c.want.stretchWidth);
    EXPECT_EQ(got.stretchHeight, c.want.stretchHeight);
    EXPECT_EQ(got.tileHorizontal, c.want.tileHorizontal);
    EXPECT_EQ(got.tileVertical, c.want.tileVertical);
    EXPECT_EQ(got.keepAspect, c.want.keepAspect);
  }
}

TEST_F(FlexValuesTest, PlacementWriteAndReadBack) {
  QVObjectBase* s = Keep(NewStruct());
  // Visible, anchor 8, stretch width and keep aspect are set, and the other flags are false.
  const FlexPlacement placement{true, 8, true, false, false, false, true};
  FlexPlacement_Write(placement, s);
  const struct {
    const char* key;
    bool value;
  } flags[] = {{"flexVisible", true},         {"flexStretchWidth", true},  {"flexStretchHeight", false},
               {"flexTileHorizontal", false}, {"flexTileVertical", false}, {"flexStretchKeepAspect", true}};
  for (const auto& f : flags) {
    SCOPED_TRACE(f.key);
    RValue* v = FlexKeyReader::Find(s, f.key);
    ASSERT_NE(v, nullptr);
    // Flags are written as real booleans, false ones included, so a reader finds the key and need
    // not fall back to a default.
    EXPECT_EQ(GetRValueKind(v), VALUE_BOOL);
    EXPECT_EQ(v->val != 0, f.value);
  }
  RValue* anchor = FlexKeyReader::Find(s, "flexAnchor");
  ASSERT_NE(anchor, nullptr);
  // The anchor goes out as its name. That matters for reading back, since the reader refuses a
  // number there.
  EXPECT_STREQ(QVGS(anchor, 0), "BottomRight");
  // Six flags and the anchor make seven members, and the read below must mark all seven as used.
  EXPECT_EQ(MemberCount(s), 7);

  FlexUsedKeys used;
  FlexPlacement back;
  ASSERT_TRUE(FlexPlacement_Read(s, &used, &back));
  EXPECT_EQ(back.anchor, 8);
  EXPECT_TRUE(back.keepAspect);
  EXPECT_TRUE(back.stretchWidth);
  EXPECT_EQ(used.Count(), 7u);
  EXPECT_TRUE(used.Has("flexAnchor"));
  EXPECT_EQ(errors_.Count(), 0u);

  // An anchor outside the table (malformed data) is reported; the rest is written.
  QVObjectBase* bad = Keep(NewStruct());
  FlexPlacement_Write(FlexPlacement{true, 42, false, false, false, false, false}, bad);
  EXPECT_EQ(errors_.Last(), "Unrecognised constant value");
  // With no name for 42 the anchor key is left out altogether, which leaves the six flags.
  EXPECT_EQ(FlexKeyReader::Find(bad, "flexAnchor"), nullptr);
  EXPECT_EQ(MemberCount(bad), 6);
}

TEST_F(FlexValuesTest, KeyReaders) {
  QVObjectBase* s = Keep(NewStruct());
  QVObjectBase::AddString(s, "name", "panel");
  QVObjectBase::AddReal(s, "count", 3.7);
  QVObjectBase::AddString(s, "flag", "yes");
  FlexUsedKeys used;

  std::string text;
  EXPECT_TRUE(FlexKeyReader::RequiredString(s, &used, "count", &text));
  EXPECT_EQ(text, "3.70");  // any value has a text form
  EXPECT_FALSE(FlexKeyReader::RequiredString(s, &used, "missing", &text));
  EXPECT_EQ(errors_.Last(), "Required key 'missing' missing in flexpanel struct");
  // The fraction is dropped and not rounded: 3.7 gives 3.
  EXPECT_EQ(FlexKeyReader::OptionalInt(s, &used, "count", -1), 3);
  // The fallback is returned without a report, and the key is not marked as used, as the checks on
  // "missing" and "absent" below confirm.
  EXPECT_EQ(FlexKeyReader::OptionalInt(s, &used, "absent", -1), -1);
  EXPECT_EQ(FlexKeyReader::OptionalReal(s, &used, "count", 0), 3.7);
  EXPECT_TRUE(FlexKeyReader::OptionalBool(s, &used, "unknownKeyName", true));
  EXPECT_TRUE(used.Has("count"));
  EXPECT_FALSE(used.Has("missing"));
  EXPECT_FALSE(used.Has("absent"));

  // Present but of the wrong type: the getter's report, not a missing key.
  fntest::Errors::List().clear();
  FlexKeyReader::OptionalBool(s, &used, "flag", false);
  EXPECT_EQ(errors_.Last(), "fn argument 1 incorrect type (string) expecting a Boolean (QVGB)");
  EXPECT_TRUE(used.Has("flag"));

  // No struct at all: defaults, and the required key is missing.
  EXPECT_EQ(FlexKeyReader::OptionalInt(nullptr, &used, "count", 9), 9);
  // Both the struct and the used-key record may be null here; the call still reports the missing
  // key and returns false.
  EXPECT_FALSE(FlexKeyReader::RequiredString(nullptr, nullptr, "name", &text));
  EXPECT_EQ(errors_.Last(), "Required key 'name' missing in flexpanel struct");
}

// Accepts even indices, so the 3 stored under "odd" is refused.
bool OnlyEven(int32_t index) { return index % 2 == 0; }

TEST_F(FlexValuesTest, ReferenceConverters) {
  QVObjectBase* s = Keep(NewStruct());
  QVObjectBase::AddReal(s, "sprite", 5);
  QVObjectBase::AddReal(s, "hole", 1);
  QVObjectBase::AddReal(s, "odd", 3);
  int dummy = 0;
  // Three slots with a hole in the middle give two kinds of bad reference: 5 lies past the end,
  // and 1 is in range but its slot is null. Both get the same report.
  void* table[] = {&dummy, nullptr, &dummy};
  const FlexRefConverter byTable = FlexRefConverter::Table(RefKind::Sprite, 3, table);
  const FlexRefConverter byTest = FlexRefConverter::Predicate(RefKind::FlexPanel, OnlyEven);
  FlexUsedKeys used;

  int32_t index = -1;
  // The result tells whether the key was there, not whether the reference is valid. A bad index is
  // reported, yet still stored and returned with true.
  EXPECT_TRUE(FlexKeyReader::RequiredRef(s, &used, "sprite", byTable, &index));
  EXPECT_EQ(index, 5);
  EXPECT_EQ(errors_.Last(), "fn argument 1 invalid reference to (sprite) - requested 5 max is 3");
  EXPECT_TRUE(FlexKeyReader::RequiredRef(s, &used, "hole", byTable, &index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(errors_.Last(), "fn argument 1 invalid reference to (sprite) - requested 1 max is 3");
  EXPECT_TRUE(FlexKeyReader::RequiredRef(s, &used, "odd", byTest, &index));
  // A predicate knows no table size, so this report has no "max is" part.
  EXPECT_EQ(errors_.Last(), "fn argument 1 invalid reference to (flexpanel) - requested 3");
  fntest::Errors::List().clear();
  EXPECT_FALSE(FlexKeyReader::RequiredRef(s, &used, "none", byTable, &index));
  EXPECT_EQ(errors_.Last(), "Required key 'none' missing in flexpanel struct");

  // While reports are suppressed the readers go on with what they have.
  fntest::Errors::List().clear();
  {
    ErrorSuppressScope quiet;
    // Reset so that the 5 below must come from this call and not from the earlier one.
    index = -1;
    EXPECT_TRUE(FlexKeyReader::RequiredRef(s, &used, "sprite", byTable, &index));
    EXPECT_EQ(index, 5);
    // Suppression keeps the report out of the list but still raises the flag, so a caller can
    // notice the failure.
    EXPECT_TRUE(g_ErrorFlag);
    FlexPlacement p;
    QVObjectBase* bad = Keep(NewStruct());
    QVObjectBase::AddString(bad, "flexAnchor", "nowhere");
    EXPECT_FALSE(FlexPlacement_Read(bad, &used, &p));
    // A refused name leaves the anchor at its default of 0.
    EXPECT_EQ(p.anchor, 0);
    std::string text;
    EXPECT_FALSE(FlexKeyReader::RequiredString(bad, &used, "gone", &text));
  }
  // Checked after the scope has closed: suppressed reports are dropped, not held back and
  // delivered later.
  EXPECT_EQ(errors_.Count(), 0u);
}

}  // namespace
