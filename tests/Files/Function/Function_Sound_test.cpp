// The Sound builtins: what they hand the audio layer, and what they answer.
#include "Files/Function/Function_Sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Sound/Audio_Effects.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/ScriptObject/GCRootSet.h"
#include <limits>
#include "Files/Sound/Audio_Wrappers.h"
#include "QVAL/src/Audio_Assets.h"
#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/Audio_Engine.h"
#include "QVAL/src/Audio_Mixer.h"
#include "QVAL/src/SyncGroup.h"
#include "support/AudioLayerGuard.h"
#include "support/AudioLibraryFixture.h"
#include "support/AudioPlayRecorder.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/FunctionsTestSupport.h"
#include "support/Values.h"

namespace {

using test::Real;
using test::Undefined;

// Calls the Sound builtins and reads back the play request that the recorder caught, so a test can
// check each field without a sound being heard. The setup builds the mixer and one asset with
// index 0, the sound most tests play. Errors raised to the script are read through call_, and text
// printed to the console through console_; which of the two a failure uses is part of what is
// tested. Most calls go by name, but tests of the argument count run the handler from the builtin
// table with an exact count.
class SoundBuiltins : public fntest::FunctionsTest {
 protected:
  void SetUp() override {
    FunctionsTest::SetUp();
    Function_ResetRegistry();
    Function_Sound_Register();
    // These three globals are set for every test because several tests change them.
    g_NoAudio = false;
    g_AudioState = kAudioRunning;
    // While this is set, Audio_ReportError raises a script error; a test that clears it finds the
    // text on the console instead.
    g_AudioThrowOnError = true;
    QVAL_SetMutexFunctions(nullptr);  // the mixer's lock
    Audio_CreateMixer();  // emitters are made on its main bus
    const AudioAssetDesc desc{"snd_tone", nullptr, 0, 1.0f, 0, 0, 1.0f};
    int32_t id = -1;
    ASSERT_EQ(QVAL_AudioCreate(&desc, &id), QVAL_OK);
    // The tests write this sound as a plain 0, so any other index would make them ask for the
    // wrong asset.
    ASSERT_EQ(id, 0);
    // Setup output is dropped because many tests expect an empty console at the end.
    console_.Clear();
  }
  void TearDown() override {
    // The reverse of the setup order: emitters sit on the mixer's main bus, so they go before the
    // mixer does.
    Audio_FreeEmitters();
    Audio_DestroyMixer();
    QVAL_FreeAssets();
    Function_ResetRegistry();
    FunctionsTest::TearDown();
  }
  // The one request a call handed the library.
  SoundPlayDesc OnlyRequest() {
    // This is EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(recorder_.requests.size(), 1u);
    // With no request recorded, a default one is returned, so the caller's checks fail normally
    // instead of reading the back of an empty vector.
    SoundPlayDesc d = recorder_.requests.empty() ? SoundPlayDesc{} : recorder_.requests.back();
    // Emptied after each reading, so the next call is again expected to leave exactly one request.
    recorder_.requests.clear();
    return d;
  }
  // A builtin that answers nothing.
  void Do(const char* name, std::initializer_list<RValue> args) {
    RValue r = call_.Call(name, args);
    FreeRValue(&r);
  }
  QVObjectBase* Settings() {
    QVObjectBase* s = NewStruct();
    // Sound 0 is the one member set here; the tests add the member under test and leave the others
    // to their defaults.
    QVObjectBase::AddReal(s, "sound", 0);
    return s;
  }

  // Members are destroyed in reverse order, so the guard, declared first, outlasts the recorder
  // and the two capture helpers.
  test::AudioLayerGuard audio_;
  test::AudioPlayRecorder recorder_;
  test::BuiltinCaller call_;
  test::ConsoleCapture console_;
};

TEST_F(SoundBuiltins, PlaySoundReadsOnlyOneToFourOptionalArgumentsAndLimitsThem) {
  // The smallest positive normal double. A pitch of 0 or below is raised to it, so the library
  // gets a pitch above zero.
  const double least = 2.2250738585072014e-308;
  struct Case {
    const char* what;
    std::vector<RValue> args;
    double gain, offset, pitch;
    uint32_t mask;
  };
  // The first three arguments are sound, priority and loop; gain, offset, pitch and mask may
  // follow. Eight arguments are one too many, and then all the optional ones are ignored: the gain
  // of 0.5 stays 1. An undefined gain keeps its default while the offset after it is still read.
  // Offset -1 means not given and passes unchanged, but -0.5 is raised to 0.
  const Case cases[] = {
      {"three", {Real(0), Real(5), Real(0)}, 1.0, -1.0, 1.0, 1},
      {"eight", {Real(0), Real(5), Real(0), Real(0.5), Real(0.5), Real(0.5), Real(2), Real(9)}, 1.0, -1.0, 1.0, 1},
      {"undefined gain", {Real(0), Real(5), Real(0), Undefined(), Real(0.5)}, 1.0, 0.5, 1.0, 1},
      {"negative gain", {Real(0), Real(5), Real(0), Real(-2)}, 0.0, -1.0, 1.0, 1},
      {"offset -1 stays", {Real(0), Real(5), Real(0), Real(1), Real(-1)}, 1.0, -1.0, 1.0, 1},
      {"offset -0.5", {Real(0), Real(5), Real(0), Real(1), Real(-0.5)}, 1.0, 0.0, 1.0, 1},
      {"pitch 0", {Real(0), Real(5), Real(0), Real(1), Real(-1), Real(0)}, 1.0, -1.0, least, 1},
      {"pitch -3", {Real(0), Real(5), Real(0), Real(1), Real(-1), Real(-3)}, 1.0, -1.0, least, 1},
      {"all four", {Real(0), Real(5), Real(1), Real(0.25), Real(2), Real(3), Real(6)}, 0.25, 2.0, 3.0, 6},
  };
  for (const Case& c : cases) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("audio_play_sound", &id));
    RValue result;
    SetRValueUndefined(&result);
    // The handler takes writable arguments and the table is const, so each case runs on a copy.
    std::vector<RValue> argv = c.args;
    g_BuiltinTable[id].handler(&result, nullptr, nullptr, static_cast<int32_t>(argv.size()), argv.data());
    EXPECT_EQ(result.val, 400000.0) << c.what;
    const SoundPlayDesc d = OnlyRequest();
    EXPECT_EQ(d.kind, 0u) << c.what;
    EXPECT_EQ(d.soundId, 0) << c.what;
    EXPECT_EQ(d.priority, 5.0) << c.what;
    EXPECT_EQ(d.gain, c.gain) << c.what;
    EXPECT_EQ(d.startOffset, c.offset) << c.what;
    EXPECT_EQ(d.pitch, c.pitch) << c.what;
    EXPECT_EQ(d.listenerMask, c.mask) << c.what;
    EXPECT_EQ(d.emitterIndex, -1) << c.what;
  }
  EXPECT_EQ(call_.TakeErrors(), "");
}

TEST_F(SoundBuiltins, PlayBuiltinsWithTooFewArgumentsRaiseAndPlayNothing) {
  struct Case {
    const char* name;
    size_t given;
    const char* error;
  };
  // Each count is one short of the builtin's minimum, so a check that is off by one shows up here.
  const Case cases[] = {
      {"audio_play_sound", 2, "audio_play_sound requires at least 3 arguments"},
      {"audio_play_sound_on", 3, "audio_play_sound_on requires at least 4 arguments"},
      {"audio_play_sound_at", 8, "audio_play_sound_at requires at least 9 arguments"},
  };
  for (const Case& c : cases) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(c.name, &id));
    std::vector<RValue> argv(c.given, Real(0));
    RValue result;
    // The result starts as undefined, and the check below expects it to be so after the error as
    // well.
    SetRValueUndefined(&result);
    g_BuiltinTable[id].handler(&result, nullptr, nullptr, static_cast<int32_t>(argv.size()), argv.data());
    EXPECT_EQ(GetRValueKind(&result), VALUE_UNDEFINED) << c.name;
    EXPECT_EQ(call_.TakeErrors(), c.error);
  }
  // The recorder is never read in the loop, so this covers all three calls.
  EXPECT_TRUE(recorder_.requests.empty());
}

TEST_F(SoundBuiltins, PlaySoundRefusesAReferenceOfAnotherKind) {
  // A failed conversion does not stop the call: the error is raised, the sound becomes -1, and the
  // request still reaches the library.
  call_.Number("audio_play_sound", {test::Ref(RefKind::Sprite, 0), Real(1), Real(0)});
  EXPECT_NE(call_.TakeErrors().find("incorrect type"), std::string::npos);
  // Sound -1 is no asset: the library's answer is reported as well.
  EXPECT_EQ(OnlyRequest().soundId, -1);
}

TEST_F(SoundBuiltins, PlayOnAnEmitterTakesItsMaskUnlessOneIsGiven) {
  const double emitter = call_.Number("audio_emitter_create", {});
  ASSERT_EQ(emitter, 0.0);
  Do("audio_emitter_set_listener_mask", {Real(emitter), Real(2)});
  // The order is emitter, sound, loop, priority. Without a mask argument the request carries the
  // emitter's own mask, 2.
  call_.Number("audio_play_sound_on", {Real(emitter), Real(0), Real(0), Real(3)});
  SoundPlayDesc d = OnlyRequest();
  // The kind tells how the sound is placed: 0 for a plain play, 1 for a position, 2 for an
  // emitter.
  EXPECT_EQ(d.kind, 2u);
  EXPECT_EQ(d.emitterIndex, 0);
  EXPECT_EQ(d.listenerMask, 2u);
  EXPECT_EQ(d.priority, 3.0);
  // Gain 1, offset -1 and pitch 1 equal the defaults and are there only to reach the eighth
  // argument, so the mask is the one setting that changes.
  call_.Number("audio_play_sound_on", {Real(emitter), Real(0), Real(0), Real(3), Real(1), Real(-1), Real(1), Real(8)});
  EXPECT_EQ(OnlyRequest().listenerMask, 8u);
  // An emitter that does not exist keeps mask 1 and is still asked for.
  call_.Number("audio_play_sound_on", {Real(5), Real(0), Real(0), Real(3)});
  d = OnlyRequest();
  EXPECT_EQ(d.emitterIndex, 5);
  EXPECT_EQ(d.listenerMask, 1u);
  EXPECT_EQ(call_.TakeErrors(), "");
}

TEST_F(SoundBuiltins, PlayAtReadsThePositionAndFalloff) {
  // After the sound come x, y, z, the reference and maximum distance, the falloff, loop and
  // priority. The values 1 to 6 are all different, so two swapped position or falloff arguments
  // would be noticed.
  call_.Number("audio_play_sound_at",
               {Real(0), Real(1), Real(2), Real(3), Real(4), Real(5), Real(6), Real(1), Real(9)});
  const SoundPlayDesc d = OnlyRequest();
  EXPECT_EQ(d.kind, 1u);
  EXPECT_EQ(d.loop, 1);
  EXPECT_EQ(d.priority, 9.0);
  EXPECT_EQ(d.x, 1.0f);
  EXPECT_EQ(d.y, 2.0f);
  EXPECT_EQ(d.z, 3.0f);
  EXPECT_EQ(d.referenceDistance, 4.0f);
  EXPECT_EQ(d.maxDistance, 5.0f);
  EXPECT_EQ(d.falloffFactor, 6.0f);
}

TEST_F(SoundBuiltins, PlayExtReadsTheStructsMembers) {
  const double emitter = call_.Number("audio_emitter_create", {});
  Do("audio_emitter_set_listener_mask", {Real(emitter), Real(2)});

  // "emitter" beats "position", which is then not read.
  QVObjectBase* both = Settings();
  QVObjectBase* at = NewStruct();
  QVObjectBase::AddReal(at, "x", 7);
  QVObjectBase::AddReal(both, "emitter", emitter);
  QVObjectBase::AddObject(both, "position", at, 0);
  call_.Number("audio_play_sound_ext", {test::ObjectValue(both)});
  SoundPlayDesc d = OnlyRequest();
  EXPECT_EQ(d.kind, 2u);
  EXPECT_EQ(d.emitterIndex, 0);
  EXPECT_EQ(d.listenerMask, 2u);
  // The position struct holds x = 7, so 0 here shows that it was not read.
  EXPECT_EQ(d.x, 0.0f);

  // "listener_mask" beats the emitter's.
  QVObjectBase::AddReal(both, "listener_mask", 4);
  call_.Number("audio_play_sound_ext", {test::ObjectValue(both)});
  EXPECT_EQ(OnlyRequest().listenerMask, 4u);

  // A position alone places the sound.
  QVObjectBase* placed = Settings();
  // The position struct is shared with the first settings struct; this member is added before the
  // second one is played.
  QVObjectBase::AddReal(at, "falloff_fac", 3);
  QVObjectBase::AddObject(placed, "position", at, 0);
  call_.Number("audio_play_sound_ext", {test::ObjectValue(placed)});
  d = OnlyRequest();
  EXPECT_EQ(d.kind, 1u);
  EXPECT_EQ(d.x, 7.0f);
  EXPECT_EQ(d.falloffFactor, 3.0f);
  EXPECT_EQ(call_.TakeErrors(), "");

  // An empty struct passes sound -1 and every default.
  call_.Number("audio_play_sound_ext", {test::ObjectValue(NewStruct())});
  d = OnlyRequest();
  // Without a "sound" member the index is -1, not 0, so an empty struct cannot start the first
  // asset by accident.
  EXPECT_EQ(d.soundId, -1);
  EXPECT_EQ(d.kind, 0u);
  EXPECT_EQ(d.gain, 1.0);
  EXPECT_EQ(d.startOffset, -1.0);
  EXPECT_EQ(d.pitch, 1.0);
  EXPECT_EQ(d.listenerMask, 1u);
  EXPECT_EQ(call_.TakeErrors(), "Index did not map to an existing audio asset\n");

  // An undefined member goes through its converter, unlike an undefined
  // optional argument.
  QVObjectBase* undefinedGain = Settings();
  // This makes a member that exists but holds undefined, which is different from a missing member.
  QVObjectBase::FindOrAllocMember(undefinedGain, "gain")->kind = VALUE_UNDEFINED;
  call_.Number("audio_play_sound_ext", {test::ObjectValue(undefinedGain)});
  // The failed conversion gives gain 0, where the positional call with an undefined gain kept 1.
  EXPECT_EQ(OnlyRequest().gain, 0.0);
  EXPECT_EQ(call_.TakeErrors(), "REAL argument incorrect type undefined");

  RValue r = call_.Call("audio_play_sound_ext", {Real(0)});
  EXPECT_EQ(GetRValueKind(&r), VALUE_UNDEFINED);
  EXPECT_EQ(call_.TakeErrors(), "Error: audio_play_sound_ext -> argument must be a struct");
  // Earlier requests were taken out by OnlyRequest, so an entry here could only come from the call
  // with a number in place of a struct.
  EXPECT_TRUE(recorder_.requests.empty());
}

TEST_F(SoundBuiltins, AStreamedSoundsFileIsTestedUntilItWasFoundOnce) {
  // Unlike the fixture's tone, this asset has a path, so playing it depends on the file being
  // there.
  const AudioAssetDesc streamed{"snd_stream", "/nonexistent/stream.ogg", 100, 1.0f, 0, 0, 1.0f};
  int32_t id = -1;
  ASSERT_EQ(QVAL_AudioCreate(&streamed, &id), QVAL_OK);
  // The missing file is noticed before the library is asked: the answer is -1 and no request is
  // recorded.
  EXPECT_EQ(call_.Number("audio_play_sound", {Real(id), Real(1), Real(0)}), -1.0);
  EXPECT_EQ(call_.TakeErrors(), "Failed to find streamed sound with path '/nonexistent/stream.ogg'\n");
  EXPECT_TRUE(recorder_.requests.empty());
}

TEST_F(SoundBuiltins, WithAudioOffQueriesAnswerTheirDefaultsSilently) {
  g_NoAudio = true;
  struct Case {
    const char* name;
    double answer;
  };
  // Pitch and listener mask fall back to 1, their neutral value, lookups to -1, and the playing
  // test to 0.
  const Case cases[] = {{"audio_sound_length", -1.0},   {"audio_emitter_get_pitch", 1.0},
                        {"audio_get_type", -1.0},       {"audio_listener_get_data", -1.0},
                        {"audio_sound_get_pitch", 1.0}, {"audio_emitter_get_listener_mask", 1.0},
                        {"audio_is_playing", 0.0}};
  for (const Case& c : cases) EXPECT_EQ(call_.Number(c.name, {Real(0)}), c.answer) << c.name;
  // Number hides the kind of the answer, so the call is repeated to show that the -1 is an int32
  // and not a map or a real.
  RValue data = call_.Call("audio_listener_get_data", {Real(0)});
  EXPECT_EQ(GetRValueKind(&data), VALUE_INT32);
  RValue asset = call_.Call("audio_sound_get_asset", {Real(400000)});
  EXPECT_EQ(GetRValueKind(&asset), VALUE_UNDEFINED);
  EXPECT_EQ(console_.All(), "");
  EXPECT_EQ(call_.TakeErrors(), "");
}

TEST_F(SoundBuiltins, ConstantsAndTheDeprecatedMusicBuiltins) {
  g_NoAudio = true;
  RValue initialised = call_.Call("audio_system_is_initialised", {});
  EXPECT_EQ(GetRValueKind(&initialised), VALUE_BOOL);
  EXPECT_EQ(initialised.val, 1.0);
  RValue system = call_.Call("audio_system", {});
  EXPECT_EQ(GetRValueKind(&system), VALUE_INT32);
  EXPECT_EQ(system.v32, 1);
  // Two calls must print two lines: the deprecation notice is not limited to the first use.
  for (int i = 0; i < 2; ++i) {
    RValue playing = call_.Call("audio_music_is_playing", {});
    EXPECT_EQ(GetRValueKind(&playing), VALUE_BOOL);
    EXPECT_EQ(playing.val, 0.0);
  }
  EXPECT_EQ(console_.All(),
            "audio_music_is_playing :: deprecated function\n"
            "audio_music_is_playing :: deprecated function\n");
}

TEST_F(SoundBuiltins, ExistsAsksAboutTheSoundANameNamesAndNothingElse) {
  struct Case {
    const char* what;
    RValue arg;
    double answer;
  };
  // The sprite reference carries the same index 0 as the sound, so only its kind can make the
  // answer 0. Where playing such a reference raises an error, this query just answers no.
  const Case cases[] = {{"number", Real(0), 1.0},
                        {"sound reference", test::Ref(RefKind::Sound, 0), 1.0},
                        {"sprite reference", test::Ref(RefKind::Sprite, 0), 0.0},
                        {"undefined", Undefined(), 0.0},
                        {"struct", test::ObjectValue(NewStruct()), 0.0}};
  for (const Case& c : cases) EXPECT_EQ(call_.Number("audio_exists", {c.arg}), c.answer) << c.what;
  EXPECT_EQ(call_.TakeErrors(), "");
  EXPECT_EQ(console_.All(), "");
}

TEST_F(SoundBuiltins, AnEndedVoiceHasNoAsset) {
  // No voice was started in this test, so the handle matches none. The report goes to the console
  // although throwing is switched on, and the answer is undefined.
  RValue asset = call_.Call("audio_sound_get_asset", {Real(400123)});
  EXPECT_EQ(GetRValueKind(&asset), VALUE_UNDEFINED);
  EXPECT_EQ(console_.All(), "Error: Index did not map to an existing sound instance\n");
}

TEST_F(SoundBuiltins, BusesRouteEmittersAndEffectsAreMadeFromTheirFirstTwoArguments) {
  RValue bus = call_.Call("audio_bus_create", {});
  ASSERT_EQ(GetRValueKind(&bus), VALUE_OBJECT);
  EXPECT_EQ(bus.pObj->m_kind, static_cast<uint32_t>(OBJECT_KIND_AUDIO_BUS));
  // The collector does not see a C++ local, so the bus is rooted for as long as the test uses it
  // and unrooted near the end.
  GC_AddRoot(bus.pObj);
  const double emitter = call_.Number("audio_emitter_create", {});
  Do("audio_emitter_bus", {Real(emitter), bus});
  RValue routed = call_.Call("audio_emitter_get_bus", {Real(emitter)});
  // The emitter must give back the same object, not a new wrapper for the same bus.
  EXPECT_EQ(routed.pObj, bus.pObj);
  RValue emitters = call_.Call("audio_bus_get_emitters", {bus});
  ASSERT_EQ(GetRValueKind(&emitters), VALUE_ARRAY);
  ASSERT_EQ(emitters.pArray->length, 1);
  EXPECT_EQ(GetRValueKind(&emitters.pArray->items[0]), VALUE_REAL);
  EXPECT_EQ(emitters.pArray->items[0].val, emitter);
  // The array belongs to the caller and the variable is used again below, so it is freed before
  // the next call.
  FreeRValue(&emitters);
  Do("audio_bus_clear_emitters", {bus});
  emitters = call_.Call("audio_bus_get_emitters", {bus});
  EXPECT_EQ(emitters.pArray->length, 0);
  FreeRValue(&emitters);
  QVObjectBase* init = NewStruct();
  QVObjectBase::AddReal(init, "mix", 0.5);
  // The struct sets the starting values, and its "mix" of 0.5 ends up in slot 3 of the effect. The
  // extra 99 is ignored without an error.
  RValue effect = call_.Call("audio_effect_create", {Real(5), test::ObjectValue(init), Real(99)});
  ASSERT_EQ(GetRValueKind(&effect), VALUE_OBJECT);
  EXPECT_STREQ(effect.pObj->m_class, "Reverb1Effect");
  EXPECT_EQ(static_cast<AudioEffectStruct*>(effect.pObj)->values[3], 0.5);
  RValue none = call_.Call("audio_effect_create", {});
  EXPECT_EQ(GetRValueKind(&none), VALUE_UNDEFINED);
  EXPECT_EQ(call_.TakeErrors(), "audio_effect_create requires at least 1 argument");
  // An unknown effect type also answers undefined, and the check at the end shows that it prints
  // nothing.
  RValue unknown = call_.Call("audio_effect_create", {Real(12)});
  EXPECT_EQ(GetRValueKind(&unknown), VALUE_UNDEFINED);
  GC_RemoveRoot(bus.pObj);
  EXPECT_EQ(console_.All(), "");
}

TEST_F(SoundBuiltins, SwitchesAndDecibelConversions) {
  // 20 * log10(0.5) is about -6.0206; the tolerance allows for the rounded figure.
  EXPECT_NEAR(call_.Number("lin_to_db", {Real(0.5)}), -6.0206, 0.0001);
  EXPECT_EQ(call_.Number("db_to_lin", {Real(0)}), 1.0);
  // Two bits are set, one high and one low, so that clearing just one of them would be caught.
  g_DebugOverlayMask = 0x40000002;
  Do("audio_debug", {Real(0)});
  EXPECT_EQ(g_DebugOverlayMask, 0u) << "the whole word, the -debug bits included";
  Do("audio_throw_on_error", {Real(0)});
  EXPECT_FALSE(g_AudioThrowOnError);
  // With throwing off, the formatted text is printed with "Error: " in front and no script error
  // is left behind.
  Audio_ReportError("late %d\n", 1);
  EXPECT_EQ(console_.All(), "Error: late 1\n");
  EXPECT_EQ(call_.TakeErrors(), "");
  g_NoAudio = true;
  // With audio on, an input of 1 would give 0 dB. With audio off both conversions answer silence:
  // minus infinity in decibels and 0 as a linear gain.
  EXPECT_EQ(call_.Number("lin_to_db", {Real(1)}), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(call_.Number("db_to_lin", {Real(0)}), 0.0);
}

TEST_F(SoundBuiltins, RunTimeSoundsAnswerTheirFailureValuesInTheirOwnKinds) {
  // Failures of the audio layer are now printed, not raised, so the error text read below is that
  // of the failed argument conversion.
  g_AudioThrowOnError = false;
  // No buffer 77 exists here. The answer is still a sound reference, with index -1, so a script
  // gets the same kind on success and failure.
  RValue sound = call_.Call("audio_create_buffer_sound", {Real(77), Real(4), Real(44100), Real(0), Real(10), Real(0)});
  ASSERT_EQ(GetRValueKind(&sound), VALUE_REF);
  EXPECT_EQ(RefTypeOf(&sound), RefKind::Sound);
  EXPECT_EQ(RefIndexOf(&sound), -1);
  RValue destroyed = call_.Call("audio_destroy_stream", {Real(0)});
  EXPECT_EQ(GetRValueKind(&destroyed), VALUE_REAL);
  EXPECT_EQ(destroyed.val, -1.0);
  RValue debug = call_.Call("audio_sync_group_debug", {Real(0)});
  EXPECT_EQ(GetRValueKind(&debug), VALUE_UNDEFINED);
  call_.Call("audio_play_in_sync_group", {Real(0), test::Ref(RefKind::Sprite, 0), Real(0), Real(0)});
  EXPECT_NE(call_.TakeErrors().find("incorrect type"), std::string::npos);
  // The failures above printed their own text, which has to go before the silence of the last call
  // can be checked.
  console_.Clear();
  g_NoAudio = true;
  RValue assets = call_.Call("audio_group_get_assets", {Real(1)});
  ASSERT_EQ(GetRValueKind(&assets), VALUE_ARRAY);
  EXPECT_EQ(assets.pArray->length, 0);
  FreeRValue(&assets);
  EXPECT_EQ(console_.All(), "");
}

TEST_F(SoundBuiltins, ASyncGroupLoopsOnlyForAWholeNumberAboveZero) {
  struct Case {
    RValue looping;
    bool loops;
  };
  // The argument is cut to a whole number before it is compared with 0: 0.5 becomes 0 and does not
  // loop, 1.9 becomes 1 and does. Since -1 does not loop, the test is for above zero, not for
  // nonzero.
  const Case cases[] = {{Real(0.5), false}, {test::Bool(true), true}, {Real(2), true},
                        {Real(0), false},   {Real(-1), false},        {Real(1.9), true}};
  test::InstallBuiltinAudioTables();  // the engine's queues and decoding threads
  // The engine starts after the tables are installed, because its queues and threads come from
  // them.
  CreateAudioEngine();
  for (const Case& c : cases) {
    const double id = call_.Number("audio_create_sync_group", {c.looping});
    const SyncGroup* group = GetSyncGroupSlot(static_cast<uint32_t>(id));
    ASSERT_NE(group, nullptr) << c.looping.val;
    EXPECT_EQ(group->Loops(), c.loops) << c.looping.val;
    // Each group is destroyed before the next is made, so none is left when the engine shuts down.
    Do("audio_destroy_sync_group", {Real(id)});
  }
  DestroyAudioEngine();
  EXPECT_EQ(console_.All(), "");
}

TEST_F(SoundBuiltins, RecordingInALiveWallpaperReportsAndGoesOnButTheCountIsZero) {
  // The flag is global and is put back at the end, so that later tests do not run in wallpaper
  // mode.
  const uint8_t wallpaper = LiveWallpaperMode;
  LiveWallpaperMode = 1;
  g_NoAudio = true;
  for (const char* name : {"audio_start_recording", "audio_stop_recording", "audio_get_recorder_info"}) {
    RValue r = call_.Call(name, {Real(0)});
    EXPECT_EQ(call_.TakeErrors(), std::string("Error :: ") + name + " invalid in a Live Wallpaper\n");
    // A defined answer shows that the builtin ran on past its report instead of returning there.
    EXPECT_NE(GetRValueKind(&r), VALUE_UNDEFINED) << name << " still answers";
  }
  // The count builtin differs from the other three: it answers an int32 0 and raises nothing.
  RValue count = call_.Call("audio_get_recorder_count", {});
  EXPECT_EQ(GetRValueKind(&count), VALUE_INT32);
  EXPECT_EQ(count.v32, 0);
  EXPECT_EQ(call_.TakeErrors(), "");
  LiveWallpaperMode = wallpaper;
}

TEST_F(SoundBuiltins, TheGroupRegistersAllItsNamesInOrder) {
  int32_t first = -1, last = -1, id = -1;
  ASSERT_TRUE(Function_Find("audio_listener_position", &first));
  ASSERT_TRUE(Function_Find("db_to_lin", &last));
  // A difference of 116 means 117 names, both ends included, so adding, dropping or moving one of
  // the names between them has to be reflected here.
  EXPECT_EQ(last - first, 116);
  for (const char* name : {"audio_play_sound_ext", "audio_group_load", "audio_throw_on_error", "lin_to_db"})
    EXPECT_TRUE(Function_Find(name, &id)) << name;
}

}  // namespace
