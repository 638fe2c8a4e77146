// Saving the screen: the display rectangle is read back from the device and
// written as an RGBA PNG; bad names and unsupported surfaces are reported.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Window.h"
#include "support/GraphicsDeviceStandIn.h"
#include "support/ScratchFolder.h"

namespace {

// The thrower is a plain function with no room for state, so it reaches the running test's list
// through this pointer. It is set only between SetUp and TearDown.
std::vector<std::string>* g_Errors = nullptr;
// A null message is stored as empty text, so the length of the list still counts the report.
void RecordError(RuntimeErrorThrowInfo& info) { g_Errors->push_back(info.message ? info.message : ""); }

class ScreenShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Errors = &errors_;
    Error_SetThrower(&RecordError);
    SharedRunnerBlock_Init();
    g_SharedRunnerBlock->displayWidth = 2;
    g_SharedRunnerBlock->displayHeight = 2;
    g_CurrentRenderTarget = nullptr;
  }
  void TearDown() override {
    g_CurrentRenderTarget = nullptr;
    SharedRunnerBlock_Free();
    // The thrower goes before the list pointer is cleared, so no report can arrive while g_Errors
    // is null.
    Error_SetThrower(nullptr);
    g_Errors = nullptr;
  }
  std::string File(const char* name) const { return folder_.Path(name); }

  test::ScratchFolder folder_;
  test::GraphicsDeviceStandIn device_;
  std::vector<std::string> errors_;
};

// Device pixels are bytes R, G, B, A, as the device reads them back.
uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  uint32_t v;
  const uint8_t bytes[4] = {r, g, b, a};
  // Copying the bytes fixes their order in memory whatever the machine's endianness. On a
  // little-endian one, Rgba(3, 2, 1, 255) is the number 0xFF010203.
  memcpy(&v, bytes, 4);
  return v;
}

TEST_F(ScreenShotTest, WritesTheReadBackAsRgbaPng) {
  // Four pixels fill the 2 x 2 display. Red and blue differ in each, so a swap would show, and the
  // third keeps red 255 under alpha 0, which premultiplying would lose.
  device_.pixels = {Rgba(3, 2, 1, 255), Rgba(30, 20, 10, 128), Rgba(255, 0, 0, 0), Rgba(50, 100, 200, 7)};
  const std::string path = File("shot.png");
  Command_ScreenShot(path.c_str());
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(device_.reads, 1);
  EXPECT_EQ(device_.flushesBeforeRead, 1) << "the pending drawing is flushed before the read-back";
  EXPECT_EQ(device_.lastW, 2);
  EXPECT_EQ(device_.lastH, 2);

  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  image.format = PNG_FORMAT_RGBA;
  ASSERT_EQ(image.width, 2u);
  ASSERT_EQ(image.height, 2u);
  // The size macro depends on the format, so the format is set first: 2 x 2 pixels of 4 bytes make
  // 16.
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
  // Red stays red: the file holds the bytes in the order read.
  const std::vector<uint8_t> expected = {3, 2, 1, 255, 30, 20, 10, 128, 255, 0, 0, 0, 50, 100, 200, 7};
  EXPECT_EQ(rgba, expected);
}

TEST_F(ScreenShotTest, BadNamesAndSurfacesWriteNoFile) {
  TextureRecord r32{10, 2, 2};  // surface_r32float
  TextureRecord rgba8{kSurfaceRGBA8Unorm, 2, 2};
  struct Case {
    const char* what;
    bool emptyName;
    TextureRecord* target;
    bool devicePixels;
    const char* error;  // null: none
  };
  const Case cases[] = {
      {"empty name", true, nullptr, true, "Trying to save screen to empty image file name."},
      {"unsupported format", false, &r32, true,
       "Command_ScreenShot() trying to save screen from surface with unsupported format surface_r32float"},
      {"read-back fails", false, &rgba8, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.clear();
    device_.reads = 0;
    device_.pixels.clear();
    if (c.devicePixels) device_.pixels.assign(4, Rgba(1, 2, 3, 4));
    g_CurrentRenderTarget = c.target;
    const std::string path = File("bad.png");
    Command_ScreenShot(c.emptyName ? "" : path.c_str());
    // The cases share one path, so a file written by one would also fail those after it.
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    if (c.error != nullptr) {
      // The size is asserted first because errors_[0] on an empty list is undefined behaviour.
      ASSERT_EQ(errors_.size(), 1u);
      EXPECT_EQ(errors_[0], c.error);
    } else {
      EXPECT_TRUE(errors_.empty());
    }
    if (c.emptyName) {
      // An empty name is turned down before the device is asked for pixels.
      EXPECT_EQ(device_.reads, 0);
    }
  }
  errors_.clear();
  // A null name gives one report as well; its text is left open here.
  Command_ScreenShot(nullptr);
  ASSERT_EQ(errors_.size(), 1u);
}

}  // namespace
