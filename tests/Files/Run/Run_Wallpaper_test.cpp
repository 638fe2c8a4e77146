#include "Files/Run/Run_Wallpaper.h"

#include <gtest/gtest.h>

namespace {

const ScreenRect kScreen{0, 0, 1920, 1080};

StackedWindow Opaque(ScreenRect r) {
  StackedWindow w;
  w.rect = r;
  return w;
}

TEST(WallpaperVisible, CoveringRules) {
  StackedWindow translucent = Opaque(kScreen);
  translucent.translucent = true;
  StackedWindow cloaked = Opaque(kScreen);
  cloaked.cloaked = true;
  StackedWindow hidden = Opaque(kScreen);
  hidden.visible = false;
  StackedWindow self = Opaque({0, 0, 1, 1});
  self.isSelf = true;
  const struct {
    const char* what;
    std::vector<ScreenRect> monitors;
    std::vector<StackedWindow> windows;
    bool visible;
  } cases[] = {
      {"nothing above", {kScreen}, {}, true},
      {"a maximised opaque window", {kScreen}, {Opaque(kScreen)}, false},
      {"a translucent overlay is skipped", {kScreen}, {translucent}, true},
      {"a cloaked window is skipped", {kScreen}, {cloaked}, true},
      {"an invisible window is skipped", {kScreen}, {hidden}, true},
      {"two halves together cover", {kScreen}, {Opaque({0, 0, 960, 1080}), Opaque({960, 0, 1920, 1080})}, false},
      {"a strip stays uncovered", {kScreen}, {Opaque({0, 0, 960, 1080}), Opaque({961, 0, 1920, 1080})}, true},
      {"windows below the wallpaper are not looked at", {kScreen}, {self, Opaque(kScreen)}, true},
      {"two monitors, one covered", {kScreen, {1920, 0, 3840, 1080}}, {Opaque(kScreen)}, true},
      {"two monitors, both covered", {kScreen, {1920, 0, 3840, 1080}}, {Opaque({-10, -10, 4000, 2000})}, false},
      {"on no monitor", {{5000, 5000, 6000, 6000}}, {Opaque(kScreen)}, true},
      {"no monitors at all", {}, {Opaque(kScreen)}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScreenRect window = c.monitors.size() == 2 ? ScreenRect{0, 0, 3840, 1080} : kScreen;
    EXPECT_EQ(WallpaperVisible(window, c.monitors, c.windows), c.visible);
  }
}

}  // namespace
