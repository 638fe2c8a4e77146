// The "3D.." builtins over a recording device: the registration, matrices
// and the matrix stack, lights, render and sampler states, snapshots, the
// scissor and the flushes.
#include "Files/Function/Function_3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/Values.h"

namespace {

using test::Real;

// Calls the "3D.." builtins by name, as a script would, and checks the returned value, the error
// text and the state left in the lights, the matrix stack and the render state cache. That state
// is global, so SetUp resets the lights and the stack before each test, and TearDown releases the
// arrays and maps a test made. Errors collect in call_ until TakeErrors fetches and clears them,
// so a test takes them right after the call that raised them.
class ThreeDBuiltinsTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    int32_t id;
    // The builtin table outlives a single test, so the group is registered only if an earlier test
    // has not done it; a second registration would add the names again.
    if (!Function_Find("matrix_get", &id)) Init3DFunctions();
    ASSERT_TRUE(Open());
    g_ScriptLights = ScriptLightTable{};
    g_MatrixStack = {};
    g_MatrixStack.top = 0;
    // The assignments above leave the bottom matrix all zeros. This call puts the identity there,
    // which the first pushes multiply with.
    call_.Call("matrix_stack_clear", {});
  }
  void TearDown() override {
    for (RValue& v : kept_) FreeRValue(&v);
    // The state maps a test asked for go with it, so no later test finds them alive.
    DataStructures_FreeAll();
    GraphicsFixture::TearDown();
  }

  // The elements of an array result (the result is released).
  static std::vector<double> Numbers(RValue v) {
    // A result that is not an array gives an empty vector, which is how the tests recognise an
    // undefined result.
    std::vector<double> out;
    if (GetRValueKind(&v) == VALUE_ARRAY)
      for (int32_t i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->items[i].val);
    FreeRValue(&v);
    return out;
  }
  std::vector<double> Array(const char* name, std::initializer_list<RValue> args) {
    return Numbers(call_.Call(name, args));
  }
  // An array value the test keeps alive until its end.
  RValue Matrix(const std::vector<double>& values) {
    // The returned value and the one in kept_ refer to the same array. TearDown releases it
    // through kept_, so a test must not free it itself.
    RValue v;
    MakeRealArrayResult(&v, {});
    for (double d : values) {
      RValue e = Real(d);
      AppendArrayElement(v.pArray, &e);
    }
    kept_.push_back(v);
    return v;
  }
  static std::vector<double> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

  test::BuiltinCaller call_;
  std::vector<RValue> kept_;
};

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  // Sizes are compared first so the loop cannot index past the shorter vector. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << what << " element " << i;
}

TEST_F(ThreeDBuiltinsTest, TheGroupRegistersItsNamesInOrderWithTheAliasesSharingHandlers) {
  int32_t first = -1, last = -1;
  ASSERT_TRUE(Function_Find("matrix_get", &first));
  ASSERT_TRUE(Function_Find("draw_get_lighting", &last));
  // 127 names with consecutive ids, from matrix_get to draw_get_lighting. This and the handler
  // count below must be updated together when a builtin is added to the group.
  ASSERT_EQ(last - first, 126);
  std::set<TRoutine> handlers;
  for (int32_t id = first; id <= last; ++id) handlers.insert(g_BuiltinTable[id].handler);
  // 127 names on 117 handlers: ten names are second spellings that reuse a handler.
  EXPECT_EQ(handlers.size(), 117u);
  const char* pairs[][2] = {{"gpu_set_colorwriteenable", "gpu_set_colourwriteenable"},
                            {"gpu_get_colorwriteenable", "gpu_get_colourwriteenable"},
                            {"gpu_set_texfilter", "gpu_set_tex_filter"},
                            {"gpu_get_texrepeat_ext", "gpu_get_tex_repeat_ext"}};
  for (const auto& p : pairs) {
    int32_t a = -1, b = -1;
    ASSERT_TRUE(Function_Find(p[0], &a) && Function_Find(p[1], &b)) << p[0];
    EXPECT_EQ(g_BuiltinTable[a].handler, g_BuiltinTable[b].handler) << p[0];
  }
  // One text for both spellings.
  call_.Call("gpu_set_tex_filter", {Real(1), Real(2)});
  // The call used the name with the extra underscore, yet the message shows the other one, because
  // the shared handler has a single text.
  EXPECT_EQ(call_.TakeErrors(), "gpu_set_texfilter() - should be passed a single parameter");
  ExpectNear(Array("matrix_stack_top", {}), Identity(), "stack bottom");
  EXPECT_EQ(call_.Number("matrix_stack_is_empty", {}), 1);
}

TEST_F(ThreeDBuiltinsTest, MatrixBuildersFollowTheirFormulas) {
  // Matrices are stored row by row and vectors multiply from the left, so the first row is where
  // the x axis goes: at 90 degrees, to (0, -1, 0).
  ExpectNear(Array("matrix_build", {Real(0), Real(0), Real(0), Real(0), Real(0), Real(90), Real(1), Real(1), Real(1)}),
             {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "z rotation");
  // Scale sits on the diagonal and the move in elements 12 to 14. The move stays 5, 6, 7 unscaled,
  // because scaling is applied before it.
  ExpectNear(Array("matrix_build", {Real(5), Real(6), Real(7), Real(0), Real(0), Real(0), Real(2), Real(3), Real(4)}),
             {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}, "scale and move");
  // A width of zero would divide by zero; the orthographic builder answers with the identity and
  // stays silent, unlike the perspective one below.
  ExpectNear(Array("matrix_build_projection_ortho", {Real(0), Real(10), Real(1), Real(100)}), Identity(), "ortho 0");
  EXPECT_EQ(call_.TakeErrors(), "");
  // 2 / 2 = 1 and 2 / 4 = 0.5 for the size, and 1 / (10 - 0) = 0.1 for the depth range.
  ExpectNear(Array("matrix_build_projection_ortho", {Real(2), Real(4), Real(0), Real(10)}),
             {1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, 1}, "ortho");
  EXPECT_TRUE(Array("matrix_build_projection_perspective", {Real(0), Real(10), Real(1), Real(100)}).empty());
  EXPECT_EQ(call_.TakeErrors(), "matrix_build_projection_perspective() - can't have width or height of zero");
  // Equal near and far planes would divide by zf - zn = 0, so the identity comes back without an
  // error.
  ExpectNear(Array("matrix_build_projection_perspective", {Real(640), Real(480), Real(5), Real(5)}), Identity(),
             "zn = zf");
  ExpectNear(Array("matrix_build_projection_perspective_fov", {Real(60), Real(1.5), Real(5), Real(5)}), Identity(),
             "fov zn = zf");
  // The cotangent of half the vertical angle, with the same rounded degree-to-radian factor
  // written out.
  const double s = 1 / std::tan(45 * 0.017453292 / 2);
  // x is further divided by the aspect of 2. Depth is zf / (zf - zn) = 3 / 2 = 1.5 and its offset
  // -zn * 1.5 = -1.5.
  ExpectNear(Array("matrix_build_projection_perspective_fov", {Real(45), Real(2), Real(1), Real(3)}),
             {s / 2, 0, 0, 0, 0, s, 0, 0, 0, 0, 1.5, 1, 0, 0, -1.5, 0}, "fov");
  // Looking along +z with y up leaves the axes as they are, so only the move remains: the negated
  // eye position, +10 in z.
  ExpectNear(
      Array("matrix_build_lookat", {Real(0), Real(0), Real(-10), Real(0), Real(0), Real(0), Real(0), Real(1), Real(0)}),
      {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}, "look along +z");
  call_.Call("matrix_build", {Real(1)});
  EXPECT_EQ(call_.TakeErrors(), "Illegal argument count or type");
}

TEST_F(ThreeDBuiltinsTest, ProductsTransformsAndInverses) {
  const RValue a = Matrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  // Scales by 2 and then moves by (1, 1, 1), which keeps the products below easy to follow.
  const RValue b = Matrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1});
  const RValue out = Matrix(std::vector<double>(16, 0));
  // First row: 1 * 2 + 4 * 1 = 6, 2 * 2 + 4 = 8, 3 * 2 + 4 = 10, and the last column stays 4.
  ExpectNear(Array("matrix_multiply", {a, b}), {6, 8, 10, 4, 18, 20, 22, 8, 30, 32, 34, 12, 42, 44, 46, 16}, "a x b");
  // In place: a second holder of the array sees the product.
  RValue alias = out;
  EXPECT_EQ(GetRValueKind(&alias), VALUE_ARRAY);
  // With a third argument the product goes into that array and the call itself returns undefined.
  RValue r = call_.Call("matrix_multiply", {a, b, out});
  EXPECT_EQ(GetRValueKind(&r), VALUE_UNDEFINED);
  EXPECT_EQ(alias.pArray->items[0].val, 6);
  EXPECT_EQ(alias.pArray->items[15].val, 16);
  const RValue short3 = Matrix({1, 2, 3});
  call_.Call("matrix_multiply", {a, short3});
  EXPECT_EQ(call_.TakeErrors(), "Illegal matrix expected array with 16 elements");
  call_.Call("matrix_multiply", {a});
  EXPECT_EQ(call_.TakeErrors(), "Illegal argument count expected 2 or 3 got 1");
  call_.Call("matrix_multiply", {a, b, short3});
  EXPECT_EQ(call_.TakeErrors(), "matrix_multiply::Illegal result matrix, expecting an array with 16 elements");

  // Without a fourth coordinate w counts as 1, so the move applies: 1 * 2 + 1 = 3. The result has
  // three elements.
  ExpectNear(Array("matrix_transform_vertex", {b, Real(1), Real(2), Real(3)}), {3, 5, 7}, "three");
  // With w = 0 the move drops out and only the scale is left; the result then has a fourth element
  // for w.
  ExpectNear(Array("matrix_transform_vertex", {b, Real(1), Real(2), Real(3), Real(0)}), {2, 4, 6, 0}, "four");
  // Sixteen elements are read: a short array is refused instead of read past.
  EXPECT_TRUE(Array("matrix_transform_vertex", {short3, Real(1), Real(2), Real(3)}).empty());
  EXPECT_EQ(call_.TakeErrors(), "Illegal matrix");

  // Undoing the move comes before undoing the scale, hence -1 * 0.5 = -0.5 in the last row.
  ExpectNear(Array("matrix_inverse", {b}), {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, -0.5, -0.5, -0.5, 1}, "inverse");
  // The first and third rows of a add up to twice the second, so its determinant is zero.
  EXPECT_TRUE(Array("matrix_inverse", {a}).empty());  // singular: undefined, silent
  EXPECT_EQ(call_.TakeErrors(), "");

  EXPECT_TRUE(Array("matrix_get", {Real(3)}).empty());
  EXPECT_EQ(call_.TakeErrors(), "Illegal matrix type");
  call_.Call("matrix_set", {Real(2), b});
  ExpectNear(Array("matrix_get", {Real(2)}), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1}, "world");
  // An array of the wrong length and a value that is no array at all are refused with different
  // texts.
  call_.Call("matrix_set", {Real(2), short3});
  EXPECT_EQ(call_.TakeErrors(), "Illegal matrix");
  call_.Call("matrix_set", {Real(2), Real(1)});
  EXPECT_EQ(call_.TakeErrors(), "Illegal argument type, expecting matrix");
}

TEST_F(ThreeDBuiltinsTest, TheMatrixStackHoldsFiftyLevelsAndARefusedPushLeavesItAsItWas) {
  const RValue t = Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 0, 1});
  call_.Call("matrix_stack_push", {t});
  call_.Call("matrix_stack_push", {t});
  // A push stores the product of its matrix and the current top, so two moves by (1, 2) add up to
  // (2, 4).
  ExpectNear(Array("matrix_stack_top", {}), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 4, 0, 1}, "t x t");
  EXPECT_EQ(call_.Number("matrix_stack_is_empty", {}), 0);
  call_.Call("matrix_stack_push", {Real(7)});
  EXPECT_EQ(call_.TakeErrors(), "matrix_stack_push() - argument must be matrix");
  const RValue bad = Matrix({1, 2});
  call_.Call("matrix_stack_push", {bad});
  EXPECT_EQ(call_.TakeErrors(), "matrix_stack_push() - matrix not valid");
  EXPECT_EQ(g_MatrixStack.top, 2);  // the refused pushes raised nothing
  // A push without an argument still raises the stack by one level. Starting at 2, these 48 calls
  // bring it to 50, the last level allowed.
  for (int i = 2; i < 50; ++i) call_.Call("matrix_stack_push", {});
  EXPECT_EQ(call_.TakeErrors(), "");
  call_.Call("matrix_stack_push", {});
  EXPECT_EQ(call_.TakeErrors(), "matrix_stack_push() - stack is full");
  EXPECT_EQ(g_MatrixStack.top, 50);
  call_.Call("matrix_stack_clear", {});
  // Replaces the bottom matrix with t, so that finding the identity after the pop shows it was
  // reset rather than left alone.
  call_.Call("matrix_stack_set", {t});
  call_.Call("matrix_stack_pop", {});  // below the bottom: back to the identity
  ExpectNear(Array("matrix_stack_top", {}), Identity(), "after pop at 0");
  call_.Call("matrix_stack_set", {bad});
  EXPECT_EQ(call_.TakeErrors(), "matrix_stack_set() - Illegal matrix");
}

TEST_F(ThreeDBuiltinsTest, LightsReadBackAsDefined) {
  // 0xFF000000, opaque black read as an unsigned number.
  EXPECT_EQ(call_.Number("draw_light_get_ambient", {}), 4278190080.0);
  call_.Call("draw_light_define_point", {Real(3), Real(10), Real(20), Real(30), Real(100), Real(255)});
  // The slots are enabled, kind, position, range and colour. The light was defined but not
  // enabled, hence the leading 0, and the colour 255 comes back with a full alpha byte:
  // 0xFF0000FF.
  ExpectNear(Array("draw_light_get", {Real(3)}), {0, 1, 10, 20, 30, 100, 4278190335.0}, "point");
  call_.Call("draw_light_define_direction", {Real(0), Real(0), Real(0), Real(2), Real(0xFFFFFF)});
  call_.Call("draw_light_enable", {Real(0), Real(1)});
  // The direction (0, 0, 2) was normalised to length 1.
  ExpectNear(Array("draw_light_get", {Real(0)}), {1, 0, 0, 0, 1, 1, 4294967295.0}, "direction");
  // The table holds the direction negated, while draw_light_get turns it back to the script's
  // sign.
  EXPECT_EQ(g_ScriptLights.direction[0][2], -1.0f);
  // A zero direction stores zeros, never NaNs the shader would take.
  call_.Call("draw_light_define_direction", {Real(1), Real(0), Real(0), Real(0), Real(0)});
  // Normalising would divide by a length of zero, and 0 / 0 is a NaN.
  for (float c : g_ScriptLights.direction[1]) EXPECT_FALSE(std::isnan(c));
  call_.Call("draw_light_define_ambient", {Real(0x123456)});
  // Unlike the colours of the lights, ambient reads back just as given, with no alpha byte added.
  EXPECT_EQ(call_.Number("draw_light_get_ambient", {}), 0x123456);
  for (const char* name : {"draw_light_enable", "draw_light_define_point"}) {
    // The nearest indices on either side of the valid range 0 to 7.
    for (double index : {8.0, -1.0}) {
      call_.Call(name, {Real(index), Real(1), Real(1), Real(1), Real(1), Real(1)});
      EXPECT_EQ(call_.TakeErrors(), "Light index out of range - must be between 0 and 7 (inclusive)") << name;
    }
  }
  call_.Call("draw_light_get", {Real(9)});
  EXPECT_EQ(call_.TakeErrors(), "draw_light_get() - light index out of range");
  call_.Call("draw_set_lighting", {Real(1)});
  EXPECT_EQ(call_.Number("draw_get_lighting", {}), 1);
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_LIGHTING), 1u);
}

TEST_F(ThreeDBuiltinsTest, RenderStateSettersStoreWhatTheyAreAskedAndAlwaysAnswerMinusOne) {
  // One setter call and what its getter must report afterwards; error is the expected text, empty
  // when the call is accepted.
  struct Case {
    const char* setter;
    double value;
    const char* getter;
    double readBack;
    const char* error;
  };
  // The rows run in order on one device, so a refused value must leave what was there before:
  // stencil_func still reads 8 after 0 and 9. Accepted values may be converted: 0.7 reads back as
  // 0 for blendenable but 1 for zwriteenable, and an unknown blend equation 7 as 1. Others are
  // stored as they come, such as 9 for zfunc and 300 for alphatestref.
  const Case cases[] = {
      {"gpu_set_stencil_func", 0, "gpu_get_stencil_func", 8,
       "Invalid argument cmp_func - should be one of the cmpfunc_* constants"},
      {"gpu_set_stencil_func", 9, "gpu_get_stencil_func", 8,
       "Invalid argument cmp_func - should be one of the cmpfunc_* constants"},
      {"gpu_set_stencil_func", 3, "gpu_get_stencil_func", 3, ""},
      {"gpu_set_stencil_pass", 9, "gpu_get_stencil_pass", 1,
       "Invalid argument stencil_op - should be one of the stencilop_* constants"},
      {"gpu_set_zfunc", 9, "gpu_get_zfunc", 9, ""},
      {"gpu_set_blendenable", 0.7, "gpu_get_blendenable", 0, ""},
      {"gpu_set_zwriteenable", 0.7, "gpu_get_zwriteenable", 1, ""},
      {"gpu_set_blendmode", 4, "gpu_get_blendmode", -1, ""},
      {"gpu_set_blendmode", 5, "gpu_get_blendmode", 1, ""},
      {"gpu_set_blendmode", 99, "gpu_get_blendmode", 0, ""},
      {"gpu_set_blendequation", 3, "gpu_get_blendequation", 3, ""},
      {"gpu_set_blendequation", 7, "gpu_get_blendequation", 1, ""},
      {"gpu_set_cullmode", 2, "gpu_get_cullmode", 2, ""},
      {"gpu_set_depth", 0.25, "gpu_get_depth", 0.25, ""},
      {"gpu_set_sprite_cull", 0, "gpu_get_sprite_cull", 0, ""},
      {"gpu_set_alphatestref", 300, "gpu_get_alphatestref", 300, ""},
  };
  for (const Case& c : cases) {
    // The answer is -1 whether the value was accepted or refused, so only the error text tells
    // them apart.
    EXPECT_EQ(call_.Number(c.setter, {Real(c.value)}), -1) << c.setter;
    EXPECT_EQ(call_.TakeErrors(), c.error) << c.setter << "(" << c.value << ")";
    EXPECT_EQ(call_.Number(c.getter, {}), c.readBack) << c.setter << "(" << c.value << ")";
  }
  call_.Call("gpu_set_blendequation", {Real(3)});
  // A script's 3 is held as 1, and the getter maps it back to 3.
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_BLENDOP), 1u);  // the cache keeps its own numbering
  // All 32 bits set; read as a signed integer this would come out as -1.
  EXPECT_EQ(call_.Number("gpu_get_stencil_read_mask", {}), 4294967295.0);
  EXPECT_EQ(call_.Number("gpu_set_zfunc", {Real(1), Real(2)}), -1);
  EXPECT_EQ(call_.TakeErrors(), "gpu_set_zfunc() - should be passed a single parameter");
  EXPECT_EQ(call_.Number("gpu_get_blendmode", {Real(1)}), -1);
  EXPECT_EQ(call_.TakeErrors(), "gpu_get_blendmode() - shouldn't take any arguments");
}

TEST_F(ThreeDBuiltinsTest, ArrayFormsFogAndColourWrites) {
  const RValue three = Matrix({2, 3, 4});
  // The blend mode needs two values; the surplus third element is ignored. Fog below is stricter
  // and wants exactly four.
  EXPECT_EQ(call_.Number("gpu_set_blendmode_ext", {three}), -1);
  EXPECT_EQ(call_.TakeErrors(), "");
  EXPECT_EQ(Array("gpu_get_blendmode_ext", {}), (std::vector<double>{2, 3}));
  call_.Call("gpu_set_fog", {three});
  EXPECT_EQ(call_.TakeErrors(), "gpu_set_fog() - invalid array (must be 4 values)");
  call_.Call("gpu_set_fog", {Real(1), Real(0xFFFFFF), Real(10), Real(20)});
  call_.Call("gpu_set_fog", {Real(0), Real(255), Real(30), Real(40)});
  // Switching fog off changes only the enable flag: the colour 255 and the range 30 to 40 of the
  // second call are dropped, and the values of the first remain. Its colour comes back with a full
  // alpha byte.
  EXPECT_EQ(Array("gpu_get_fog", {}), (std::vector<double>{0, 4294967295.0, 10, 20}));
  call_.Call("gpu_set_fog", {Real(1), Real(2)});
  EXPECT_EQ(call_.TakeErrors(),
            "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))");
  call_.Call("gpu_set_colorwriteenable", {Real(1), Real(0), Real(0), Real(1)});
  // One bit per channel in the order red, green, blue, alpha: 1 + 8 = 9.
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_COLORWRITEENABLE), 9u);
  EXPECT_EQ(Array("gpu_get_colourwriteenable", {}), (std::vector<double>{1, 0, 0, 1}));
  call_.Call("gpu_set_colorwriteenable", {Real(1), Real(0)});
  EXPECT_EQ(call_.TakeErrors(), "gpu_set_colourwriteenable() - should be passed four parameters");
  call_.Call("gpu_set_blendmode_ext_sepalpha", {Real(2), Real(3), Real(4), Real(5)});
  EXPECT_EQ(Array("gpu_get_blendmode_ext_sepalpha", {}), (std::vector<double>{2, 3, 4, 5}));
  // Setting separate factors for alpha also switches the separate alpha mode on; without it the
  // last two factors would have no effect.
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_SEPARATEALPHABLENDENABLE), 1u);
  call_.Call("gpu_set_blendequation_sepalpha", {Real(2), Real(5)});
  EXPECT_EQ(Array("gpu_get_blendequation_sepalpha", {}), (std::vector<double>{2, 5}));
}

TEST_F(ThreeDBuiltinsTest, SamplerStatesPerStageAndForAll) {
  // Start values.
  for (int32_t stage = 0; stage < SAMPLER_STAGE_COUNT; ++stage) {
    EXPECT_EQ(call_.Number("gpu_get_texrepeat_ext", {Real(stage)}), 0);
    EXPECT_EQ(call_.Number("gpu_get_tex_mip_filter_ext", {Real(stage)}), 1);
    EXPECT_EQ(call_.Number("gpu_get_tex_max_aniso_ext", {Real(stage)}), 16);
    EXPECT_EQ(call_.Number("gpu_get_tex_mip_enable_ext", {Real(stage)}), 2);
  }
  // The form without a stage writes every stage, which the loop checks both through the builtins
  // and in the cache.
  call_.Call("gpu_set_texfilter", {Real(1)});
  for (int32_t stage = 0; stage < SAMPLER_STAGE_COUNT; ++stage) {
    EXPECT_EQ(call_.Number("gpu_get_texfilter_ext", {Real(stage)}), 1) << stage;
    EXPECT_EQ(RenderStateManager::GetSamplerState(stage, SS_MINFILTER), 1u) << stage;
  }
  // Stage 8 lies past the last one: the getter answers 0 although every real stage now holds 1,
  // and raises no error.
  EXPECT_EQ(call_.Number("gpu_get_texfilter_ext", {Real(8)}), 0);
  EXPECT_EQ(call_.TakeErrors(), "");
  call_.Call("gpu_set_tex_repeat", {Real(1)});
  // The cached address mode counts the other way round: repeat on is stored as 0, while the getter
  // still answers 1.
  EXPECT_EQ(RenderStateManager::GetSamplerState(5, SS_ADDRESSV), 0u);
  EXPECT_EQ(call_.Number("gpu_get_texrepeat", {}), 1);
  call_.Call("gpu_set_tex_mip_bias_ext", {Real(3), Real(0.5)});
  EXPECT_EQ(call_.Number("gpu_get_tex_mip_bias_ext", {Real(3)}), 0.5);
  // Only stage 3 was changed, so the form without a stage does not see the 0.5.
  EXPECT_EQ(call_.Number("gpu_get_tex_mip_bias", {}), 0);
  // For the mip bias a bad stage gives -1, not the 0 that the filter getter gives.
  EXPECT_EQ(call_.Number("gpu_get_tex_mip_bias_ext", {Real(-1)}), -1);
  for (double n : {0.0, 17.0}) {
    // Without this the message of the first round would also satisfy the check of the second.
    console.Clear();
    call_.Call("gpu_set_tex_max_aniso", {Real(n)});
    EXPECT_EQ(call_.TakeErrors(), "");
    // A value out of range is reported on the console, not as a script error, and the limit of 16
    // stays.
    EXPECT_TRUE(console.Contains("gpu_set_tex_max_aniso() - value must be between 1 and 16")) << n;
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, SS_MAXANISO), 16u);
  }
  console.Clear();
  call_.Call("gpu_set_tex_max_aniso_ext", {Real(9), Real(4)});
  // A stage that does not exist is skipped without a message, even though the value 4 is valid.
  EXPECT_EQ(console.All(), "");
  call_.Call("gpu_set_tex_max_aniso_ext", {Real(2), Real(20)});
  EXPECT_TRUE(console.Contains("value must be between 1 and 16"));
  call_.Call("gpu_set_tex_max_aniso_ext", {Real(2), Real(4)});
  EXPECT_EQ(call_.Number("gpu_get_tex_max_aniso_ext", {Real(2)}), 4);
  call_.Call("gpu_set_texfilter_ext", {Real(1)});
  EXPECT_EQ(call_.TakeErrors(), "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)");
}

TEST_F(ThreeDBuiltinsTest, StateMapsCarryTheRenderAndSamplerStates) {
  const double index = call_.Number("gpu_get_state", {});
  CDsMap* map = FindDsMap(static_cast<int32_t>(index));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Count(), 106);
  ASSERT_NE(map->FindString("stencilreadmask"), nullptr);
  EXPECT_EQ(map->FindString("stencilreadmask")->value.val, 4294967295.0);
  // Sampler keys end in their stage number, so this one belongs to the last stage.
  ASSERT_NE(map->FindString("maxaniso7"), nullptr);
  // Sends the pending states first, so that the dirty bits saved next form a settled baseline.
  RenderStateManager::Flush();
  const uint64_t renderDirty = g_RenderStateCache.renderDirty;
  const uint64_t samplerDirty[2] = {g_RenderStateCache.samplerDirty[0], g_RenderStateCache.samplerDirty[1]};
  EXPECT_EQ(call_.Number("gpu_set_state", {Real(index)}), -1);
  // Applying a snapshot of the current state must mark nothing as changed, or every restore would
  // send all states to the device again.
  EXPECT_EQ(g_RenderStateCache.renderDirty, renderDirty);
  EXPECT_EQ(g_RenderStateCache.samplerDirty[0], samplerDirty[0]);
  EXPECT_EQ(g_RenderStateCache.samplerDirty[1], samplerDirty[1]);

  // These start values differ from the ones in the map below, so each key that takes effect is
  // visible.
  call_.Call("gpu_set_texfilter", {Real(1)});
  call_.Call("gpu_set_zfunc", {Real(4)});
  // Each entry is a key, a number and an unused string. The bare "magfilter" means stage 0 and
  // "magfilter3" stage 3; "magfilter9" names no stage and "zfunc2" no render state, so both are
  // ignored. States that the map does not mention keep their values.
  const int32_t edits = CreateDsMap(4, "magfilter3", 0.0, nullptr, "magfilter", 0.0, nullptr, "magfilter9", 0.0,
                                    nullptr, "zfunc2", 7.0, nullptr);
  call_.Call("gpu_set_state", {Real(edits)});
  for (int32_t stage = 0; stage < SAMPLER_STAGE_COUNT; ++stage)
    EXPECT_EQ(RenderStateManager::GetSamplerState(stage, SS_MAGFILTER), stage == 0 || stage == 3 ? 0u : 1u) << stage;
  EXPECT_EQ(RenderStateManager::GetRenderState(RS_ZFUNC), 4u);
  call_.Call("gpu_set_state", {Real(9999)});
  EXPECT_EQ(call_.TakeErrors(), "gpu_set_state() - ds_map index is invalid");
}

TEST_F(ThreeDBuiltinsTest, TheStateStackHoldsThirtyScriptPushesFromTheStartDepth) {
  RenderStateManager::PushState();  // the runner's own push before scripts run
  // Each level saves a different zfunc, so a later pop shows which level it came from.
  for (int i = 1; i <= 30; ++i) {
    call_.Call("gpu_set_zfunc", {Real(i)});
    call_.Call("gpu_push_state", {});
  }
  EXPECT_FALSE(console.Contains("GPU state stack has run out of space"));
  call_.Call("gpu_set_zfunc", {Real(31)});
  // The stack is full, so this push is refused and the 31 is not saved; the pop that follows
  // brings back 30.
  call_.Call("gpu_push_state", {});
  EXPECT_TRUE(console.Contains("GPU state stack has run out of space\n"));
  call_.Call("gpu_pop_state", {});
  EXPECT_EQ(call_.Number("gpu_get_zfunc", {}), 30);
  // With the pop above that makes 31, matching the 30 script pushes and the one made at the start.
  // The next pop is the first without a level to return to.
  for (int i = 0; i < 30; ++i) call_.Call("gpu_pop_state", {});
  EXPECT_FALSE(console.Contains("Attempting to drop below bottom of GPU state stack"));
  call_.Call("gpu_pop_state", {});
  EXPECT_TRUE(console.Contains("Attempting to drop below bottom of GPU state stack\n"));
}

TEST_F(ThreeDBuiltinsTest, TheScissorTakesFourNumbersOrACompleteStruct) {
  call_.Call("gpu_set_scissor", {Real(10), Real(20), Real(30), Real(40)});
  // The test owns this struct and reuses it as an argument further down, so it is released only at
  // the end.
  RValue s = call_.Call("gpu_get_scissor", {});
  ASSERT_EQ(GetRValueKind(&s), VALUE_OBJECT);
  const char* names[] = {"x", "y", "w", "h"};
  const double want[] = {10, 20, 30, 40};
  for (int i = 0; i < 4; ++i) {
    const RValue* m = QVObjectBase::FindMember(s.pObj, names[i]);
    ASSERT_NE(m, nullptr) << names[i];
    EXPECT_EQ(m->val, want[i]) << names[i];
  }
  // A struct missing "h" changes nothing.
  QVObjectBase::AddReal(s.pObj, "x", 1);
  RValue partial;
  QVObjectBase* p = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  partial = test::ObjectValue(p);
  // Every member given differs from the current scissor, so a partly applied struct would show up
  // as x = 1.
  QVObjectBase::AddReal(p, "x", 1);
  QVObjectBase::AddReal(p, "y", 1);
  QVObjectBase::AddReal(p, "w", 1);
  call_.Call("gpu_set_scissor", {partial});
  EXPECT_EQ(Graphics::CurrentScissor().x, 10);
  call_.Call("gpu_set_scissor", {s});
  EXPECT_EQ(Graphics::CurrentScissor().x, 1);
  // Fewer than four numbers leave it too, instead of reading past the arguments.
  call_.Call("gpu_set_scissor", {Real(5), Real(5)});
  EXPECT_EQ(Graphics::CurrentScissor().x, 1);
  FreeRValue(&s);
  EXPECT_EQ(call_.Number("draw_flush", {}), 0);
  EXPECT_EQ(call_.Number("draw_texture_flush", {}), 0);
}

}  // namespace
