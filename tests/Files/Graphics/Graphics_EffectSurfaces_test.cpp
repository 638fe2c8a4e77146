// The temporary surface pool over stand-in surfaces: exact-size reuse, the
// frame of grace after a release, misuse, failed creations and the clear.
#include "Files/Graphics/Graphics_EffectSurfaces.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Files/Graphics/Graphics_EffectsManager.h"
#include "Files/Room/Room_Effects.h"
#include "Files/Room/Room_Main.h"
#include "support/ConsoleCapture.h"

namespace {

// A surface here is just a number in this set. Ids count up and are not handed out twice within a
// test, so getting an equal id back proves that the pool reused a surface.
std::set<int32_t>& Live() {
  static std::set<int32_t> live;
  return live;
}
int32_t& NextId() {
  static int32_t next = 1;
  return next;
}
int32_t Create(int32_t w, int32_t) {
  // A width of 0 or less stands for a creation that fails.
  if (w <= 0) return -1;
  Live().insert(NextId());
  return NextId()++;
}
bool Exists(int32_t id) { return Live().count(id) != 0; }
void Free(int32_t id) { Live().erase(id); }
const TempSurfaceOps kOps = {&Create, &Exists, &Free};

class TempSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Live().clear();
    NextId() = 1;
    TempSurfaces_SetOps(&kOps);
    room_.Clear();
    previous_ = g_CurrentRoom;
    g_CurrentRoom = &room_;
  }
  void TearDown() override {
    // The pool frees its surfaces through the installed operations, so this must come before they
    // are taken away; the set must then be empty, or the pool has leaked one.
    EffectsManager::FreeTempSurfaces();
    EXPECT_TRUE(Live().empty());
    TempSurfaces_SetOps(nullptr);
    g_CurrentRoom = previous_;
    room_.FreeContents();
  }
  CRoom room_;
  CRoom* previous_ = nullptr;
  test::ConsoleCapture console;
};

TEST_F(TempSurfaceTest, ExactSizesAreReusedAndAReleaseLastsTwoTrims) {
  const int32_t a = EffectsManager::AcquireTempSurface(64, 32);
  EffectsManager::ReleaseTempSurface(a);
  EXPECT_EQ(EffectsManager::AcquireTempSurface(64, 32), a) << "the same size again";
  EXPECT_NE(EffectsManager::AcquireTempSurface(64, 32), a) << "a is in use";
  // One row more is already a different size, so a third surface is made.
  const int32_t c = EffectsManager::AcquireTempSurface(64, 33);
  EXPECT_EQ(g_TempSurfaces.count, 3);
  EffectsManager::ReleaseTempSurface(a);
  EffectsManager::ReleaseTempSurface(c);
  EffectsManager::Step();  // the frame it was released in
  EffectsManager::Step();  // and the next
  EXPECT_TRUE(Exists(a));
  EffectsManager::Step();
  EXPECT_FALSE(Exists(a)) << "freed by the trim after that";
  EXPECT_FALSE(Exists(c));
  EXPECT_EQ(g_TempSurfaces.count, 1) << "only the one still in use";
}

TEST_F(TempSurfaceTest, MisuseAndFailuresAreSurvived) {
  const int32_t a = EffectsManager::AcquireTempSurface(8, 8);
  EffectsManager::ReleaseTempSurface(a);
  // The second release of the same id changes nothing but reports the id on the console.
  EffectsManager::ReleaseTempSurface(a);
  EXPECT_NE(console.All().find(std::to_string(a)), std::string::npos) << console.All();
  EXPECT_EQ(EffectsManager::AcquireTempSurface(0, 8), -1);
  Free(a);  // gone behind the pool's back
  // The pool still lists a as released, but asks whether the surface exists before handing it out,
  // and so makes a new one.
  EXPECT_NE(EffectsManager::AcquireTempSurface(8, 8), a);
  EffectsManager::Step();
  EXPECT_EQ(g_TempSurfaces.count, 1) << "the failed and the vanished entries are dropped";
}

}  // namespace
