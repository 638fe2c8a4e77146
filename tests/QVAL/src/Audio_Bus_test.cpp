// The bus calls, slots and routing, and the mixer's walk over the buses.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "QVAL/src/Audio_EffectDynamics.h"
#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/Audio_Gain.h"
#include "QVAL/src/Audio_Groups.h"
#include "QVAL/src/Audio_Listener.h"
#include "QVAL/src/Audio_Mixer.h"
#include "QVAL/src/QVOpenAL/ALcontext.h"
#include "support/AudioLibraryFixture.h"

namespace {

// Adds short forms of the bus, emitter and effect calls that expect success, and MixBlock, which
// feeds the mixer without playing a sound. Bus handle 0 is the main bus throughout.
class BusTest : public test::AudioVoiceFixture {
 protected:
  // The emitter table is freed on top of the base fixture's own teardown. Tests that expect their
  // first emitter at index 0 depend on starting with an empty table.
  void TearDown() override {
    AudioVoiceFixture::TearDown();
    Audio_FreeEmitters();
  }
  AudioMixer* Mixer() { return Audio_GetMixer(); }
  // The voice made by the latest play request in the gain test, kept here because one lambda plays
  // it and another reads its gain.
  int32_t played_ = -1;
  uint32_t NewBus() {
    uint32_t bus = 0;
    EXPECT_EQ(QVAL_BusCreate(&bus), QVAL_OK);
    return bus;
  }
  // Creating and routing are two calls: an emitter starts on the main bus and is then moved to the
  // given one.
  int32_t NewEmitter(uint32_t bus) {
    int32_t e = -1;
    EXPECT_EQ(QVAL_EmitterCreate(&e), QVAL_OK);
    EXPECT_EQ(QVAL_EmitterSetBus(e, bus), QVAL_OK);
    return e;
  }
  // The call receives a bare pointer without a count, so values must hold an entry for each
  // parameter the effect type reads.
  uint32_t Effect(uint32_t type, std::vector<double> values) {
    uint32_t id = 0;
    EXPECT_EQ(QVAL_EffectCreate(type, values.data(), &id), QVAL_OK);
    return id;
  }
  // Starts at -2 because -1 is a real answer, the one for an empty slot.
  int32_t SlotOf(uint32_t bus, uint32_t slot) {
    int32_t id = -2;
    EXPECT_EQ(QVAL_BusGetEffect(bus, slot, &id), QVAL_OK);
    return id;
  }
  // One mono block through Mix: each bus's buffer filled by fill(handle, frame).
  template <typename Fill>
  std::vector<float> MixBlock(uint32_t frames, Fill fill) {
    // The samples go straight into the bus buffers, so the result depends only on the chains, the
    // gains and the summing. The buffers must be sized before they are filled, and since Set
    // writes channel 0 alone, the block has to be mono.
    AudioMixer* m = Mixer();
    m->ResizeBuffers(1, 1, frames);
    for (uint32_t f = 0; f < frames; ++f) {
      m->GetMainBus()->buffer.Set(0, f, fill(0u, f));
      for (MixerBus* bus : m->Buses()) bus->buffer.Set(0, f, fill(bus->handle, f));
    }
    std::vector<float> out(frames, 0.0f);
    m->Mix(out.data(), 1, frames);
    return out;
  }
};

TEST_F(BusTest, TheMainBusCannotBeFreedAndCallsWithoutAMixerSayItIsMissing) {
  EXPECT_EQ(QVAL_BusFree(0), QVAL_ERROR_REFUSED);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Cannot free main audio bus\n");
  EXPECT_EQ(QVAL_BusFree(12345), QVAL_ERROR_BAD_INDEX);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Handle did not map to an existing audio bus\n");
  EXPECT_EQ(QVAL_BusCreate(nullptr), QVAL_ERROR_INVALID_ARGUMENT);
  const uint32_t bus = NewBus();
  EXPECT_NE(bus, 0u);
  EXPECT_EQ(QVAL_BusFree(bus), QVAL_OK);
  EXPECT_EQ(QVAL_BusFree(bus), QVAL_ERROR_BAD_INDEX);
  EXPECT_NE(NewBus(), bus) << "handles are never reused";

  // From here on the calls run with no mixer. Freeing a bus then counts as done, while the others
  // say the mixer is missing. ClearEffect is given slot 9, which does not exist, and still reports
  // the mixer, so that check comes before the one on the slot.
  Audio_DestroyMixer();
  uint32_t out = 0;
  double value = 0;
  EXPECT_EQ(QVAL_BusCreate(&out), QVAL_ERROR_NOT_INITIALISED);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Audio mixer has not been initialised\n");
  EXPECT_EQ(QVAL_BusFree(5), QVAL_OK);
  EXPECT_EQ(QVAL_BusGetParameter(0, 0, &value), QVAL_ERROR_NOT_INITIALISED);
  EXPECT_EQ(QVAL_BusClearEffect(0, 9), QVAL_ERROR_NOT_INITIALISED);
  // Puts a mixer back so that the fixture's teardown meets the state it set up.
  Audio_CreateMixer();
}

TEST_F(BusTest, SlotCallsAnswerAsTheirSlotsStand) {
  const uint32_t bus = NewBus();
  const uint32_t delay = Effect(kEffectDelay, {0, 0.2, 0.5, 0.35});
  // A bus has eight slots, 0 to 7, so 8 is the first that does not exist.
  EXPECT_EQ(QVAL_BusClearEffect(bus, 8), QVAL_ERROR_BAD_VALUE);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Attempted to clear a non-existent effect slot\n");
  // -1 gets the answer of an empty slot such as 3, not the bad value that slot 8 gets.
  for (int32_t empty : {3, -1}) {
    EXPECT_EQ(QVAL_BusClearEffect(bus, empty), QVAL_ERROR_REFUSED) << empty;
    EXPECT_STREQ(QVAL_GetLastErrorText(), "Attempted to clear an empty bus slot\n");
  }
  EXPECT_EQ(QVAL_BusClearEffect(bus + 100, 1), QVAL_ERROR_BAD_INDEX);
  // Setting a slot that does not exist answers OK but stores nothing. The loop reads ten slots to
  // show that no other slot took the effect and that reading slots 8 and 9 answers OK with -1.
  EXPECT_EQ(QVAL_BusSetEffect(bus, 9, delay), QVAL_OK);
  for (uint32_t slot = 0; slot < 10; ++slot) EXPECT_EQ(SlotOf(bus, slot), -1) << slot;
  EXPECT_EQ(QVAL_BusSetEffect(bus, 2, delay + 50), QVAL_ERROR_BAD_INDEX);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Handle did not map to an existing audio effect\n");
  ASSERT_EQ(QVAL_BusSetEffect(bus, 2, delay), QVAL_OK);
  EXPECT_EQ(SlotOf(bus, 2), static_cast<int32_t>(delay));
  // A freed effect still answers in its slot until the slot is cleared.
  ASSERT_EQ(QVAL_EffectFree(delay), QVAL_OK);
  EXPECT_EQ(SlotOf(bus, 2), static_cast<int32_t>(delay));
  // Clearing the slot, not freeing the effect, is what ends the slot's hold on it.
  EXPECT_EQ(QVAL_BusClearEffect(bus, 2), QVAL_OK);
  EXPECT_EQ(SlotOf(bus, 2), -1);
}

TEST_F(BusTest, BusParametersAreBypassAndGainOnly) {
  const uint32_t bus = NewBus();
  double value = -1;
  EXPECT_EQ(QVAL_BusGetParameter(bus, 1, &value), QVAL_OK);
  EXPECT_EQ(value, 1.0);
  EXPECT_EQ(QVAL_BusSetParameter(bus, 2, 1.0), QVAL_ERROR_REFUSED);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Attempted to set unknown bus parameter\n");
  EXPECT_EQ(QVAL_BusGetParameter(bus, 2, &value), QVAL_ERROR_REFUSED);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Attempted to get unknown bus parameter\n");
  EXPECT_EQ(QVAL_BusGetParameter(bus, 0, nullptr), QVAL_ERROR_INVALID_ARGUMENT);
  // Parameter 0 is a switch: anything but zero reads back as 1, so both 0.5 and -2 turn bypass on.
  // Parameter 1 is kept as a float, so 0.3 comes back as the nearest float and the expected value
  // needs the same cast. A negative gain becomes 0.
  const struct {
    int32_t parameter;
    double set, get;
  } cases[] = {{0, 0.5, 1.0}, {0, 0.0, 0.0}, {0, -2.0, 1.0}, {1, 0.3, static_cast<float>(0.3)}, {1, -1.0, 0.0}};
  for (const auto& c : cases) {
    ASSERT_EQ(QVAL_BusSetParameter(bus, c.parameter, c.set), QVAL_OK);
    ASSERT_EQ(QVAL_BusGetParameter(bus, c.parameter, &value), QVAL_OK);
    EXPECT_EQ(value, c.get) << c.parameter << " " << c.set;
  }
}

TEST_F(BusTest, EmitterCountsMatchTheListedIdsAndFreeingABusSendsThemToTheMain) {
  const uint32_t bus = NewBus();
  const int32_t a = NewEmitter(bus), b = NewEmitter(0), c = NewEmitter(bus);
  uint32_t n = 0;
  // The ids call takes no length, so the count sizes the array and routing must not change between
  // the two calls.
  ASSERT_EQ(QVAL_BusGetNumEmitters(bus, &n), QVAL_OK);
  std::vector<uint32_t> ids(n);
  ASSERT_EQ(QVAL_BusGetEmitterIds(bus, ids.data()), QVAL_OK);
  EXPECT_EQ(ids, (std::vector<uint32_t>{uint32_t(a), uint32_t(c)}));
  ASSERT_EQ(QVAL_EmitterFree(b), QVAL_OK);
  ASSERT_EQ(QVAL_BusGetNumEmitters(0, &n), QVAL_OK);
  EXPECT_EQ(n, 0u) << "a freed emitter is not counted";
  EXPECT_EQ(QVAL_EmitterSetBus(a, bus + 77), QVAL_ERROR_BAD_INDEX);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Handle did not map to an existing audio bus\n");

  // The bus hands its emitters a and c to the main bus, which had none left after b was freed, so
  // the main bus then counts 2.
  ASSERT_EQ(QVAL_BusFree(bus), QVAL_OK);
  for (int32_t e : {a, c}) {
    uint32_t on = 99;
    ASSERT_EQ(QVAL_EmitterGetBus(e, &on), QVAL_OK);
    EXPECT_EQ(on, 0u);
  }
  ASSERT_EQ(QVAL_BusGetNumEmitters(0, &n), QVAL_OK);
  EXPECT_EQ(n, 2u);
  // The main bus is where cleared emitters are sent, so its own cannot be cleared.
  EXPECT_EQ(QVAL_BusClearEmitters(0), QVAL_ERROR_REFUSED);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Cannot clear emitters on the main audio bus\n");
}

TEST_F(BusTest, EachBussListHoldsExactlyTheActiveEmittersRoutedToIt) {
  // What the bus calls answer and what the mixer's own list holds.
  auto answered = [](uint32_t bus) {
    uint32_t n = 0;
    EXPECT_EQ(QVAL_BusGetNumEmitters(bus, &n), QVAL_OK);
    std::vector<uint32_t> ids(n);
    if (n > 0) EXPECT_EQ(QVAL_BusGetEmitterIds(bus, ids.data()), QVAL_OK);
    return ids;
  };
  // The mixer's list holds pointers, so each is turned back into an index by searching the table.
  // The search covers every slot and not just the number of active emitters, because freed slots
  // leave gaps. Sorting makes the order of the list irrelevant, but an emitter listed twice would
  // still show up twice and fail.
  auto listed = [this](uint32_t bus) {
    std::vector<uint32_t> ids;
    int32_t highest = -1;
    uint32_t slots = 0, active = 0;
    Audio_CountEmitters(&highest, &slots, &active);
    for (const AudioEmitter* e : Mixer()->FindBus(bus)->emitters)
      for (uint32_t i = 0; i < slots; ++i)
        if (Audio_GetEmitter(int32_t(i)) == e) ids.push_back(i);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  using Ids = std::vector<uint32_t>;
  const uint32_t bus = NewBus(), other = NewBus();
  struct Step {
    const char* what;
    std::function<void()> run;
    Ids main, onBus, onOther;
  };
  // The steps build on one another and cannot be reordered. Emitters 0 to 3 start on the main bus
  // and are spread over the three buses; 0 and 1 are freed, 0 is made again, and clearing one bus
  // and freeing the other brings 3 and then 2 back to the main bus.
  const Step steps[] = {
      {"made",
       [this] {
         for (int i = 0; i < 4; ++i) NewEmitter(0);
       },
       {0, 1, 2, 3},
       {},
       {}},
      {"routed",
       [&] {
         QVAL_EmitterSetBus(2, bus);
         QVAL_EmitterSetBus(0, bus);
         QVAL_EmitterSetBus(3, other);
       },
       {1},
       {0, 2},
       {3}},
      {"routed again to its bus", [&] { QVAL_EmitterSetBus(2, bus); }, {1}, {0, 2}, {3}},
      {"freed",
       [] {
         // One of these is on a created bus and the other on the main bus, so both lists have to
         // drop an entry.
         QVAL_EmitterFree(0);
         QVAL_EmitterFree(1);
       },
       {},
       {2},
       {3}},
      {"slot reused",
       [] {
         // The new emitter takes slot 0, whose former owner was routed to bus. It begins on the
         // main bus, so a reused slot does not inherit its old routing.
         int32_t e = -1;
         QVAL_EmitterCreate(&e);
       },
       {0},
       {2},
       {3}},
      {"cleared", [&] { QVAL_BusClearEmitters(other); }, {0, 3}, {2}, {}},
      {"bus freed", [&] { QVAL_BusFree(bus); }, {0, 2, 3}, {}, {}},
  };
  for (const Step& s : steps) {
    s.run();
    EXPECT_EQ(answered(0), s.main) << s.what;
    EXPECT_EQ(listed(0), s.main) << s.what;
    EXPECT_EQ(answered(other), s.onOther) << s.what;
    EXPECT_EQ(listed(other), s.onOther) << s.what;
    // The last step frees this bus, after which there is no list left to compare.
    if (Mixer()->FindBus(bus) != nullptr) {
      EXPECT_EQ(answered(bus), s.onBus) << s.what;
      EXPECT_EQ(listed(bus), s.onBus) << s.what;
    }
  }
  // The lists hold pointers into the emitter table, so freeing the table has to empty them or the
  // mixer would walk over dead emitters.
  Audio_FreeEmitters();
  EXPECT_TRUE(Mixer()->GetMainBus()->emitters.empty()) << "no list keeps a freed table's emitters";
  EXPECT_TRUE(Mixer()->FindBus(other)->emitters.empty());
}

TEST_F(BusTest, ClearingABussEmittersSendsThemToTheMainAndItsChainStops) {
  const uint32_t bus = NewBus();
  const int32_t e = NewEmitter(bus);
  ASSERT_EQ(QVAL_BusSetEffect(bus, 0, Effect(kEffectGain, {0, 0.5})), QVAL_OK);
  EXPECT_EQ(MixBlock(4, [&](uint32_t h, uint32_t) { return h == bus ? 1.0f : 0.0f; })[0], 0.5f);
  ASSERT_EQ(QVAL_BusClearEmitters(bus), QVAL_OK);
  uint32_t on = 99;
  ASSERT_EQ(QVAL_EmitterGetBus(e, &on), QVAL_OK);
  EXPECT_EQ(on, 0u);
  // The same input now comes out at 1.0 instead of 0.5. A bus without emitters skips its chain,
  // but what is in its buffer is still added to the main bus.
  EXPECT_EQ(MixBlock(4, [&](uint32_t h, uint32_t) { return h == bus ? 1.0f : 0.0f; })[0], 1.0f);
}

// Created buses sum into the main bus, whose chain runs last; a bypassed
// bus passes unprocessed; a bus nobody feeds skips its chain.
TEST_F(BusTest, TheMixRunsEachBusChainAndSumsIntoTheMain) {
  const uint32_t mainHalf = Effect(kEffectGain, {0, 0.5});
  ASSERT_EQ(QVAL_BusSetEffect(0, 7, mainHalf), QVAL_OK);
  // With no created bus, the output is the main bus processed.
  std::vector<float> out = MixBlock(3, [](uint32_t, uint32_t f) { return 0.2f * (f + 1); });
  for (uint32_t f = 0; f < 3; ++f) EXPECT_FLOAT_EQ(out[f], 0.1f * (f + 1));
  // The main bus is processed in place, so its own buffer holds the result too: the third frame
  // goes in as 0.2 x 3 = 0.6 and ends as 0.3.
  EXPECT_FLOAT_EQ(Mixer()->GetMainBus()->buffer.Get(0, 2), 0.3f);

  const uint32_t fed = NewBus(), bypassed = NewBus(), unfed = NewBus();
  NewEmitter(fed);
  NewEmitter(bypassed);
  // The three buses get the same gain effect, and the inputs below differ by powers of ten, so a
  // bus handled wrongly can be told from the sum. If the unfed bus ran its chain, for instance, it
  // would add 25 and not 100.
  for (uint32_t b : {fed, bypassed, unfed}) ASSERT_EQ(QVAL_BusSetEffect(b, 0, Effect(kEffectGain, {0, 0.25})), QVAL_OK);
  ASSERT_EQ(QVAL_BusSetParameter(bypassed, 0, 1.0), QVAL_OK);
  ASSERT_EQ(QVAL_BusSetParameter(fed, 1, 2.0), QVAL_OK);  // its gain stage after its slot
  out = MixBlock(2, [&](uint32_t h, uint32_t) {
    return h == fed ? 1.0f : h == bypassed ? 10.0f : h == unfed ? 100.0f : 1000.0f;
  });
  // (1 x 0.25 x 2 + 10 + 100 + 1000) x 0.5
  EXPECT_FLOAT_EQ(out[0], (0.5f + 10.0f + 100.0f + 1000.0f) * 0.5f);
}

// A delay tail on a bus whose emitter moved away stops: the bus is silent
// and its chain no longer runs.
TEST_F(BusTest, ABusWhoseEmittersMovedAwayIsSilent) {
  // The first round is the control. It shows that the echo does arrive when the emitter stays, so
  // the silence in the second round comes from the move.
  for (bool moveAway : {false, true}) {
    SCOPED_TRACE(moveAway);
    const uint32_t bus = NewBus();
    const int32_t e = NewEmitter(bus);
    // The delay is 40 frames at 44,100 Hz, longer than the 32-frame block, so the impulse from
    // frame 0 can only come out in the second block. With a mix of 1 and no feedback the output is
    // that single echo, whose energy is about 1.
    ASSERT_EQ(QVAL_BusSetEffect(bus, 0, Effect(kEffectDelay, {0, 40.0 / 44100, 0.0, 1.0})), QVAL_OK);
    MixBlock(32, [&](uint32_t h, uint32_t f) { return h == bus && f == 0 ? 1.0f : 0.0f; });
    if (moveAway) ASSERT_EQ(QVAL_EmitterSetBus(e, 0), QVAL_OK);
    const std::vector<float> out = MixBlock(32, [](uint32_t, uint32_t) { return 0.0f; });
    float energy = 0.0f;
    for (float s : out) energy += s * s;
    if (moveAway) EXPECT_EQ(energy, 0.0f);
    else EXPECT_GT(energy, 0.5f);
    // Sends the emitter back to the main bus and leaves the next round with only its own created
    // bus.
    ASSERT_EQ(QVAL_BusFree(bus), QVAL_OK);
  }
}

TEST_F(BusTest, VoicesOnAnEmitterFeedItsBusAndFollowItsMoves) {
  const int32_t tone = AddTone("t", 44100);
  const uint32_t bus = NewBus();
  const int32_t e = NewEmitter(bus);
  SoundPlayDesc d = Plain(tone);
  // Kind 2 plays the sound on the emitter named in emitterIndex, and the voice takes over that
  // emitter's bus.
  d.kind = 2;
  d.emitterIndex = e;
  int32_t voice = -1;
  ASSERT_EQ(QVAL_AudioPlay(&d, &voice), QVAL_OK);
  const uint32_t source = Audio_NoiseSource(Audio_GetNoiseFromId(voice));
  EXPECT_EQ(Record(source)->bus, Mixer()->FindBus(bus));
  // The voice is mixed into the bus: its gain stage at 0 silences it.
  ASSERT_EQ(QVAL_BusSetParameter(bus, 1, 0.0), QVAL_OK);
  std::vector<float> out = Pass(256);
  for (float s : out) ASSERT_EQ(s, 0.0f);
  // Moving the emitter redirects the voice that is already playing; it does not have to be played
  // again.
  ASSERT_EQ(QVAL_EmitterSetBus(e, 0), QVAL_OK);
  EXPECT_EQ(Record(source)->bus, Mixer()->GetMainBus());
  // Routed back first, so that freeing the bus happens with a live voice on it. The source must
  // then point at the main bus, or the next pass would mix into a bus that no longer exists.
  ASSERT_EQ(QVAL_EmitterSetBus(e, bus), QVAL_OK);
  ASSERT_EQ(QVAL_BusFree(bus), QVAL_OK);
  EXPECT_EQ(Record(source)->bus, Mixer()->GetMainBus());
  // The freed bus had its gain at 0, so any sound here shows that the voice is still playing and
  // now goes through the main bus.
  out = Pass(256);
  float energy = 0.0f;
  for (float s : out) energy += s * s;
  EXPECT_GT(energy, 0.0f);
  // A voice played without an emitter goes to the main bus.
  const int32_t plain = Play(tone);
  EXPECT_EQ(Record(Audio_NoiseSource(Audio_GetNoiseFromId(plain)))->bus, Mixer()->GetMainBus());
}

// Only the effects of the map hear of a new device; one left only in a slot
// keeps the format it had.
TEST_F(BusTest, ADeviceChangeReachesTheEffectsOfTheMap) {
  const uint32_t kept = Effect(kEffectReverb1, {0, 0.7, 0.1, 0.35});
  const uint32_t freed = Effect(kEffectReverb1, {0, 0.7, 0.1, 0.35});
  const auto reverb = [&](uint32_t id) { return std::dynamic_pointer_cast<Reverb1Effect>(Mixer()->FindEffect(id)); };
  // Fetched before the effect is freed, because the lookup goes through the map and would not find
  // it afterwards. The shared pointer also keeps the effect alive for the last check.
  const std::shared_ptr<Reverb1Effect> slotOnly = reverb(freed);
  ASSERT_EQ(QVAL_BusSetEffect(0, 0, freed), QVAL_OK);
  ASSERT_EQ(QVAL_EffectFree(freed), QVAL_OK);
  // The new format has one channel. The effect still in the map follows it, while the one held
  // only by its slot stays at two.
  Mixer()->DeviceChanged({48000, 1});
  EXPECT_EQ(reverb(kept)->ChannelCount(), 1);
  EXPECT_EQ(slotOnly->ChannelCount(), 2);
}

// No one gain can ruin a mix: every public gain takes NaN and values below 0
// as 0 and stops at its ceiling of 1,000, the gain of a play request too.
TEST_F(BusTest, EveryPublicGainTakesNaNAsZeroAndStopsAtItsCeiling) {
  const int32_t sound = AddTone("t");
  const int32_t voice = Play(sound);
  ASSERT_GT(voice, 0);
  int32_t group = -1;
  ASSERT_EQ(QVAL_GroupCreate("g", "g.dat", &group), QVAL_OK);
  const int32_t emitter = NewEmitter(0);
  const uint32_t bus = NewBus();
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Gain {
    const char* what;
    std::function<int32_t(double)> set;
    std::function<int32_t(double*)> get;
  };
  // Lets getters that write a float share the table with the bus getter, which writes a double.
  // The inner lambda copies get because the parameter is gone once asFloat returns. An out left
  // unwritten would read -1, which matches no expected value.
  auto asFloat = [](std::function<int32_t(float*)> get) {
    return [get](double* out) {
      float f = -1.0f;
      const int32_t r = get(&f);
      *out = f;
      return r;
    };
  };
  const Gain gains[] = {
      {"sound", [&](double g) { return QVAL_AudioSetGain(sound, static_cast<float>(g), 0); },
       asFloat([&](float* out) { return QVAL_AudioGetGain(sound, out); })},
      {"sound fading", [&](double g) { return QVAL_AudioSetGain(sound, static_cast<float>(g), 100); },
       asFloat([&](float* out) {
         // A fading gain reaches its target only when time passes and the fades are advanced, so
         // the getter moves the clock beyond the fade and does both before it reads.
         Now() += 200000000;
         Audio_AdvanceFades();
         return QVAL_AudioGetGain(sound, out);
       })},
      {"voice", [&](double g) { return QVAL_AudioSetGain(voice, static_cast<float>(g), 0); },
       asFloat([&](float* out) { return QVAL_AudioGetGain(voice, out); })},
      {"emitter", [&](double g) { return QVAL_EmitterSetGain(emitter, 0, static_cast<float>(g)); },
       asFloat([&](float* out) { return QVAL_EmitterGetGain(emitter, out); })},
      {"group", [&](double g) { return QVAL_GroupSetGain(static_cast<uint32_t>(group), static_cast<float>(g), 0); },
       asFloat([&](float* out) { return QVAL_GroupGetGain(static_cast<uint32_t>(group), out); })},
      {"listener", [&](double g) { return QVAL_ListenerSetGain(0, static_cast<float>(g)); },
       asFloat([&](float* out) { return QVAL_ListenerGetGain(0, out); })},
      {"bus", [&](double g) { return QVAL_BusSetParameter(bus, 1, g); },
       [&](double* out) { return QVAL_BusGetParameter(bus, 1, out); }},
      {"play request",
       [&](double g) {
         // Every value plays a new voice, since this gain is given with the request and not set
         // afterwards. The voice is stored in played_ for the getter.
         SoundPlayDesc d = Plain(sound);
         d.gain = g;
         int32_t v = -1;
         const int32_t r = QVAL_AudioPlay(&d, &v);
         played_ = v;
         return r;
       },
       asFloat([&](float* out) { return QVAL_AudioGetGain(played_, out); })},
  };
  // NaN fails every ordered comparison, so a plain clamp could let it through; it must come out as
  // 0. 1e300 fits a double but not a float, which matters for the bus call because it takes the
  // double as it is. 2.5 lies inside the range and must pass unchanged.
  const struct {
    double set, get;
  } values[] = {{nan, 0.0}, {inf, 1000.0}, {-inf, 0.0}, {1e300, 1000.0}, {5000.0, 1000.0}, {-2.0, 0.0}, {2.5, 2.5}};
  for (const Gain& g : gains) {
    for (const auto& v : values) {
      ASSERT_EQ(g.set(v.set), QVAL_OK) << g.what << " " << v.set;
      double got = -1.0;
      ASSERT_EQ(g.get(&got), QVAL_OK) << g.what << " " << v.set;
      // The expected values are exact in a float, so plain equality holds. The rows also show that
      // each getter returns its own gain and not a product: the sound is left at 2.5 by its rows,
      // and a voice set to 2.5 still reads 2.5, not 6.25.
      EXPECT_EQ(got, v.get) << g.what << " " << v.set;
    }
  }
}

}  // namespace
