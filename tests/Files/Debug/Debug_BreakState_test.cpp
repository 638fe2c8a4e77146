// The break state's call stack over a deep recursion of one run: only the
// innermost frames go out.
#include <gtest/gtest.h>

#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_GameData.h"
#include "support/DebugClient.h"
#include "support/DebugTestSupport.h"
#include "support/ScriptRunFixture.h"

namespace {

using test::Bytes;
using ReplyReader = dbgtest::Reader;

class DebugCallStackDepthTest : public extest::ScriptRunTest {
 protected:
  void SetUp() override {
    extest::ScriptRunTest::SetUp();
    Function_Add("probe", &Probe, 0);
  }
  void TearDown() override {
    Entries() = -1;
    extest::ScriptRunTest::TearDown();
  }
  static int32_t& Entries() {
    static int32_t entries = -1;
    return entries;
  }
  // The call stack block as the break state writes it, from the deepest call.
  static void Probe(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    IBuffer out(4096, BUFFER_GROW, 1);
    Debug_WriteCallStack(&out, true);
    const Bytes bytes(out.data, out.data + out.usedSize);
    ReplyReader r(bytes);
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) r.Value();
    Entries() = static_cast<int32_t>(r.U32());
  }
};

TEST_F(DebugCallStackDepthTest, OnlyTheHundredInnermostFramesOfARunAreSent) {
  struct Case {
    int depth;
    int32_t entries;
  };
  // The script counts a global down and calls itself until it reaches 0.
  Script("rec",
         "push.v global.100010\nconv.v.d\npush.d 0\nset.d.d gt\nbf bottom\n"
         "push.v global.100010\nconv.v.d\npush.d 1\nsub.d.d\nconv.d.v\npop.v.v global.100010\n"
         "call.i 100000 0\npopz.v\nexit.i\n"
         "bottom:\ncall.i probe 0\npopz.v\nexit.i");
  for (const Case c : {Case{5, 6}, Case{98, 99}, Case{99, 100}, Case{150, 100}}) {
    Entries() = -1;
    CCode* start = Code("push.d " + std::to_string(c.depth) +
                        "\nconv.d.v\npop.v.v global.100010\ncall.i rec 0\npopz.v\nexit.i");
    try {
      RValue r = Run(start);
      FreeRValue(&r);
    } catch (QVKRLException& e) {
      ADD_FAILURE() << "the run failed: " << extest::MemberText(e.value, "message");
    }
    EXPECT_EQ(Entries(), c.entries) << c.depth;
  }
}

}  // namespace
