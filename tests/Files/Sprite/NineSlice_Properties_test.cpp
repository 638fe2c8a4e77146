// The nine-slice struct as scripts see it: its kind and prototype, the
// border and flag properties, the checked tile-mode array, and which
// writes make the drawing rebuild its cached geometry.
#include "Files/Sprite/NineSlice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "support/ConvertTestSupport.h"
#include "support/FunctionsTestSupport.h"

namespace {

using objtest::Number;

// Reads and writes a nine-slice struct the way a script does, through the accessors found on its
// prototype, and compares the outcome with the struct's own fields. Get and Set look the accessor
// up by name and pass an optional index; Numbers and Items turn C++ lists into script arrays and
// back. Tests clear geometryDirty by hand before a write, since a new struct starts with it set,
// and then see whether the write set it again.
class NineSliceStructTest : public fntest::FunctionsTest {
 protected:
  void SetUp() override {
    fntest::FunctionsTest::SetUp();
    nine_ = new NineSlice();
    // The fixture's plain pointer does not keep the struct from the collector; the root does.
    GC_AddRoot(nine_);
  }
  RValue* Accessor(const char* name) {
    EXPECT_NE(nine_->m_prototype, nullptr);
    return QVObjectBase::FindMember(nine_->m_prototype, name);
  }
  RValue Get(const char* name, int32_t index = ARRAY_INDEX_NONE) {
    // A marker value: a refused read leaves it in place, so -99 coming back means the accessor
    // wrote no result.
    RValue out = Number(-99);
    GetAccessorProperty(&out, Accessor(name), nine_, index);
    return out;
  }
  void Set(const char* name, RValue value, int32_t index = ARRAY_INDEX_NONE) {
    SetAccessorProperty(Accessor(name), &value, nine_, index);
    // The value is released right after the write, arrays included, so the struct must not rely on
    // the passed array afterwards.
    FreeRValue(&value);
  }
  static RValue Numbers(std::initializer_list<double> values) {
    RValue v = Number(0);
    MakeRealArrayResult(&v, values);
    return v;
  }
  static std::vector<double> Items(RValue v) {
    std::vector<double> out;
    if (GetRValueKind(&v) == VALUE_ARRAY)
      for (int32_t i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->items[i].val);
    // The numbers are copied out before the release; a value that is not an array gives an empty
    // list.
    FreeRValue(&v);
    return out;
  }
  std::vector<int32_t> Modes() const { return {nine_->tileModes, nine_->tileModes + 5}; }
  NineSlice* nine_ = nullptr;
};

TEST_F(NineSliceStructTest, IsAKindTwentyStructWithItsOwnPrototype) {
  EXPECT_EQ(nine_->m_kind, static_cast<uint32_t>(OBJECT_KIND_NINESLICE));
  EXPECT_STREQ(nine_->m_class, "NineSlice");
  ASSERT_NE(nine_->m_prototype, nullptr);
  EXPECT_STREQ(nine_->m_prototype->m_class, "NineSlicePrototype");
  EXPECT_TRUE(nine_->geometryDirty);
  auto* other = new NineSlice();
  EXPECT_EQ(other->m_prototype, nine_->m_prototype);
  for (const char* name : {"left", "top", "right", "bottom", "enabled", "tilemode"})
    EXPECT_TRUE(IsPropertyAccessorValue(Accessor(name))) << name;
}

TEST_F(NineSliceStructTest, BordersAndEnabledReadAndWriteAsNumbers) {
  const struct {
    const char* name;
    int32_t NineSlice::*field;
  } borders[] = {{"left", &NineSlice::left},
                 {"top", &NineSlice::top},
                 {"right", &NineSlice::right},
                 {"bottom", &NineSlice::bottom}};
  for (const auto& b : borders) {
    nine_->geometryDirty = false;
    // Borders are whole numbers: 12.7 is cut to 12, not rounded to 13, and the read gives back the
    // stored 12.
    Set(b.name, Number(12.7));
    EXPECT_EQ(nine_->*b.field, 12) << b.name;
    EXPECT_TRUE(nine_->geometryDirty) << b.name;
    EXPECT_EQ(Get(b.name).val, 12) << b.name;
  }
  nine_->geometryDirty = false;
  Set("enabled", Number(1));
  EXPECT_TRUE(nine_->enabled);
  EXPECT_EQ(Get("enabled").val, 1);
  // Unlike a border, the enabled flag does not affect the cached geometry, so writing it asks for
  // no rebuild.
  EXPECT_FALSE(nine_->geometryDirty);
}

TEST_F(NineSliceStructTest, IndexingAPlainPropertyIsRefused) {
  test::ErrorCapture errors;
  for (const char* name : {"left", "enabled"}) {
    EXPECT_EQ(Get(name, 0).val, -99) << name;
    EXPECT_EQ(errors.Take(), "trying to index a property which is not an array") << name;
    Set(name, Number(3), 1);
    EXPECT_EQ(errors.Take(), "trying to index a property which is not an array") << name;
  }
  EXPECT_EQ(nine_->left, 0);
  EXPECT_FALSE(nine_->enabled);
}

TEST_F(NineSliceStructTest, TileModeArrayWritesAreCheckedAndReadsAreFresh) {
  test::ErrorCapture errors;
  test::ErrorConsoleCapture console;
  // Only the first five elements count. The sixth, 9, is neither stored nor checked, which the
  // last line of this test confirms by finding no complaint about mode 9.
  Set("tilemode", Numbers({0, 1, 2, 3, 4, 9}));
  EXPECT_EQ(Modes(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(errors.Take(), "");
  Set("tilemode", Numbers({0, 7, 0, 0, 0}));
  EXPECT_EQ(Modes(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(console.Text(), "Invalid mode (7) passed to tilemode property in nineslice, defaulting to stretch mode\n");
  nine_->geometryDirty = false;
  // A write to one element stores the number as given: the check that turned 7 into 0 applies to
  // whole arrays, so 9 stays.
  Set("tilemode", Number(9), 2);
  EXPECT_EQ(nine_->tileModes[2], 9);
  EXPECT_TRUE(nine_->geometryDirty);
  nine_->geometryDirty = false;
  // A bare number without an index is neither an array nor an element, so it changes nothing and
  // asks for no rebuild.
  Set("tilemode", Number(3));
  EXPECT_EQ(nine_->tileModes[2], 9);
  EXPECT_FALSE(nine_->geometryDirty);
  // Three elements are refused before any is stored; the modes compared below hold no 1.
  Set("tilemode", Numbers({1, 1, 1}));
  EXPECT_EQ(errors.Take(), "Array passed to tilemode property is too small - should have 5 elements");
  Set("tilemode", Number(1), 5);
  EXPECT_EQ(errors.Take(), "trying to access index 5 from an array with 5 elements");
  EXPECT_EQ(Modes(), (std::vector<int32_t>{0, 0, 9, 0, 0}));
  EXPECT_EQ(Get("tilemode", 2).val, 9);
  RValue first = Get("tilemode");
  ASSERT_EQ(GetRValueKind(&first), VALUE_ARRAY);
  // Alters the array that was read, not the struct: the next read must still give 9 at index 2.
  first.pArray->items[2].val = 1;
  FreeRValue(&first);
  EXPECT_EQ(Items(Get("tilemode")), (std::vector<double>{0, 0, 9, 0, 0}));
  EXPECT_EQ(console.Text().find("Invalid mode (9)"), std::string::npos);
}

TEST_F(NineSliceStructTest, GeometryListDoublesFromOne) {
  // Capacity after each added vertex: the fourth still fits in 4, and the fifth doubles the list
  // to 8.
  const int32_t capacities[] = {1, 2, 4, 4, 8};
  for (int32_t i = 0; i < 5; ++i) {
    NineSliceGeometry_AddVertex(nine_, static_cast<float>(i), 1.0f, 0.5f, static_cast<float>(-i));
    EXPECT_EQ(nine_->vertexCapacity, capacities[i]);
  }
  EXPECT_EQ(nine_->vertexCount, 5);
  EXPECT_EQ(nine_->positions[3][0], 3.0f);
  EXPECT_EQ(nine_->texCoords[4][1], -4.0f);
  NineSliceGeometry_Free(nine_);
  EXPECT_EQ(nine_->positions, nullptr);
  EXPECT_EQ(nine_->vertexCount, 0);
}

}  // namespace
