// What the process-wide records hold before anything runs.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/FlexPanel/FlexPanel_Values.h"
#include "Platform/FrameClock.h"
#include "Platform/Random.h"
#include "multiplayer/rollback_constants.h"

namespace {

// Taken during static initialisation, before any test can draw or reseed.
const RandomState kRandomAtStartUp = g_Random;
// load() copies the value out once, so a speed set later by a test cannot change what is compared.
const double kGameSpeedAtStartUp = g_GameSpeed.load();

TEST(InitialValues, RandomStateAndGameSpeed) {
  const uint32_t expected[16] = {38,   162,   567,   1890,  6210, 20317, 849, 2811,
                                 9218, 30140, 32927, 42028, 6212, 20324, 872, 2886};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(kRandomAtStartUp.state[i], expected[i]) << i;
  EXPECT_EQ(kRandomAtStartUp.index, 0u);
  EXPECT_EQ(kRandomAtStartUp.seed, 0u);
  EXPECT_EQ(kGameSpeedAtStartUp, 0.0) << "no fixed game speed";
}

TEST(InitialValues, AlignmentNamesInOrder) {
  const char* const names[] = {"TopLeft",     "TopCentre",  "TopRight",     "MiddleLeft",  "MiddleCentre",
                               "MiddleRight", "BottomLeft", "BottomCentre", "BottomRight", "Custom"};
  // Stops the test on a mismatch, since the loop indexes the rows up to kFlexAnchorCount.
  ASSERT_EQ(FlexAnchorTable.count, kFlexAnchorCount);
  for (int32_t i = 0; i < kFlexAnchorCount; ++i) {
    EXPECT_STREQ(FlexAnchorTable.rows[i].name, names[i]);
    int32_t value = -1;
    ASSERT_TRUE(FlexConstant_FromName(names[i], FlexAnchorTable, &value));
    // A name's value is its position in the table: "TopLeft" gives 0 and "Custom", the tenth,
    // gives 9.
    EXPECT_EQ(value, i);
  }
  // Shared by both failing lookups, so the final -1 shows that neither wrote a result. "topleft"
  // differs from a real name only in case.
  int32_t value = -1;
  EXPECT_FALSE(FlexConstant_FromName("topleft", FlexAnchorTable, &value));
  EXPECT_FALSE(FlexConstant_FromName(nullptr, FlexAnchorTable, &value));
  EXPECT_EQ(value, -1);
}

TEST(InitialValues, RollbackTextsAndWidths) {
  EXPECT_STREQ(kRollbackConnectionStateNames[0], "INTERRUPTED");
  EXPECT_STREQ(kRollbackConnectionStateNames[1], "RESUMED");
  EXPECT_STREQ(kRollbackConnectionStateNames[2], "DISCONNECTED");
  // Nine bits reach 511, enough for 500, where eight stop at 255. Likewise fourteen bits reach
  // 16383 and cover 16000.
  EXPECT_EQ(kRollbackBitsUpTo500, 9);
  EXPECT_EQ(kRollbackBitsUpTo250, 8);
  EXPECT_EQ(kRollbackBitsUpTo16000, 14);
}

}  // namespace
