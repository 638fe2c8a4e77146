// Transform matrices and the two-dimensional view state.
#include "Files/Graphics/Graphics_Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Platform/Matrix.h"
#include "support/GraphicsFixture.h"

namespace {

// Opens a device for each test and reads the matrices straight from the shared block. Slot 0 is
// the view, 1 the projection, 2 the world and 3 a product; the translation sits in elements 12 to
// 14.
class MatrixTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
  }
  static const float* View() { return g_MatrixBlock.m[0]; }
  static const float* Projection() { return g_MatrixBlock.m[1]; }
};

// The centre of the view is 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45, and the view matrix moves by
// its negative.
TEST_F(MatrixTest, Ortho2DLooksFromMinus16000AndTurnsCullingOff) {
  Graphics::SetProjectionOrtho2D(10, 20, 100, 50, 0);
  // The eye sits at the centre, 16000 in front: the view's translation row.
  EXPECT_FLOAT_EQ(View()[12], -60.0f);
  EXPECT_FLOAT_EQ(View()[13], -45.0f);
  EXPECT_FLOAT_EQ(View()[14], 16000.0f);
  EXPECT_FLOAT_EQ(Projection()[0], 2.0f / 100);
  EXPECT_FLOAT_EQ(Projection()[5], -2.0f / 50);
  // This is 1 / (32000 - 1), a depth range from 1 to 32000. The eye distance of 16000 lands near
  // the middle, at about 0.49998.
  EXPECT_EQ(Projection()[10], 3.1250977e-05f);
  EXPECT_EQ(Projection()[14], -3.1250977e-05f);
  EXPECT_EQ(g_SpriteCullDisabled, 1);
  EXPECT_NE(g_D3DDirty & DIRTY_MATRICES, 0u);
  // A width of zero would divide by zero in 2 / w; the projection becomes the identity instead.
  Graphics::SetProjectionOrtho2D(0, 0, 0, 50, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Projection()[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  Graphics::SetProjectionPerspective2D(0, 0, 100, 50, 0);
  EXPECT_EQ(g_SpriteCullDisabled, 0);
  // The perspective form of the same depth range: 32000 / 31999.
  EXPECT_EQ(Projection()[10], 1.0000312f);
}

TEST_F(MatrixTest, ProductsFollowEveryChange) {
  Graphics::SetWorldTranslation(1, 2, 3);
  Graphics::AddWorldScaling(2, 2, 2);
  // The scaling also applies to the translation already there, 1 * 2 = 2; put on the left it would
  // leave 1.
  EXPECT_FLOAT_EQ(g_MatrixBlock.m[2][12], 2.0f) << "appended on the right";
  Graphics::SetProjectionOrtho2D(0, 0, 100, 100, 0);
  // world-view-projection of the origin: the translation row of the product.
  float expect[16];
  MatrixMultiply(expect, g_MatrixBlock.m[2], g_MatrixBlock.m[0]);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(g_MatrixBlock.m[3][i], expect[i]);
  // Cleared by hand so that the checks below show which setter raises it. GR_View_GetFrustum
  // lowers it again.
  g_ViewChanged = false;
  const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Graphics::SetMatrix(kMatrixWorld, id);
  EXPECT_FALSE(g_ViewChanged) << "the world does not move the frustum";
  Graphics::SetMatrix(kMatrixView, id);
  EXPECT_TRUE(g_ViewChanged);
  GR_View_GetFrustum();
  EXPECT_FALSE(g_ViewChanged);
}

TEST_F(MatrixTest, ViewBounds) {
  GR_View_Set2D(10, 20, 100, 50, 0);
  // Set2D widens the bounds by 0.999 on each side, so the bottom is 20 + 50 + 0.999.
  EXPECT_FLOAT_EQ(g_ViewBounds.left, 10 - 0.999f);
  EXPECT_FLOAT_EQ(g_ViewBounds.bottom, 70 + 0.999f);
  // A quarter turn about the centre (50, 25) swaps the extents: x runs from 25 to 75 and y from
  // -25 to 75.
  GR_View_SetBounds(0, 0, 100, 50, 90);
  EXPECT_NEAR(g_ViewBounds.right - g_ViewBounds.left, 50.0f, 1e-3);
  EXPECT_NEAR(g_ViewBounds.bottom - g_ViewBounds.top, 100.0f, 1e-3);
  EXPECT_NEAR((g_ViewBounds.left + g_ViewBounds.right) / 2, 50.0f, 1e-3);
  EXPECT_NEAR((g_ViewBounds.top + g_ViewBounds.bottom) / 2, 25.0f, 1e-3);
}

TEST_F(MatrixTest, TheViewComesBackFromItsMatrices) {
  GR_View_Set2D(30, 40, 200, 100, 0);
  GR_View_SetFromMatrices(g_MatrixBlock.m[0], g_MatrixBlock.m[1], nullptr, nullptr);
  EXPECT_NEAR(g_View2D.x, 30, 1e-2);
  EXPECT_NEAR(g_View2D.y, 40, 1e-2);
  EXPECT_NEAR(g_View2D.w, 200, 1e-2);
  EXPECT_NEAR(g_View2D.h, 100, 1e-2);
  // The last row is all zero, so this matrix has no inverse to work a size out from.
  float perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
  GR_View_SetFromMatrices(g_MatrixBlock.m[0], perspective, nullptr, nullptr);
  EXPECT_EQ(g_View2D.w, 1.0f) << "no room: a 1 x 1 view";
}

}  // namespace
