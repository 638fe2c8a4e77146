/*
 * Builds flexpanel structs by hand, converts them to layout nodes with FlexPanel_NodeFromStruct
 * and, in several tests, back to structs with FlexPanel_NodeToStruct. Each test then compares the
 * node, the written struct and the reported errors with what it expects. The fixture's Read and
 * Written are the two directions of that round trip. The error list is static and shared, so loops
 * that expect errors clear it before each case. Nodes made on the way stay allocated until the
 * fixture's TearDown frees them all together.
 */
#include "Files/FlexPanel/FlexPanel_Struct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/FlexPanel/FlexPanel_Elements.h"
#include "Files/FlexPanel/FlexPanel_Nodes.h"
#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/ConsoleCapture.h"
#include "support/FunctionsTestSupport.h"

namespace {

// An empty body for the one registered function; the tests call the conversions directly and not
// through it.
void Noop(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// Gives every test a registry with one function, a current builtin and a one-entry sprite table,
// and puts these globals back afterwards.
class FlexStructTest : public fntest::FunctionsTest {
 protected:
  void SetUp() override {
    fntest::FunctionsTest::SetUp();
    Function_ResetRegistry();
    Function_Add("fn", Noop, -1);
    // The conversions run outside a real builtin call, so the current builtin is set by hand.
    // TearDown clears it before resetting the registry, so it does not go on pointing at an entry
    // of a table that has been reset.
    g_pCurrentBuiltin = &g_BuiltinTable[0];
    // One sprite in slot 0, so sprite references check against a table.
    savedSprites_ = g_SpriteTable;
    // The record is emptied before count and sprites are filled in, so no other field of the real
    // table carries over. With a count of 1, index 0 is the one valid sprite.
    g_SpriteTable = SpriteTableRecord{};
    g_SpriteTable.count = 1;
    g_SpriteTable.sprites = sprites_;
    sprites_[0] = &sprite_;
  }
  void TearDown() override {
    // Nodes go first, while the sprite table and registry their elements were made against are
    // still in place.
    FlexPanel_FreeAllNodes();
    g_SpriteTable = savedSprites_;
    g_pCurrentBuiltin = nullptr;
    Function_ResetRegistry();
    fntest::FunctionsTest::TearDown();
  }
  // Fills in pointer and kind by hand; nothing here takes a reference for the new value.
  static RValue Struct(QVObjectBase* obj) {
    RValue v;
    v.pObj = obj;
    v.kind = VALUE_OBJECT;
    return v;
  }
  // Returns obj so that calls can be nested. An empty item list still adds the member, as an array
  // of length 0, which is not the same as leaving the key out.
  static QVObjectBase* WithArray(QVObjectBase* obj, const char* key, const std::vector<QVObjectBase*>& items) {
    RValue list;
    SetRValueUndefined(&list);
    ScriptArray* a = NewResultArray(&list);
    ResizeRValueArray(a, static_cast<int32_t>(items.size()));
    for (size_t k = 0; k < items.size(); ++k) a->items[k] = Struct(items[k]);
    QVObjectBase::AddRValue(obj, key, &list, 0);
    // The local value is released once the struct has the member; from here on the array is
    // reached through the struct.
    FreeRValue(&list);
    return obj;
  }
  static std::string Text(QVObjectBase* obj, const char* key) {
    RValue* v = QVObjectBase::FindMember(obj, key);
    const char* t = v != nullptr && v->kind == VALUE_STRING ? RValueStringText(v) : nullptr;
    return t != nullptr ? t : "<none>";
  }
  // NAN compares unequal to everything, itself included, so a missing or non-real member fails any
  // EXPECT_EQ made on the result.
  static double Real(QVObjectBase* obj, const char* key) {
    RValue* v = QVObjectBase::FindMember(obj, key);
    return v != nullptr && v->kind == VALUE_REAL ? v->val : NAN;
  }
  // The node comes back even when the conversion returns false, so a test can look at what was
  // applied; the result itself goes out through known.
  flex::Node* Read(QVObjectBase* obj, bool* known = nullptr) {
    flex::Node* n = FlexPanel_NewNode(nullptr);
    RValue v = Struct(obj);
    const bool ok = FlexPanel_NodeFromStruct(n, &v);
    if (known != nullptr) *known = ok;
    return n;
  }
  // Drops the result of the conversion and hands back the object pointer, so it suits tests that
  // expect a struct to be written.
  QVObjectBase* Written(flex::Node* n) {
    RValue out;
    FlexPanel_NodeToStruct(n, &out);
    return out.pObj;
  }

  fntest::Errors errors_;
  test::ConsoleCapture console_;
  CSprite sprite_;
  CSprite* sprites_[1] = {};
  SpriteTableRecord savedSprites_;
};

TEST_F(FlexStructTest, StyleValuesReadAndWriteBack) {
  QVObjectBase* s = NewStruct();
  QVObjectBase::AddString(s, "width", "50%");
  QVObjectBase::AddReal(s, "height", 100);
  QVObjectBase::AddString(s, "flexDirection", "row");
  bool known = false;
  flex::Node* n = Read(s, &known);
  EXPECT_TRUE(known);
  EXPECT_EQ(n->GetWidth().unit, flex::Unit::Percent);
  EXPECT_EQ(n->GetWidth().value, 50.0f);
  EXPECT_EQ(n->GetHeight().unit, flex::Unit::Point);
  EXPECT_EQ(n->GetFlexDirection(), flex::FlexDirection::Row);
  QVObjectBase* back = Written(n);
  // The three keys that were set and no others: styles left at their defaults are not written.
  EXPECT_EQ(MemberCount(back), 3);
  EXPECT_EQ(Text(back, "width"), "50%");
  EXPECT_EQ(Real(back, "height"), 100.0);
  EXPECT_EQ(Text(back, "flexDirection"), "row");
  EXPECT_TRUE(errors_.List().empty());
}

// Each case sets a single key from text and checks the node, the struct written back, or both.
// Every form listed must convert without an error or console output, including those that end up
// as a default.
TEST_F(FlexStructTest, ValueForms) {
  struct Case {
    const char* key;
    const char* text;
    std::function<void(flex::Node*, QVObjectBase*)> check;
  };
  const std::vector<Case> cases = {
      // The number's own text form, as string() writes it.
      {"width", "12.5%", [](flex::Node*, QVObjectBase* back) { EXPECT_EQ(Text(back, "width"), "12.50%"); }},
      {"width", "80px", [](flex::Node* n, QVObjectBase*) { EXPECT_EQ(n->GetWidth().value, 80.0f); }},
      {"width", "80",
       [](flex::Node* n, QVObjectBase*) {
         // Text without a suffix reads as points, just as "80px" does.
         EXPECT_EQ(n->GetWidth().unit, flex::Unit::Point);
         EXPECT_EQ(n->GetWidth().value, 80.0f);
       }},
      {"width", "auto",
       [](flex::Node* n, QVObjectBase* back) {
         // The style itself holds Auto, but writing back leaves the key out.
         EXPECT_EQ(n->GetStyle().width.unit, flex::Unit::Auto);
         EXPECT_EQ(QVObjectBase::FindMember(back, "width"), nullptr);
       }},
      {"marginLeft", "auto",
       [](flex::Node* n, QVObjectBase*) {
         // Unlike width, a margin given as "auto" ends up as 0 points.
         EXPECT_EQ(n->GetMargin(flex::Edge::Left).unit, flex::Unit::Point);
         EXPECT_EQ(n->GetMargin(flex::Edge::Left).value, 0.0f);
       }},
      {"flexWrap", "initial", [](flex::Node* n, QVObjectBase*) { EXPECT_EQ(n->GetFlexWrap(), flex::Wrap::NoWrap); }},
      {"alignItems", "initial",
       [](flex::Node* n, QVObjectBase*) { EXPECT_EQ(n->GetAlignItems(), flex::Align::Stretch); }},
      {"alignItems", "baseline",
       [](flex::Node* n, QVObjectBase* back) {
         // The value is dropped quietly: the alignment stays Stretch, nothing is written back, and
         // Read still returns true since the key is a known one.
         EXPECT_EQ(n->GetAlignItems(), flex::Align::Stretch);
         EXPECT_EQ(MemberCount(back), 0);
       }},
      {"position", "absolute",
       [](flex::Node* n, QVObjectBase*) { EXPECT_EQ(n->GetPositionType(), flex::PositionType::Absolute); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.text);
    console_.Clear();
    QVObjectBase* s = NewStruct();
    QVObjectBase::AddString(s, c.key, c.text);
    bool known = false;
    flex::Node* n = Read(s, &known);
    EXPECT_TRUE(known);
    // Written runs in every case, even where the check ignores its result, so errors from writing
    // are caught below as well.
    c.check(n, Written(n));
    EXPECT_TRUE(errors_.List().empty());
    EXPECT_EQ(console_.All(), "");
  }
}

TEST_F(FlexStructTest, UnknownKeysAndBadMembers) {
  {
    QVObjectBase* child = NewStruct();
    QVObjectBase::AddReal(child, "width", 10);
    QVObjectBase* s = WithArray(NewStruct(), "nodes", {child});
    QVObjectBase::AddReal(s, "colour", 3);
    // Starts as the opposite of the expected result, so the check cannot pass on the initial
    // value.
    bool known = true;
    flex::Node* n = Read(s, &known);
    // An unknown key makes the result false but does not stop the conversion: the child and its
    // width are still there.
    EXPECT_FALSE(known);
    ASSERT_EQ(n->ChildCount(), 1u);
    EXPECT_EQ(n->Child(0)->GetWidth().value, 10.0f);
    EXPECT_EQ(console_.All(), "unknown flexpanel style key colour\n");
    EXPECT_STREQ(FlexPanel_LastConversionMessage(), "unknown flexpanel style key colour");
  }
  struct Case {
    const char* key;
    const char* error;
  };
  for (const Case& c : std::vector<Case>{{"nodes", "'nodes' property in flexpanel data must be an array"},
                                         {"layerElements", "'layerElements' property in flexpanel data must be an array"},
                                         {"data", "flexpanel data must be a struct"}}) {
    SCOPED_TRACE(c.key);
    fntest::Errors::List().clear();
    QVObjectBase* s = NewStruct();
    QVObjectBase::AddReal(s, c.key, 5);
    QVObjectBase::AddReal(s, "height", 7);
    bool known = false;
    flex::Node* n = Read(s, &known);
    // The other keys still apply and the result stays true.
    EXPECT_TRUE(known);
    EXPECT_EQ(n->GetHeight().value, 7.0f);
    EXPECT_EQ(n->ChildCount(), 0u);
    // A refused "layerElements" or "data" value leaves the node without a node object.
    EXPECT_EQ(FlexPanel_Context(n)->nodeObject, nullptr);
    EXPECT_EQ(errors_.List(), std::vector<std::string>{c.error});
  }
}

// Structs nested as deep as a layout goes convert whole (an empty "nodes" at
// the last level included); one level more is reported, and the nodes made
// down to the last level stay, each with its own keys.
TEST_F(FlexStructTest, NestingStopsAtTheLayoutDepth) {
  for (uint32_t levels : {flex::kMaxTreeDepth, flex::kMaxTreeDepth + 1}) {
    SCOPED_TRACE(levels);
    fntest::Errors::List().clear();
    // The innermost struct counts as level 1, so the loop below adds levels - 1 wrappers around
    // it.
    QVObjectBase* s = WithArray(NewStruct(), "nodes", {});
    for (uint32_t k = 1; k < levels; ++k) {
      // Set on the inner struct before it is wrapped, so each node below the root has height 3 and
      // the root has none.
      QVObjectBase::AddReal(s, "height", 3);
      s = WithArray(NewStruct(), "nodes", {s});
    }
    flex::Node* n = Read(s);
    // Counts the root, then follows first children until Child(0) is null. Both 512 and 513 levels
    // must give 512 nodes.
    uint32_t made = 1;
    for (flex::Node* c = n->Child(0); c != nullptr; c = c->Child(0)) {
      EXPECT_EQ(c->GetHeight().value, 3.0f);
      ++made;
    }
    EXPECT_EQ(made, flex::kMaxTreeDepth);
    const bool whole = levels <= flex::kMaxTreeDepth;
    EXPECT_EQ(errors_.List(), whole ? std::vector<std::string>{}
                                    : std::vector<std::string>{"flexpanel data nested too deeply (more than 512 levels)"});
    RValue out;
    EXPECT_TRUE(FlexPanel_NodeToStruct(n, &out));
  }
}

// Covers which faults cost the element. An unknown property is reported and the element is kept;
// an unknown type, a missing index or a bad anchor is reported and no element is made.
TEST_F(FlexStructTest, ElementStructs) {
  struct Case {
    const char* what;
    std::function<void(QVObjectBase*)> fill;
    std::vector<std::string> errors;
    size_t made;
  };
  const std::vector<Case> cases = {
      {"a sprite",
       [](QVObjectBase* e) {
         QVObjectBase::AddString(e, "type", "Sprite");
         QVObjectBase::AddReal(e, "spriteIndex", 0);
       },
       {},
       1},
      {"a kind name in lower case",
       [](QVObjectBase* e) { QVObjectBase::AddString(e, "type", "sprite"); },
       {"Unknown layer element type 'sprite' in flexpanel element data"},
       0},
      {"an instance id on a sprite",
       [](QVObjectBase* e) {
         QVObjectBase::AddString(e, "type", "Sprite");
         QVObjectBase::AddReal(e, "spriteIndex", 0);
         QVObjectBase::AddReal(e, "instanceId", 3);
       },
       {"Unknown property 'instanceId' in flexpanel element data"},
       1},
      {"no required index",
       [](QVObjectBase* e) { QVObjectBase::AddString(e, "type", "Sprite"); },
       {"Required key 'spriteIndex' missing in flexpanel struct"},
       0},
      {"a bad anchor",
       [](QVObjectBase* e) {
         QVObjectBase::AddString(e, "type", "Sprite");
         // There is no spriteIndex here either, yet the anchor error is the single one expected.
         QVObjectBase::AddString(e, "flexAnchor", "Middle");
       },
       {"Invalid enum constant 'Middle' in flexpanel struct"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fntest::Errors::List().clear();
    QVObjectBase* element = NewStruct();
    c.fill(element);
    QVObjectBase* s = WithArray(NewStruct(), "layerElements", {element});
    // Gives the node object something to hold besides the element, so m_clip can be checked even
    // where the element was refused.
    QVObjectBase::AddBool(s, "clipContent", true);
    flex::Node* n = Read(s);
    FlexNodeObject* object = FlexPanel_Context(n)->nodeObject;
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->m_clip);
    EXPECT_EQ(object->m_elements.size(), c.made);
    EXPECT_EQ(errors_.List(), c.errors);
  }
}

TEST_F(FlexStructTest, ElementsWriteBackAndReadAgain) {
  QVObjectBase* element = NewStruct();
  QVObjectBase::AddString(element, "type", "Sprite");
  QVObjectBase::AddReal(element, "spriteIndex", 0);
  QVObjectBase::AddReal(element, "spriteColour", -1);
  QVObjectBase::AddReal(element, "elementOrder", 30);
  flex::Node* n = Read(WithArray(NewStruct(), "layerElements", {element}));
  auto* sprite = static_cast<CFlexSpriteElement*>(FlexPanel_Context(n)->nodeObject->m_elements[0]);
  // The real -1 becomes all 32 bits set, and is written back below as -1 and not as 4294967295.
  EXPECT_EQ(sprite->m_colour, 0xFFFFFFFFu);
  EXPECT_EQ(sprite->m_order, 30);
  QVObjectBase* back = Written(n);
  RValue* list = QVObjectBase::FindMember(back, "layerElements");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->kind, VALUE_ARRAY);
  QVObjectBase* written = list->pArray->items[0].pObj;
  // The element was never attached to a layer, so it has no element id yet.
  EXPECT_EQ(Real(written, "elementId"), -1.0);
  EXPECT_EQ(Real(written, "spriteColour"), -1.0);
  EXPECT_EQ(Text(written, "type"), "Sprite");
  RValue backValue = Struct(back);
  flex::Node* again = FlexPanel_NewNode(nullptr);
  EXPECT_TRUE(FlexPanel_NodeFromStruct(again, &backValue));
  EXPECT_TRUE(errors_.List().empty()) << errors_.Last();
  ASSERT_NE(FlexPanel_Context(again)->nodeObject, nullptr);
  auto* copy = static_cast<CFlexSpriteElement*>(FlexPanel_Context(again)->nodeObject->m_elements[0]);
  EXPECT_EQ(copy->m_colour, 0xFFFFFFFFu);

  // An instance element never attached writes an instance reference to -1.
  CFlexInstanceElement instance;
  RValue out;
  instance.ToStruct(&out);
  RValue* id = QVObjectBase::FindMember(out.pObj, "instanceId");
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(GetRValueKind(id), VALUE_REF);
  EXPECT_EQ(Real(out.pObj, "elementId"), -1.0);
}

}  // namespace
