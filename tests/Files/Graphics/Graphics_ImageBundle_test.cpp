/*
 * Checks the built-in image bundle against the layout its table and entries must keep, then the
 * sine and cosine tables used for circles. The bundle has to be made current before its table can
 * be read, and the circle tables are filled by their own init call.
 */
#include "Files/Graphics/Graphics_ImageBundle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Files/Graphics/Graphics_Circle.h"

namespace {

// Reads little-endian. The top byte is cast first because shifting 0xFF by 24 would overflow a
// signed int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

TEST(ImageBundle, SeventeenEntriesOfTheKindsAndSizesTheReadersExpect) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  EXPECT_FALSE(ImageBundle_Entry(0, &data, &size) && g_ImageBundle.table == nullptr);
  ImageBundle_MakeCurrent();
  ASSERT_NE(g_ImageBundle.table, nullptr);
  EXPECT_EQ(U32(g_ImageBundle.table), 17u);
  uint64_t total = 0;
  for (int32_t i = 0; i < kImageBundleCount; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(ImageBundle_Entry(i, &data, &size));
    total += size;
    // The count takes the first word and entries of 8 bytes start at byte 8, so entry 3 has its
    // offset at byte 32.
    const uint32_t offset = U32(g_ImageBundle.table + 8 + 8 * i);
    EXPECT_EQ(offset % 128, 0u);
    if (i == 0) {
      EXPECT_EQ(offset, 256u);
    }
    if (i < 15) {
      // A 16-byte header and 64 * 64 * 4 bytes of pixels.
      EXPECT_EQ(size, 16400u);
      EXPECT_EQ(memcmp(data, "RAW ", 4), 0);
      EXPECT_EQ(U32(data + 4), 64u);
      EXPECT_EQ(U32(data + 8), 64u);
      EXPECT_EQ(U32(data + 12), 0u);
    } else if (i == 15) {
      EXPECT_EQ(size, 131088u);
      EXPECT_EQ(U32(data + 4), 256u);
      EXPECT_EQ(U32(data + 8), 128u);
    } else {
      EXPECT_EQ(memcmp(data, "\x89PNG\r\n\x1a\n", 8), 0);
      // PNG keeps its width big-endian at byte 16.
      EXPECT_EQ(data[16] << 24 | data[17] << 16 | data[18] << 8 | data[19], 64);
    }
  }
  EXPECT_EQ(g_ImageBundle.size, total);
  EXPECT_FALSE(ImageBundle_Entry(17, &data, &size));
  EXPECT_FALSE(ImageBundle_Entry(-1, &data, &size));
  // The disk shape is opaque in its middle and clear in its corner.
  ASSERT_TRUE(ImageBundle_Entry(1, &data, &size));
  // Alpha of pixel (32, 32), at byte 8339.
  EXPECT_EQ(data[16 + (32 * 64 + 32) * 4 + 3], 255);
  EXPECT_EQ(data[16 + 3], 0);
}

TEST(CircleTables, PrecisionTwentyFourAroundTheFullTurn) {
  g_CirclePrecision = 7;
  GR_InitCircleTables();
  EXPECT_EQ(g_CirclePrecision, 24);
  for (int k = 0; k <= 24; ++k) {
    const float angle = static_cast<float>(2 * k) * 3.14159274101257324f / 24.0f;
    EXPECT_EQ(g_CircleSin[k], std::sin(angle)) << k;
    EXPECT_EQ(g_CircleCos[k], std::cos(angle)) << k;
  }
  EXPECT_FLOAT_EQ(g_CircleCos[0], 1.0f);
  EXPECT_NEAR(g_CircleSin[6], 1.0f, 1e-6);
  EXPECT_NEAR(g_CircleCos[24], 1.0f, 1e-6);
}

}  // namespace
