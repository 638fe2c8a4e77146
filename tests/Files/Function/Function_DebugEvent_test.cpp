// The debug overlay switches, show_debug_message_ext, the debugger's event
// log, message pieces, and debug_event's commands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_State.h"
#include "Files/Debug/Debug_EventLog.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Function/Function_Debug.h"
#include "Files/Game/Game_Load.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "QVAL/src/Audio_Main.h"
#include "support/AudioLayerGuard.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/Values.h"

// The audio library's mixer, which its emitters are made on (its headers'
// names clash with the particle area's).
void Audio_CreateMixer();
void Audio_DestroyMixer();
void Audio_FreeEmitters();

namespace {

std::vector<std::string> g_Pieces;
std::vector<std::string> g_Logged;

class DebugOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Pieces.clear();
    g_Logged.clear();
    savedDisabled_ = GeneralInfo.debugDisabled;
    GeneralInfo.debugDisabled = 0;
    g_DebugEventLog = [](int32_t category, const char* text) {
      g_Logged.push_back(std::to_string(category) + ":" + text);
    };
    g_DebugOverlay = DebugOverlayState{};
    g_DebugOverlayMask = 0;
  }
  void TearDown() override {
    g_DebugEventLog = nullptr;
    GeneralInfo.debugDisabled = savedDisabled_;
    g_DebugOverlay = DebugOverlayState{};
    g_DebugOverlayMask = 0;
    g_DebugEventVMTrace = nullptr;
    MotionGrid_FreeAll();
  }
  RValue Event(std::vector<RValue> args) {
    RValue r = test::Undefined();
    F_DebugEvent(&r, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    for (RValue& a : args) FreeRValue(&a);
    return r;
  }
  static double Member(RValue& s, const char* name) {
    RValue* slot = QVObjectBase::FindMember(s.pObj, name);
    return slot != nullptr ? RValueToReal(slot) : -12345;
  }
  uint8_t savedDisabled_ = 1;
  test::BuiltinCaller errors_;
};

TEST_F(DebugOutputTest, MessagesOver1024BytesGoIn1023BytePiecesAndToTheEventLog) {
  ConsoleOutputFn previous = ConsoleOutputHook.exchange([](const char* text) { g_Pieces.push_back(text); });
  for (size_t length : {size_t{1024}, size_t{1025}}) {
    g_Pieces.clear();
    const std::string text(length, 'q');
    RValue v = test::StringValue(text.c_str());
    ShowDebugMessage(&v);
    FreeRValue(&v);
    if (length == 1024) {
      ASSERT_EQ(g_Pieces.size(), 1u);
      EXPECT_EQ(g_Pieces[0], text + "\n");
    } else {
      ASSERT_EQ(g_Pieces.size(), 2u);
      EXPECT_EQ(g_Pieces[0].size(), 1023u);
      EXPECT_EQ(g_Pieces[1], "qq\n");
    }
  }
  ConsoleOutputHook.store(previous);
  ASSERT_EQ(g_Logged.size(), 2u);
  EXPECT_EQ(g_Logged[1], "1:" + std::string(1025, 'q'));
  GeneralInfo.debugDisabled = 1;
  RValue v = test::StringValue("quiet");
  ShowDebugMessage(&v);
  FreeRValue(&v);
  EXPECT_EQ(g_Logged.size(), 2u) << "nothing is sent while debugging is disabled";
}

TEST_F(DebugOutputTest, ShowDebugMessageExtFormatsAnArrayAndChecksItsArguments) {
  RValue args[2] = {test::StringValue("{0}-{1}"), test::Real(1)};
  F_ShowDebugMessageExt(nullptr, nullptr, nullptr, 2, args);
  EXPECT_EQ(errors_.TakeErrors(), "show_debug_message_ext :: argument 1 is not an array");
  RValue notText[2] = {test::Real(3), test::Real(1)};
  F_ShowDebugMessageExt(nullptr, nullptr, nullptr, 2, notText);
  EXPECT_EQ(errors_.TakeErrors(), "show_debug_message_ext :: argument 0 is not a string");
  FreeRValue(&args[1]);
  args[1].v64 = 0;
  args[1].flags = 0;
  args[1].pArray = AllocScriptArray();
  args[1].kind = VALUE_ARRAY;
  RValue a = test::Real(7), b = test::StringValue("x");
  SetArrayElement(&args[1], &a, nullptr, 0);
  SetArrayElement(&args[1], &b, nullptr, 1);
  FreeRValue(&b);
  test::ConsoleCapture console;
  F_ShowDebugMessageExt(nullptr, nullptr, nullptr, 2, args);
  EXPECT_EQ(console.All(), "7-x\n");
  for (RValue& v : args) FreeRValue(&v);
}

TEST_F(DebugOutputTest, OverlaySwitches) {
  RValue open[] = {test::Bool(true), test::Undefined(), test::Real(10)};
  F_ShowDebugOverlay(nullptr, nullptr, nullptr, 3, open);
  RValue r = test::Undefined();
  F_IsDebugOverlayOpen(&r, nullptr, nullptr, 0, nullptr);
  EXPECT_TRUE(RValueToBool(&r));
  EXPECT_EQ(g_DebugOverlay.collapsedWindows, DEBUG_OVERLAY_WINDOW | DEBUG_OVERLAY_FPS);
  EXPECT_EQ(g_DebugOverlay.scale, 4.0f);
  EXPECT_TRUE(g_DebugOverlay.gamepadInput);
  EXPECT_EQ(g_DebugOverlay.gamepadIndex, -1);
  RValue more[] = {test::Bool(true), test::Bool(false), test::Real(std::nan("")),
                   test::Real(-3),   test::Bool(false), test::Real(2.9)};
  F_ShowDebugOverlay(nullptr, nullptr, nullptr, 6, more);
  EXPECT_EQ(g_DebugOverlay.collapsedWindows, DEBUG_OVERLAY_WINDOW);
  EXPECT_EQ(g_DebugOverlay.scale, 0.5f) << "NaN takes the lower bound";
  EXPECT_EQ(g_DebugOverlay.alpha, 0.0f);
  EXPECT_FALSE(g_DebugOverlay.gamepadInput);
  EXPECT_EQ(g_DebugOverlay.gamepadIndex, 2);
  RValue on[] = {test::Bool(true)}, off[] = {test::Bool(false)};
  F_ShowDebugLog(nullptr, nullptr, nullptr, 1, on);
  EXPECT_NE(g_DebugOverlayMask & DEBUG_OVERLAY_LOG, 0u);
  F_ShowDebugLog(nullptr, nullptr, nullptr, 1, off);
  F_IsDebugOverlayOpen(&r, nullptr, nullptr, 0, nullptr);
  EXPECT_FALSE(RValueToBool(&r)) << "closing the log closes the overlay";
}

TEST_F(DebugOutputTest, DebugEventMatchesByPrefixAndAlwaysLogsTheName) {
  bool trace = false;
  g_DebugEventVMTrace = &trace;
  RValue r = Event({test::StringValue("VMTraceOnPlease")});
  EXPECT_TRUE(trace);
  ASSERT_EQ(GetRValueKind(&r), VALUE_OBJECT);
  FreeRValue(&r);
  r = Event({test::StringValue("VMTraceOff")});
  EXPECT_FALSE(trace);
  FreeRValue(&r);
  const uint8_t savedRefs = g_SuppressUnresolvedTargetErrors;
  r = Event({test::StringValue("VMBadRefsIgnore")});
  EXPECT_EQ(g_SuppressUnresolvedTargetErrors, 1);
  g_SuppressUnresolvedTargetErrors = savedRefs;
  FreeRValue(&r);
  r = Event({test::StringValue("NoSuchCommand")});
  EXPECT_EQ(GetRValueKind(&r), VALUE_OBJECT) << "an empty struct";
  FreeRValue(&r);
  ASSERT_EQ(g_Logged.size(), 4u);
  EXPECT_EQ(g_Logged[3], "1:NoSuchCommand");
}

// A quiet report writes none of its lines; the warning of an audio library
// that is not running is written all the same, and audio switched off is
// asked nothing.
TEST_F(DebugOutputTest, ResourceCountsIsQuietOnlyWithExactlyTwoArgumentsAndATrueFlag) {
  MotionGrid_Create(0, 0, 1, 1, 8, 8);
  MotionGrid_Create(0, 0, 1, 1, 8, 8);
  MotionGrid_Destroy(0);
  test::AudioLayerGuard audio;
  g_AudioState = kAudioNotStarted;
  const struct {
    bool off;
    const char* written;
  } audioCases[] = {{false, "Warning: Prevented call into an uninitialised qval from Audio_EngineGetNumEmitters\n"},
                    {true, ""}};
  for (const auto& c : audioCases) {
    SCOPED_TRACE(c.off ? "audio off" : "audio not started");
    g_NoAudio = c.off;
    test::ConsoleCapture quiet;
    RValue q = Event({test::StringValue("ResourceCounts"), test::Bool(true)});
    EXPECT_EQ(quiet.All(), c.written);
    EXPECT_EQ(Member(q, "audioEmitterCount"), 0);
    EXPECT_EQ(Member(q, "audioEmitterMaxIndex"), -1);
    EXPECT_EQ(Member(q, "audioEmitterArrayAllocatedSize"), 0);
    FreeRValue(&q);
  }
  test::ConsoleCapture console;
  RValue r = Event({test::StringValue("ResourceCounts"), test::Bool(true)});
  EXPECT_EQ(Member(r, "mpGridCount"), 1);
  EXPECT_EQ(Member(r, "mpGridMaxIndex"), 1);
  EXPECT_EQ(Member(r, "mpGridArrayAllocatedSize"), 2);
  FreeRValue(&r);
  r = Event({test::StringValue("ResourceCounts"), test::Bool(true), test::Real(0)});
  EXPECT_TRUE(console.Contains("Resource Counts\n"));
  EXPECT_TRUE(console.Contains("MPGrids : 1 (Max Index 1 Allocated Size 2)\n"));
  FreeRValue(&r);
}

// The whole report in its order: the tables with their three figures, then
// the counts; particle systems are counted over both parts of their store.
TEST_F(DebugOutputTest, ResourceCountsReportsEveryTableInOrder) {
  CParticleSystem low, high;
  const ParticleSystemStore saved = g_ParticleSystems;
  g_ParticleSystems.direct = {nullptr, nullptr, &low};
  g_ParticleSystems.high = {&high};
  const bool audioOff = g_NoAudio;
  g_NoAudio = false;
  test::ConsoleCapture console;
  RValue r = Event({test::StringValue("ResourceCounts")});
  g_ParticleSystems = saved;
  g_NoAudio = audioOff;
  EXPECT_EQ(Member(r, "partSystemCount"), 2);
  EXPECT_EQ(Member(r, "partSystemMaxIndex"), 3);
  EXPECT_EQ(Member(r, "partSystemArrayAllocatedSize"), 4);
  for (const char* name : {"surfaceCount", "partEmitterCount", "partTypeCount", "audioEmitterCount", "timeSourceCount",
                           "fontCount", "timelineCount"})
    EXPECT_EQ(Member(r, name), 0) << name;
  EXPECT_EQ(Member(r, "partTypeMaxIndex"), -1);
  FreeRValue(&r);
  const std::string all = console.All();
  size_t at = 0;
  for (const char* line :
       {"Resource Counts\n", "DS Lists: ", "VertexBuffers : 0 (Max Index -1 Allocated Size ",
        "Warning: Prevented call into an uninitialised qval from Audio_EngineGetNumEmitters\n",
        "Audio Emitters : 0 (Max Index -1 Allocated Size 0)\n", "Particle Systems : 2 (Max Index 3 Allocated Size 4)\n",
        "Particle Types : 0 (Max Index -1 Allocated Size 0)\n", "Surfaces: 0\n", "Particle Emitters: 0\n",
        "Time Sources: 0\n", "Sprites: ", "Paths: ", "Fonts: 0\n", "Rooms: ", "Timelines: 0\n"}) {
    const size_t found = all.find(line, at);
    ASSERT_NE(found, std::string::npos) << "after " << at << ": " << line << "\n" << all;
    at = found;
  }
}

// The particle types and emitters and the audio emitters that exist are
// counted, the audio ones in a quiet report too.
TEST_F(DebugOutputTest, ResourceCountsCountsParticleTypesAndEmittersAndAudioEmitters) {
  test::AudioLayerGuard audio;
  g_NoAudio = false;
  g_AudioState = kAudioRunning;
  QVAL_SetMutexFunctions(nullptr);  // the mixer's lock
  Audio_CreateMixer();
  for (int k = 0; k < 2; ++k) ASSERT_GE(Audio_EmitterCreate(), 0);
  for (int k = 0; k < 3; ++k) ParticleType_Create();
  ParticleType_Destroy(2);
  ParticleType_Destroy(0);
  const int32_t system = ParticleSystem_Create(-1, false, nullptr, -1);
  for (int k = 0; k < 3; ++k) ParticleEmitter_Create(system);
  ParticleEmitter_Destroy(system, 0);
  struct Case {
    bool quiet;
    const char* line;
  } cases[] = {{true, nullptr}, {false, "Particle Types : 1 (Max Index 1 Allocated Size 3)\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quiet ? "quiet" : "printed");
    test::ConsoleCapture console;
    RValue r = c.quiet ? Event({test::StringValue("ResourceCounts"), test::Bool(true)})
                       : Event({test::StringValue("ResourceCounts")});
    EXPECT_EQ(Member(r, "partTypeCount"), 1);
    EXPECT_EQ(Member(r, "partTypeMaxIndex"), 1);
    EXPECT_EQ(Member(r, "partTypeArrayAllocatedSize"), 3);
    EXPECT_EQ(Member(r, "partEmitterCount"), 2);
    EXPECT_EQ(Member(r, "audioEmitterCount"), 2);
    EXPECT_EQ(Member(r, "audioEmitterMaxIndex"), 1);
    EXPECT_GE(Member(r, "audioEmitterArrayAllocatedSize"), 2);
    FreeRValue(&r);
    if (c.quiet) EXPECT_EQ(console.All(), "");
    else {
      EXPECT_TRUE(console.Contains(c.line)) << console.All();
      EXPECT_TRUE(console.Contains("Particle Emitters: 2\n")) << console.All();
      EXPECT_TRUE(console.Contains("Audio Emitters : 2 (Max Index 1 ")) << console.All();
    }
  }
  ParticleSystem_FreeAll();
  Audio_FreeEmitters();
  Audio_DestroyMixer();
}

}  // namespace
