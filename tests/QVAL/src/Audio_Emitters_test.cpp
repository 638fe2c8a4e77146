/*
 * Drives emitters and the listener through the public calls and checks what arrives at the voices
 * and their device sources. A test creates an emitter, plays a tone on it, and follows the voice
 * id to its source to read the values there. Pitch, gain, mask and falloff arrive at once, whereas
 * positions, the listener's pose and running fades wait for QVAL_Tick. Freed slots are handed out
 * again, so several tests check that nothing of the old emitter carries over. The global listener
 * mask outlives a test and is put back on teardown.
 */
#include "QVAL/src/Audio_Emitters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "QVAL/src/Audio_Listener.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"
#include "support/AudioLibraryFixture.h"

namespace {

class EmitterTest : public test::AudioVoiceFixture {
 protected:
  void TearDown() override {
    QVAL_ListenerSetGlobalMask(1);  // the mask lives for the process
    test::AudioVoiceFixture::TearDown();
  }
  int32_t Create() {
    int32_t e = -1;
    EXPECT_EQ(QVAL_EmitterCreate(&e), QVAL_OK);
    return e;
  }
  // A refused play still returns QVAL_OK and reports the refusal as voice -1. Starting from -2
  // tells that answer apart from a variable that was never written.
  int32_t PlayOn(int32_t sound, int32_t emitter) {
    SoundPlayDesc d = Plain(sound);
    d.kind = 2;
    d.emitterIndex = emitter;
    int32_t v = -2;
    EXPECT_EQ(QVAL_AudioPlay(&d, &v), QVAL_OK);
    return v;
  }
  // The public API speaks of voices; the device knows only sources. The id leads to the voice's
  // record, and the record to its source.
  uint32_t SourceOf(int32_t voice) { return Audio_NoiseSource(Audio_GetNoiseFromId(voice)); }
  float SourceFloat(uint32_t source, uint32_t param) {
    float v = -1.0f;
    qvalGetSourcef(source, param, &v);
    return v;
  }
  // The gain set on the source; a read answers the gain of the last pass.
  float TargetGain(uint32_t source) {
    ALCcontext* c = qvalcGetCurrentContext();
    // The source is looked up and read under the context's mutex, and the value is copied out
    // before the lock ends.
    std::lock_guard<HostMutex> hold(c->mutex);
    return ALFindSource(c, source)->targetGain;
  }
  std::vector<float> SourcePosition(uint32_t source) {
    ALCcontext* c = qvalcGetCurrentContext();
    std::lock_guard<HostMutex> hold(c->mutex);
    const ALsource* s = ALFindSource(c, source);
    return {s->position[0], s->position[1], s->position[2]};
  }
};

TEST_F(EmitterTest, AFreedSlotIsReusedFirstWithEveryDefaultAndTheGlobalMask) {
  EXPECT_EQ(Create(), 0);
  EXPECT_EQ(Create(), 1);
  EXPECT_EQ(Create(), 2);
  // Position, velocity, falloff, gain, pitch and mask are all moved off their defaults, so a field
  // the reuse forgot to reset would show below.
  ASSERT_EQ(QVAL_EmitterSetPosition(1, 5, 6, 7), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterSetVelocity(1, 1, 1, 1), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterSetFalloff(1, 3, 4, 5), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterSetGain(1, 0, 0.25f), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterSetPitch(1, 2.0f), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterSetListenerMask(1, 8), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterFree(1), QVAL_OK);
  // The mask changes after the slot was freed and before it is taken again: the new emitter must
  // have 6, neither its old 8 nor the initial 1.
  ASSERT_EQ(QVAL_ListenerSetGlobalMask(6), QVAL_OK);
  EXPECT_EQ(Create(), 1);

  // The starting values are ones that no getter should answer, so a call that wrote nothing would
  // be noticed.
  float position[3] = {-1, -1, -1}, velocity[3] = {-1, -1, -1}, gain = -1, pitch = -1;
  uint32_t mask = 0, bus = 99;
  ASSERT_EQ(QVAL_EmitterGetPosition(1, position), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterGetVelocity(1, velocity), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterGetGain(1, &gain), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterGetPitch(1, &pitch), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterGetListenerMask(1, &mask), QVAL_OK);
  ASSERT_EQ(QVAL_EmitterGetBus(1, &bus), QVAL_OK);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(position[i], 0.0f);
    EXPECT_EQ(velocity[i], 0.0f);
  }
  const AudioEmitter* e = Audio_GetEmitter(1);
  EXPECT_EQ(e->referenceDistance, 100.0f);
  EXPECT_EQ(e->maxDistance, 100000.0f);
  EXPECT_EQ(e->falloffFactor, 1.0f);
  EXPECT_EQ(gain, 1.0f);
  EXPECT_EQ(pitch, 1.0f);
  EXPECT_EQ(mask, 6u);
  EXPECT_EQ(bus, Audio_GetMixer()->GetMainBus()->handle);
  EXPECT_EQ(QVAL_EmitterSetBus(1, bus), QVAL_OK) << "the handle it answers is taken back";
  EXPECT_EQ(QVAL_EmitterSetBus(1, bus + 1), QVAL_ERROR_BAD_INDEX);
  EXPECT_EQ(Create(), 3) << "the other slots are taken";
}

TEST_F(EmitterTest, NoEmitterBehindAnIndexAnswersFalseAndRefusesToPlay) {
  const int32_t tone = AddTone("t");
  Create();
  Create();
  ASSERT_EQ(QVAL_EmitterFree(1), QVAL_OK);
  // The three ways to miss: below the range, past the two slots made, and a slot that was freed.
  for (int32_t index : {-1, 2, 1}) {
    bool exists = true;
    EXPECT_EQ(QVAL_EmitterExists(index, &exists), QVAL_OK) << index;
    EXPECT_FALSE(exists) << index;
    float gain = 0;
    EXPECT_EQ(QVAL_EmitterGetGain(index, &gain), QVAL_ERROR_BAD_INDEX) << index;
    EXPECT_STREQ(QVAL_GetLastErrorText(), "Index did not map to an existing audio emitter\n");
    // Clearing first ties the single log line to this play, not to one from an earlier round.
    test::AudioLog::Get().Clear();
    EXPECT_EQ(PlayOn(tone, index), -1) << index;
    EXPECT_EQ(test::AudioLog::Get().Count("Error: No emitter found for index " + std::to_string(index) + "\n"), 1u);
  }
  bool exists = false;
  EXPECT_EQ(QVAL_EmitterExists(0, &exists), QVAL_OK);
  EXPECT_TRUE(exists);

  // Only a request that carries a freed emitter itself meets the second check.
  SoundPlayRequest r;
  r.kind = 2;
  r.soundId = static_cast<uint32_t>(tone);
  r.asset = Audio_GetAssetFromId(tone);
  r.emitterIndex = 0;
  // The pointer is fetched while the emitter is still active and stays in the request across the
  // free. The play therefore passes the search by index and is refused for the inactive emitter.
  r.emitter = Audio_GetEmitter(0);
  ASSERT_EQ(QVAL_EmitterFree(0), QVAL_OK);
  test::AudioLog::Get().Clear();
  EXPECT_EQ(Audio_PlaySound(r), -1);
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Emitter 0 is inactive\n"), 1u);
}

TEST_F(EmitterTest, PitchGainAndMaskReachThePlayingVoicesAtOnce) {
  const int32_t tone = AddTone("t", 44100);
  const int32_t e = Create();
  const int32_t v = PlayOn(tone, e);
  ASSERT_GT(v, 0);
  const uint32_t s = SourceOf(v);

  // The emitter clamps -2 to 0, and the source then raises that to its own minimum of 1/256, so
  // the two reads differ on purpose.
  ASSERT_EQ(QVAL_EmitterSetPitch(e, -2.0f), QVAL_OK);
  float pitch = -1;
  ASSERT_EQ(QVAL_EmitterGetPitch(e, &pitch), QVAL_OK);
  EXPECT_EQ(pitch, 0.0f);
  EXPECT_EQ(SourceFloat(s, AL_PITCH), 0.00390625f) << "the clip's floor";

  ASSERT_EQ(QVAL_EmitterSetGain(e, 0, -1.0f), QVAL_OK);
  float gain = -1;
  ASSERT_EQ(QVAL_EmitterGetGain(e, &gain), QVAL_OK);
  EXPECT_EQ(gain, 0.0f);
  EXPECT_EQ(TargetGain(s), 0.0f) << "no tick needed";

  ASSERT_EQ(QVAL_EmitterSetListenerMask(e, 4), QVAL_OK);
  uint32_t mask = 0;
  ASSERT_EQ(QVAL_AudioGetListenerMask(v, &mask), QVAL_OK);
  EXPECT_EQ(mask, 4u);
  {
    ALCcontext* c = qvalcGetCurrentContext();
    // The lock ends with the inner block, before the library is called again below.
    std::lock_guard<HostMutex> hold(c->mutex);
    EXPECT_EQ(ALFindSource(c, s)->listenerMask, 4u);
  }

  ASSERT_EQ(QVAL_EmitterSetFalloff(e, 10, 20, 3), QVAL_OK);
  EXPECT_EQ(SourceFloat(s, AL_REFERENCE_DISTANCE), 10.0f);
  EXPECT_EQ(SourceFloat(s, AL_MAX_DISTANCE), 20.0f);
  EXPECT_EQ(SourceFloat(s, AL_ROLLOFF_FACTOR), 3.0f);
}

TEST_F(EmitterTest, AGainFadeGoesOnThroughTheTicks) {
  const int32_t v = PlayOn(AddTone("t", 44100), Create());
  const uint32_t s = SourceOf(v);
  ASSERT_EQ(QVAL_EmitterSetGain(0, 100, 0.0f), QVAL_OK);
  // Setting a fade moves nothing yet. The ticks work out the gain from the time passed: 50 of 100
  // ms gives 0.5, and 110 ms is past the end, so the gain lands exactly on 0 and the fade leaves
  // the list.
  EXPECT_EQ(TargetGain(s), 1.0f);
  AdvanceMs(50);
  QVAL_Tick();
  EXPECT_NEAR(TargetGain(s), 0.5f, 1e-4);
  AdvanceMs(60);
  QVAL_Tick();
  EXPECT_EQ(TargetGain(s), 0.0f);
  EXPECT_EQ(Audio_FadeCount(), 0u);
}

TEST_F(EmitterTest, ANewPositionMovesTheVoicesAtTheNextTick) {
  const int32_t e = Create();
  ASSERT_EQ(QVAL_EmitterSetPosition(e, 1, 2, 3), QVAL_OK);
  const int32_t v = PlayOn(AddTone("t", 44100), e);
  const uint32_t s = SourceOf(v);
  EXPECT_EQ(SourcePosition(s), (std::vector<float>{1, 2, 3})) << "a play starts at the emitter";
  ASSERT_EQ(QVAL_EmitterSetPosition(e, 40, 50, 60), QVAL_OK);
  // The setter only stores the position; the voice keeps the old one until the tick carries it
  // over.
  EXPECT_EQ(SourcePosition(s), (std::vector<float>{1, 2, 3}));
  QVAL_Tick();
  EXPECT_EQ(SourcePosition(s), (std::vector<float>{40, 50, 60}));
}

TEST_F(EmitterTest, FreeingAnEmitterFadesOutItsVoicesAndLeavesOthersAlone) {
  const int32_t tone = AddTone("t", 44100);
  const int32_t e = Create();
  const int32_t other = Create();
  const int32_t a = PlayOn(tone, e);
  const int32_t b = PlayOn(tone, e);
  const int32_t c = PlayOn(tone, other);
  Pass(64);  // the sources are heard, so the stop fades
  // The records are fetched before the free, so the flags of exactly these two voices can be
  // followed through it.
  SoundNoise* va = Audio_FindVoice(a);
  SoundNoise* vb = Audio_FindVoice(b);
  ASSERT_EQ(QVAL_EmitterFree(e), QVAL_OK);
  EXPECT_TRUE(va->active && va->finishing);
  EXPECT_TRUE(vb->active && vb->finishing);
  EXPECT_EQ(Audio_GetNoiseFromId(c)->finishing, 0);
  // A reuse of the slot does not take the fading voices with it.
  EXPECT_EQ(Create(), e);
  // The new emitter in the same slot moves to 9. The old voices are still fading, and a link by
  // slot number alone would drag them along.
  ASSERT_EQ(QVAL_EmitterSetPosition(e, 9, 9, 9), QVAL_OK);
  QVAL_Tick();
  EXPECT_NE(SourcePosition(Audio_NoiseSource(va))[0], 9.0f);
}

TEST_F(EmitterTest, ListenerGainInfoAndPoseWithAndWithoutTheListener) {
  float gain = -1;
  ASSERT_EQ(QVAL_ListenerSetGain(0, -1.0f), QVAL_OK);
  ASSERT_EQ(QVAL_ListenerGetGain(0, &gain), QVAL_OK);
  EXPECT_EQ(gain, 0.0f);
  EXPECT_EQ(context_->listenerGain, 0.0f) << "the device has it at once";

  QVAL_ListenerInfo info{};
  EXPECT_EQ(QVAL_ListenerGetInfo(1, &info), QVAL_ERROR_BAD_INDEX);
  ASSERT_EQ(QVAL_ListenerGetInfo(0, &info), QVAL_OK);
  EXPECT_STREQ(info.name, "default");
  EXPECT_EQ(info.mask, 1u);
  int32_t count = 0;
  ASSERT_EQ(QVAL_ListenerGetCount(&count), QVAL_OK);
  EXPECT_EQ(count, 1);

  ASSERT_EQ(QVAL_ListenerSetPosition(0, 3, 4, 5), QVAL_OK);
  ASSERT_EQ(QVAL_ListenerSetOrientation(0, 0, 0, 2, 0, 3, 0), QVAL_OK);
  float data[12] = {};
  ASSERT_EQ(QVAL_ListenerGetData(0, data), QVAL_OK);
  // The twelve values are position, velocity, forward and up, three each. The vectors (0, 0, 2)
  // and (0, 3, 0) are longer than 1 and come back unchanged.
  EXPECT_EQ(std::vector<float>(data, data + 12), (std::vector<float>{3, 4, 5, 0, 0, 0, 0, 0, 2, 0, 3, 0}))
      << "kept as given, not normalised";
  EXPECT_EQ(context_->listenerPosition[0], 0.0f) << "the pose waits for the tick";
  QVAL_Tick();
  EXPECT_EQ(context_->listenerPosition[0], 3.0f);
  EXPECT_EQ(context_->listenerAt[2], 2.0f);
  EXPECT_EQ(context_->listenerUp[1], 3.0f);

  Audio_DestroyListener();
  EXPECT_EQ(QVAL_ListenerGetGain(0, &gain), QVAL_ERROR_NOT_INITIALISED);
  // Index 1 does not exist either, but the missing listener is reported first.
  EXPECT_EQ(QVAL_ListenerSetPosition(1, 0, 0, 0), QVAL_ERROR_NOT_INITIALISED) << "before the index";
  EXPECT_EQ(QVAL_ListenerGetInfo(0, &info), QVAL_OK) << "needs no listener";
  // The listener is made again so that the fixture's teardown finds the state it set up.
  Audio_CreateListener();
}

TEST_F(EmitterTest, TheGlobalMaskIsTakenOnlyByEmittersMadeAfterIt) {
  // An emitter copies the global mask when it is created, so this one keeps 1 after the change to
  // 2.
  const int32_t before = Create();
  ASSERT_EQ(QVAL_ListenerSetGlobalMask(2), QVAL_OK);
  uint32_t mask = 0;
  ASSERT_EQ(QVAL_ListenerGetGlobalMask(&mask), QVAL_OK);
  EXPECT_EQ(mask, 2u);
  ASSERT_EQ(QVAL_EmitterGetListenerMask(before, &mask), QVAL_OK);
  EXPECT_EQ(mask, 1u);
  ASSERT_EQ(QVAL_EmitterGetListenerMask(Create(), &mask), QVAL_OK);
  EXPECT_EQ(mask, 2u);
}

TEST_F(EmitterTest, AVoiceIsMixedOnlyWhenItsMaskSharesABitWithTheDevice) {
  const int32_t tone = AddTone("t", 44100);
  struct Case {
    uint32_t mask;
    bool heard;
  };
  // The device listens with mask 1: 2 & 1 is 0 and stays silent, while 3 & 1 and 1 & 1 share a bit
  // and are heard.
  for (const Case& c : {Case{2, false}, Case{3, true}, Case{1, true}}) {
    SoundPlayDesc d = Plain(tone);
    d.listenerMask = c.mask;
    int32_t v = -1;
    ASSERT_EQ(QVAL_AudioPlay(&d, &v), QVAL_OK);
    float peak = 0;
    for (float x : Pass(256)) peak = std::max(peak, std::fabs(x));
    EXPECT_EQ(peak > 0.0f, c.heard) << c.mask;
    // Each voice is stopped before the next case, so its sound cannot count towards the next peak.
    QVAL_AudioStopAll(true);
  }
}

}  // namespace
