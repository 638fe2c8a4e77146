// Vertex formats built through their builtins: layout, ids, the element
// limit, the refusals, the info struct and the byte swap.
#include "Files/Graphics/Graphics_VertexFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/Values.h"

namespace {

// Drives the builtins by name through the function registry, as a script call would, and reads the
// finished formats back with VertexFormat_Get.
class VertexFormatTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    Function_ResetRegistry();
    VertexFormat_RegisterFunctions();
  }
  void TearDown() override {
    // One test ends with a format still being built and another expects its first id to be
    // 0x1000000, so the state has to be dropped between tests.
    VertexFormat_ResetState();
    Function_ResetRegistry();
    GraphicsFixture::TearDown();
  }
  // Begins, adds the named elements, ends; the format's id.
  int32_t Make(std::initializer_list<const char*> adds) {
    // The order is fixed: adding or ending without a begin is an error, and so is a second begin
    // before the end. Callers must therefore not have a format open.
    Do("vertex_format_begin", {});
    for (const char* add : adds) Do(add, {});
    RValue r = call.Call("vertex_format_end", {});
    EXPECT_EQ(r.kind, VALUE_REF);
    EXPECT_EQ(RefTypeOf(&r), RefKind::VertexFormat);
    return RefIndexOf(&r);
  }
  // A call whose result is not looked at.
  void Do(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    FreeRValue(&r);
  }
  test::BuiltinCaller call;
};

TEST_F(VertexFormatTest, ElementsLieInOrderAndIdsCountUpNeverReused) {
  const int32_t a = Make({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  EXPECT_EQ(a, 0x1000000);
  const VertexFormat* f = VertexFormat_Get(a);
  ASSERT_NE(f, nullptr);
  // Three floats, a 4 byte colour and two floats: 12 + 4 + 8 = 24, which also gives the offsets 0,
  // 12 and 16 below.
  EXPECT_EQ(f->stride, 24u);
  // 22 is 2 + 4 + 16, so bits 1, 2 and 4, one for each usage present. The element mask of 7 has
  // one bit for each element by position.
  EXPECT_EQ(f->usageMask, 22u);
  EXPECT_EQ(f->elementMask, 7u);
  ASSERT_EQ(f->elementCount, 3);
  const uint32_t offsets[3] = {0, 12, 16};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f->elements[i].offset, offsets[i]) << i;
    EXPECT_EQ(f->elements[i].bit, 1u << i) << i;
  }
  Do("vertex_format_delete", {test::Ref(RefKind::VertexFormat, a)});
  EXPECT_EQ(VertexFormat_Get(a), nullptr);
  // The info of a deleted format is nothing at all.
  RValue gone = call.Call("vertex_format_get_info", {test::Ref(RefKind::VertexFormat, a)});
  EXPECT_EQ(gone.kind, VALUE_UNDEFINED);
  // The deleted format's id is not handed out again; the count goes on.
  EXPECT_EQ(Make({"vertex_format_add_position"}), 0x1000001);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(VertexFormatTest, RepeatedUsagesGetSemanticIndicesAndCustomMapsBlendUsages) {
  // Both spellings are registered and add the same element. The second one gets usage index 1 and
  // lies 8 bytes in, after the two floats of the first.
  const int32_t id = Make({"vertex_format_add_texcoord", "vertex_format_add_textcoord"});
  Do("vertex_format_begin", {});
  // Type 5 is the colour type, and usage 6 is stored as a texture coordinate usage.
  Do("vertex_format_add_custom", {test::Real(5), test::Real(6)});
  // Type 6 has the same four bytes as the colour type but reaches the shader as integers, not
  // scaled to the range 0 to 1. Two elements of 4 bytes make the stride of 8.
  Do("vertex_format_add_custom", {test::Real(6), test::Real(14)});
  RValue r = call.Call("vertex_format_end", {});
  const VertexFormat* f = VertexFormat_Get(id);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->inputElements[0].usageIndex, 0);
  EXPECT_EQ(f->inputElements[1].usageIndex, 1);
  EXPECT_EQ(f->inputElements[1].offset, 8u);
  const VertexFormat* g = VertexFormat_Get(RefIndexOf(&r));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->elements[0].type, kVertexTypeColour);
  EXPECT_EQ(g->elements[0].usage, kVertexUsageTexcoord);
  EXPECT_EQ(g->inputElements[0].format, host::gpu::Format::RGBA8Unorm);
  EXPECT_EQ(g->inputElements[1].format, host::gpu::Format::RGBA8Uint);
  EXPECT_EQ(g->stride, 8u);
}

TEST_F(VertexFormatTest, ThirtyTwoElementsFitAndTheNextIsRefused) {
  Do("vertex_format_begin", {});
  // Each element owns the bit 1u << i, so 32 of them use up a 32 bit mask.
  for (int i = 0; i < 32; ++i) Do("vertex_format_add_normal", {});
  EXPECT_EQ(call.TakeErrors(), "");
  Do("vertex_format_add_normal", {});
  // Called by one spelling, the builtin reports itself by the other. The caller joins the two
  // errors with a bar.
  Do("vertex_format_add_color", {});
  EXPECT_EQ(call.TakeErrors(),
            "vertex_format_add_normal(): Too many elements|vertex_format_add_colour(): Too many elements");
  RValue r = call.Call("vertex_format_end", {});
  // The refused elements left no trace: still 32 elements, and 32 * 12 = 384 bytes.
  EXPECT_EQ(VertexFormat_Get(RefIndexOf(&r))->elementCount, 32);
  EXPECT_EQ(VertexFormat_Get(RefIndexOf(&r))->stride, 32u * 12u);
}

TEST_F(VertexFormatTest, MisuseIsReportedAndChangesNothing) {
  struct Case {
    const char* name;
    std::initializer_list<RValue> args;
    const char* message;
  };
  // The cases run in a row with no format open, and the refused begin must not open one for those
  // after it. The custom cases also show that the arguments are checked first, since they report
  // the bad number and not the missing begin. 7 and 15 are one above the values 6 and 14 that are
  // accepted elsewhere.
  const Case cases[] = {
      {"vertex_format_end", {}, "vertex_format_end(): Can't end format, you haven't started one yet."},
      {"vertex_format_add_texcoord", {}, "vertex_format_add_textcoord(): haven't started a new format."},
      {"vertex_format_add_position", {}, "vertex_format_add_position(): haven't started a new format."},
      {"vertex_format_begin", {test::Real(1)}, "vertex_format_begin(): Illegal argument count"},
      {"vertex_format_add_custom", {test::Real(7), test::Real(1)}, "vertex_format_add_custom(): illegal types"},
      {"vertex_format_add_custom", {test::Real(1), test::Real(15)}, "vertex_format_add_custom(): illegal usage"},
  };
  for (const Case& c : cases) {
    RValue r = call.Call(c.name, c.args);
    FreeRValue(&r);
    EXPECT_EQ(call.TakeErrors(), c.message) << c.name;
  }
  EXPECT_EQ(VertexFormat_Building(), nullptr);
  Do("vertex_format_begin", {});
  // The refused begin answers -1 instead of starting over.
  EXPECT_EQ(call.Number("vertex_format_begin", {}), -1.0);
  EXPECT_EQ(call.TakeErrors(), "vertex_format_begin(): Can't start a new format, still creating another one.");
}

TEST_F(VertexFormatTest, InfoDescribesEveryElement) {
  const int32_t id = Make({"vertex_format_add_position", "vertex_format_add_colour"});
  RValue info = call.Call("vertex_format_get_info", {test::Ref(RefKind::VertexFormat, id)});
  ASSERT_EQ(info.kind, VALUE_OBJECT);
  // A 2D position takes 8 bytes and the colour 4, so the stride is 12 and the colour's offset is
  // 8. Members are read as doubles, as scripts see numbers.
  EXPECT_EQ(QVObjectBase::FindMember(info.pObj, "stride")->val, 12.0);
  EXPECT_EQ(QVObjectBase::FindMember(info.pObj, "num_elements")->val, 2.0);
  RValue* elements = QVObjectBase::FindMember(info.pObj, "elements");
  ASSERT_EQ(GetRValueKind(elements), VALUE_ARRAY);
  ASSERT_EQ(elements->pArray->length, 2);
  QVObjectBase* colour = elements->pArray->items[1].pObj;
  EXPECT_EQ(QVObjectBase::FindMember(colour, "usage")->val, 2.0);
  // The same number that vertex_format_add_custom takes for the colour type.
  EXPECT_EQ(QVObjectBase::FindMember(colour, "type")->val, 5.0);
  EXPECT_EQ(QVObjectBase::FindMember(colour, "size")->val, 4.0);
  EXPECT_EQ(QVObjectBase::FindMember(colour, "offset")->val, 8.0);
  // The elements array and the colour object are reached through info, so it is released only
  // after the last read.
  FreeRValue(&info);
  // A reference of another type is refused.
  RValue none = call.Call("vertex_format_get_info", {test::Ref(RefKind::VertexBuffer, id)});
  EXPECT_EQ(none.kind, VALUE_UNDEFINED);
  EXPECT_NE(call.TakeErrors(), "");
}

TEST_F(VertexFormatTest, SwapBytesReversesEachWordAndWrapsRoundTheEnd) {
  const int32_t id = Make({"vertex_format_add_position", "vertex_format_add_colour"});  // stride 12
  const VertexFormat* f = VertexFormat_Get(id);
  uint8_t bytes[30];
  for (int i = 0; i < 30; ++i) bytes[i] = static_cast<uint8_t>(i);
  // Bounded: only the two vertices that fit after offset 4 are swapped.
  VertexFormat_SwapBytes(f, bytes, 5, 4, 30, false);
  // Five vertices are asked for, but (30 - 4) / 12 leaves room for two, at bytes 4 to 15 and 16 to
  // 27. Each 4 byte word is reversed, so 4, 5, 6, 7 becomes 7, 6, 5, 4.
  EXPECT_EQ(bytes[4], 7);
  EXPECT_EQ(bytes[7], 4);
  EXPECT_EQ(bytes[27], 24);
  EXPECT_EQ(bytes[28], 28) << "outside the two vertices";
  // Wrapping: the second vertex of offset 24 in 30 bytes crosses the end.
  uint8_t ring[30];
  for (int i = 0; i < 30; ++i) ring[i] = static_cast<uint8_t>(i);
  VertexFormat_SwapBytes(f, ring, 2, 24, 30, true);
  // The vertex at 24 takes bytes 24 to 29 and goes on at 0 to 5; the next takes 6 to 17. The word
  // that crosses the end held 28, 29, 0, 1 and now holds 1, 0, 29, 28.
  EXPECT_EQ(ring[24], 27);
  EXPECT_EQ(ring[28], 1) << "the word of bytes 28, 29, 0, 1";
  EXPECT_EQ(ring[1], 28);
  uint8_t untouched[4] = {1, 2, 3, 4};
  // A size of -1 means no bound, which gives no end to wrap at.
  VertexFormat_SwapBytes(f, untouched, 1, 0, -1, true);
  EXPECT_EQ(untouched[0], 1) << "unbounded with wrap does nothing";
}

}  // namespace
