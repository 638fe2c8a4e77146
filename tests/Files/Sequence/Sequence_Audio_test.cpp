// Audio tracks: where in its sound a voice starts, when it stops and
// starts again, the gain its emitter gets, the bus slots of the effect
// children and the values an audio-effect channel gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Sound.h"
#include "Files/Sound/Audio_Bus.h"
#include "Files/Sound/Audio_Effects.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "QVAL/src/Audio_Assets.h"
#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/Audio_Mixer.h"
#include "support/AudioLayerGuard.h"
#include "support/AudioLibraryFixture.h"
#include "support/AudioPlayRecorder.h"
#include "support/BuiltinCall.h"
#include "support/ReportCapture.h"
#include "support/SequenceEvalWorld.h"
#include "support/Values.h"

namespace {

// These numbers choose the track type when a track is appended. The keyframe data of each track is
// made with the same number, 2 or 19.
constexpr int32_t kAudioTrack = 2;
constexpr int32_t kAudioEffectTrack = 19;

class SequenceAudio : public test::SequenceEvalWorld {
 protected:
  // The flags come before the mixer is created. The one sound asset made here is the sound 0 that
  // the audio keys refer to.
  void SetUp() override {
    SequenceEvalWorld::SetUp();
    g_NoAudio = false;
    g_AudioState = kAudioRunning;
    g_AudioThrowOnError = false;
    test::InstallBuiltinAudioTables();
    Audio_CreateMixer();
    const AudioAssetDesc desc{"snd_tone", nullptr, 0, 1.0f, 0, 0, 1.0f};
    int32_t id = -1;
    ASSERT_EQ(QVAL_AudioCreate(&desc, &id), QVAL_OK);
  }
  // Runs from the users to what they use: instances hold voices on emitters, so they are freed and
  // collected before the emitters, the mixer and the assets go. The base fixture comes last.
  void TearDown() override {
    SequenceInstance_FreeAll();
    GC_Collect(4);
    Audio_FreeEmitters();
    Audio_DestroyMixer();
    QVAL_FreeAssets();
    SequenceEvalWorld::TearDown();
  }
  // An audio track with one key from `start` for `length` (stretched or
  // not) whose channels play sound 0, in `mode`.
  static AudioTrack* Audio(CSequence* s, float start, float length, bool stretch = false, int32_t mode = 0,
                           int32_t channels = 1) {
    auto* t = static_cast<AudioTrack*>(Append(s, nullptr, kAudioTrack, "audio"));
    auto* map = new KeyframeChannelMap(1);
    map->Init();
    // Each channel gets its own entry with the same sound, so a key with two channels starts two
    // voices.
    for (int32_t c = 0; c < channels; ++c) {
      auto* d = static_cast<SequenceAudioKeyframeData*>(SequenceKeyframeData_New(2));
      d->channel = c;
      d->soundIndex = 0;
      d->playbackMode = mode;
      map->Insert(c, d);
    }
    t->GetKeyframeStore()->AddKeyframe(stretch, map, start, length);
    return t;
  }
  // An audio-effect child of the kind's name with keys {start, value on
  // every channel}.
  static SequenceAudioEffectTrack* Effect(CSequence* s, SequenceTrack* parent, const char* name,
                                          std::vector<std::pair<float, float>> keys = {}, int32_t channels = 5) {
    // The name selects the effect, such as audioEffect_gain or audioEffect_bitcrusher.
    auto* t = static_cast<SequenceAudioEffectTrack*>(Append(s, parent, kAudioEffectTrack, name));
    for (auto [start, value] : keys) {
      auto* map = new KeyframeChannelMap(1);
      map->Init();
      for (int32_t c = 0; c < channels; ++c) {
        auto* d = static_cast<SequenceAudioEffectKeyframeData*>(SequenceKeyframeData_New(19));
        d->channel = c;
        d->value = value;
        map->Insert(c, d);
      }
      t->GetKeyframeStore()->AddKeyframe(false, map, start, 1);
    }
    return t;
  }
  // Returns the first used slot of the map, where a hash of 0 marks an empty one, or null when
  // there is none. That names a certain voice only while the instance has just one. The pointer
  // leads into the map, so the tests fetch it again after each evaluation.
  static SequenceVoice* Voice(SequenceInstance* i) {
    EvalPathMap<SequenceVoice>& map = i->m_voiceMap;
    for (int32_t k = 0; map.slots != nullptr && k < map.capacity; ++k)
      if (map.slots[k].hash != 0) return &map.slots[k].value;
    return nullptr;
  }
  std::vector<double> Offsets() const {
    std::vector<double> out;
    for (const SoundPlayDesc& d : recorder_.requests) out.push_back(d.startOffset);
    return out;
  }

  // Members are destroyed in reverse order, so the recorder is gone before the guard ends.
  test::AudioLayerGuard audio_;
  test::AudioPlayRecorder recorder_;
};

TEST_F(SequenceAudio, AVoiceStartsWhereTheHeadEnteredItsKey) {
  // The key covers frames 10 to 40 and the head lands on 25. Forwards that is 25 - 10 = 15 frames
  // into the sound; backwards it is counted from the key's last frame, 39 - 25 = 14. At speed 30
  // the offsets are divided by 30 to give seconds, and at speed 0 they stay in frames.
  const struct {
    const char* what;
    float speed, from, want;
  } cases[] = {
      {"forwards", 30, 24, 15.0f / 30},
      {"backwards, from the key's last frame", 30, 26, 14.0f / 30},
      {"forwards with no speed: in frames", 0, 24, 15},
      {"backwards with no speed", 0, 26, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorder_.requests.clear();
    CSequence* s = NewSequence(60, 0, c.speed);
    Audio(s, 10, 30);
    SequenceInstance* i = Play(s);
    // The second argument is where the head is now and the third where it was before; comparing
    // the two gives the direction.
    Evaluate(i, 25, c.from);
    ASSERT_EQ(recorder_.requests.size(), 1u);
    const SoundPlayDesc& d = recorder_.requests[0];
    EXPECT_NEAR(d.startOffset, c.want, 1e-6);
    EXPECT_EQ(d.kind, 2u);
    EXPECT_EQ(d.gain, 1.0);
    EXPECT_EQ(d.emitterIndex, Voice(i)->emitter);
  }
}

TEST_F(SequenceAudio, AVoiceRestartsOnlyWhenTheHeadTurnsOrComesBack) {
  CSequence* s = NewSequence(60, 0, 30);
  Audio(s, 10, 30);
  SequenceInstance* i = Play(s);
  Evaluate(i, 25, 24);
  Evaluate(i, 26, 25);
  EXPECT_EQ(recorder_.requests.size(), 1u) << "a voice that played out is not started again in its key";
  Evaluate(i, 24, 26);
  // Both offsets are 15 / 30 but come from different ends: the first is 25 - 10 going forwards,
  // the second 39 - 24 going backwards.
  EXPECT_EQ(Offsets(), (std::vector<double>{15.0 / 30, 15.0 / 30})) << "turned: from (39 - 24) / 30";
  // Frame 45 lies past the key's end at 40, so the voice is dropped. Coming back at 12 then counts
  // as a new entry and makes the third request.
  Evaluate(i, 45, 24);
  EXPECT_EQ(Voice(i)->voice, -1) << "left the key";
  Evaluate(i, 12, 11);
  EXPECT_EQ(recorder_.requests.size(), 3u) << "back in the key";
  EXPECT_EQ(recorder_.requests.back().loop, 0);
}

TEST_F(SequenceAudio, ALoopingKeyAndTheEndsOfTheSequence) {
  // The first key ends at 10 + 20 = 30, exactly the length of the sequence, and must still play
  // with the head on 30. The second is only one frame long, but being stretched and last it still
  // plays at 29.5.
  const struct {
    const char* what;
    float start, length;
    bool stretch;
    float at;
  } cases[] = {
      {"a key ending at the end still holds the end", 10, 20, false, 30},
      {"a stretched last key lasts to the end", 10, 1, true, 29.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorder_.requests.clear();
    CSequence* s = NewSequence(30, 0, 30);
    // Playback mode 1 makes the key loop, which shows as loop 1 in the request; the helper's
    // default mode 0 gives 0.
    Audio(s, c.start, c.length, c.stretch, 1);
    SequenceInstance* i = Play(s);
    Evaluate(i, c.at, c.at - 0.5f);
    ASSERT_EQ(recorder_.requests.size(), 1u);
    EXPECT_EQ(recorder_.requests[0].loop, 1);
    EXPECT_NE(Voice(i)->voice, -1);
  }
}

TEST_F(SequenceAudio, TheEmitterTakesTheInstanceNodeAndSequenceGain) {
  CSequence* s = NewSequence(60, 0, 30);
  s->m_volume = 1;
  AudioTrack* track = Audio(s, 0, 60);
  Real(s, track, "gain", {{0, 60, 0.8f}});
  SequenceInstance* i = Play(s);
  i->m_volume = 0.5f;
  Evaluate(i, 5, 4);
  ASSERT_EQ(recorder_.requests.size(), 1u);
  // The voice itself is requested at full gain. The emitter alone carries the product of sequence,
  // track and instance, 1 * 0.8 * 0.5 = 0.4, so no factor is applied twice.
  EXPECT_EQ(recorder_.requests[0].gain, 1.0);
  EXPECT_NEAR(Audio_EmitterGetGain(Voice(i)->emitter), 0.4, 1e-6);
}

TEST_F(SequenceAudio, HidingStopsTheVoicesAndDisablingLeavesThem) {
  for (int32_t attribute : {TrackAttribute::kHidden, TrackAttribute::kDisabled}) {
    SCOPED_TRACE(attribute);
    CSequence* s = NewSequence(60, 0, 30);
    AudioTrack* track = Audio(s, 0, 60);
    SequenceInstance* i = Play(s);
    Evaluate(i, 5, 4);
    // Without a playing voice the hidden case would pass for the wrong reason, so this is checked
    // before the attribute is added.
    ASSERT_NE(Voice(i)->voice, -1);
    if (attribute == TrackAttribute::kHidden) track->AddAttribute(new TrackHiddenAttribute());
    else track->AddAttribute(new TrackDisabledAttribute());
    Evaluate(i, 6, 5);
    // One comparison covers both rows: the voice must be gone when the track is hidden and still
    // be there when it is disabled.
    EXPECT_EQ(Voice(i)->voice == -1, attribute == TrackAttribute::kHidden);
  }
}

TEST_F(SequenceAudio, TwoEntriesOfAKeyPlayOnTwoEmittersAndTheNodeShowsTheLater) {
  CSequence* s = NewSequence(60, 0, 30);
  AudioTrack* track = Audio(s, 0, 60, false, 0, 2);
  SequenceInstance* i = Play(s);
  Evaluate(i, 5, 4);
  ASSERT_EQ(recorder_.requests.size(), 2u);
  EXPECT_NE(recorder_.requests[0].emitterIndex, recorder_.requests[1].emitterIndex);
  // The node has room for one emitter and one sound only, so the entry handled last overwrites the
  // first.
  EXPECT_EQ(i->m_activeTracks->kind.audio.emitterIndex, recorder_.requests[1].emitterIndex);
  EXPECT_EQ(i->m_activeTracks->kind.audio.soundIndex, recorder_.voice);
  (void)track;
}

TEST_F(SequenceAudio, AnEmitterAScriptMadeAtTheFreedIndexIsLeftAlone) {
  for (const bool mapFreed : {false, true}) {
    SCOPED_TRACE(mapFreed ? "the voice map freed" : "the element removed");
    CSequence* s = NewSequence(60, 0, 30);
    Audio(s, 0, 60);
    SequenceInstance* i = Play(s);
    Evaluate(i, 5, 4);
    ASSERT_NE(Voice(i), nullptr);
    const int32_t made = Voice(i)->emitter;
    // Frees the emitter without the instance's knowledge. The next one created gets the same
    // index, so the index stored with the voice now names an emitter that isn't its own.
    Audio_EmitterFree(made);
    const int32_t mine = Audio_EmitterCreate();
    ASSERT_EQ(mine, made) << "the script's emitter takes the freed index";
    // A position the sequence would overwrite if it still drove the emitter, so an unchanged 123
    // shows that it keeps away.
    Audio_EmitterSetPosition(mine, 123.0f, 456.0f, 0.0f);
    const size_t plays = recorder_.requests.size();
    Evaluate(i, 6, 5);
    EXPECT_EQ(recorder_.requests.size(), plays);
    EXPECT_FLOAT_EQ(Audio_EmitterGetPosition(mine).x, 123.0f) << "not driven";
    // Both ways of cleaning up have to notice the swap. Freeing by index alone would destroy the
    // script's emitter.
    if (mapFreed) SequenceInstance_FreeVoiceMap(i);
    else SequenceInstance_FreeEmitters(i);
    EXPECT_TRUE(Audio_EmitterExists(mine));
    Audio_EmitterFree(mine);
  }
}

TEST_F(SequenceAudio, EffectChildrenTakeTheTopSlotsAndASyncEmptiesTheRest) {
  CSequence* s = NewSequence(60, 0, 30);
  AudioTrack* track = Audio(s, 0, 60);
  SequenceAudioEffectTrack* a = Effect(s, track, "audioEffect_gain");
  SequenceAudioEffectTrack* b = Effect(s, track, "audioEffect_delay");
  SequenceInstance* i = Play(s);
  Evaluate(i, 5, 4);
  AudioBus* bus = track->m_bus;
  ASSERT_NE(bus, nullptr);
  ASSERT_NE(a->m_effect, nullptr);
  EXPECT_STREQ(a->m_effect->m_class, "GainEffect");
  // Slots are handed out downwards in the order of the children: the first gets 7, the second 6.
  EXPECT_EQ(bus->effects[7], a->m_effect);
  EXPECT_EQ(bus->effects[6], b->m_effect);
  AudioEffectStruct* stray = Audio_EffectStructCreate(5, nullptr);
  // Put in a slot that no child track uses. The next evaluation brings the bus in line with the
  // tracks and clears it, while the effects in the top slots stay.
  Audio_BusSetEffect(bus, 2, stray);
  Evaluate(i, 6, 5);
  EXPECT_EQ(bus->effects[2], nullptr) << "emptied while a voice plays";
  EXPECT_EQ(bus->effects[7], a->m_effect);
}

TEST_F(SequenceAudio, TheEndOfAPlayLetsTheTracksOwnBusGoOfItsEmitters) {
  int32_t id = -1;
  // Registers the sound functions only when they aren't there yet, since an earlier test may have
  // done it.
  if (!Function_Find("audio_bus_get_emitters", &id)) Function_Sound_Register();
  test::BuiltinCaller call;
  // Asks the script function which emitters feed the bus and copies the answer to a vector, so
  // that the script array can be freed at once. A result that is not an array counts as no
  // emitters.
  auto emittersOf = [&call](AudioBus* bus) {
    RValue list = call.Call("audio_bus_get_emitters", {test::ObjectValue(bus)});
    std::vector<int32_t> out;
    for (int32_t k = 0; GetRValueKind(&list) == VALUE_ARRAY && k < list.pArray->length; ++k)
      out.push_back(static_cast<int32_t>(RValueToReal(&list.pArray->items[k])));
    FreeRValue(&list);
    return out;
  };
  for (const bool mainBus : {false, true}) {
    SCOPED_TRACE(mainBus ? "the main bus" : "a bus of the track's own");
    CSequence* s = NewSequence(60, 0, 30);
    AudioTrack* track = Audio(s, 0, 60);
    Effect(s, track, "audioEffect_gain");
    SequenceInstance* i = Play(s);
    Evaluate(i, 5, 4);
    AudioBus* bus = track->m_bus;
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(Voice(i), nullptr);
    const int32_t emitter = Voice(i)->emitter;
    ASSERT_EQ(emittersOf(bus), std::vector<int32_t>{emitter});
    AudioBus* savedMain = g_MainAudioBus;
    // The track's bus plays the main bus only while the audio is stopped, and the real one is
    // restored right after. Stopping takes the emitter off a bus of the track's own, but leaves it
    // on the main bus.
    if (mainBus) g_MainAudioBus = bus;
    SequenceInstance_StopAudio(i);
    g_MainAudioBus = savedMain;
    EXPECT_EQ(Voice(i)->voice, -1);
    EXPECT_EQ(emittersOf(bus), mainBus ? std::vector<int32_t>{emitter} : std::vector<int32_t>{});
    EXPECT_EQ(call.TakeErrors(), "");
  }
}

TEST_F(SequenceAudio, ANinthEffectChildIsMadeButGetsNoSlot) {
  CSequence* s = NewSequence(60, 0, 30);
  AudioTrack* track = Audio(s, 0, 60);
  std::vector<SequenceAudioEffectTrack*> effects;
  for (int32_t k = 0; k < 9; ++k) effects.push_back(Effect(s, track, "audioEffect_tremolo"));
  SequenceInstance* i = Play(s);
  const std::string message = vmtest::ReportCapture::MessageOf([&] { Evaluate(i, 5, 4); });
  EXPECT_EQ(message, "Failed to push effect to bus. Audio tracks cannot hold more than 8 audio effect tracks\n");
  // The report breaks into the evaluation halfway, and the path it builds up must still be empty
  // afterwards, or the next evaluation would start from a leftover path.
  EXPECT_EQ(g_SequenceEvalPath.count, 0);
  ASSERT_NE(track->m_bus, nullptr);
  // Child k sits in slot 7 - k, so the first eight children fill slots 7 down to 0. The ninth
  // still has its effect object, only no place on the bus.
  for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(track->m_bus->effects[7 - k], effects[k]->m_effect) << k;
  EXPECT_NE(effects[8]->m_effect, nullptr);
}

TEST_F(SequenceAudio, AnEffectChannelStartsFromItsParametersDefault) {
  // The bit crusher: 0 bypass (0), 2 factor (20, whole), 4 mix (0.8).
  const struct {
    const char* what;
    int32_t interpolation, channel;
    float at, want;
  } cases[] = {
      {"step, before the first key", SampledTrack::kStep, 4, 5, 0.8f},
      {"step, at a key", SampledTrack::kStep, 4, 12, 0.3f},
      {"linear ramps from the default at 0", SampledTrack::kLinear, 4, 5, 0.55f},
      {"bypass never ramps", SampledTrack::kLinear, 0, 5, 0},
      {"after the last key", SampledTrack::kLinear, 4, 30, 0.9f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSequence* s = NewSequence(60);
    AudioTrack* track = Audio(s, 0, 60);
    SequenceAudioEffectTrack* crusher = Effect(s, track, "audioEffect_bitcrusher", {{10, 0.3f}, {20, 0.9f}});
    crusher->m_interpolation = c.interpolation;
    SequenceInstance* i = Play(s);
    // The first evaluation creates the effect object, which has to exist before the channels are
    // read below.
    Evaluate(i, 1);
    ASSERT_NE(crusher->m_effect, nullptr);
    // A value that no row expects, so a call that returns true without writing a result would be
    // noticed.
    float got = -99;
    ASSERT_TRUE(crusher->Evaluate(c.channel, &got, c.at, 60));
    EXPECT_NEAR(got, c.want, 1e-5);
  }
  // The factor ramps 20 -> 30 by frame 10: 22.5 at 2.5, floored.
  CSequence* s = NewSequence(60);
  AudioTrack* track = Audio(s, 0, 60);
  SequenceAudioEffectTrack* crusher = Effect(s, track, "audioEffect_bitcrusher", {{10, 30}, {20, 40}});
  crusher->m_interpolation = SampledTrack::kLinear;
  Evaluate(Play(s), 1);
  float got = 0;
  ASSERT_TRUE(crusher->Evaluate(2, &got, 2.5f, 60));
  // Compared exactly: 20 + 10 * 2.5 / 10 is 22.5, and a whole-number parameter drops the fraction.
  EXPECT_EQ(got, 22);
}

TEST_F(SequenceAudio, WithoutAudioTheEvaluationRunsAndShowsNoVoice) {
  // Set after the fixture has created the mixer, so the flag alone has to keep the evaluation from
  // playing.
  g_NoAudio = true;
  CSequence* s = NewSequence(60, 0, 30);
  AudioTrack* track = Audio(s, 0, 60);
  Effect(s, track, "audioEffect_gain");
  SequenceInstance* i = Play(s);
  Evaluate(i, 5, 4);
  EXPECT_TRUE(recorder_.requests.empty());
  EXPECT_EQ(i->m_activeTracks->kind.audio.soundIndex, -1);
  // The effect child would normally give the track a bus of its own, but without audio none is
  // made.
  EXPECT_EQ(track->m_bus, nullptr);
}

}  // namespace
