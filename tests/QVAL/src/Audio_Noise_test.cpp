/*
 * Plays sounds through the public calls and checks the voices and sources behind them: ids,
 * stealing, stops, positions, pitch, fades, events, the debug calls and emitters. Two clocks drive
 * the tests. Pass mixes a number of device frames and so moves the sources, while AdvanceMs moves
 * the time that fades read; neither shows in fade values or natural end events until QVAL_Tick
 * runs. The device runs at 44100 Hz and the tones at 22050 Hz, so a tone of 100 frames lasts 200
 * mixed frames.
 */
#include "QVAL/src/Audio_Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"
#include "support/AudioLibraryFixture.h"

namespace {

class VoiceTest : public test::AudioVoiceFixture {
 protected:
  // The slot is a position in the pool, not a voice id; a slot keeps its place when another voice
  // takes it over. at() throws if the pool is smaller than the test expects.
  SoundNoise* Voice(size_t slot) { return g_AudioTables.voices.at(slot); }
  uint32_t SourceOf(int32_t voiceId) { return Audio_NoiseSource(Audio_GetNoiseFromId(voiceId)); }
  float SourceFloat(uint32_t source, uint32_t param) {
    float v = 0.0f;
    qvalGetSourcef(source, param, &v);
    return v;
  }
  // Works for voices that are gone too, since the query answers OK and false for an unknown voice
  // id.
  bool Playing(int32_t id) {
    bool b = false;
    EXPECT_EQ(QVAL_AudioIsPlaying(id, &b), QVAL_OK);
    return b;
  }
  // Drains the events, so a second call straight after returns an empty list.
  std::vector<QVAL_EndOfPlaybackEvent> Events() {
    std::vector<QVAL_EndOfPlaybackEvent> out;
    QVAL_EndOfPlaybackEvent e{};
    while (QVAL_AudioGetEndOfPlaybackEvent(&e) == QVAL_OK) out.push_back(e);
    return out;
  }
};

TEST_F(VoiceTest, TheFirstVoiceOfTheLibraryIs400001AndIdsKeepIncreasingAcrossVoiceCounts) {
  // The threadsafe style starts the test binary anew and runs just this test in the child, where
  // the id counter is still at its start. A plain fork would inherit the ids that earlier tests
  // took.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process, so no earlier test has taken an id.
  EXPECT_EXIT(
      {
        const int32_t first = Play(AddTone("t"));
        _exit(first == 400001 ? 0 : 1);  // no exit-time leak check in the child
      },
      ::testing::ExitedWithCode(0), "");
  const int32_t tone = AddTone("t");
  const int32_t a = Play(tone);
  const int32_t b = Play(tone);
  EXPECT_EQ(b, a + 1);
  // Rebuilding the pool drops its voices but leaves the id counter alone, so an old id can't come
  // to name a new voice.
  EXPECT_EQ(QVAL_EngineSetNumVoices(16), QVAL_OK);
  EXPECT_EQ(Play(tone), b + 1);
}

TEST_F(VoiceTest, AFullPoolStealsOnlyForAHigherPriorityAndTheFirstOfTheLowest) {
  const int32_t tone = AddTone("t");
  std::vector<int32_t> ids;
  // Fills all 128 slots at one priority, so any later play has to steal or fail.
  for (int i = 0; i < 128; ++i) ids.push_back(Play(tone, 5.0));
  ASSERT_EQ(g_AudioTables.voices.size(), 128u);
  // An equal priority is not enough to steal: 5 against 5 is refused, 6 against 5 succeeds.
  EXPECT_EQ(Play(tone, 5.0), -1);
  const int32_t stolen = Play(tone, 6.0);
  EXPECT_GT(stolen, ids.back());
  // All voices tie at 5, and the tie goes to the lowest slot.
  EXPECT_EQ(Voice(0)->voiceId, static_cast<uint32_t>(stolen));
  EXPECT_FALSE(Playing(ids[0]));
  EXPECT_TRUE(Playing(ids[1]));
  // The comma runs the tick first; the stolen voice's event is not collected before it.
  const auto events = (QVAL_Tick(), Events());
  ASSERT_EQ(events.size(), 1u) << "the stolen voice was stopped";
  EXPECT_EQ(events[0].voiceId, static_cast<uint32_t>(ids[0]));
  EXPECT_EQ(events[0].wasStopped, 1);
}

TEST_F(VoiceTest, ADecodedVoiceIsStolenOnlyForADecodedSound) {
  // Two slots are enough: one for the decoded voice, one for a plain one.
  ASSERT_EQ(QVAL_EngineSetNumVoices(2), QVAL_OK);
  const int32_t tone = AddTone("t");
  test::WavFile w;
  w.pcm = test::ConstantPcm16(100, 100);
  const int32_t compressed = AddSound("c", w.Bytes(), 102, 1.0f);
  const int32_t decodedVoice = Play(compressed, 0.0);
  ASSERT_GT(decodedVoice, 0);
  EXPECT_TRUE(Voice(0)->decoded);
  // Takes slot 1 at priority 3, which leaves the pool full with priorities 0 and 3.
  Play(tone, 3.0);
  // Slot 0 has the lower priority, but it is decoded and this tone is not, so slot 1 is replaced.
  const int32_t plain = Play(tone, 9.0);
  EXPECT_EQ(Voice(1)->voiceId, static_cast<uint32_t>(plain)) << "the decoded voice of priority 0 was passed over";
  EXPECT_EQ(Voice(0)->voiceId, static_cast<uint32_t>(decodedVoice));
  // The two tones took the ids +1 and +2. Now slot 0 at priority 0 can be stolen, as the new sound
  // is decoded as well.
  EXPECT_EQ(Play(compressed, 9.0), decodedVoice + 3);
  EXPECT_EQ(Voice(0)->voiceId, static_cast<uint32_t>(decodedVoice + 3));
}

TEST_F(VoiceTest, AFadingStopHidesTheVoiceWhileItIsStillHeard) {
  // 44100 frames are 2 s of sound, so the voice can't end on its own during the test.
  const int32_t v = Play(AddTone("t", 44100));
  Pass(256);
  // Read before the stop: afterwards the id no longer leads to the voice, though its source goes
  // on mixing the fade.
  const uint32_t source = SourceOf(v);
  EXPECT_EQ(QVAL_AudioStop(v), QVAL_OK);
  EXPECT_FALSE(Playing(v));
  EXPECT_EQ(QVAL_AudioPause(v), QVAL_ERROR_BAD_INSTANCE);
  EXPECT_EQ(State(source), static_cast<int>(AL_STOPPING));
  const std::vector<float> out = Pass(64);
  EXPECT_GT(std::fabs(out[0]), 0.0f) << "the fade is heard";
  EXPECT_TRUE(Voice(0)->finishing);
  // The lowest finite float, so no finite priority ranks below a voice that is fading out.
  EXPECT_FLOAT_EQ(Voice(0)->priority, -3.4028235e38f);
}

TEST_F(VoiceTest, UnknownVoiceIdsAndPausedVoices) {
  // Stopping an unknown voice counts as done, and asking whether it plays gives false; pause,
  // resume and the paused query report an error instead.
  EXPECT_EQ(QVAL_AudioStop(400777), QVAL_OK);
  EXPECT_EQ(QVAL_AudioPause(400777), QVAL_ERROR_BAD_INSTANCE);
  EXPECT_EQ(QVAL_AudioResume(400777), QVAL_ERROR_BAD_INSTANCE);
  // Starts as true so that the false below must have been written by the call.
  bool b = true;
  EXPECT_EQ(QVAL_AudioIsPlaying(400777, &b), QVAL_OK);
  EXPECT_FALSE(b);
  EXPECT_EQ(QVAL_AudioIsPaused(400777, &b), QVAL_ERROR_BAD_INSTANCE);
  const int32_t tone = AddTone("t", 44100);
  const int32_t v = Play(tone);
  Pass(64);
  EXPECT_EQ(QVAL_AudioPause(v), QVAL_OK);
  bool paused = false;
  EXPECT_EQ(QVAL_AudioIsPaused(v, &paused), QVAL_OK);
  EXPECT_TRUE(paused);
  // Paused still counts as playing; only the paused query tells the two apart.
  EXPECT_TRUE(Playing(v));
  EXPECT_TRUE(Playing(tone)) << "a sound plays while a voice of it does";
  EXPECT_EQ(QVAL_AudioResume(v), QVAL_OK);
  EXPECT_EQ(QVAL_AudioIsPaused(tone, &paused), QVAL_OK);
  EXPECT_FALSE(paused);
}

TEST_F(VoiceTest, PlaybackPositionsOfSoundsAndStartingVoices) {
  const int32_t tone = AddTone("t", 22050);  // 1 s
  // A duration of -1 stands for an unknown length, and then even position 0 is refused.
  const int32_t unknown = AddSound("u", test::WavFile{}.Bytes(), 0, -1.0f);
  // The cases run in order and share the tone's state. -2 is raised to 0, 0.5 is stored, and 1.0
  // is refused because it equals the duration, which leaves 0.5 in place.
  struct Case {
    int32_t id;
    float seconds;
    int32_t result;
    float stored;
  } cases[] = {{tone, -2.0f, QVAL_OK, 0.0f},
               {tone, 0.5f, QVAL_OK, 0.5f},
               {tone, 1.0f, QVAL_ERROR_BAD_VALUE, 0.5f},
               {unknown, 0.0f, QVAL_ERROR_BAD_VALUE, 0.0f},
               {200000, 0.0f, QVAL_ERROR_BAD_INDEX, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(QVAL_AudioSetPlaybackPosition(c.id, c.seconds), c.result) << c.id << " " << c.seconds;
    float at = -1.0f;
    // The queue id in the last case has no position to read back.
    if (c.id < QVAL_QUEUE_BASE) {
      EXPECT_EQ(QVAL_AudioGetPlaybackPosition(c.id, &at), QVAL_OK);
      EXPECT_FLOAT_EQ(at, c.stored) << c.id << " " << c.seconds;
    }
  }
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Audio queues do not support seek operations\n");
  // Repeated because the queue case has since replaced the error text; the stored 0.5 survives
  // this refusal too.
  EXPECT_EQ(QVAL_AudioSetPlaybackPosition(tone, 1.0f), QVAL_ERROR_BAD_VALUE);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Audio playback position cannot be greater than its duration\n");
  SoundPlayDesc d = Plain(tone);
  // Differs from the sound's stored 0.5, so the position read below shows which of the two won.
  d.startOffset = 0.25;
  int32_t v = -1;
  ASSERT_EQ(QVAL_AudioPlay(&d, &v), QVAL_OK);
  // Nothing has been mixed since the play, so the source has no progress of its own to report yet.
  ASSERT_EQ(State(SourceOf(v)), static_cast<int>(AL_STARTING));
  float at = 0.0f;
  EXPECT_EQ(QVAL_AudioGetPlaybackPosition(v, &at), QVAL_OK);
  EXPECT_FLOAT_EQ(at, 0.25f) << "a starting voice reports its start offset";
  const int32_t w = Play(tone);
  EXPECT_EQ(QVAL_AudioGetPlaybackPosition(w, &at), QVAL_OK);
  EXPECT_FLOAT_EQ(at, 0.5f) << "without an offset, the sound's start position";
}

TEST_F(VoiceTest, PitchIsClippedForTheSourceByTheKindOfVoice) {
  test::WavFile w;
  w.pcm = test::ConstantPcm16(100, 100);
  const int32_t plain = AddTone("t");
  const int32_t compressed = AddSound("c", w.Bytes(), 102, 1.0f);
  // A plain voice is clipped to the range 1/256 (0.00390625) to 256, a decoded one to 4 at the
  // top. The extra note belongs to the decoded case alone, hence notes is 1 there and 0 elsewhere.
  struct Case {
    int32_t sound;
    double pitch;
    float applied;
    size_t notes;
  } cases[] = {{plain, 300.0, 256.0f, 0}, {compressed, 300.0, 4.0f, 1}, {plain, 0.0, 0.00390625f, 0}};
  for (const Case& c : cases) {
    // The pitch reaches the source when the voice is configured.
    test::AudioLog::Get().Clear();
    SoundPlayDesc d = Plain(c.sound);
    d.pitch = c.pitch;
    int32_t v = -1;
    ASSERT_EQ(QVAL_AudioPlay(&d, &v), QVAL_OK);
    ASSERT_GT(v, 0);
    char warning[64];
    // Built with %f so that it matches the logged digits: 0.00390625 prints as 0.003906.
    snprintf(warning, sizeof warning, "Warning: Source pitch was clipped to %f\n", static_cast<double>(c.applied));
    EXPECT_FLOAT_EQ(SourceFloat(SourceOf(v), AL_PITCH), c.applied) << c.pitch;
    // Starting a voice is allowed to set the pitch more than once, so one warning or more will do;
    // a single setter call below must log exactly one.
    EXPECT_GE(test::AudioLog::Get().Count(warning), 1u) << c.pitch;
    // The setters clip in the same way.
    test::AudioLog::Get().Clear();
    EXPECT_EQ(QVAL_AudioSetPitch(v, static_cast<float>(c.pitch)), QVAL_OK);
    EXPECT_FLOAT_EQ(SourceFloat(SourceOf(v), AL_PITCH), c.applied) << c.pitch;
    EXPECT_EQ(test::AudioLog::Get().Count(warning), 1u) << c.pitch;
    EXPECT_EQ(
        test::AudioLog::Get().Count("Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n"),
        c.notes)
        << c.pitch;
  }
}

TEST_F(VoiceTest, ASoundOfAnUnloadedGroupDoesNotPlay) {
  test::WavFile w;
  w.pcm = test::ConstantPcm16(100, 100);
  // The last argument is the audio group, the 3 in the error text below.
  const int32_t s = AddSound("snd_far", w.Bytes(), 0, 1.0f, 3);
  test::AudioLog::Get().Clear();
  EXPECT_EQ(Play(s), -1);
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Audio group for snd_far (3) is not loaded\n"), 1u);
  EXPECT_EQ(Play(77), -1) << "nor a sound that does not exist";
}

TEST_F(VoiceTest, FadesAdvanceWithTheTickAndLeaveTheListAtTheirEnd) {
  const int32_t v = Play(AddTone("t", 44100));
  float g = 0.0f;
  // A fade from 1 to 0 over 1000 ms: after 250 ms the value is 0.75, once a tick has applied it.
  EXPECT_EQ(QVAL_AudioSetGain(v, 0.0f, 1000), QVAL_OK);
  EXPECT_EQ(Audio_FadeCount(), 1u);
  AdvanceMs(250);
  EXPECT_EQ(QVAL_AudioGetGain(v, &g), QVAL_OK);
  EXPECT_FLOAT_EQ(g, 1.0f) << "only a tick moves the value";
  QVAL_Tick();
  EXPECT_EQ(QVAL_AudioGetGain(v, &g), QVAL_OK);
  EXPECT_FLOAT_EQ(g, 0.75f);
  EXPECT_FLOAT_EQ(Record(SourceOf(v))->targetGain, 0.75f) << "the tick sets the source's gain";
  // A new fade starts from the last tick's value, and the ramp is listed once.
  EXPECT_EQ(QVAL_AudioSetGain(v, 1.0f, 100), QVAL_OK);
  EXPECT_EQ(Audio_FadeCount(), 1u);
  // Half of the new fade from 0.75 to 1.0, which gives 0.75 + 0.25 / 2 = 0.875.
  AdvanceMs(50);
  QVAL_Tick();
  EXPECT_EQ(QVAL_AudioGetGain(v, &g), QVAL_OK);
  EXPECT_FLOAT_EQ(g, 0.875f);
  // Time 0 cancels the fade.
  EXPECT_EQ(QVAL_AudioSetGain(v, 0.3f, 0), QVAL_OK);
  EXPECT_EQ(Audio_FadeCount(), 0u);
  EXPECT_EQ(QVAL_AudioGetGain(v, &g), QVAL_OK);
  EXPECT_FLOAT_EQ(g, 0.3f);
  // Past its end a fade takes its target and leaves the list.
  EXPECT_EQ(QVAL_AudioSetGain(v, 0.0f, 1000), QVAL_OK);
  // Half as long again as the fade: unclamped, the line from 0.3 to 0 would reach 0.3 * (1 - 1.5)
  // = -0.15.
  AdvanceMs(1500);
  QVAL_Tick();
  EXPECT_EQ(QVAL_AudioGetGain(v, &g), QVAL_OK);
  EXPECT_FLOAT_EQ(g, 0.0f);
  EXPECT_EQ(Audio_FadeCount(), 0u);
  EXPECT_EQ(QVAL_AudioSetGain(v, -4.0f, 0), QVAL_OK);
  EXPECT_EQ(QVAL_AudioGetGain(v, &g), QVAL_OK);
  EXPECT_FLOAT_EQ(g, 0.0f) << "a negative gain is 0";
}

TEST_F(VoiceTest, SuspensionHoldsFadesAndTheFirstTickAfterReadsTheClock) {
  const int32_t tone = AddTone("t", 44100);
  EXPECT_EQ(QVAL_AudioSetGain(tone, 0.0f, 1000), QVAL_OK);
  float g = 0.0f;
  QVAL_Suspend();
  AdvanceMs(500);
  // A tick during suspension leaves the fade where it was, although 500 ms have gone by.
  QVAL_Tick();
  EXPECT_EQ(QVAL_AudioGetGain(tone, &g), QVAL_OK);
  EXPECT_FLOAT_EQ(g, 1.0f);
  AdvanceMs(1000);
  QVAL_Unsuspend();
  // The clock is now 1500 ms past the start of the 1000 ms fade, so this one tick completes it.
  // Suspended time counts towards a fade; it is just applied late.
  QVAL_Tick();
  EXPECT_EQ(QVAL_AudioGetGain(tone, &g), QVAL_OK);
  EXPECT_FLOAT_EQ(g, 0.0f);
  EXPECT_EQ(QVAL_AudioSetPitch(tone, 0.0f), QVAL_OK);
  float p = 0.0f;
  EXPECT_EQ(QVAL_AudioGetPitch(tone, &p), QVAL_OK);
  // A pitch of 0 is raised to the smallest normal float. The comparison is exact because
  // EXPECT_FLOAT_EQ also accepts neighbouring values.
  EXPECT_EQ(p, 1.1754944e-38f);
  // An unknown id gives a different error on each side of the voice base: bad index below it, bad
  // instance above it.
  EXPECT_EQ(QVAL_AudioSetGain(77, 1.0f, 0), QVAL_ERROR_BAD_INDEX);
  EXPECT_EQ(QVAL_AudioSetPitch(400999, 1.0f), QVAL_ERROR_BAD_INSTANCE);
}

TEST_F(VoiceTest, EndEventsComeOnceEachInCompletionOrder) {
  // The sevens are marks that show whether a call without an event wrote to the struct.
  QVAL_EndOfPlaybackEvent e{7, 7, 7};
  EXPECT_EQ(QVAL_AudioGetEndOfPlaybackEvent(&e), QVAL_NO_EVENT);
  EXPECT_EQ(e.voiceId, 7u) << "nothing is written";
  const int32_t shorter = AddTone("short", 100);
  const int32_t longer = AddTone("long", 300);
  // Played first, so it takes the earlier slot but ends last; events in slot order would come out
  // the other way round.
  const int32_t b = Play(longer);
  const int32_t a = Play(shorter);
  // The short tone needs 200 mixed frames and ends here; the long one needs 600 and ends in the
  // next pass.
  Pass(256);  // the shorter ends, on the later source
  Pass(1024);
  EXPECT_TRUE(Events().empty()) << "events become ready at the tick";
  QVAL_Tick();
  const auto ended = Events();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].voiceId, static_cast<uint32_t>(a));
  EXPECT_EQ(ended[0].soundId, static_cast<uint32_t>(shorter));
  EXPECT_EQ(ended[0].wasStopped, 0);
  EXPECT_EQ(ended[1].voiceId, static_cast<uint32_t>(b));
  EXPECT_FALSE(Voice(0)->active) << "the tick reclaims voices that stopped on their own";
  EXPECT_FALSE(Voice(1)->active);
  const int32_t c = Play(AddTone("t", 44100));
  Pass(64);
  EXPECT_EQ(QVAL_AudioStop(c), QVAL_OK);
  // The second stop finds the voice already hidden, so it succeeds without making another event.
  EXPECT_EQ(QVAL_AudioStop(c), QVAL_OK);
  // 4096 frames let the fade-out finish before the tick, yet are far fewer than the 88200 the tone
  // needs, so the end can only come from the stop.
  for (int i = 0; i < 8; ++i) Pass(512);
  QVAL_Tick();
  const auto stopped = Events();
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].voiceId, static_cast<uint32_t>(c));
  EXPECT_EQ(stopped[0].wasStopped, 1);
}

TEST_F(VoiceTest, TheVoiceCountRebuildsThePoolAndFlushesEveryPlay) {
  const int32_t tone = AddTone("t", 44100);
  const int32_t v = Play(tone);
  // Setting the current count returns without a rebuild, which would have stopped the voice.
  EXPECT_EQ(QVAL_EngineSetNumVoices(128), QVAL_OK);
  EXPECT_TRUE(Playing(v)) << "the current count changes nothing";
  // A negative count is taken as 0 and leaves an empty pool, in which no play finds a voice.
  EXPECT_EQ(QVAL_EngineSetNumVoices(-5), QVAL_OK);
  EXPECT_FALSE(Playing(v));
  EXPECT_TRUE(g_AudioTables.voices.empty());
  EXPECT_EQ(Play(tone), -1);
  // No tick is needed here: the flush itself makes the event ready.
  EXPECT_EQ(Events().size(), 1u) << "the flush makes one stopped event";
  EXPECT_EQ(QVAL_EngineSetNumVoices(1), QVAL_OK);
  EXPECT_GT(Play(tone), 0);
}

TEST_F(VoiceTest, FalloffModelsDecibelsAndTheDebugStates) {
  EXPECT_EQ(QVAL_EngineSetFalloffModel(3), QVAL_OK);
  EXPECT_EQ(context_->distanceModel, AL_LINEAR_DISTANCE);
  EXPECT_EQ(QVAL_EngineSetFalloffModel(9), QVAL_ERROR_BAD_VALUE);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Value does not map to an audio falloff model\n");
  // A refused value leaves the previous model in force, both in the context and in the library's
  // own copy.
  EXPECT_EQ(context_->distanceModel, AL_LINEAR_DISTANCE);
  EXPECT_EQ(Audio_GetDistanceModel(), AL_LINEAR_DISTANCE);
  EXPECT_EQ(QVAL_EngineSetFalloffModel(0), QVAL_OK);
  struct Db {
    // These are amplitude ratios, 10^(db / 20), so 20 dB is a factor of 10 rather than 100.
    double db, linear;
  } levels[] = {{0.0, 1.0}, {-20.0, 0.1}, {20.0, 10.0}};
  for (const Db& c : levels) {
    double out = 0.0;
    EXPECT_EQ(QVAL_DbToLin(c.db, &out), QVAL_OK);
    EXPECT_NEAR(out, c.linear, 1e-12);
    EXPECT_EQ(QVAL_LinToDb(c.linear, &out), QVAL_OK);
    EXPECT_NEAR(out, c.db, 1e-12);
  }
  EXPECT_EQ(QVAL_DbToLin(0.0, nullptr), QVAL_ERROR_INVALID_ARGUMENT);
  uint32_t count = 0;
  ASSERT_EQ(QVAL_EngineGetDebugInfoCount(&count), QVAL_OK);
  ASSERT_EQ(count, 128u);
  // 0x4444 is not a known state, so its entry keeps the 77 written into the array beforehand.
  const uint32_t states[] = {AL_INITIAL, AL_STARTING, AL_PLAYING, AL_PAUSED, AL_STOPPING, AL_STOPPED, 0x4444};
  const uint32_t codes[] = {0, 1, 2, 3, 4, 5, 77};
  // The states are set straight on the source records; no block is mixed until they are put back,
  // so the mixer never acts on them.
  for (size_t i = 0; i < 7; ++i) Record(g_AudioTables.sourceNames[i])->state = states[i];
  std::vector<QVAL_DebugInfo> info(count);
  for (QVAL_DebugInfo& d : info) d.state = 77;
  ASSERT_EQ(QVAL_EngineGetDebugInfo(info.data()), QVAL_OK);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(info[i].state, codes[i]) << i;
    EXPECT_STREQ(info[i].bufferName, "none");
    EXPECT_EQ(info[i].buffer, -1);
    EXPECT_EQ(info[i].master, 0xFFFFFFFFu);
  }
  for (size_t i = 0; i < 7; ++i) Record(g_AudioTables.sourceNames[i])->state = AL_INITIAL;
  uint32_t rate = 0;
  EXPECT_EQ(QVAL_EngineGetSampleRate(&rate), QVAL_OK);
  EXPECT_EQ(rate, 44100u);
  EXPECT_EQ(QVAL_EngineGetChannelCount(), 2u);
}

}  // namespace

namespace {

TEST_F(VoiceTest, TheDebugSignalLendsTheLastMixedBlockOnlyInDebugMode) {
  QVAL_DebugSignal signal{};
  EXPECT_EQ(QVAL_EngineAcquireDebugSignal(&signal), QVAL_ERROR_REFUSED);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Debug mode is not enabled\n");
  EXPECT_EQ(QVAL_EngineReleaseDebugSignal(), QVAL_ERROR_REFUSED);
  EXPECT_EQ(QVAL_EngineAcquireDebugSignal(nullptr), QVAL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(QVAL_EngineSetDebugMode(true), QVAL_OK);
  Play(AddTone("t", 44100, 8000));
  // Mixed after debug mode was switched on, so this is the block that can be lent.
  const std::vector<float> first = Pass(64);
  ASSERT_EQ(QVAL_EngineAcquireDebugSignal(&signal), QVAL_OK);
  EXPECT_EQ(signal.channels, 2u);
  EXPECT_EQ(signal.frames, 64u);
  ASSERT_NE(signal.samples, nullptr);
  EXPECT_EQ(signal.samples[10], first[10]);
  Pass(32);  // while lent, the block stays as it was
  EXPECT_EQ(signal.frames, 64u);
  QVAL_DebugSignal again{};
  // Acquiring again without a release hands out the same block, not the 32 frames mixed since.
  ASSERT_EQ(QVAL_EngineAcquireDebugSignal(&again), QVAL_OK);
  EXPECT_EQ(again.samples, signal.samples);
  EXPECT_EQ(QVAL_EngineReleaseDebugSignal(), QVAL_OK);
  // The release lets the next mixed block replace the lent one, hence 16 frames.
  Pass(16);
  ASSERT_EQ(QVAL_EngineAcquireDebugSignal(&again), QVAL_OK);
  EXPECT_EQ(again.frames, 16u) << "after the release the newest block is lent";
  EXPECT_EQ(QVAL_EngineReleaseDebugSignal(), QVAL_OK);
}

}  // namespace

namespace {

// A voice keeps its emitter while more emitters are made after it: its gain
// follows the emitter it plays on.
TEST_F(VoiceTest, AVoiceFollowsItsEmitterWhileMoreEmittersAreMade) {
  const int32_t tone = AddTone("t");
  int32_t emitter = -1;
  ASSERT_EQ(QVAL_EmitterCreate(&emitter), QVAL_OK);
  SoundPlayDesc d = Plain(tone);
  d.kind = 2;
  // With kind 2 the voice plays on the emitter named here and takes its gain from it.
  d.emitterIndex = emitter;
  int32_t v = -1;
  ASSERT_EQ(QVAL_AudioPlay(&d, &v), QVAL_OK);
  // A hundred more emitters give the table cause to grow, so a voice that held an address into
  // moved storage would lose its emitter.
  for (int i = 0; i < 100; ++i) {
    int32_t more = -1;
    ASSERT_EQ(QVAL_EmitterCreate(&more), QVAL_OK);
  }
  // A fade time of 0 applies the gain at once, so no tick is needed before it is read.
  ASSERT_EQ(QVAL_EmitterSetGain(emitter, 0, 0.5f), QVAL_OK);
  EXPECT_FLOAT_EQ(GetGain(Audio_GetNoiseFromId(v)), 0.5f);
}

}  // namespace
